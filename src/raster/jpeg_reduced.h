// A reduced copy of a JPEG picture, decoded with the library's DCT scaling: what the window shows
// of a big photo while the full decode runs.
#pragma once

#include <stdint.h>

#include <functional>
#include <vector>

namespace dax {

// A reduced copy, already turned by the picture's EXIF orientation.
struct ReducedPicture {
  int full_w = 0, full_h = 0;      // the picture's size as shown
  int w = 0, h = 0;                // the copy's size
  std::vector<unsigned char> rgb;  // w x h RGB pixels
};

// The size the fitted view of vw x vh pixels shows a picture of w x h at (the zoom level the open
// picks); 0 x 0 when that zoom does not reduce it.
void reduced_fit_size(int w, int h, int vw, int vh, int* fw, int* fh);

// Decodes the 8-bit JPEG data (size bytes) reduced as far as the library's scaling goes while the
// copy still covers the size the fitted view shows the picture at. view_size is asked for the
// view's size once the header is read; it returns false to give the decode up. Returns false, and
// leaves out empty, for data that is damaged, not 8-bit, CMYK, of a 2:1 pixel aspect, or that the
// fitted view would show at more than half its size.
bool jpeg_decode_reduced(const unsigned char* data, uint64_t size,
                         const std::function<bool(int*, int*)>& view_size, ReducedPicture* out);

// The copy averaged down (or repeated up) to fw x fh pixels, written as RGB rows of stride bytes
// at dst.
void reduced_resample(const ReducedPicture& p, int fw, int fh, unsigned char* dst, int64_t stride);

}  // namespace dax
