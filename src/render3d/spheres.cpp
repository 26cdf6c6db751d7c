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

bool ball_rows(int i, int yc, int* lo, int* hi, int* weight) {
  float Y, R;
  if (!ball_extent(i, &Y, &R)) return false;
  // The rows a ball may touch, with the margin of the row rounding (the band test of the Part:
  // (int)(Y + R) >= start - yc - 2 and (int)(Y - R) < end - yc + 2).
  *lo = to_int(Y - R) + yc - 2;
  *hi = to_int(Y + R) + yc + 2;
  *weight = 8 + 2 * static_cast<int>(R < 4096 ? R : 4096);
  return true;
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
  b.pitch = pitch, b.xc = xc, b.yc = yc;
  b.persp = have_persp != 0;
  b.cam = camera_pos, b.clip = ClipDist, b.nm = new_magn;
  b.lo_row = start - yc, b.hi_row = end - 1 - yc;
  b.lo_col = -xc, b.hi_col = pitch - 1 - xc;
  const RasterPlan& plan = raster_plan;
  if (plan.active && plan.items == n_atoms && plan.spans) {
    const int blocks = (n_atoms + kSpanBlock - 1) / kSpanBlock;
    for (int k = 0; k < blocks; k++) {
      if (plan.blocks[k].hi < start || plan.blocks[k].lo >= end) continue;
      const int i1 = (k + 1) * kSpanBlock < n_atoms ? (k + 1) * kSpanBlock : n_atoms;
      for (int i = k * kSpanBlock; i < i1; i++) {
        const RowSpan sp = plan.spans[i];
        if (sp.hi < start || sp.lo >= end) continue;
        float Y, R;
        if (ball_extent(i, &Y, &R)) draw_ball(b, i, Y, R);
      }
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
