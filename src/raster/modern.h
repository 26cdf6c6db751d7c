// JPEG 2000, WebP, JPEG XL and TrueType files (j2k.cpp, webp.cpp, jxl.cpp, ttf.cpp).
#pragma once

namespace dax {

// offset <= 0: the whole file buffer, its codec chosen by the file name's extension; offset > 0:
// a codestream from that offset of the file buffer (icns entries). Failures show the error
// screen; the result is always 0.
int load_j2k(int offset);
// 0; failures show "webp err" or "mem err".
int load_webp();
// 1 when the image store refuses the size, else 0 (failures show the error screen).
int load_jxl(int flag);
// The specimen sheet of the font file openfilename, at least 384 x 384; 0.
int load_ttf();
// Glyph size s and column pitch p of the specimen for a view of view_w x view_h.
void ttf_glyph_metrics(int view_w, int view_h, int* s, int* p);

}  // namespace dax
