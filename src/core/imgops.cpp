#include "core/imgops.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "core/content.h"
#include "core/display.h"
#include "core/image.h"
#include "core/openfile.h"
#include "core/settings.h"
#include "core/status.h"
#include "core/util.h"
#include "platform/memory.h"
#include "platform/platform.h"

namespace dax {

float* img_backup;
static int backup_xres, backup_yres;  // the size of the image the copy was made of

// Pixels of the current image when its block holds them all, else 0.
static int64_t valid_pixels() {
  int64_t n = static_cast<int64_t>(image_xres) * image_yres;
  return img_content && image_xres > 0 && image_yres > 0 && n <= img_allocated ? n : 0;
}

// Runs body(y0, y1) over n row bands of the image, k * H / n up to (k + 1) * H / n.
template <class Body>
static void split_rows(int max_parts, const Body& body) {
  int n = num_proc();
  if (n > max_parts) n = max_parts;
  if (n < 1) n = 1;
  int h = image_yres;
  split_work(n, [&](int k) {
    int y0 = static_cast<int>(static_cast<int64_t>(h) * k / n);
    int y1 = static_cast<int>(static_cast<int64_t>(h) * (k + 1) / n);
    body(y0, y1);
  });
}

// ---- Mirrors, opacity, grey ------------------------------------------------------------------
// The mirrors move whole pixels (alpha with the colours), so a picture with transparency stays
// whole.

static void mirror_vert() {
  if (!valid_pixels()) return;
  int w = image_xres;
  for (int y = 0; y < image_yres; y++) {
    float* row = img_content + array4(w, y, 0);
    for (int a = 0, b = w - 1; a < b; a++, b--) {
      float t[4];
      memcpy(t, row + a * 4, 16);
      memcpy(row + a * 4, row + b * 4, 16);
      memcpy(row + b * 4, t, 16);
    }
  }
}

void cb_mirror_vert(Fl_Widget*, void*) {
  start_loading();
  mirror_vert();
  leave_loading();
  upd_rgb(0);
}

void do_mirror_hor() {
  if (!valid_pixels()) return;
  size_t row_bytes = static_cast<size_t>(image_xres) * 16;
  float* t = static_cast<float*>(malloc(row_bytes));
  if (t) {
    for (int a = 0, b = image_yres - 1; a < b; a++, b--) {
      float* ra = img_content + array4(image_xres, a, 0);
      float* rb = img_content + array4(image_xres, b, 0);
      memcpy(t, ra, row_bytes);
      memcpy(ra, rb, row_bytes);
      memcpy(rb, t, row_bytes);
    }
    free(t);
    return;
  }
  // no room for a row: pixel by pixel
  for (int a = 0, b = image_yres - 1; a < b; a++, b--) {
    float* ra = img_content + array4(image_xres, a, 0);
    float* rb = img_content + array4(image_xres, b, 0);
    for (int64_t i = 0; i < static_cast<int64_t>(image_xres) * 4; i++) {
      float v = ra[i];
      ra[i] = rb[i];
      rb[i] = v;
    }
  }
}

void cb_mirror_hor(Fl_Widget*, void*) {
  start_loading();
  do_mirror_hor();
  leave_loading();
  upd_rgb(0);
}

void cb_opaque(Fl_Widget*, void*) {
  start_loading();
  opaque();
  leave_loading();
  upd_rgb(0);
}

float get_bw_fast(int x, int y) {
  if (!valid_pixels() || x < 0 || y < 0 || x >= image_xres || y >= image_yres) return 0.0f;
  const float* p = img_content + array4(image_xres, y, x);
  return static_cast<float>(0.3 * p[0] + 0.59 * p[1] + 0.11 * p[2]);
}

void do_bw(unsigned long long mode) {
  int64_t n = valid_pixels();
  float* p = img_content;
  for (int64_t i = 0; i < n; i++, p += 4) {
    float v;
    switch (mode) {
      case 2:
        v = p[0];
        break;
      case 3:
        v = p[1];
        break;
      case 4:
        v = p[2];
        break;
      case 5: {
        float h, s, val;
        rgb2hsv(srgb2lin(p[0]), srgb2lin(p[1]), srgb2lin(p[2]), &h, &s, &val);
        v = h;
        break;
      }
      default: {
        double l = 0.2125 * srgb2lin(p[0]) + 0.7154 * srgb2lin(p[1]) + 0.0721 * srgb2lin(p[2]);
        v = lin2srgb(static_cast<float>(l));
      }
    }
    p[0] = p[1] = p[2] = v;
  }
}

// ---- Doubling --------------------------------------------------------------------------------

static void double_image(bool columns) {
  if (is_content_no_image() || !valid_pixels()) return;
  int w = image_xres, h = image_yres;
  int nw = columns ? 2 * w : w, nh = columns ? h : 2 * h;
  if (static_cast<int64_t>(columns ? w : h) * 2 > 0x7fffffff) return;
  float* block = malloc_float_xy4(nw, nh);
  if (!block) return;  // silently, as the menu expects
  start_loading();
  for (int y = 0; y < nh; y++) {
    float* dst = block + array4(nw, y, 0);
    if (columns) {
      const float* src = img_content + array4(w, y, 0);
      for (int x = 0; x < nw; x++) memcpy(dst + x * 4, src + (x / 2) * 4, 16);
    } else {
      memcpy(dst, img_content + array4(w, y / 2, 0), static_cast<size_t>(w) * 16);
    }
  }
  img_take_block(block, static_cast<int64_t>(nw) * nh);
  image_post(nw, nh, 1);
  upd_rgb(0);
  leave_loading();
}

void multi_columns(int) {
  double_image(true);
}

void multi_rows(int) {
  double_image(false);
}

// ---- Undo copy and gamma ---------------------------------------------------------------------
// The copy remembers the size it was made at; restoring or applying gamma to an image of another
// size is refused.

int backup_current_img() {
  reset_img_backup();
  int64_t n = valid_pixels();
  if (!n || !memory_fits(static_cast<uint64_t>(n) * 16)) return 1;
  img_backup = static_cast<float*>(malloc(static_cast<size_t>(n) * 16));
  if (!img_backup) return 1;
  memcpy(img_backup, img_content, static_cast<size_t>(n) * 16);
  backup_xres = image_xres;
  backup_yres = image_yres;
  return 0;
}

bool backup_fits() {
  return img_backup && valid_pixels() && backup_xres == image_xres && backup_yres == image_yres;
}

void restore_current_img() {
  if (!backup_fits()) return;
  memcpy(img_content, img_backup, static_cast<size_t>(valid_pixels()) * 16);
}

void reset_img_backup() {
  free(img_backup);
  img_backup = nullptr;
  backup_xres = backup_yres = 0;
}

void gamma_correction(float e) {
  if (!backup_fits()) return;
  int w = image_xres;
  split_rows(8, [&](int y0, int y1) {
    for (int y = y0; y < y1; y++) {
      const float* s = img_backup + array4(w, y, 0);
      float* d = img_content + array4(w, y, 0);
      for (int x = 0; x < w; x++, s += 4, d += 4)
        for (int c = 0; c < 3; c++) {
          float v = s[c] > 0.0f ? s[c] : 0.0f;  // negative and NaN samples count as 0
          d[c] = expf(logf(v) * e);
        }
    }
  });
}

// ---- sRGB transfer ---------------------------------------------------------------------------

float srgb2lin(float v) {
  if (v > 0.03928f) return expf(logf((v + 0.055f) * 0.9478673f) * 2.4f);
  return v * 0.07739938f;
}

float lin2srgb(float v) {
  if (v > 0.0031308f) return 1.055f * expf(logf(v) * 0.41666666f) - 0.055f;
  return 12.92f * v;
}

static void transfer_image(float (*f)(float)) {
  if (!valid_pixels()) return;
  int w = image_xres;
  split_rows(4, [&](int y0, int y1) {
    for (int y = y0; y < y1; y++) {
      float* p = img_content + array4(w, y, 0);
      for (int x = 0; x < w; x++, p += 4) p[0] = f(p[0]), p[1] = f(p[1]), p[2] = f(p[2]);
    }
  });
}

void image2lin() {
  transfer_image(srgb2lin);
}

void image2srgb() {
  transfer_image(lin2srgb);
}

}  // namespace dax
