// Radiance HDR and OpenEXR files.
#pragma once

namespace dax {

int load_hdr();
int load_exr();

}  // namespace dax
