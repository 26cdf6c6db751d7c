#include "raster/jpeg_smooth.h"

#include <math.h>
#include <stdint.h>

#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/platform.h"

namespace dax {

namespace {

struct StrengthRow {
  double below;  // the row applies while r is below this bound
  float k0, limit;
  double k0_12;
};

const StrengthRow kStrength[] = {
    {3, 90, 0.4f, 90},     {4.5, 60, 0.35f, 60}, {5, 50, 0.32f, 50},
    {8, 40, 0.3f, 40},     {12, 23, 0.3f, 25},   {16, 23, 0.3f, 23},
    {24, 18, 0.3f, 18},    {32, 16, 0.3f, 16},   {44, 12.5f, 0.25f, 14},
    {60, 9.1f, 0.18f, 11}, {80, 9, 0.17f, 10.5}, {INFINITY, 8.5f, 0.16f, 10},
};

const StrengthRow& strength_row(double r) {
  for (const StrengthRow& row : kStrength)
    if (r < row.below) return row;
  return kStrength[sizeof kStrength / sizeof kStrength[0] - 1];
}

inline float root(float v) {
  return sqrtf(v);
}
inline float root(double v) {
  return static_cast<float>(sqrt(v));
}

// The blend of the 8-bit reader: the smoothed value s replaces the unsmoothed o only where the two
// are close; its weight falls to 0 as their difference approaches limit.
inline float blend(float o, float s, float limit) {
  float d = fabsf(s - o);
  if (d > limit) return o;
  float t = (limit - d) / limit;
  if (!(t > 0)) return o;
  float q = sqrtf(t);
  return static_cast<float>(o * (1.0 - q) + s * q);
}

#if defined(__SSE2__)
// The inner pixels of a row with rows above and below, four at a time, for the 8-bit reader: the
// same operations in the same order as the pixel-by-pixel code. Returns the first x not done.
int smooth_inner_sse(float* out, const float* w, const float* wu, const float* wd, int last,
                     float k0, float d_in, float limit) {
  const __m128 two = _mm_set1_ps(2.0f), vk0 = _mm_set1_ps(k0), vd = _mm_set1_ps(d_in);
  const __m128 vlim = _mm_set1_ps(limit), sign = _mm_set1_ps(-0.0f), zero = _mm_setzero_ps();
  const __m128d one = _mm_set1_pd(1.0);
  int x = 1;
  for (; x + 4 <= last; x += 4) {
    const __m128 c = _mm_loadu_ps(w + x);
    __m128 s = _mm_add_ps(_mm_add_ps(_mm_mul_ps(two, _mm_loadu_ps(w + x - 1)), _mm_mul_ps(vk0, c)),
                          _mm_mul_ps(two, _mm_loadu_ps(w + x + 1)));
    s = _mm_add_ps(
        s, _mm_add_ps(_mm_add_ps(_mm_loadu_ps(wu + x - 1), _mm_mul_ps(two, _mm_loadu_ps(wu + x))),
                      _mm_loadu_ps(wu + x + 1)));
    s = _mm_add_ps(
        s, _mm_add_ps(_mm_add_ps(_mm_loadu_ps(wd + x - 1), _mm_mul_ps(two, _mm_loadu_ps(wd + x))),
                      _mm_loadu_ps(wd + x + 1)));
    const __m128 sm = _mm_sqrt_ps(_mm_div_ps(s, vd));
    const __m128 o = _mm_sqrt_ps(c);
    const __m128 d = _mm_andnot_ps(sign, _mm_sub_ps(sm, o));
    const __m128 t = _mm_div_ps(_mm_sub_ps(vlim, d), vlim);
    const __m128 keep = _mm_or_ps(_mm_cmpgt_ps(d, vlim), _mm_cmpngt_ps(t, zero));
    const __m128 q = _mm_sqrt_ps(t);
    const __m128 sq = _mm_mul_ps(sm, q);
    const __m128 o_hi = _mm_movehl_ps(o, o), q_hi = _mm_movehl_ps(q, q),
                 sq_hi = _mm_movehl_ps(sq, sq);
    const __m128d lo =
        _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(o), _mm_sub_pd(one, _mm_cvtps_pd(q))), _mm_cvtps_pd(sq));
    const __m128d hi = _mm_add_pd(
        _mm_mul_pd(_mm_cvtps_pd(o_hi), _mm_sub_pd(one, _mm_cvtps_pd(q_hi))), _mm_cvtps_pd(sq_hi));
    __m128 res = _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
    res = _mm_or_ps(_mm_and_ps(keep, o), _mm_andnot_ps(keep, res));
    float v[4];
    _mm_storeu_ps(v, res);
    float* q0 = out + 4 * static_cast<int64_t>(x);
    q0[0] = v[0], q0[4] = v[1], q0[8] = v[2], q0[12] = v[3];
  }
  return x;
}
#endif

// One row of one channel: out[4 * x] from the working values w[ws * x] of the row and those of the
// rows above (wu) and below (wd), each null when the picture has no such row. K is the type of the
// centre weight (float in the 8-bit reader, double in the 12-bit reader); with kBlend the 8-bit
// blend is applied to every pixel but the first and last of the row.
template <class K, bool kBlend>
void smooth_row(float* out, const float* w, const float* wu, const float* wd, int64_t ws, int xres,
                K k0, float limit) {
  if (xres < 2) {  // no left or right neighbour: nothing to average along the row
    out[0] = root(w[0]);
    return;
  }
  const int last = xres - 1;
  // First pixel of the row.
  {
    K s = k0 * w[0] + 2 * w[ws];
    K d = 2 + k0;
    if (wu) s += 2 * wu[0] + wu[ws], d += 3;
    if (wd) s += 2 * wd[0] + wd[ws], d += 3;
    out[0] = root(s / d);
  }
  // Pixels inside the row.
  const K d_in = 4 + k0 + (wu ? 4 : 0) + (wd ? 4 : 0);
  int x = 1;
#if defined(__SSE2__)
  if (kBlend && sizeof(K) == sizeof(float) && ws == 1 && wu && wd)
    x = smooth_inner_sse(out, w, wu, wd, last, static_cast<float>(k0), static_cast<float>(d_in),
                         limit);
#endif
  for (; x < last; x++) {
    const int64_t i = ws * x;
    K s = 2 * w[i - ws] + k0 * w[i] + 2 * w[i + ws];
    if (wu) s += wu[i - ws] + 2 * wu[i] + wu[i + ws];
    if (wd) s += wd[i - ws] + 2 * wd[i] + wd[i + ws];
    float sm = root(s / d_in);
    out[4 * static_cast<int64_t>(x)] = kBlend ? blend(sqrtf(w[i]), sm, limit) : sm;
  }
  // Last pixel of the row.
  {
    const int64_t i = ws * last;
    K s = k0 * w[i] + 2 * w[i - ws];
    K d = 2 + k0;
    if (wu) s += 2 * wu[i] + wu[i - ws], d += 3;
    if (wd) s += 2 * wd[i] + wd[i - ws], d += 3;
    out[4 * static_cast<int64_t>(last)] = root(s / d);
  }
}

// One band of one channel. Whether a row above or below exists is judged on the whole picture.
// The working values are work[x] in rows of xres, or channel 3 of img when work is null.
template <class K, bool kBlend>
void smooth_band(float* img, const float* work, int xres, int yres, int c, K k0, float limit,
                 int part, int nparts) {
  if (nparts < 1) nparts = 1;
  const uint64_t y0 = static_cast<uint64_t>(part) * yres / nparts;
  const uint64_t y1 = static_cast<uint64_t>(part + 1) * yres / nparts;
  const int64_t ws = work ? 1 : 4;  // floats from one working value to the next
  const float* wbase = work ? work : img + 3;
  const int64_t wrow = static_cast<int64_t>(xres) * ws;
  for (uint64_t y = y0; y < y1; y++) {
    float* out = img + static_cast<int64_t>(y) * xres * 4 + c;  // out[4 * x]
    const float* w = wbase + static_cast<int64_t>(y) * wrow;    // w[ws * x]
    const float* wu = y > 0 ? w - wrow : nullptr;
    const float* wd = y + 1 < static_cast<uint64_t>(yres) ? w + wrow : nullptr;
    smooth_row<K, kBlend>(out, w, wu, wd, ws, xres, k0, limit);
  }
}

// The squares of the three colour channels of picture row y, as three planes of xres floats.
void square_row(const float* img, int64_t xres, int64_t y, float* planes) {
  const float* p = img + y * xres * 4;
  float* r = planes;
  float* g = planes + xres;
  float* b = planes + 2 * xres;
  for (int64_t x = 0; x < xres; x++, p += 4)
    r[x] = p[0] * p[0], g[x] = p[1] * p[1], b[x] = p[2] * p[2];
}

// One band of the three-channel pass. The band's own rows are squared just before they are
// needed and before they are overwritten: the squares of the row before the one being written,
// of that row and of the next stay in a ring of three. The row just above the band and the row
// just below it belong to other bands, which may have overwritten them: their squares were saved
// in above and below before any band began.
void smooth_rgb_band(float* img, int xres, int yres, float k0, float limit, int64_t y0, int64_t y1,
                     const float* above, const float* below, float* ring) {
  const int64_t plane = xres, row = 3 * plane;
  float* rows[3] = {ring, ring + row, ring + 2 * row};
  // rows[0]: y - 1, rows[1]: y, rows[2]: y + 1 (each null-equivalent when outside the picture).
  const float* prev = above;  // y0 - 1, or null at the top of the picture
  square_row(img, xres, y0, rows[1]);
  for (int64_t y = y0; y < y1; y++) {
    const float* next = nullptr;
    if (y + 1 < y1) {
      square_row(img, xres, y + 1, rows[2]);
      next = rows[2];
    } else if (y + 1 < yres) {
      next = below;
    }
    const float* cur = rows[1];
    float* out = img + y * xres * 4;
    for (int c = 0; c < 3; c++)
      smooth_row<float, true>(out + c, cur + c * plane, prev ? prev + c * plane : nullptr,
                              next ? next + c * plane : nullptr, 1, xres, k0, limit);
    // The ring turns: this row's squares become the row above the next one.
    float* t = rows[0];
    rows[0] = rows[1], rows[1] = rows[2], rows[2] = t;
    prev = rows[0];
  }
}

void root_all(float* img, const float* work, int xres, int yres, int c) {
  const int64_t n = static_cast<int64_t>(xres) * yres;
  if (work)
    for (int64_t i = 0; i < n; i++) img[4 * i + c] = sqrtf(work[i]);
  else
    for (int64_t i = 0; i < n; i++) img[4 * i + c] = sqrtf(img[4 * i + 3]);
}

}  // namespace

void smooth_strength(double r, float* k0, float* limit) {
  const StrengthRow& row = strength_row(r);
  *k0 = row.k0;
  *limit = row.limit;
}

double smooth_strength12(double r) {
  return strength_row(r).k0_12;
}

void smooth_comp(const SmoothPass& s, int part, int nparts) {
  smooth_band<float, true>(s.img, s.work, s.xres, s.yres, s.do_component, s.k0, s.limit, part,
                           nparts);
}

bool smooth_rgb(float* img, int xres, int yres, float k0, float limit, int nparts) {
  if (!img || xres < 1 || yres < 1) return true;
  if (nparts < 1) nparts = 1;
  if (nparts > yres) nparts = yres;
  const int64_t row = int64_t(3) * xres;  // floats of one row's three squared channels
  // Per band: its ring of three rows and the saved rows above and below it.
  const uint64_t floats = static_cast<uint64_t>(row) * 5 * nparts;
  std::unique_ptr<float[]> space(new (std::nothrow) float[floats]);
  if (!space) return false;
  auto band_of = [&](int k, int64_t* y0, int64_t* y1) {
    *y0 = static_cast<int64_t>(static_cast<uint64_t>(k) * yres / nparts);
    *y1 = static_cast<int64_t>(static_cast<uint64_t>(k + 1) * yres / nparts);
  };
  for (int k = 0; k < nparts; k++) {
    int64_t y0, y1;
    band_of(k, &y0, &y1);
    float* mine = space.get() + row * 5 * k;
    if (y0 > 0) square_row(img, xres, y0 - 1, mine + 3 * row);
    if (y1 < yres) square_row(img, xres, y1, mine + 4 * row);
  }
  split_work(nparts, [&](int k) {
    int64_t y0, y1;
    band_of(k, &y0, &y1);
    if (y1 <= y0) return;
    float* mine = space.get() + row * 5 * k;
    smooth_rgb_band(img, xres, yres, k0, limit, y0, y1, y0 > 0 ? mine + 3 * row : nullptr,
                    y1 < yres ? mine + 4 * row : nullptr, mine);
  });
  return true;
}

void smooth_comp12(const SmoothPass12& s, int part, int nparts) {
  smooth_band<double, false>(s.img, s.work, s.xres, s.yres, s.do_component, s.k0, 0.0f, part,
                             nparts);
}

void no_smooth(const SmoothPass& s) {
  root_all(s.img, s.work, s.xres, s.yres, s.do_component);
}

void no_smooth12(const SmoothPass12& s) {
  root_all(s.img, s.work, s.xres, s.yres, s.do_component);
}

}  // namespace dax
