/*
 * Applies tone operations in place to the RGBA float image in img_content: inversion, black and
 * white through do_bw, a 3 x 3 root-mean-square smoothing, a document-enhancement curve and a
 * stretch of the HSV value to the full 0..1 range. Each pass hands whole row bands to tone_bands,
 * and each band writes only its own rows, so the bands share no writable state. Smoothing goes
 * through a separate work block, because its neighbourhood reads would otherwise see values
 * already changed. Every command runs between start_loading and leave_loading and ends with
 * upd_rgb(0), even when there is no usable image.
 */
#include "edit/tone.h"

#include <math.h>
#include <string.h>

#include <vector>

#include "core/display.h"
#include "core/image.h"
#include "core/imgops.h"
#include "core/settings.h"
#include "core/status.h"
#include "core/util.h"
#include "edit/edit.h"
#include "platform/memory.h"
#include "platform/platform.h"

namespace dax {

// The product is taken in 64 bits so that w * h cannot overflow int. A block smaller than the
// stated size counts as no image.
int64_t tone_pixels() {
  int64_t n = static_cast<int64_t>(image_xres) * image_yres;
  return img_content && image_xres > 0 && image_yres > 0 && n <= img_allocated ? n : 0;
}

// Band bounds worked through for h = 10 and n = 4: 0..2, 2..5, 5..7 and 7..10. When h < n, some
// bands are empty (y0 == y1). Callers may index per-band results by p.
int tone_bands(int h, const std::function<void(int p, int y0, int y1)>& band) {
  int n = num_proc();
  if (n < 1) n = 1;
  split_work(n, [&](int p) {
    int y0 = static_cast<int>(static_cast<int64_t>(h) * p / n);
    int y1 = static_cast<int>(static_cast<int64_t>(h) * (p + 1) / n);
    band(p, y0, y1);
  });
  return n;
}

void* tone_alloc(uint64_t bytes) {
  // Refusing up front keeps a request larger than the machine can give from reaching big_alloc.
  if (!memory_fits(bytes)) return nullptr;
  return big_alloc(bytes);
}

float doc_enh_value(float v) {
  const double e = 1.6487212f;    // e^0.5 as a float
  // Anything not below 1, NaN included, is treated as 1. For example, 0.5 gives 0.3 * (1 - 0.6065)
  // + 0.35, about 0.47.
  double u = v < 1.0f ? v : 1.0;  // NaN counts as paper
  // at u = 1 the quotient is infinite and the exponential 0, so 1 maps to exactly 1
  return static_cast<float>(0.3 * (1.0 - e * exp(-0.5 / (1.0 - u))) + 0.7 * u);
}

namespace {

// Applies f to R, G and B of every pixel, on row bands.
template <class F>
void each_colour(F f) {
  int w = image_xres;
  tone_bands(image_yres, [&](int, int y0, int y1) {
    float* p = img_content + array4(w, y0, 0);
    // Rows y0..y1-1 are contiguous, so one walk of (y1 - y0) * w pixels covers the band; the
    // stride of 4 leaves alpha untouched.
    for (int64_t i = static_cast<int64_t>(y1 - y0) * w; i > 0; i--, p += 4)
      p[0] = f(p[0]), p[1] = f(p[1]), p[2] = f(p[2]);
  });
}

// Root mean square of channel c over the 3 x 3 neighbourhood (weights 8, 2 at the sides, 1 at
// the corners; only neighbours inside the image count) for rows y0..y1 into out.
void smooth_rows(int c, int y0, int y1, float* out) {
  int w = image_xres, h = image_yres;
  for (int y = y0; y < y1; y++) {
    const float* mid = img_content + array4(w, y, 0) + c;
    const float* up = y > 0 ? mid - static_cast<int64_t>(w) * 4 : nullptr;
    const float* down = y + 1 < h ? mid + static_cast<int64_t>(w) * 4 : nullptr;
    // out holds one float per pixel of channel c, at w * y + x.
    float* o = out + static_cast<int64_t>(w) * y;
    for (int x = 0; x < w; x++) {
      bool left = x > 0, right = x + 1 < w;
      int i = x * 4;
      float v = mid[i];
      // The weight counts only the neighbours that exist: an interior pixel gets 8 + 4 * 2 + 4 * 1
      // = 20, a corner pixel 8 + 2 + 2 + 1 = 13.
      float sum = 8 * v * v, weight = 8;
      auto side = [&](float s) { sum += 2 * s * s, weight += 2; };
      auto corner = [&](float s) { sum += s * s, weight += 1; };
      if (left) side(mid[i - 4]);
      if (right) side(mid[i + 4]);
      if (up) {
        side(up[i]);
        if (left) corner(up[i - 4]);
        if (right) corner(up[i + 4]);
      }
      if (down) {
        side(down[i]);
        if (left) corner(down[i - 4]);
        if (right) corner(down[i + 4]);
      }
      // For a uniform non-negative area the result equals the input value.
      o[x] = sqrtf(sum / weight);
    }
  }
}

}  // namespace

void cb_invert(Fl_Widget*, void*) {
  start_loading();
  if (tone_pixels()) each_colour([](float v) { return 1.0f - v; });
  upd_rgb(0);
  leave_loading();
}

void cb_bw(Fl_Widget*, void* mode) {
  start_loading();
  do_bw(reinterpret_cast<uintptr_t>(mode));
  upd_rgb(0);
  leave_loading();
}

void cb_smooth(Fl_Widget*, void*) {
  start_loading();
  int64_t n = tone_pixels();
  float* work =
      n ? static_cast<float*>(tone_alloc(static_cast<uint64_t>(n) * sizeof(float))) : nullptr;
  // An empty image leaves quietly; only a failed allocation sets the status line.
  if (!work) {
    if (n) set_status("memory error");
    leave_loading();
    return;
  }
  int w = image_xres;
  for (int c = 0; c < 3; c++) {
    // The read pass must finish before the copy back starts, because tone_bands returns only when
    // all its bands are done. Otherwise a band could read a neighbour row whose channel c is
    // already smoothed. Each later channel still reads its own original values.
    tone_bands(image_yres, [&](int, int y0, int y1) { smooth_rows(c, y0, y1, work); });
    tone_bands(image_yres, [&](int, int y0, int y1) {
      const float* s = work + static_cast<int64_t>(w) * y0;
      float* d = img_content + array4(w, y0, 0) + c;
      for (int64_t i = static_cast<int64_t>(y1 - y0) * w; i > 0; i--, d += 4) *d = *s++;
    });
  }
  big_free(work);
  upd_rgb(0);
  leave_loading();
}

void cb_doc_enh(Fl_Widget*, void*) {
  start_loading();
  if (tone_pixels()) each_colour(doc_enh_value);
  upd_rgb(0);
  leave_loading();
}

void cb_min_max(Fl_Widget*, void*) {
  start_loading();
  if (tone_pixels()) {
    int w = image_xres;
    std::vector<float> band_lo(static_cast<size_t>(num_proc() < 1 ? 1 : num_proc()), 1.0f);
    std::vector<float> band_hi(band_lo.size(), 0.0f);
    tone_bands(image_yres, [&](int p, int y0, int y1) {
      // A band starts at lo = 1 and hi = 0, so an empty band changes neither overall limit.
      float lo = 1, hi = 0;
      const float* q = img_content + array4(w, y0, 0);
      for (int64_t i = static_cast<int64_t>(y1 - y0) * w; i > 0; i--, q += 4) {
        float h, s, v;
        rgb2hsv(q[0], q[1], q[2], &h, &s, &v);
        if (v < lo) lo = v;
        if (v > hi) hi = v;
      }
      band_lo[p] = lo, band_hi[p] = hi;
    });
    float lo = 1, hi = 0;
    for (size_t p = 0; p < band_lo.size(); p++) {
      if (band_lo[p] < lo) lo = band_lo[p];
      if (band_hi[p] > hi) hi = band_hi[p];
    }
    // A uniform value range leaves the image as it was. For lo = 0.2 and hi = 0.8, a value of 0.5
    // stays 0.5, 0.2 becomes 0 and 0.8 becomes 1; hue and saturation are kept.
    if (lo < hi) {
      float range = hi - lo;
      tone_bands(image_yres, [&](int, int y0, int y1) {
        float* q = img_content + array4(w, y0, 0);
        for (int64_t i = static_cast<int64_t>(y1 - y0) * w; i > 0; i--, q += 4) {
          float h, s, v;
          rgb2hsv(q[0], q[1], q[2], &h, &s, &v);
          v = (v - lo) / range;
          if (v < 0) v = 0;
          if (v > 1) v = 1;
          hsv2rgb(h, s, v, q, q + 1, q + 2);
        }
      });
    }
  }
  upd_rgb(0);
  leave_loading();
}

}  // namespace dax
