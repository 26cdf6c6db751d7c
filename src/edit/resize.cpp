// Tools > Transform > Upscale and Downscale: pixel doubling, bilinear doubling, bicubic
// enlargement by 2, 3 or 5 and box reduction by 2, 3 or 5.
//
// The bilinear, bicubic and (unless raw) downscale commands resample in linear light. The
// conversions are folded into the passes: a source sample is linearised when it is read and a
// result encoded again when it is stored, which gives the same values as converting the whole
// image before and after, touches every sample once on all workers, and leaves the source as it
// was should the command stop half-way.
#include "edit/resize.h"

#include <float.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <vector>

#include "core/content.h"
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

namespace {

// The wait cursor for the scope of a command, flushed to the screen both ways.
struct Loading {
  Loading() { start_loading(); }
  ~Loading() { leave_loading(); }
  Loading(const Loading&) = delete;
  Loading& operator=(const Loading&) = delete;
};

// Runs body(r0, r1) over num_proc() bands of the rows first..last-1, k * n / parts on.
template <class Body>
void split_rows(int first, int last, const Body& body) {
  const int rows = last - first;
  if (rows <= 0) return;
  int parts = num_proc();
  if (parts > rows) parts = rows;
  if (parts < 1) parts = 1;
  split_work(parts, [&](int k) {
    const int r0 = first + static_cast<int>(static_cast<int64_t>(rows) * k / parts);
    const int r1 = first + static_cast<int>(static_cast<int64_t>(rows) * (k + 1) / parts);
    body(r0, r1, k);
  });
}

int user_int(void* n) {
  return static_cast<int>(reinterpret_cast<intptr_t>(n));
}

// A stored sample in linear light (alpha is never converted).
inline float to_lin(float v, int c) {
  return c < 3 ? srgb2lin(v) : v;
}
inline float to_stored(float v, int c) {
  return c < 3 ? lin2srgb(v) : v;
}

// ---- Linear enlargement ----------------------------------------------------------------------
// Bilinear doubling: the source pixels land on the even positions of a (2w - 1) x (2h - 1) image
// and the pixels between take the mean of their two or four neighbours, in linear light.

void bilinear_double() {
  const int w = image_xres, h = image_yres;
  const int64_t W64 = 2 * static_cast<int64_t>(w) - 1, H64 = 2 * static_cast<int64_t>(h) - 1;
  if (resize_size_ok(W64, H64)) return;
  const int W = static_cast<int>(W64), H = static_cast<int>(H64);
  float* out = malloc_float_xy4(W, H);
  if (!out) {
    set_status_mem_err();
    return;
  }
  Loading loading;
  image2lin();
  const float* src = img_content;
  split_rows(0, H, [&](int y0, int y1, int) {
    for (int y = y0; y < y1; y++) {
      const float* r0 = src + array4(w, y / 2, 0);
      const float* r1 = y & 1 ? r0 + static_cast<int64_t>(w) * 4 : r0;
      float* d = out + array4(W, y, 0);
      for (int x = 0; x < W; x++, d += 4) {
        const int a = x / 2;
        const float* p = r0 + a * 4;
        const float* q = r1 + a * 4;
        for (int c = 0; c < 4; c++) {
          float v;
          if (!(x & 1) && !(y & 1))
            v = p[c];
          else if (!(y & 1))
            v = (p[c] + p[c + 4]) * 0.5f;
          else if (!(x & 1))
            v = (p[c] + q[c]) * 0.5f;
          else
            v = (p[c] + p[c + 4] + q[c] + q[c + 4]) * 0.25f;
          d[c] = to_stored(v, c);
        }
      }
    }
  });
  resize_swap_in(out, W, H);
  upd_rgb(0);
}

// The block of an enlargement of a w x h picture by f, (f (w - 1) + 1) x (f (h - 1) + 1) pixels
// with its sides checked; null, with the reason said, when it is refused or cannot be had.
float* enlarged_block(int f, int w, int h, int* W, int* H) {
  const int64_t W64 = static_cast<int64_t>(f) * (w - 1) + 1;
  const int64_t H64 = static_cast<int64_t>(f) * (h - 1) + 1;
  if (resize_size_ok(W64, H64)) return nullptr;
  *W = static_cast<int>(W64), *H = static_cast<int>(H64);
  float* out = malloc_float_xy4(*W, *H);
  if (!out) set_status_mem_err();
  return out;
}

// Enlargement by f with straight lines between the source pixels, in linear light: the stand-in
// of the bicubic one for images too narrow or too low for its splines. Pixel (x, y) lands on
// (f x, f y) of an (f (w - 1) + 1) x (f (h - 1) + 1) image.
void linear_enlarge(int f) {
  const int w = image_xres, h = image_yres;
  int W, H;
  float* out = enlarged_block(f, w, h, &W, &H);
  if (!out) return;
  Loading loading;
  const float* src = img_content;
  const float inv = 1.0f / f;
  split_rows(0, H, [&](int y0, int y1, int) {
    for (int y = y0; y < y1; y++) {
      const int b = y / f;
      const float ty = (y % f) * inv;
      const float* r0 = src + array4(w, b, 0);
      const float* r1 = ty > 0 ? r0 + static_cast<int64_t>(w) * 4 : r0;
      float* d = out + array4(W, y, 0);
      for (int x = 0; x < W; x++, d += 4) {
        const int a = x / f;
        const float tx = (x % f) * inv;
        const int a1 = tx > 0 ? a + 1 : a;
        for (int c = 0; c < 4; c++) {
          const float top = to_lin(r0[a * 4 + c], c) * (1 - tx) + to_lin(r0[a1 * 4 + c], c) * tx;
          const float bottom = to_lin(r1[a * 4 + c], c) * (1 - tx) + to_lin(r1[a1 * 4 + c], c) * tx;
          d[c] = to_stored(top * (1 - ty) + bottom * ty, c);
        }
      }
    }
  });
  resize_swap_in(out, W, H);
  upd_rgb(0);
  set_status_ready();
}

// ---- Bicubic enlargement ---------------------------------------------------------------------
// Separable cubic splines: every source column gets a spline (second derivatives by splie2); each
// output row evaluates all column splines at its height, fits one spline through those values and
// evaluates it at every output column.

// A sample a spline can carry: NaN and the infinities would spread through the whole column and
// every row after it, so they enter as the ends of the range the result is clamped to.
inline float finite_sample(float v) {
  if (v > -FLT_MAX && v < FLT_MAX) return v;
  return v > 0 ? 1.0f : 0.0f;
}

// The samples of channel c in linear light, column by column (column x at x * h), in tiles so
// that both the reads and the writes stay in the cache.
void channel_to_columns(const float* src, int w, int h, int c, float* cols) {
  constexpr int kTile = 64;
  const int xtiles = (w + kTile - 1) / kTile;
  split_rows(0, xtiles, [&](int t0, int t1, int) {
    for (int t = t0; t < t1; t++) {
      const int x0 = t * kTile, x1 = x0 + kTile < w ? x0 + kTile : w;
      for (int y0 = 0; y0 < h; y0 += kTile) {
        const int y1 = y0 + kTile < h ? y0 + kTile : h;
        for (int x = x0; x < x1; x++) {
          float* d = cols + static_cast<int64_t>(x) * h;
          for (int y = y0; y < y1; y++) d[y] = finite_sample(to_lin(src[array4(w, y, x) + c], c));
        }
      }
    }
  });
}

// 1 when channel c holds the same value in every pixel.
bool constant_channel(const float* src, int w, int h, int c) {
  const float v0 = src[c];
  std::atomic<bool> varies{false};
  split_rows(0, h, [&](int y0, int y1, int) {
    for (int y = y0; y < y1 && !varies.load(std::memory_order_relaxed); y++) {
      const float* p = src + array4(w, y, 0) + c;
      for (int x = 0; x < w; x++, p += 4)
        if (!(*p == v0)) {
          varies = true;
          break;
        }
    }
  });
  return !varies;
}

struct Bicubic {
  int f, w, h, W, H;
  float inv;           // 1 / f in single precision
  const float* cols;   // the channel in linear light, column by column
  const float* cols2;  // the columns' second derivatives, laid out alike
  float* rowbufs;      // per worker: w values, then their second derivatives
  float* out;
  std::atomic<int> failed{0};

  // Output rows l0..l1-1 of channel c, with the row buffer of worker k.
  void rows(int c, int l0, int l1, int k) {
    float* y = rowbufs + static_cast<int64_t>(k) * 2 * w;
    float* y2 = y + w;
    for (int l = l0; l < l1 && !failed.load(std::memory_order_relaxed); l++) {
      if (l == H - 1) {  // the last row is the last source row
        for (int x = 0; x < w; x++) y[x] = cols[static_cast<int64_t>(x) * h + h - 1];
      } else {
        // The column splines at height t, as splint evaluates them.
        const float t = l * inv;
        const int kk = static_cast<int>(t);
        const float a = kk + 1 - t, b = t - kk;
        const float ca = a * a * a - a, cb = b * b * b - b;
        const float* v = cols + kk;
        const float* v2 = cols2 + kk;
        for (int x = 0; x < w; x++, v += h, v2 += h)
          y[x] = a * v[0] + b * v[1] + (ca * v2[0] + cb * v2[1]) / 6.0f;
      }
      const double yp1 = 1.5 * (y[1] - y[0]) - 0.5 * (y[2] - y[1]);
      const double ypn = 1.5 * (y[w - 1] - y[w - 2]) - 0.5 * (y[w - 2] - y[w - 3]);
      if (spline(w, y, static_cast<float>(yp1), static_cast<float>(ypn), y2)) {
        failed = 1;
        return;
      }
      const bool source_row = l % f == 0;
      float* d = out + array4(W, l, 0) + c;
      for (int P = 0; P < w; P++) {
        for (int j = 0; j < f; j++) {
          const int m = P * f + j;
          if (m >= W) break;
          float s;
          if (j == 0 && source_row) {
            s = cols[static_cast<int64_t>(P) * h + l / f];
          } else if (P + 1 < w) {
            const float sx = m * inv;
            const float A = P + 1 - sx, B = sx - P;
            s = A * y[P] + B * y[P + 1] +
                ((A * A - 1) * A * y2[P] + (B * B - 1) * B * y2[P + 1]) / 6;
          } else {
            s = y[P];
          }
          if (!(s >= 0.0f))  // NaN too
            s = 0.0f;
          else if (s > 1.0f)
            s = 1.0f;
          d[static_cast<int64_t>(m) * 4] = to_stored(s, c);
        }
      }
    }
  }
};

void bicubic(int f) {
  const int w = image_xres, h = image_yres;
  int W, H;
  float* out = enlarged_block(f, w, h, &W, &H);
  if (!out) return;
  const uint64_t col_floats = 2 * static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
  float* cols = static_cast<float*>(big_alloc(col_floats * sizeof(float)));
  if (!cols) {
    big_free(out);
    printf("mem err\n");
    set_status_mem_err();
    return;
  }
  Loading loading;
  int parts = num_proc();
  if (parts < 1) parts = 1;
  float* rowbufs =
      static_cast<float*>(big_alloc(static_cast<uint64_t>(parts) * 2 * w * sizeof(float)));
  if (!rowbufs) {
    big_free(cols);
    big_free(out);
    set_status_mem_err();
    return;
  }
  const float* src = img_content;
  float* cols2 = cols + static_cast<int64_t>(w) * h;
  Bicubic job;
  job.f = f, job.w = w, job.h = h, job.W = W, job.H = H;
  job.inv = 1.0f / f;
  job.cols = cols, job.cols2 = cols2, job.rowbufs = rowbufs, job.out = out;
  const int quarter[5] = {0, H / 4, H / 2, 3 * H / 4, H};
  for (int c = 3; c >= 0 && !job.failed; c--) {
    // Each channel owns a quarter of the progress, whether it is filled or fitted: alpha starts
    // at 0 %, blue at 25 %, green at 50 %, red at 75 %; within a fitted channel the row quarters
    // step on from there (E / 4, E = 25 for alpha, 125, 225, 325).
    const int E = 25 + 100 * (3 - c);
    set_status_percent(75 - 25 * c);
    if (constant_channel(src, w, h, c)) {
      const float v = to_stored(to_lin(src[c], c), c);
      split_rows(0, H, [&](int l0, int l1, int) {
        for (int l = l0; l < l1; l++) {
          float* d = out + array4(W, l, 0) + c;
          for (int m = 0; m < W; m++, d += 4) *d = v;
        }
      });
      continue;
    }
    channel_to_columns(src, w, h, c, cols);
    // Column splines, the columns dealt out to the workers.
    split_rows(0, w, [&](int x0, int x1, int) {
      const int64_t at = static_cast<int64_t>(x0) * h;
      if (splie2(x1 - x0, h, cols + at, cols2 + at)) job.failed = 1;
    });
    for (int q = 0; q < 4 && !job.failed; q++) {
      if (q > 0) set_status_percent((E + 25 * (q - 1)) / 4);
      split_rows(quarter[q], quarter[q + 1],
                 [&](int l0, int l1, int k) { job.rows(c, l0, l1, k); });
    }
  }
  big_free(rowbufs);
  big_free(cols);
  if (job.failed) {  // no work space for a spline: the image stays as it was
    big_free(out);
    set_status_mem_err();
    return;
  }
  resize_swap_in(out, W, H);
  upd_rgb(0);
  set_status_ready();
}

// ---- Downscale -------------------------------------------------------------------------------

// Output row i of a reduction by n: each pixel the mean of its n x n source block (factor 1 / n²
// in single precision), read in ascending order, so the row may be written over the source
// itself.
void reduce_row(const float* src, int w, int n, int W, int i, bool lin, float scale, float* d) {
  for (int j = 0; j < W; j++, d += 4) {
    float sum[4] = {0, 0, 0, 0};
    for (int r = 0; r < n; r++) {
      const float* p = src + array4(w, i * n + r, j * n);
      for (int q = 0; q < n; q++, p += 4)
        for (int c = 0; c < 4; c++) sum[c] += lin ? to_lin(p[c], c) : p[c];
    }
    for (int c = 0; c < 4; c++) d[c] = lin ? to_stored(sum[c] * scale, c) : sum[c] * scale;
  }
}

void downscale(int code) {
  const int n = code % 10;
  if (n < 2) return;  // nothing to reduce
  const int w = image_xres, h = image_yres;
  const int W = w / n, H = h / n;
  Loading loading;
  if (W == 0 || H == 0) return;
  const bool lin = code < 10;
  const float scale = 1.0f / static_cast<float>(n * n);
  // A block of the new size takes the result on every worker; without one, the source block
  // takes it in place, row by row in ascending order, and stays the image at its old capacity.
  float* out = malloc_float_xy4(W, H);
  float* src = img_content;
  if (out) {
    split_rows(0, H, [&](int i0, int i1, int) {
      for (int i = i0; i < i1; i++) reduce_row(src, w, n, W, i, lin, scale, out + array4(W, i, 0));
    });
    resize_swap_in(out, W, H);
  } else {
    for (int i = 0; i < H; i++) reduce_row(src, w, n, W, i, lin, scale, src + array4(W, i, 0));
    printf("mem err\n");
    image_post(W, H, 1);
  }
  upd_rgb(0);
}

}  // namespace

int resize_have_raster() {
  if (is_content_no_image() || is_content_render() || is_content_svg() || is_content_ps() ||
      is_content_text() || is_content_html() || is_content_hex() || view_is_hex() || view_is_text())
    return 0;
  const int64_t n = static_cast<int64_t>(image_xres) * image_yres;
  return img_content && image_xres > 0 && image_yres > 0 && n <= img_allocated ? 1 : 0;
}

int resize_size_ok(int64_t w, int64_t h) {
  if (w >= 1 && h >= 1 && w <= kMaxImageSide && h <= kMaxImageSide) return 0;
  char msg[128];
  snprintf(
      msg, sizeof msg, "Too large: the image would be %lld x %lld pixels (at most %lld a side).",
      static_cast<long long>(w), static_cast<long long>(h), static_cast<long long>(kMaxImageSide));
  set_status(msg);
  return 1;
}

void resize_swap_in(float* block, int w, int h) {
  img_take_block(block, static_cast<int64_t>(w) * h);
  image_post(w, h, 1);
}

void cb_double_img(Fl_Widget*, void*) {
  if (!resize_have_raster()) return;
  const int w = image_xres, h = image_yres;
  if (resize_size_ok(2 * static_cast<int64_t>(w), 2 * static_cast<int64_t>(h))) return;
  const int W = 2 * w, H = 2 * h;
  float* out = malloc_float_xy4(W, H);
  if (!out) {
    set_status_mem_err();
    return;
  }
  Loading loading;
  const float* src = img_content;
  split_rows(0, H, [&](int y0, int y1, int) {
    for (int y = y0; y < y1; y++) {
      const float* s = src + array4(w, y / 2, 0);
      float* d = out + array4(W, y, 0);
      for (int x = 0; x < w; x++, s += 4, d += 8) {
        memcpy(d, s, 16);
        memcpy(d + 4, s, 16);
      }
    }
  });
  resize_swap_in(out, W, H);
  upd_rgb(0);
}

void cb_bilin_img(Fl_Widget*, void*) {
  if (!resize_have_raster()) return;
  bilinear_double();
}

void cb_bicubic_img(Fl_Widget*, void* n) {
  int f = user_int(n);
  if (f != 3 && f != 4 && f != 5) f = 2;
  if (!resize_have_raster()) return;
  // The splines' end slopes need three samples each way.
  if (image_xres < 3 || image_yres < 3)
    linear_enlarge(f);
  else
    bicubic(f);
}

void cb_half(Fl_Widget*, void* n) {
  if (!resize_have_raster()) return;
  downscale(user_int(n));
}

}  // namespace dax
