#include "render3d/spheres.h"

#include <math.h>
#include <stdint.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "render3d/camera.h"
#include "render3d/frame.h"
#include "render3d/groups.h"
#include "render3d/raster_dispatch.h"
#include "render3d/rotate.h"
#include "render3d/scene.h"

namespace dax {

namespace {

// Conversions of values that may lie far outside int.
inline int to_int(double v) {
  if (v > 2e9) return 2000000000;
  if (v < -2e9) return -2000000000;
  return static_cast<int>(v);
}

// What every ball of one band shares.
struct BallBand {
  uint32_t* A;
  float* D;
  int pitch, xc, yc;
  int lo_row, hi_row;  // band rows relative to the centre
  int lo_col, hi_col;
  bool persp;
  float cam, clip, nm;
};

// Projected centre row Y and radius R of ball i in double-size pixels; false when not drawn.
inline bool ball_extent(int i, float* Y, float* R) {
  const float rp = at_yr[i].rad;
  if (rp == 0) return false;
  *R = 2 * rp;
  if (*R > 1e8f) *R = 1e8f;
  *Y = 2 * at_yr[i].y;
  return true;
}

void draw_ball(const BallBand& b, int i, float Y, float R) {
  if (have_groups) {
    int g = get_group(i);
    if (g >= 0 && g < kMaxGroups && !grp_show[g]) return;
  }
  const float X = 2 * at_x[i];
  uint32_t* A = b.A;
  float* D = b.D;
  const atom_view& v = at[i];
  const float depth = v.y, r = v.rad;
  const float dist = b.persp ? depth - b.cam : -b.cam;
  const float dc = dist - b.clip;
  const uint32_t face = ~static_cast<uint32_t>(i);
  auto cut_face = [&](int64_t idx) {
    if (static_cast<int32_t>(A[idx]) >= 0) {
      A[idx] = face;
      D[idx] = depth + b.clip - dist;
    } else if (rnd_step() & 0x10000u) {
      A[idx] = face;
    }
  };
  if (dc >= 0) {
    const float s = dist / b.nm;
    int row0 = Round(Y - R), row1 = Round(Y + R);
    if (row0 < b.lo_row) row0 = b.lo_row;
    if (row1 > b.hi_row) row1 = b.hi_row;
    const bool crossing = r > dc;
    for (int row = row0; row <= row1; row++) {
      const float w2 = R * R - (row - Y) * (row - Y);
      if (w2 <= 0) continue;
      const float w = sqrtf(w2);
      int x0 = Round(X - w), x1 = Round(X + w);
      if (x0 < b.lo_col) x0 = b.lo_col;
      if (x1 > b.hi_col) x1 = b.hi_col;
      if (x0 > x1) continue;
      const float dz = row * s - v.z;
      const float rim = r * r - dz * dz;
      const int64_t base = static_cast<int64_t>(b.yc + row) * b.pitch + b.xc;
      for (int x = x0; x <= x1; x++) {
        const float dx = x * s - v.x;
        const int64_t idx = base + x;
        if (crossing && dx * dx + dc * dc < rim) {
          cut_face(idx);
          continue;
        }
        if (!(D[idx] > depth - r)) continue;
        const float q = rim - dx * dx;
        const float sd = q > 1e-8f ? depth - sqrtf(q) : depth - 0.0001f;
        if (D[idx] > sd) {
          D[idx] = sd;
          A[idx] = static_cast<uint32_t>(i + 1);
        }
      }
    }
  } else {
    const float t = dc / r;
    const float Rc = sqrtf(fmaxf(0.0f, 1 - t * t)) * R;
    int row0 = to_int(Y + 10000.5f - Rc) - 10000;
    const int row1 = to_int(Y + 10000.5f + Rc) - 10000;
    if (row0 < b.lo_row) row0 = b.lo_row;
    for (int row = row0; row <= row1 && row <= b.hi_row; row++) {
      const float w2 = Rc * Rc - (row - Y) * (row - Y);
      if (w2 <= 0) continue;
      const float w = sqrtf(w2);
      int x0 = to_int(X + 10000.5f - w) - 10000, x1 = to_int(X + 10000.5f + w) - 10000;
      if (x0 < b.lo_col) x0 = b.lo_col;
      if (x1 > b.hi_col) x1 = b.hi_col;
      const int64_t base = static_cast<int64_t>(b.yc + row) * b.pitch + b.xc;
      for (int x = x0; x <= x1; x++)
        if (D[base + x] > depth + dc) cut_face(base + x);
    }
  }
}

}  // namespace

int Round(float v) {
  if (v > 2e9f) return 2000000000;
  if (v < -2e9f) return -2000000000;
#if defined(__SSE2__)
  return _mm_cvtss_si32(_mm_set_ss(v));  // the default rounding: to nearest, ties to even
#else
  return static_cast<int>(nearbyintf(v));
#endif
}

void ball_spans(int i0, int i1, int yc, int rows, RowSpan* out) {
  // The rows a ball may touch, with two rows of margin for the rounding of its rows: a band
  // [start, end) draws it when (int)(Y + R) >= start - yc - 2 and (int)(Y - R) < end - yc + 2.
  auto one = [&](int i) {
    float Y, R;
    RowSpan sp{static_cast<int16_t>(rows), -1};
    if (ball_extent(i, &Y, &R)) {
      const int lo = to_int(Y - R) + yc - 2, hi = to_int(Y + R) + yc + 2;
      sp.lo = static_cast<int16_t>(lo < -1 ? -1 : lo > rows ? rows : lo);
      sp.hi = static_cast<int16_t>(hi < -1 ? -1 : hi > rows ? rows : hi);
    }
    out[i - i0] = sp;
  };
  int i = i0;
#if defined(__SSE2__)
  // Four balls at a time. The centre and radius are at most 1e5 and 1e8 pixels, so the truncated
  // rows fit int; they are cut to the buffer through 16-bit saturation.
  const __m128 two = _mm_set1_ps(2.0f), rmax = _mm_set1_ps(1e8f), zero = _mm_setzero_ps();
  const __m128i lo_off = _mm_set1_epi32(yc - 2), hi_off = _mm_set1_epi32(yc + 2);
  const __m128i first = _mm_set1_epi16(-1), last = _mm_set1_epi16(static_cast<int16_t>(rows));
  const __m128i empty = _mm_unpacklo_epi16(last, first);
  for (; i + 4 <= i1; i += 4) {
    const float* p = &at_yr[i].y;
    const __m128 a = _mm_loadu_ps(p), b = _mm_loadu_ps(p + 4);
    const __m128 y = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 r = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128 R = _mm_min_ps(_mm_mul_ps(two, r), rmax), Y = _mm_mul_ps(two, y);
    __m128i lo = _mm_add_epi32(_mm_cvttps_epi32(_mm_sub_ps(Y, R)), lo_off);
    __m128i hi = _mm_add_epi32(_mm_cvttps_epi32(_mm_add_ps(Y, R)), hi_off);
    __m128i lh = _mm_unpacklo_epi16(_mm_packs_epi32(lo, lo), _mm_packs_epi32(hi, hi));
    lh = _mm_min_epi16(_mm_max_epi16(lh, first), last);
    const __m128i drawn = _mm_castps_si128(_mm_cmpneq_ps(r, zero));
    lh = _mm_or_si128(_mm_and_si128(drawn, lh), _mm_andnot_si128(drawn, empty));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (i - i0)), lh);
  }
#endif
  for (; i < i1; i++) one(i);
}

void DrawAbuf_particles(int xc, int yc, int pitch, int eye, int part, int count) {
  xc += xc & 1;
  yc += yc & 1;
  int start, end;
  raster_band(part, count, use_y, &start, &end);
  BallBand b;
  b.A = eye ? A2buffer : Abuffer;
  b.D = Dbuffer;
  if (!b.A || !b.D || pitch <= 0 || start >= end) return;
  // Without a group array every point is in group 0.
  if (!have_groups && !grp_show[0]) return;
  b.pitch = pitch, b.xc = xc, b.yc = yc;
  b.persp = have_persp != 0;
  b.cam = camera_pos, b.clip = ClipDist, b.nm = new_magn;
  b.lo_row = start - yc, b.hi_row = end - 1 - yc;
  b.lo_col = -xc, b.hi_col = pitch - 1 - xc;
  const RasterPlan& plan = raster_plan;
  if (plan.active && plan.items == n_atoms && plan.spans) {
    // The balls of a cloud lie in file order, far apart in the buffers: the buffers' lines at a
    // ball's centre are asked for a few balls ahead of drawing it, in the same order.
    constexpr int kAhead = 8;
    struct Queued {
      int i;
      float Y, R;
    } queue[kAhead];
    int head = 0, queued = 0;
    for_each_in_band(start, end, [&](int i) {
      float Y, R;
      if (!ball_extent(i, &Y, &R)) return;
      int row = to_int(Y), col = to_int(2 * at_x[i]);
      if (row < b.lo_row) row = b.lo_row;
      if (row > b.hi_row) row = b.hi_row;
      if (col < b.lo_col) col = b.lo_col;
      if (col > b.hi_col) col = b.hi_col;
      const int64_t idx = static_cast<int64_t>(b.yc + row) * b.pitch + b.xc + col;
      __builtin_prefetch(b.D + idx, 1);
      __builtin_prefetch(b.A + idx, 1);
      if (queued == kAhead) {
        const Queued& q = queue[head];
        draw_ball(b, q.i, q.Y, q.R);
        queue[head] = Queued{i, Y, R};
        head = (head + 1) % kAhead;
      } else {
        queue[(head + queued++) % kAhead] = Queued{i, Y, R};
      }
    });
    for (int k = 0; k < queued; k++) {
      const Queued& q = queue[(head + k) % kAhead];
      draw_ball(b, q.i, q.Y, q.R);
    }
    return;
  }
  for (int i = 0; i < n_atoms; i++) {
    float Y, R;
    if (!ball_extent(i, &Y, &R)) continue;
    if (to_int(Y + R) < start - yc - 2 || to_int(Y - R) >= end - yc + 2) continue;
    draw_ball(b, i, Y, R);
  }
}

}  // namespace dax
