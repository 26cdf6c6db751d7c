#include "render3d/spheres.h"

#include <math.h>
#include <stdint.h>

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

}  // namespace

int Round(float v) {
  return to_int(nearbyintf(v));
}

void DrawAbuf_particles(int xc, int yc, int pitch, int eye, int part, int count) {
  xc += xc & 1;
  yc += yc & 1;
  const int start = band_begin(part, count, use_y), end = band_end(part, count, use_y);
  uint32_t* A = eye ? A2buffer : Abuffer;
  float* D = Dbuffer;
  if (!A || !D || pitch <= 0) return;
  const bool persp = have_persp != 0;
  const float cam = camera_pos, clip = ClipDist, nm = new_magn;
  const int lo_row = start - yc, hi_row = end - 1 - yc;  // band rows relative to the centre
  const int lo_col = -xc, hi_col = pitch - 1 - xc;
  for (int i = 0; i < n_atoms; i++) {
    const float rp = at_yr[i].rad;
    if (rp == 0) continue;
    float R = 2 * rp;
    if (R > 1e8f) R = 1e8f;
    const float Y = 2 * at_yr[i].y;
    if (to_int(Y + R) < start - yc - 2 || to_int(Y - R) >= end - yc + 2) continue;
    const float X = 2 * at_x[i];
    if (have_groups) {
      int g = get_group(i);
      if (g >= 0 && g < kMaxGroups && !grp_show[g]) continue;
    }
    const atom_view& v = at[i];
    const float depth = v.y, r = v.rad;
    const float dist = persp ? depth - cam : -cam;
    const float dc = dist - clip;
    const uint32_t face = ~static_cast<uint32_t>(i);
    auto cut_face = [&](int64_t idx) {
      if (static_cast<int32_t>(A[idx]) >= 0) {
        A[idx] = face;
        D[idx] = depth + clip - dist;
      } else if (rnd_step() & 0x10000u) {
        A[idx] = face;
      }
    };
    if (dc >= 0) {
      const float s = dist / nm;
      int row0 = Round(Y - R), row1 = Round(Y + R);
      if (row0 < lo_row) row0 = lo_row;
      if (row1 > hi_row) row1 = hi_row;
      const bool crossing = r > dc;
      for (int row = row0; row <= row1; row++) {
        const float w2 = R * R - (row - Y) * (row - Y);
        if (w2 <= 0) continue;
        const float w = sqrtf(w2);
        int x0 = Round(X - w), x1 = Round(X + w);
        if (x0 < lo_col) x0 = lo_col;
        if (x1 > hi_col) x1 = hi_col;
        if (x0 > x1) continue;
        const float dz = row * s - v.z;
        const float rim = r * r - dz * dz;
        const int64_t base = static_cast<int64_t>(yc + row) * pitch + xc;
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
      if (row0 < lo_row) row0 = lo_row;
      for (int row = row0; row <= row1 && row <= hi_row; row++) {
        const float w2 = Rc * Rc - (row - Y) * (row - Y);
        if (w2 <= 0) continue;
        const float w = sqrtf(w2);
        int x0 = to_int(X + 10000.5f - w) - 10000, x1 = to_int(X + 10000.5f + w) - 10000;
        if (x0 < lo_col) x0 = lo_col;
        if (x1 > hi_col) x1 = hi_col;
        const int64_t base = static_cast<int64_t>(yc + row) * pitch + xc;
        for (int x = x0; x <= x1; x++)
          if (D[base + x] > depth + dc) cut_face(base + x);
      }
    }
  }
}

}  // namespace dax
