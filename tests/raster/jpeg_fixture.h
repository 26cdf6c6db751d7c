// JPEG fixtures for the reader tests: pictures encoded by libjpeg in the test, EXIF segments built
// by hand, libjpeg's own decode as the reference, and loading through the reader as the dispatch
// does.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include <jpeglib.h>

namespace dax {
namespace testjpeg {

using Bytes = std::vector<unsigned char>;

// What to encode.
struct Enc {
  int w = 64, h = 48;
  int comps = 3;                      // 1 grey, 3, 4
  J_COLOR_SPACE in = JCS_RGB;         // colour space of the pixels handed over
  J_COLOR_SPACE store = JCS_UNKNOWN;  // colour space in the file (JCS_UNKNOWN: the default)
  int h_samp = 2, v_samp = 2;         // sampling of the first component (2,2 = 4:2:0)
  bool progressive = false;
  int restart_rows = 0;  // restart interval in MCU rows
  int quality = 95;
  int jfif = -1;                               // -1 the library's choice, 0 none, 1 write one
  int adobe = -1;                              // -1 the library's choice, 0 none, 1 write one
  std::vector<std::pair<int, Bytes>> markers;  // written after the file header, in order
  Bytes icc;                                   // profile to embed (APP2)
};

// A smooth colourful picture of w x h pixels with n samples each.
Bytes pattern(int w, int h, int n);
// One colour everywhere.
Bytes flat(int w, int h, int n, std::initializer_list<int> v);

Bytes encode(const Enc& e, const Bytes& pixels);

// libjpeg's own decode to out (JCS_RGB, JCS_YCbCr, JCS_GRAYSCALE, JCS_CMYK ...).
Bytes decode_ref(const Bytes& jpg, J_COLOR_SPACE out, int* w, int* h, int* n);

// An EXIF APP1 segment ("Exif\0\0" and a TIFF structure).
struct Tag {
  int tag, type;
  uint32_t count;
  Bytes data;  // the value's bytes (in the file's byte order); inline when 4 or fewer
};
Tag ascii(int tag, const std::string& s);  // with its terminating 0
Tag short1(bool le, int tag, int v);       // one SHORT
Tag rationals(bool le, int tag, std::vector<std::pair<uint32_t, uint32_t>> v);
Bytes exif_segment(bool le, const std::vector<Tag>& ifd0, const std::vector<Tag>& exif = {},
                   const std::vector<Tag>& gps = {});

// A JFIF APP0 segment's data with the given version and density.
Bytes jfif_segment(int major, int minor, int unit, int xd, int yd);

// An RGB profile with sRGB's primaries and a linear tone curve (converted to sRGB, the middle
// tones become much lighter).
Bytes linear_rgb_profile();

// Offset of the first marker m (FF m) in the file, or -1.
long find_marker(const Bytes& jpg, int m);

// The file as the dispatch sees it: written to a temporary file named in openfilename, held in
// the file buffer, the view made. Returns load_jpg's result.
int load_bytes(const Bytes& jpg, const char* name = "pic.jpg");
// Puts the bytes in the file buffer and names them in openfilename, without loading.
void hold_bytes(const Bytes& jpg, const char* name = "pic.jpg");

// Pixel c of (x, y) of the current image.
float px(int x, int y, int c);

}  // namespace testjpeg
}  // namespace dax
