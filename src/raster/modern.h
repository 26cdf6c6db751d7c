// JPEG 2000, WebP, JPEG XL and TrueType files.
#pragma once

namespace dax {

int load_j2k(int offset);
int load_webp();
int load_jxl(int flag);
int load_ttf();

}  // namespace dax
