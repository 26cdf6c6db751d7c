// Tools > Transform > Crop (viewing area) and Border: the view itself or the part of the image in
// view becomes the image; a one-pixel border is taken off, added in dark grey, or added as a copy
// of the image's own edge.
#include <stdint.h>
#include <string.h>

#include "core/compose.h"
#include "core/display.h"
#include "core/image.h"
#include "core/status.h"
#include "core/ui.h"
#include "core/zoom.h"
#include "edit/edit.h"
#include "edit/resize.h"

namespace dax {

namespace {

// The smallest side "Screen copy" and "Remove Border" work on.
constexpr int kMinCropSide = 32;
// The colour of an added border.
constexpr float kBorder[4] = {0.25f, 0.25f, 0.25f, 1.0f};

// Copies the cw x ch block at (x0, y0) of a w pixels wide source to (dx, dy) of a W wide target.
void copy_block(const float* src, int w, int x0, int y0, int cw, int ch, float* dst, int W, int dx,
                int dy) {
  for (int y = 0; y < ch; y++)
    memcpy(dst + array4(W, dy + y, dx), src + array4(w, y0 + y, x0), static_cast<size_t>(cw) * 16);
}

// A new (w + 2) x (h + 2) block holding the image framed in the border colour, or null (then
// "Memory error." or the refusal of the size is on the status line).
float* framed_copy() {
  const int w = image_xres, h = image_yres;
  if (resize_size_ok(static_cast<int64_t>(w) + 2, static_cast<int64_t>(h) + 2)) return nullptr;
  const int W = w + 2, H = h + 2;
  float* out = malloc_float_xy4(W, H);
  if (!out) {
    set_status_mem_err();
    return nullptr;
  }
  for (int x = 0; x < W; x++) {
    memcpy(out + array4(W, 0, x), kBorder, 16);
    memcpy(out + array4(W, H - 1, x), kBorder, 16);
  }
  for (int y = 1; y < H - 1; y++) {
    memcpy(out + array4(W, y, 0), kBorder, 16);
    memcpy(out + array4(W, y, W - 1), kBorder, 16);
  }
  copy_block(img_content, w, 0, 0, w, h, out, W, 1, 1);
  return out;
}

// R, G and B of frame pixel (x, y) from pixel (sx, sy); alpha stays.
void take_rgb(float* img, int W, int x, int y, int sx, int sy) {
  memcpy(img + array4(W, y, x), img + array4(W, sy, sx), 12);
}

}  // namespace

void cb_crop(Fl_Widget*, void* n) {
  const int mode = static_cast<int>(reinterpret_cast<intptr_t>(n));
  if (mode != 9 && mode != 99) return;
  if (!resize_have_raster()) return;
  const int w = image_xres, h = image_yres;
  if (w < kMinCropSide || h < kMinCropSide) return;
  float* out;
  int W, H;
  if (mode == 9) {  // "Screen copy": the composed view
    if (!fimage || width < 1 || height < 1) return;
    W = width, H = height;
    out = malloc_float_xy4(W, H);
    if (out) memcpy(out, fimage, static_cast<size_t>(W) * static_cast<size_t>(H) * 16);
  } else {  // "Remove Border"
    W = w - 2, H = h - 2;
    out = malloc_float_xy4(W, H);
    if (out) copy_block(img_content, w, 1, 1, W, H, out, W, 0, 0);
  }
  if (!out) {
    set_status_mem_err();
    return;
  }
  resize_swap_in(out, W, H);
  upd_rgb(0);
  ui->flush();
}

void cb_crop_image(Fl_Widget*, void*) {
  if (!resize_have_raster()) return;
  start_loading();
  int num, den, special;
  if (zoom2magn(zoom, &num, &den, &special)) {  // a row the table does not know
    set_status("unhandled zoom");
    leave_loading();
    return;
  }
  if (special > 0) num = special * 8 + 24, den = 1;  // the cell views: a cell per pixel
  const int64_t w = image_xres, h = image_yres;
  // The image pixels the view spans, and the first one it shows each way.
  const int64_t gw = static_cast<int64_t>(width) * den / num;
  const int64_t gh = static_cast<int64_t>(height) * den / num;
  int64_t x0 = (w - gw) / 2 - static_cast<int64_t>(shiftx) * den / num;
  int64_t y0 = (h - gh) / 2 - static_cast<int64_t>(shifty) * den / num;
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  int64_t cw = gw < 1 ? 1 : gw, ch = gh < 1 ? 1 : gh;
  if (x0 + cw > w) cw = w - x0;
  if (y0 + ch > h) ch = h - y0;
  if (cw < 1 || ch < 1) {  // panned off the image
    set_status("Nothing to crop: no part of the image is in view.");
    leave_loading();
    return;
  }
  float* out = malloc_float_xy4(static_cast<int>(cw), static_cast<int>(ch));
  if (!out) {
    set_status_mem_err();
    leave_loading();
    return;
  }
  copy_block(img_content, image_xres, static_cast<int>(x0), static_cast<int>(y0),
             static_cast<int>(cw), static_cast<int>(ch), out, static_cast<int>(cw), 0, 0);
  resize_swap_in(out, static_cast<int>(cw), static_cast<int>(ch));
  upd_rgb(0);
  leave_loading();
}

void add_border(Fl_Widget*, void*) {
  if (!resize_have_raster()) return;
  start_loading();
  float* out = framed_copy();
  if (out) {
    resize_swap_in(out, image_xres + 2, image_yres + 2);
    upd_rgb(0);
  }
  leave_loading();
}

void cb_extend(Fl_Widget*, void*) {
  if (!resize_have_raster()) return;
  start_loading();
  float* out = framed_copy();
  if (out) {
    const int W = image_xres + 2, H = image_yres + 2;
    // Each frame pixel repeats its nearest image pixel; the corners repeat the image's corners.
    take_rgb(out, W, 0, 0, 1, 1);
    for (int x = 1; x <= W - 2; x++) take_rgb(out, W, x, 0, x, 1);
    take_rgb(out, W, W - 1, 0, W - 2, 1);
    for (int y = 1; y <= H - 2; y++) take_rgb(out, W, W - 1, y, W - 2, y);
    take_rgb(out, W, W - 1, H - 1, W - 2, H - 2);
    for (int x = 1; x <= W - 2; x++) take_rgb(out, W, x, H - 1, x, H - 2);
    take_rgb(out, W, 0, H - 1, 1, H - 2);
    for (int y = 1; y <= H - 2; y++) take_rgb(out, W, 0, y, 1, y);
    resize_swap_in(out, W, H);
    upd_rgb(0);
  }
  leave_loading();
}

}  // namespace dax
