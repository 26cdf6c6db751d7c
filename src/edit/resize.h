// Resizing of the current raster image (doubling, bilinear and bicubic enlargement, box
// downscaling) and the steps shared by every command that gives the image a new size.
#pragma once

#include <stdint.h>

namespace dax {

// The largest side an image may get.
constexpr int64_t kMaxImageSide = 90000;

// 1 when the current content is a raster image whose block holds all of its pixels, else 0.
int resize_have_raster();
// 0 when an image of w x h pixels may be made; else 1, with the refusal on the status line.
int resize_size_ok(int64_t w, int64_t h);
// Makes block (w x h pixels, from malloc_float_xy4) the current image: the old block is freed,
// the size published with the best zoom and the pan centred. Nothing is redrawn.
void resize_swap_in(float* block, int w, int h);

}  // namespace dax
