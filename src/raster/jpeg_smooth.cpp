#include "raster/jpeg_smooth.h"

#include <math.h>
#include <stdint.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// One band of one channel. K is the type of the centre weight (float in the 8-bit reader, double
// in the 12-bit reader); with kBlend the 8-bit blend is applied to every pixel but the first and
// last of a row. Whether a row above or below exists is judged on the whole picture. The working
// values are work[x] in rows of xres, or channel 3 of img when work is null.
template <class K, bool kBlend>
void smooth_band(float* img, const float* work, int xres, int yres, int c, K k0, float limit,
                 int part, int nparts) {
  if (nparts < 1) nparts = 1;
  const uint64_t y0 = static_cast<uint64_t>(part) * yres / nparts;
  const uint64_t y1 = static_cast<uint64_t>(part + 1) * yres / nparts;
  const int64_t ws = work ? 1 : 4;  // floats from one working value to the next
  const float* wbase = work ? work : img + 3;
  const int64_t wrow = static_cast<int64_t>(xres) * ws;
  const int last = xres - 1;
  for (uint64_t y = y0; y < y1; y++) {
    float* out = img + static_cast<int64_t>(y) * xres * 4 + c;  // out[4 * x]
    const float* w = wbase + static_cast<int64_t>(y) * wrow;    // w[ws * x]
    if (xres < 2) {  // no left or right neighbour: nothing to average along the row
      out[0] = root(w[0]);
      continue;
    }
    const float* wu = y > 0 ? w - wrow : nullptr;
    const float* wd = y + 1 < static_cast<uint64_t>(yres) ? w + wrow : nullptr;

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
