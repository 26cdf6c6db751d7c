#include "core/compose.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "core/brightness.h"
#include "core/colorspace.h"
#include "core/content.h"
#include "core/cpu_target.h"
#include "core/display.h"
#include "core/hooks.h"
#include "core/image.h"
#include "core/openfile.h"
#include "core/settings.h"
#include "core/zoom.h"
#include "platform/memory.h"
#include "platform/platform.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#define DAX_COMPOSE_AVX 1
#include <immintrin.h>
#endif

namespace dax {

float* fimage;
unsigned char global_image_bkg = 1;
unsigned char global_show_rgba[4] = {1, 1, 1, 1};
int show_protractor;
int backg_menu = 2;
float BackGfloat = 0.4f;
float backg_r = 0.394f, backg_g = 0.394f, backg_b = 0.4f;
int n_threads = 1;
float* img_background;
int xres_background, yres_background;
int64_t capacity_background;
char backg_filename[1024];

namespace {

// ---- Four floats at once ---------------------------------------------------------------------
// One pixel's R, G, B, A in one register. The operations are the plain IEEE ones in the order
// written, so the results equal those of the same formulas done channel by channel.

#if defined(__SSE2__)
struct V4 {
  __m128 v;
};
inline V4 load4(const float* p) {
  return {_mm_loadu_ps(p)};
}
inline V4 splat(float f) {
  return {_mm_set1_ps(f)};
}
inline V4 make4(float a, float b, float c, float d) {
  return {_mm_setr_ps(a, b, c, d)};
}
inline V4 operator+(V4 a, V4 b) {
  return {_mm_add_ps(a.v, b.v)};
}
inline V4 operator-(V4 a, V4 b) {
  return {_mm_sub_ps(a.v, b.v)};
}
inline V4 operator*(V4 a, V4 b) {
  return {_mm_mul_ps(a.v, b.v)};
}
inline V4 operator/(V4 a, V4 b) {
  return {_mm_div_ps(a.v, b.v)};
}
inline V4 sqrt4(V4 a) {
  return {_mm_sqrt_ps(a.v)};
}
// The root of the lanes above 0; 0 for the others (NaN included).
inline V4 root_pos(V4 a) {
  return {_mm_and_ps(_mm_sqrt_ps(a.v), _mm_cmpgt_ps(a.v, _mm_setzero_ps()))};
}
// Each lane into 0..1; NaN gives 0 (max returns its second operand for NaN).
inline V4 clamp01(V4 a) {
  return {_mm_min_ps(_mm_max_ps(a.v, _mm_setzero_ps()), _mm_set1_ps(1.0f))};
}
// Lanes whose mask is 0 become 0.
inline V4 keep(V4 a, V4 mask) {
  return {_mm_and_ps(a.v, mask.v)};
}
inline V4 lane_mask(bool r, bool g, bool b) {
  return {_mm_castsi128_ps(_mm_setr_epi32(r ? -1 : 0, g ? -1 : 0, b ? -1 : 0, -1))};
}
// R, G, B of a and alpha 1 into a frame pixel.
inline void store_rgb1(float* p, V4 a) {
  __m128 rgb = _mm_and_ps(a.v, _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0)));
  _mm_storeu_ps(p, _mm_or_ps(rgb, _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f)));
}
#else
struct V4 {
  float f[4];
};
inline V4 load4(const float* p) {
  return {{p[0], p[1], p[2], p[3]}};
}
inline V4 splat(float f) {
  return {{f, f, f, f}};
}
inline V4 make4(float a, float b, float c, float d) {
  return {{a, b, c, d}};
}
#define DAX_V4_OP(OP)                                                                  \
  inline V4 operator OP(V4 a, V4 b) {                                                  \
    return {{a.f[0] OP b.f[0], a.f[1] OP b.f[1], a.f[2] OP b.f[2], a.f[3] OP b.f[3]}}; \
  }
DAX_V4_OP(+)
DAX_V4_OP(-)
DAX_V4_OP(*)
DAX_V4_OP(/)
#undef DAX_V4_OP
inline V4 sqrt4(V4 a) {
  return {{sqrtf(a.f[0]), sqrtf(a.f[1]), sqrtf(a.f[2]), sqrtf(a.f[3])}};
}
inline V4 root_pos(V4 a) {
  V4 r;
  for (int i = 0; i < 4; i++) r.f[i] = a.f[i] > 0.0f ? sqrtf(a.f[i]) : 0.0f;
  return r;
}
inline V4 clamp01(V4 a) {
  V4 r;
  for (int i = 0; i < 4; i++) r.f[i] = a.f[i] > 0.0f ? (a.f[i] < 1.0f ? a.f[i] : 1.0f) : 0.0f;
  return r;
}
inline V4 keep(V4 a, V4 mask) {
  V4 r;
  for (int i = 0; i < 4; i++) r.f[i] = mask.f[i] != 0.0f ? a.f[i] : 0.0f;
  return r;
}
inline V4 lane_mask(bool r, bool g, bool b) {
  return {{r ? 1.0f : 0.0f, g ? 1.0f : 0.0f, b ? 1.0f : 0.0f, 1.0f}};
}
inline void store_rgb1(float* p, V4 a) {
  p[0] = a.f[0], p[1] = a.f[1], p[2] = a.f[2], p[3] = 1.0f;
}
#endif

// Whether the n pixels from p all have alpha 1 or more (NaN is not).
#if defined(__SSE2__)
bool alphas_at_least_1(const float* p, int n) {
  const __m128 one = _mm_set1_ps(1.0f);
  int c = 0;
  // in runs of 16 pixels, without a branch on each
  for (; c + 16 <= n; c += 16, p += 64) {
    __m128 all = _mm_cmpge_ps(_mm_loadu_ps(p), one);
    for (int i = 1; i < 16; i++) all = _mm_and_ps(all, _mm_cmpge_ps(_mm_loadu_ps(p + 4 * i), one));
    if (!(_mm_movemask_ps(all) & 8)) return false;
  }
  for (; c < n; c++, p += 4)
    if (!(p[3] >= 1.0f)) return false;
  return true;
}
#else
bool alphas_at_least_1(const float* p, int n) {
  for (int c = 0; c < n; c++, p += 4)
    if (!(p[3] >= 1.0f)) return false;
  return true;
}
#endif

// ---- The image as the composition reads it ---------------------------------------------------

struct Src {
  const float* img = nullptr;  // null when there is no valid image
  int w = 0, h = 0;
  bool alpha_on = true;
  int bkg = 1;     // global_image_bkg
  int view_h = 1;  // divisor of the gradient
  const float* back = nullptr;
  int bw = 0, bh = 0;

  const float* px(int x, int y) const { return img + (static_cast<int64_t>(y) * w + x) * 4; }
  // The background of image row y without the background image.
  V4 row_back(int y) const {
    if (bkg == 0) return splat(0.0f);
    if (bkg == 2) return splat(1.0f);
    float t = DBACK * (1.0f - static_cast<float>(y) / static_cast<float>(view_h));
    return make4(RBACK + t, GBACK + t, BBACK + t, 1.0f);
  }
  // The background behind image pixel (x, y); rc is row_back(y).
  V4 back_at(int x, int y, V4 rc) const {
    if (back && x < bw && y < bh) {
      const float* q = back + (static_cast<int64_t>(y) * bw + x) * 3;
      return make4(q[0], q[1], q[2], 1.0f);
    }
    return rc;
  }
  // GetImg of the colour channels of the pixel at p = px(x, y).
  template <bool ALPHA>
  V4 comp(const float* p, int x, int y, V4 rc) const {
    V4 v = load4(p);
    if (ALPHA) {
      float a = p[3];
      if (a < 0.999f) {
        V4 av = splat(a);
        v = v * av + (splat(1.0f) - av) * back_at(x, y, rc);
      }
    }
    return v;
  }
  // GetImgRGBA's squared composited colour.
  template <bool ALPHA>
  V4 comp_sq(const float* p, int x, int y, V4 rc) const {
    V4 v = load4(p);
    V4 s = v * v;
    if (ALPHA) {
      float a = p[3];
      if (a < 1.0f) {
        V4 b = back_at(x, y, rc);
        V4 av = splat(a);
        s = s * av + b * b * (splat(1.0f) - av);
      }
    }
    return s;
  }
  // GetImg of one channel (3: the alpha used).
  float get(int x, int y, int ch) const {
    const float* p = px(x, y);
    float a = alpha_on ? p[3] : 1.0f;
    if (ch == 3) return a;
    float v = p[ch];
    if (a < 0.999f) {
      float b[4];
      V4 bv = back_at(x, y, row_back(y));
      memcpy(b, &bv, sizeof b);
      v = v * a + (1.0f - a) * b[ch];
    }
    return v;
  }
};

Src current_src() {
  Src s;
  int64_t n = static_cast<int64_t>(image_xres) * image_yres;
  if (img_content && image_xres > 0 && image_yres > 0 && n <= img_allocated) {
    s.img = img_content;
    s.w = image_xres;
    s.h = image_yres;
  }
  s.alpha_on = global_show_rgba[3] != 0;
  s.bkg = global_image_bkg;
  s.view_h = height > 0 ? height : 1;
  if (with_backg() && img_background) {
    s.back = img_background;
    s.bw = xres_background;
    s.bh = yres_background;
  }
  return s;
}

// ---- Sample positions ------------------------------------------------------------------------
// A sample position along one axis as its two neighbouring pixels and the weight of the second.

struct Tap {
  int i0, i1;
  float w, w1;  // w1 = 1 - w
};

// The rule of get_img: centres at +0.5, softened weight, clamped to the last pixel.
Tap img_tap(float x, int side) {
  x = x - 0.5f;
  int i;
  float w;
  if (!(x >= 0.0f)) {
    i = 0, w = 0.0f;
  } else if (x >= static_cast<float>(side)) {
    i = side - 1, w = 1.0f;
  } else {
    i = static_cast<int>(x);
    float f = x - static_cast<float>(i);
    w = ((3.0f - 2.0f * f) * (f * f) + f) * 0.5f;
  }
  return {i, i + 1 < side ? i + 1 : i, w, 1.0f - w};
}

// The rule of get_img_rgb: plain weight, no shift; past the last pixel the weight is 0.
Tap rgb_tap(float x, int side) {
  int i;
  float f;
  if (!(x >= 0.0f)) {
    i = 0, f = 0.0f;
  } else if (x >= static_cast<float>(side)) {
    i = side - 1, f = 0.0f;
  } else {
    i = static_cast<int>(x);
    f = x - static_cast<float>(i);
  }
  return {i, i + 1 < side ? i + 1 : i, f, 1.0f - f};
}

// get_img_rgb from the squares of its four samples.
inline V4 interp_rgb(V4 s00, V4 s10, V4 s01, V4 s11, const Tap& tx, const Tap& ty) {
  V4 fx = splat(tx.w), fx1 = splat(tx.w1);
  return (s11 * fx + s01 * fx1) * splat(ty.w) + (s10 * fx + s00 * fx1) * splat(ty.w1);
}

// The three sample positions of the 7/8 and the fractional reduction kernels along one axis,
// each with both tap rules, and the pixel whose background is blended in.
struct Tap3 {
  Tap rt[3];  // get_img_rgb taps: low, centre, high
  Tap it[3];  // get_img taps at the same positions
  int b;      // truncation of the centre coordinate
};

// ---- Two pixels at once -------------------------------------------------------------------------
// With AVX the fill of the interpolated rows and the 3 x 3 kernel take two view pixels in one
// register: the same IEEE operations on each lane in the same order (no fused multiply-add), so
// the frame is the same bit for bit as one pixel at a time.

#ifdef DAX_COMPOSE_AVX
const bool have_avx = __builtin_cpu_supports("avx");

DAX_TARGET_AVX_BEGIN

// plane[k] = P(i1)^2 w + P(i0)^2 (1 - w) for the pairs of view columns from 0; returns the
// columns done (an even count).
int fill_colour_avx(float* plane, const Tap* taps, int n, const float* p) {
  int k = 0;
  for (; k + 2 <= n; k += 2, plane += 8) {
    const Tap &t0 = taps[k], &t1 = taps[k + 1];
    __m256 a = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p + 4 * t0.i0)),
                                    _mm_loadu_ps(p + 4 * t1.i0), 1);
    __m256 b = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p + 4 * t0.i1)),
                                    _mm_loadu_ps(p + 4 * t1.i1), 1);
    __m256 w =
        _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_set1_ps(t0.w)), _mm_set1_ps(t1.w), 1);
    __m256 w1 =
        _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_set1_ps(t0.w1)), _mm_set1_ps(t1.w1), 1);
    __m256 v = _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(b, b), w),
                             _mm256_mul_ps(_mm256_mul_ps(a, a), w1));
    _mm256_storeu_ps(plane, v);
  }
  return k;
}

// The 7/8 (K78) or the fractional reduction kernel of view pixels 0.. of a row that blends
// nothing: ca[j] and cb[j] are the interpolated rows i0 and i1 of y position j (three planes of
// nn pixels each), fy the weights of i1. Returns the pixels done (an even count).
template <bool K78>
int kernel_avx(float* out, int n, size_t nn, const float* ca[3], const float* cb[3],
               const float fy[3], const float fy1[3]) {
  __m256 wy[3], wy1[3];
  for (int j = 0; j < 3; j++) wy[j] = _mm256_set1_ps(fy[j]), wy1[j] = _mm256_set1_ps(fy1[j]);
  const __m256 rgb = _mm256_castsi256_ps(_mm256_setr_epi32(-1, -1, -1, 0, -1, -1, -1, 0));
  const __m256 alpha1 = _mm256_setr_ps(0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f);
  int k = 0;
  for (; k + 2 <= n; k += 2) {
    auto S = [&](int i, int j) {
      size_t o = 4 * (i * nn + k);
      return _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(cb[j] + o), wy[j]),
                           _mm256_mul_ps(_mm256_loadu_ps(ca[j] + o), wy1[j]));
    };
    __m256 v;
    if (K78) {
      __m256 sum = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(S(0, 0), S(2, 0)), S(0, 2)), S(2, 2));
      __m256 edge = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(S(1, 0), S(1, 2)), S(0, 1)), S(2, 1));
      sum = _mm256_add_ps(sum, _mm256_mul_ps(_mm256_set1_ps(2.0f), edge));
      sum = _mm256_add_ps(sum, _mm256_mul_ps(_mm256_set1_ps(4.0f), S(1, 1)));
      v = _mm256_sqrt_ps(_mm256_div_ps(sum, _mm256_set1_ps(16.0f)));
    } else {
      __m256 sum = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(4.0f), S(1, 1)), S(0, 0));
      sum = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(sum, S(2, 0)), S(0, 2)), S(2, 2));
      v = _mm256_sqrt_ps(_mm256_mul_ps(sum, _mm256_set1_ps(0.125f)));
    }
    _mm256_storeu_ps(out + 4 * k, _mm256_or_ps(_mm256_and_ps(v, rgb), alpha1));
  }
  _mm256_zeroupper();
  return k;
}
DAX_TARGET_END
#endif

// ---- One composition -------------------------------------------------------------------------

enum Kind { kNone, kCells, k11, kMag, kFracMag, k78, kFracRed, kBoxSmall, kBoxLarge };

// Source rows interpolated along x at the three sample columns of every shown view column (7/8 and
// fractional reduction): colour H = P(i1)^2 fx + P(i0)^2 (1 - fx) and alpha
// H = a(i0)^2 (1 - w) + a(i1)^2 w, the first halves of get_img_rgb and get_img, one plane of n
// values per sample column, computed for the sample columns asked for. A view row needs at most
// six rows of each.
constexpr int kHSlots = 8;
template <class T>
struct HRows {
  std::vector<T> h[kHSlots];
  int row[kHSlots] = {-1, -1, -1, -1, -1, -1, -1, -1};
  unsigned done[kHSlots] = {};  // sample columns computed, one bit each
};

struct BandScratch {
  std::vector<V4> sq[2];  // squared composited source rows (magnification)
  int sq_row[2] = {-1, -1};
  std::vector<V4> acc;              // block sums (box reductions)
  HRows<V4> hc;                     // 7/8 and fractional reduction: colour
  HRows<float> ha;                  // and alpha
  std::vector<signed char> opaque;  // per source row: 1 when no alpha below 1, -1 not known yet

  // Forgets the rows of the last composition and keeps the buffers.
  void reset() {
    sq_row[0] = sq_row[1] = -1;
    for (int i = 0; i < kHSlots; i++) hc.row[i] = ha.row[i] = -1, hc.done[i] = ha.done[i] = 0;
    opaque.clear();
  }
};

// The scratch of each band, kept from one composition to the next so that a frame allocates and
// touches no fresh memory.
BandScratch band_scratch[4];

// The slot of `rows` that holds row iy, or the one to fill with it: an empty one, else the lowest
// row that the current view row does not need (need: its six rows).
int h_slot(const int* rows, int iy, const int* need) {
  int pick = -1;
  for (int i = 0; i < kHSlots; i++)
    if (rows[i] == iy) return i;
  for (int i = 0; i < kHSlots; i++) {
    if (rows[i] < 0) return i;
    bool needed = false;
    for (int j = 0; j < 6; j++) needed |= rows[i] == need[j];
    if (!needed && (pick < 0 || rows[i] < rows[pick])) pick = i;
  }
  return pick;
}

// Row iy of the cache with the sample columns in `want` computed by fill(plane, i, row pixels).
template <class T, class Fill>
const T* h_row(HRows<T>& c, int iy, unsigned want, const int* need, size_t n, const float* px,
               const Fill& fill) {
  int slot = h_slot(c.row, iy, need);
  if (c.row[slot] != iy) c.row[slot] = iy, c.done[slot] = 0;
  c.h[slot].resize(3 * n);
  for (int i = 0; i < 3; i++)
    if ((want >> i & 1) && !(c.done[slot] >> i & 1)) fill(c.h[slot].data() + i * n, i, px);
  c.done[slot] |= want;
  return c.h[slot].data();
}

struct Compose {
  Src src;
  Kind kind = kNone;
  float* frame = nullptr;
  int vw = 0, vh = 0;
  int64_t ox = 0, oy = 0;      // view position of image-area coordinate 0
  int64_t limx = 0, limy = 0;  // shown range of the image-area coordinates
  int xa = 0, xb = 0;          // shown view columns
  int m = 1, r = 1, cell = 24, rstep = 1;
  float inv_m = 1.0f, d = 0.0f;
  V4 show_mask = lane_mask(true, true, true);
  bool hook = false, bc = false;
  std::vector<int> col_i;                 // cells: image column of each shown view column
  std::vector<Tap> col_t;                 // magnification: tap of each shown view column, from cmin
  int cmin = 0, cmax = 0;                 // magnification: source columns read
  std::vector<Tap> col_rt[3], col_it[3];  // 7/8 and fractional reduction: taps of the three
  std::vector<int> col_b;                 // sample columns, background column
  int acol0 = 0, acol1 = 0;               // the source columns of their alpha samples

  void setup();
  void band(int y0, int y1, BandScratch& scratch) const;
  void positions(float s, float p[3]) const;
  Tap3 tap3(float s, int side) const;
  void row_11(float* out, int rx0, int n, int ry) const;
  void row_cells(float* out, int n, int ry) const;
  void row_mag(float* out, int n, int ry, BandScratch& s) const;
  const V4* sq_row(int iy, int avoid_slot, int* slot, BandScratch& s) const;
  template <bool LARGE>
  void row_box(float* out, int rx0, int n, int ry, BandScratch& s) const;
  void row_kernel(float* out, int n, int ry, BandScratch& s) const;
  bool rows_opaque(const Tap3& ty, BandScratch& s) const;
};

void Compose::positions(float s, float p[3]) const {
  if (kind == k78) {
    p[0] = s >= 1.0f ? s - 1.0f : 0.0f;
    p[1] = s > 0.0f ? s : 0.0f;
    p[2] = s >= -1.0f ? s + 1.0f : 0.0f;
  } else {
    float lo = s - d, hi = s + d;
    p[0] = lo > 0.0f ? lo : 0.0f;
    p[1] = s > 0.0f ? s : 0.0f;
    p[2] = hi > 0.0f ? hi : 0.0f;
  }
}

Tap3 Compose::tap3(float s, int side) const {
  Tap3 t;
  float p[3];
  positions(s, p);
  for (int i = 0; i < 3; i++) t.rt[i] = rgb_tap(p[i], side), t.it[i] = img_tap(p[i], side);
  t.b = static_cast<int>(s);
  return t;
}

namespace {

int clamp_col(int64_t v, int hi) {
  return static_cast<int>(v < 0 ? 0 : v > hi ? hi : v);
}

}  // namespace

void Compose::setup() {
  src = current_src();
  frame = fimage;
  vw = width, vh = height;
  ox = static_cast<int64_t>(xx0) + shiftx;
  oy = static_cast<int64_t>(yy0) + shifty;
  m = magnify, r = reduce, inv_m = inv_magnify;
  hook = rgb_mode == 1;
  bc = !is_content_render() && (global_brightness_level != 0 || global_contrast_level != 0);
  if (!src.img) return;
  int64_t w = src.w, h = src.h;
  if (special_zoom > 0) {
    kind = kCells, cell = zm;
    limx = cell * w - 2, limy = cell * h - 2;
  } else if (m == 1 && r == 1) {
    kind = k11, limx = w, limy = h;
  } else if (r == 1) {
    kind = kMag, rstep = 1;
    limx = m * w, limy = m * h;
  } else if (m == 1) {
    kind = r <= 11 ? kBoxSmall : kBoxLarge;
    limx = w / r, limy = h / r;
  } else {
    kind = m > r ? kFracMag : (m == 7 && r == 8) ? k78 : kFracRed;
    rstep = r;
    limx = w * m / r, limy = h * m / r;
    d = static_cast<float>(static_cast<double>(inv_m) * 0.32 * r);
  }
  if (kind == kFracMag || kind == kBoxSmall || kind == kBoxLarge)
    show_mask = lane_mask(global_show_rgba[0], global_show_rgba[1], global_show_rgba[2]);
  xa = clamp_col(ox, vw);
  xb = clamp_col(ox + limx, vw);
  if (xb <= xa) {
    kind = kNone;
    return;
  }
  int n = xb - xa;
  int64_t rx0 = xa - ox;
  if (kind == kCells) {
    col_i.resize(n);
    for (int k = 0; k < n; k++) {
      int64_t ix = (rx0 + k) / cell;
      col_i[k] = static_cast<int>(ix < src.w ? ix : src.w - 1);
    }
  } else if (kind == kMag || kind == kFracMag) {
    col_t.resize(n);
    for (int k = 0; k < n; k++)
      col_t[k] = img_tap(static_cast<float>((rx0 + k) * rstep) * inv_m, src.w);
    cmin = col_t[0].i0;
    cmax = col_t[n - 1].i1;
    for (Tap& t : col_t) t.i0 -= cmin, t.i1 -= cmin;
  } else if (kind == k78 || kind == kFracRed) {
    for (int i = 0; i < 3; i++) col_rt[i].resize(n), col_it[i].resize(n);
    col_b.resize(n);
    for (int k = 0; k < n; k++) {
      Tap3 t = tap3(static_cast<float>((rx0 + k) * r) * inv_m, src.w);
      for (int i = 0; i < 3; i++) col_rt[i][k] = t.rt[i], col_it[i][k] = t.it[i];
      col_b[k] = t.b;
    }
    acol0 = col_it[0][0].i0;
    acol1 = col_it[2][n - 1].i1;
  }
}

void Compose::row_11(float* out, int rx0, int n, int ry) const {
  const float* p = src.px(rx0, ry);
  V4 rc = src.row_back(ry);
  if (src.alpha_on)
    for (int k = 0; k < n; k++)
      store_rgb1(out + 4 * k, clamp01(src.comp<true>(p + 4 * k, rx0 + k, ry, rc)));
  else
    for (int k = 0; k < n; k++) store_rgb1(out + 4 * k, clamp01(load4(p + 4 * k)));
}

void Compose::row_cells(float* out, int n, int ry) const {
  int iy = ry / cell;
  if (iy >= src.h) iy = src.h - 1;
  const float* p = src.px(0, iy);
  V4 rc = src.row_back(iy);
  for (int k = 0; k < n; k++) {
    int ix = col_i[k];
    V4 v = src.alpha_on ? src.comp<true>(p + 4 * ix, ix, iy, rc) : load4(p + 4 * ix);
    store_rgb1(out + 4 * k, v);
  }
}

// The squared composited values of source row iy over the columns cmin..cmax, from a two-row
// cache; the slot `avoid_slot` is not evicted.
const V4* Compose::sq_row(int iy, int avoid_slot, int* slot, BandScratch& s) const {
  for (int i = 0; i < 2; i++)
    if (s.sq_row[i] == iy) {
      *slot = i;
      return s.sq[i].data();
    }
  int i = avoid_slot == 0 ? 1 : 0;
  std::vector<V4>& buf = s.sq[i];
  buf.resize(static_cast<size_t>(cmax - cmin + 1));
  const float* p = src.px(cmin, iy);
  V4 rc = src.row_back(iy);
  for (int c = cmin; c <= cmax; c++, p += 4) {
    V4 v = src.alpha_on ? src.comp<true>(p, c, iy, rc) : load4(p);
    buf[c - cmin] = v * v;
  }
  s.sq_row[i] = iy;
  *slot = i;
  return buf.data();
}

void Compose::row_mag(float* out, int n, int ry, BandScratch& s) const {
  Tap ty = img_tap(static_cast<float>(static_cast<int64_t>(ry) * rstep) * inv_m, src.h);
  int slot0, slot1;
  // the row below first when it is cached, so stepping down keeps it
  const V4* s0 = sq_row(ty.i0, s.sq_row[0] == ty.i1 ? 0 : s.sq_row[1] == ty.i1 ? 1 : -1, &slot0, s);
  const V4* s1 = sq_row(ty.i1, slot0, &slot1, s);
  V4 wy = splat(ty.w), wy1 = splat(ty.w1);
  for (int k = 0; k < n; k++) {
    const Tap& tx = col_t[k];
    V4 wx = splat(tx.w), wx1 = splat(tx.w1);
    V4 v =
        sqrt4((s0[tx.i0] * wx1 + s0[tx.i1] * wx) * wy1 + (s1[tx.i0] * wx1 + s1[tx.i1] * wx) * wy);
    store_rgb1(out + 4 * k, kind == kFracMag ? keep(v, show_mask) : v);
  }
}

template <bool LARGE>
void Compose::row_box(float* out, int rx0, int n, int ry, BandScratch& s) const {
  const int N = r;
  s.acc.assign(static_cast<size_t>(n), splat(0.0f));
  V4* acc = s.acc.data();
  for (int j = 0; j < N; j++) {
    int sy = ry * N + j;
    int x = rx0 * N;
    const float* p = src.px(x, sy);
    V4 rc = src.row_back(sy);
    if (!src.alpha_on) {
      for (int k = 0; k < n; k++) {
        V4 a = acc[k];
        for (int i = 0; i < N; i++, p += 4) {
          V4 v = load4(p);
          a = a + v * v;
        }
        acc[k] = a;
      }
    } else {
      for (int k = 0; k < n; k++) {
        V4 a = acc[k];
        for (int i = 0; i < N; i++, p += 4, x++) {
          if constexpr (LARGE) {
            a = a + src.comp_sq<true>(p, x, sy, rc);
          } else {
            V4 v = src.comp<true>(p, x, sy, rc);
            a = a + v * v;
          }
        }
        acc[k] = a;
      }
    }
  }
  V4 nn = splat(static_cast<float>(N * N));
  for (int k = 0; k < n; k++) store_rgb1(out + 4 * k, keep(root_pos(acc[k] / nn), show_mask));
}

// Whether the alpha samples of a view row of the 7/8 and fractional reduction kernels all read
// alpha 1 or more. The alpha sum of such a row is 5 (up to rounding in the last place), so its
// pixels are not blended.
bool Compose::rows_opaque(const Tap3& ty, BandScratch& s) const {
  if (s.opaque.empty()) s.opaque.assign(static_cast<size_t>(src.h), -1);
  for (int j = 0; j < 3; j++)
    for (int iy : {ty.it[j].i0, ty.it[j].i1}) {
      signed char& f = s.opaque[iy];
      if (f < 0) f = alphas_at_least_1(src.px(acol0, iy), acol1 - acol0 + 1) ? 1 : 0;
      if (!f) return false;
    }
  return true;
}

// 7/8 and fractional reduction, from source rows interpolated along x once and kept while later
// view rows need them.
void Compose::row_kernel(float* out, int n, int ry, BandScratch& s) const {
  float sy = static_cast<float>(static_cast<int64_t>(ry) * r) * inv_m;
  Tap3 ty = tap3(sy, src.h);
  const V4* ca[3];  // colour rows i0 and i1 of each y position
  const V4* cb[3];
  const float* aa[3];  // alpha rows i0 and i1 of each y position
  const float* ab[3];
  const bool blend = src.alpha_on && !rows_opaque(ty, s);
  const size_t nn = static_cast<size_t>(n);
  // the sample columns each y position uses: all nine samples for the 7/8 colours; else the
  // corners and the centre
  auto want = [&](int j, bool colour) { return colour && kind == k78 ? 7u : j == 1 ? 2u : 5u; };
  auto fill_colour = [&](V4* plane, int i, const float* p) {
    int k = 0;
#ifdef DAX_COMPOSE_AVX
    if (have_avx) k = fill_colour_avx(reinterpret_cast<float*>(plane), col_rt[i].data(), n, p);
#endif
    for (; k < n; k++) {
      const Tap& t = col_rt[i][k];
      V4 a = load4(p + 4 * t.i0), b = load4(p + 4 * t.i1);
      plane[k] = b * b * splat(t.w) + a * a * splat(t.w1);
    }
  };
  auto fill_alpha = [&](float* plane, int i, const float* p) {
    for (int k = 0; k < n; k++) {
      const Tap& t = col_it[i][k];
      float a = p[4 * t.i0 + 3], b = p[4 * t.i1 + 3];
      plane[k] = a * a * t.w1 + b * b * t.w;
    }
  };
  int need[6];
  for (int j = 0; j < 3; j++) need[2 * j] = ty.rt[j].i0, need[2 * j + 1] = ty.rt[j].i1;
  for (int j = 0; j < 3; j++) {
    ca[j] = h_row(s.hc, ty.rt[j].i0, want(j, true), need, nn, src.px(0, ty.rt[j].i0), fill_colour);
    cb[j] = h_row(s.hc, ty.rt[j].i1, want(j, true), need, nn, src.px(0, ty.rt[j].i1), fill_colour);
  }
  if (blend) {
    for (int j = 0; j < 3; j++) need[2 * j] = ty.it[j].i0, need[2 * j + 1] = ty.it[j].i1;
    for (int j = 0; j < 3; j++) {
      aa[j] =
          h_row(s.ha, ty.it[j].i0, want(j, false), need, nn, src.px(0, ty.it[j].i0), fill_alpha);
      ab[j] =
          h_row(s.ha, ty.it[j].i1, want(j, false), need, nn, src.px(0, ty.it[j].i1), fill_alpha);
    }
  }
  V4 fy[3], fy1[3];
  for (int j = 0; j < 3; j++) fy[j] = splat(ty.rt[j].w), fy1[j] = splat(ty.rt[j].w1);
  V4 rc = src.row_back(ty.b);
  int k = 0;
#ifdef DAX_COMPOSE_AVX
  if (have_avx && !blend) {
    const float* fa[3] = {reinterpret_cast<const float*>(ca[0]),
                          reinterpret_cast<const float*>(ca[1]),
                          reinterpret_cast<const float*>(ca[2])};
    const float* fb[3] = {reinterpret_cast<const float*>(cb[0]),
                          reinterpret_cast<const float*>(cb[1]),
                          reinterpret_cast<const float*>(cb[2])};
    const float wy[3] = {ty.rt[0].w, ty.rt[1].w, ty.rt[2].w};
    const float wy1[3] = {ty.rt[0].w1, ty.rt[1].w1, ty.rt[2].w1};
    k = kind == k78 ? kernel_avx<true>(out, n, nn, fa, fb, wy, wy1)
                    : kernel_avx<false>(out, n, nn, fa, fb, wy, wy1);
  }
#endif
  for (; k < n; k++) {
    // S(i, j): get_img_rgb at position i along x and j along y; A(i, j): get_img(., ., 3)
    auto S = [&](int i, int j) { return cb[j][i * nn + k] * fy[j] + ca[j][i * nn + k] * fy1[j]; };
    auto A = [&](int i, int j) {
      return sqrtf(aa[j][i * nn + k] * ty.it[j].w1 + ab[j][i * nn + k] * ty.it[j].w);
    };
    V4 v;
    float alpha = 1.0f;
    if (kind == k78) {
      V4 sum = S(0, 0) + S(2, 0) + S(0, 2) + S(2, 2) +
               splat(2.0f) * (S(1, 0) + S(1, 2) + S(0, 1) + S(2, 1)) + splat(4.0f) * S(1, 1);
      v = sqrt4(sum / splat(16.0f));
      if (blend) {
        float a = A(2, 0) + A(2, 2) + A(1, 1) + A(0, 0) + A(0, 2);
        if (a < 5.0f) alpha = a * 0.2f;
      }
    } else {
      V4 sum = splat(4.0f) * S(1, 1) + S(0, 0) + S(2, 0) + S(0, 2) + S(2, 2);
      v = sqrt4(sum * splat(0.125f));
      if (blend) alpha = 0.2f * (A(1, 1) + A(0, 0) + A(2, 0) + A(0, 2) + A(2, 2));
    }
    if (alpha < 1.0f) {
      V4 av = splat(alpha);
      v = v * av + src.back_at(col_b[k], ty.b, rc) * (splat(1.0f) - av);
    }
    store_rgb1(out + 4 * k, v);
  }
}

void Compose::band(int y0, int y1, BandScratch& scratch) const {
  scratch.reset();
  int n = xb - xa;
  int rx0 = static_cast<int>(xa - ox);
  for (int y = y0; y < y1; y++) {
    float* row = frame + static_cast<size_t>(y) * vw * 4;
    float t = DBACK * (1.0f - static_cast<float>(y) / static_cast<float>(vh));
    V4 bg = make4(RBACK + t, GBACK + t, BBACK + t, 1.0f);
    int64_t ry64 = y - oy;
    bool shown = kind != kNone && ry64 >= 0 && ry64 < limy;
    int a = shown ? xa : vw, b = shown ? xb : vw;
    for (int x = 0; x < a; x++) store_rgb1(row + 4 * x, bg);
    for (int x = b; x < vw; x++) store_rgb1(row + 4 * x, bg);
    if (shown) {
      int ry = static_cast<int>(ry64);
      float* out = row + 4 * static_cast<size_t>(xa);
      switch (kind) {
        case kCells:
          row_cells(out, n, ry);
          break;
        case k11:
          row_11(out, rx0, n, ry);
          break;
        case kMag:
        case kFracMag:
          row_mag(out, n, ry, scratch);
          break;
        case kBoxSmall:
          row_box<false>(out, rx0, n, ry, scratch);
          break;
        case kBoxLarge:
          row_box<true>(out, rx0, n, ry, scratch);
          break;
        case k78:
        case kFracRed:
          row_kernel(out, n, ry, scratch);
          break;
        case kNone:
          break;
      }
    }
    if (hook) srgb2adobe_pixels(row, vw);
    if (bc)
      for (int x = 0; x < vw; x++) bright_contrast(row + 4 * x, row + 4 * x + 1, row + 4 * x + 2);
  }
}

// Rays every degree from a start radius to 0.45 of the smaller view side, and a centre cross.
void draw_protractor(float cr, float cg, float cb) {
  double r = 0.45 * (width < height ? width : height);
  int cx = width / 2, cy = height / 2;
  for (int j = 0; j <= 360; j++) {
    int twentieths = (j % 90 == 0 && j < 360)   ? 15
                     : (j % 45 == 0 && j < 360) ? 16
                     : (j % 10 == 0)            ? 17
                                                : 18;
    double a = j * 3.14159265358979323846 / 180.0;
    double ca = cos(a), sa = sin(a);
    for (int t = static_cast<int>(r * twentieths / 20.0); t < r; t++)
      set_pixel(static_cast<int>(lround(cx + ca * t)), static_cast<int>(lround(cy + sa * t)), cr,
                cg, cb, 1.0f);
  }
  static const int cross[5][2] = {{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  for (const auto& c : cross) set_pixel(cx + c[0], cy + c[1], cr, cg, cb, 1.0f);
}

}  // namespace

// ---- Sampling primitives ---------------------------------------------------------------------

namespace {

int clamp_to(int v, int n) {
  return v < 0 ? 0 : v >= n ? n - 1 : v;
}

}  // namespace

void get_back_rgb(int x, int y, float* r, float* g, float* b) {
  Src s = current_src();
  float v[4];
  V4 bv = s.back_at(x < 0 ? s.bw : x, y < 0 ? s.bh : y, s.row_back(y));
  memcpy(v, &bv, sizeof v);
  *r = v[0], *g = v[1], *b = v[2];
}

float GetImg(int x, int y, int ch) {
  Src s = current_src();
  if (!s.img || ch < 0 || ch > 3) return 0.0f;
  return s.get(clamp_to(x, s.w), clamp_to(y, s.h), ch);
}

float get_img_special_zoom(int x, int y, int ch) {
  return GetImg(x, y, ch);
}

void GetImgRGBA(int x, int y, float* out) {
  Src s = current_src();
  if (!s.img) {
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    return;
  }
  x = clamp_to(x, s.w), y = clamp_to(y, s.h);
  const float* p = s.px(x, y);
  V4 q = s.alpha_on ? s.comp_sq<true>(p, x, y, s.row_back(y)) : s.comp_sq<false>(p, x, y, V4());
  memcpy(out, &q, 16);
  out[3] = s.alpha_on ? p[3] : 1.0f;
}

namespace {

float interp_channel(float x, float y, int ch, bool composited) {
  Src s = current_src();
  if (!s.img || ch < 0 || ch > 3) return 0.0f;
  Tap tx = img_tap(x, s.w), ty = img_tap(y, s.h);
  auto P = [&](int i, int j) { return composited ? s.get(i, j, ch) : s.px(i, j)[ch]; };
  float p00 = P(tx.i0, ty.i0), p10 = P(tx.i1, ty.i0), p01 = P(tx.i0, ty.i1), p11 = P(tx.i1, ty.i1);
  return sqrtf((p00 * p00 * tx.w1 + p10 * p10 * tx.w) * ty.w1 +
               (p01 * p01 * tx.w1 + p11 * p11 * tx.w) * ty.w);
}

}  // namespace

float get_img(float x, float y, int ch) {
  return interp_channel(x, y, ch, true);
}

float get_img_raw(float x, float y, int ch) {
  return interp_channel(x, y, ch, false);
}

void get_img_rgb(float x, float y, float* out) {
  Src s = current_src();
  if (!s.img) {
    out[0] = out[1] = out[2] = 0.0f;
    return;
  }
  Tap tx = rgb_tap(x, s.w), ty = rgb_tap(y, s.h);
  V4 p00 = load4(s.px(tx.i0, ty.i0)), p10 = load4(s.px(tx.i1, ty.i0));
  V4 p01 = load4(s.px(tx.i0, ty.i1)), p11 = load4(s.px(tx.i1, ty.i1));
  V4 q = interp_rgb(p00 * p00, p10 * p10, p01 * p01, p11 * p11, tx, ty);
  float v[4];
  memcpy(v, &q, sizeof v);
  out[0] = v[0], out[1] = v[1], out[2] = v[2];
}

// ---- Composition -----------------------------------------------------------------------------

int image2frame(int row) {
  if (view_offsets(row)) {
    bluescreen("unhandled zoom");
    view_offsets(kZoom11);  // the factors stay at 1 for the picture now shown
  }
  if (!fimage || width < 1 || height < 1) return 0;
  Compose c;
  c.setup();
  int n = num_proc();
  if (n > 4) n = 4;
  n_threads = n;
  // Band k takes the k-th share of the rows that show the image and the k-th share of the others,
  // so the work is even also when the image covers a few rows only. When it covers every row the
  // bands are rows height * k / n up to height * (k + 1) / n.
  int h = height;
  int ya = clamp_col(c.oy, h), yb = c.kind == kNone ? ya : clamp_col(c.oy + c.limy, h);
  int shown = yb - ya, other = h - shown;
  split_work(n, [&](int k) {
    BandScratch& s = band_scratch[k];
    c.band(ya + shown * k / n, ya + shown * (k + 1) / n, s);
    int u0 = other * k / n, u1 = other * (k + 1) / n;  // rows above the image, then below it
    if (u0 < ya) c.band(u0, u1 < ya ? u1 : ya, s);
    if (u1 > ya) c.band((u0 > ya ? u0 : ya) - ya + yb, u1 - ya + yb, s);
  });
  if (show_protractor && is_content_image()) {
    float pr = 0.0f, pg = 1.0f, pb = 0.7f;
    if (c.bc) bright_contrast(&pr, &pg, &pb);
    draw_protractor(pr, pg, pb);
  }
  return 0;
}

// ---- The whole image at 1:1 ------------------------------------------------------------------

int compose_view_at(int w, int h, int row, unsigned char* dest, const std::function<int()>& draw) {
  if (w < 1 || h < 1 || !dest) return 1;
  const int view_w = width, view_h = height, pan_x = shiftx, pan_y = shifty;
  float* const view_frame = fimage;
  const int lines_alloc = err_alloc;
  float* const lines[3] = {err_lines_r, err_lines_g, err_lines_b};
  int result = 1;
  fimage = nullptr;  // the view's frame is kept aside untouched
  if (realloc_fimage(w, h) == 0) {
    width = w, height = h, shiftx = shifty = 0;
    int failed = draw ? draw() : (image2frame(row), 0);
    shiftx = pan_x, shifty = pan_y;
    if (failed) {
      result = 3;
    } else {
      size_t per = static_cast<size_t>(w) * 3 + 240;
      float* block = static_cast<float*>(calloc(per * 3, sizeof(float)));
      if (!block) {
        result = 2;
      } else {
        err_alloc = static_cast<int>(per);
        err_lines_r = block, err_lines_g = block + per, err_lines_b = block + 2 * per;
        quant_display(dest, 1);
        free(block);
        result = 0;
      }
      err_alloc = lines_alloc;
      err_lines_r = lines[0], err_lines_g = lines[1], err_lines_b = lines[2];
    }
    big_free(fimage);
  }
  fimage = view_frame;
  width = view_w, height = view_h, shiftx = pan_x, shifty = pan_y;
  // the view's block back at its size; it is never larger than the block, so this keeps it
  if (realloc_fimage(view_w, view_h)) printf("mem error alloc fimage\n");
  image2frame(zoom);
  return result;
}

int compose_image_1_1(unsigned char* dest) {
  if (!img_content || image_xres < 1 || image_yres < 1) return 1;
  return compose_view_at(image_xres, image_yres, kZoom11, dest);
}

// ---- Background image, protractor, presets ---------------------------------------------------

int with_backg() {
  return xres_background != 0 && yres_background != 0;
}

int reallocate_background(int w, int h) {
  if (w < 0 || h < 0) return 1;
  int64_t n = static_cast<int64_t>(w) * h;
  if (n == 0) {
    free(img_background);
    img_background = nullptr;
    capacity_background = 0;
    xres_background = w, yres_background = h;
    backg_filename[0] = 0;
    return 0;
  }
  if (n != capacity_background || !img_background) {
    free(img_background);
    img_background = static_cast<float*>(malloc(static_cast<size_t>(n) * 3 * sizeof(float)));
    if (!img_background) {
      printf("mem err\n");
      xres_background = yres_background = 0;
      capacity_background = 0;
      return 1;
    }
    capacity_background = n;
  }
  xres_background = w, yres_background = h;
  return 0;
}

void cb_protractor(Fl_Widget*, void*) {
  show_protractor = !show_protractor;
  upper.paint_scene(0, 0, 0, 0);
  upd_rgb(0);
}

void backg_cb(Fl_Widget*, void* data) {
  struct Preset {
    float rg, b, grey;
  };
  static const Preset presets[5] = {{0.0f, 0.0f, 0.0f},
                                    {0.197f, 0.2f, 0.198f},
                                    {0.394f, 0.4f, 0.396f},
                                    {0.6895f, 0.7f, 0.693f},
                                    {0.985f, 1.0f, 0.99f}};
  intptr_t preset = reinterpret_cast<intptr_t>(data);
  if (preset < 0 || preset > 4) return;
  backg_menu = static_cast<int>(preset);
  const Preset& p = presets[preset];
  backg_r = backg_g = p.rg;
  backg_b = p.b;
  BackGfloat = p.grey;
  upper.dxf_color7();  // white on the dark presets, black on the others
  if (is_content_render()) {
    upper.paint_scene(0, 0, 0, 0);
    image_post(width, height, 1);
  }
  upd_rgb(0);
}

}  // namespace dax
