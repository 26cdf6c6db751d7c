#include "render3d/bond_raster.h"

#include <math.h>
#include <stdint.h>

#include <vector>

#include "render3d/bonds.h"
#include "render3d/camera.h"
#include "render3d/frame.h"
#include "render3d/groups.h"
#include "render3d/palette.h"
#include "render3d/render3d.h"
#include "render3d/rotate.h"
#include "render3d/scene.h"
#include "render3d/spheres.h"

namespace dax {

namespace {

// A bond box larger than this many double-size pixels on either side is not drawn: only at a
// zoom where one bond spans hundreds of frames.
constexpr float kMaxBox = 1 << 20;
constexpr int32_t kEmptyLeft = 0x7fffffff, kEmptyRight = -0x7fffffff;

// The scan tables of one copy of the routine: left and right column per row of the bond's
// outline and of the region left out at its nearer end; row r at index r - ymin. They cover the
// rows of the box that lie in the copy's half and grow with it.
struct ScanTables {
  std::vector<int32_t> scan_xmin, scan_xmax, scan_xmin2, scan_xmax2;
  int ymin = 0;
  int rows = 0;

  bool reset(int first, int count) {
    if (count > static_cast<int>(scan_xmin.size())) {
      try {
        scan_xmin.resize(static_cast<size_t>(count));
        scan_xmax.resize(static_cast<size_t>(count));
        scan_xmin2.resize(static_cast<size_t>(count));
        scan_xmax2.resize(static_cast<size_t>(count));
      } catch (...) {
        return false;
      }
    }
    ymin = first, rows = count;
    for (int r = 0; r < count; r++) {
      scan_xmin[r] = scan_xmin2[r] = kEmptyLeft;
      scan_xmax[r] = scan_xmax2[r] = kEmptyRight;
    }
    return true;
  }
};

ScanTables tables_a, tables_b;

struct Pt {
  float x, y;
};
struct IPt {
  int x, y;
};

// Widens row y of the outline tables to column x, and of the left-out tables too with both.
void virt_draw_pt(ScanTables& t, int x, int y, int both) {
  const int r = y - t.ymin;
  if (r < 0 || r >= t.rows) return;
  if (x < t.scan_xmin[r]) t.scan_xmin[r] = x;
  if (x > t.scan_xmax[r]) t.scan_xmax[r] = x;
  if (!both) return;
  if (x < t.scan_xmin2[r]) t.scan_xmin2[r] = x;
  if (x > t.scan_xmax2[r]) t.scan_xmax2[r] = x;
}

// The pixels of a line between two rounded points, from the end with the smaller f.
void virt_draw_line(ScanTables& t, int x0, int y0, int x1, int y1, float f0, float f1, int both) {
  if (f1 < f0) {
    int s = x0;
    x0 = x1, x1 = s;
    s = y0;
    y0 = y1, y1 = s;
  }
  virt_draw_pt(t, x0, y0, both);
  const int dx = x1 - x0, dy = y1 - y0, adx = dx < 0 ? -dx : dx, sx = dx < 0 ? -1 : 1;
  int e = 0;
  if (adx < dy) {
    int x = x0;
    for (int y = y0 + 1; y <= y1; y++) {
      if (e < 0) x += sx, e += dy;
      virt_draw_pt(t, x, y, both);
      e -= adx;
    }
  } else if (dx != 0) {
    const int sy = dy < 0 ? -1 : 1;
    int y = y0;
    for (int k = 1; k <= adx; k++) {
      if (e > 0) y += sy, e -= adx;
      virt_draw_pt(t, x0 + k * sx, y, both);
      e += dy < 0 ? -dy : dy;
    }
  }
  virt_draw_pt(t, x1, y1, both);
}

// An end is drawn when it is not fogged out, not behind the camera and within the clip range;
// its distance from the camera in *dist.
bool end_visible(float depth, float* dist) {
  if (fog_method >= 2 && fog_offset + depth > fog_start + fog_delta) return false;
  *dist = (have_persp ? depth : 0.0f) - camera_pos;
  if (!(*dist > 0)) return false;  // behind the camera, or at it (no projection)
  const float c = *dist - ClipDist;
  return c >= 0 && c <= ViewRange;
}

struct BondPass {
  ScanTables& t;
  uint32_t* A;
  float* D;
  int pitch, xc, yc;
  int row_lo, row_hi;  // rows of the half, the last excluded
};

void draw_bond(BondPass& bp, int k, bool store_dir) {
  const bond_entry& bd = bond[k];
  if (bd.lo < 0 || bd.hi < 0 || bd.lo >= n_atoms || bd.hi >= n_atoms) return;
  if (!point_shown(bd.lo) || !point_shown(bd.hi)) return;  // a bond of a hidden group
  const atom_view& a = at[bd.lo];
  const atom_view& b = at[bd.hi];
  float distA, distB;
  if (!end_visible(a.y, &distA) || !end_visible(b.y, &distB)) return;
  const float D = RadStick * RadMagn;
  const double dz = a.y - b.y, dx = 2.0 * (a.x - b.x), dy = 2.0 * (a.z - b.z);
  const double len2 = dz * dz + dx * dx + dy * dy;
  if (!(len2 >= 1e-6)) return;
  const double dir = dz / sqrt(len2);
  if (store_dir) bond[k].dir = static_cast<float>(dir);
  const double nearest = (a.y < b.y ? a.y : b.y) - (dx * dx + dy * dy) / len2 * D;
  const double vA = 0.5 * new_magn / distA, vB = 0.5 * new_magn / distB;
  const Pt As{static_cast<float>(2 * a.x * vA), static_cast<float>(2 * a.z * vA)};
  const Pt Bs{static_cast<float>(2 * b.x * vB), static_cast<float>(2 * b.z * vB)};
  const double G = static_cast<double>(Bs.x) - As.x, F = static_cast<double>(Bs.y) - As.y;
  const double H = G * G + F * F;
  if (!(H > 1e-6)) return;
  const double sinp = fabs(D * vA - D * vB) / H;
  if (!(sinp <= 0.9999995)) return;
  const double cosp = sqrt(1 - sinp * sinp), L = sqrt(H);
  const double nx = F / L, ny = -G / L;
  const double u = dir * G / L, v = dir * F / L;
  const float dA = a.y, dB = b.y;
  const int nearer_is_a = dB > dA;
  for (int pass = 0; pass < 2; pass++) {
    const double S = pass == 0 ? 1.5 : 4.35;
    const uint32_t id =
        pass == 0 ? static_cast<uint32_t>(n_atoms + k + 1) : ~static_cast<uint32_t>(n_atoms + k);
    const float lift = pass == 0 ? 0.0f : 0.5f;
    // Offsets: the normal turned by +p and -p.
    const Pt o1{static_cast<float>(S * (nx * cosp - ny * sinp)),
                static_cast<float>(S * (nx * sinp + ny * cosp))};
    const Pt o2{static_cast<float>(S * (nx * cosp + ny * sinp)),
                static_cast<float>(S * (-nx * sinp + ny * cosp))};
    const Pt shift{static_cast<float>(S * u), static_cast<float>(S * v)};
    const Pt A1{As.x - shift.x, As.y - shift.y}, B1{Bs.x - shift.x, Bs.y - shift.y};
    const double ex = static_cast<double>(B1.x) - A1.x, ey = static_cast<double>(B1.y) - A1.y;
    const double e2 = ex * ex + ey * ey;
    if (e2 < 0.5) return;
    // The outline points: corners and the cap points of each end.
    Pt pts[2][6];  // per end: corner + o1, cap +2/3, +1/3, -1/3, -2/3, corner - o2
    for (int end = 0; end < 2; end++) {
      const Pt E = end == 0 ? As : Bs;
      pts[end][0] = {E.x + o1.x, E.y + o1.y};
      pts[end][5] = {E.x - o2.x, E.y - o2.y};
      for (int j = 1; j <= 2; j++) {
        const float f = j / 3.0f;
        const float c = static_cast<float>(0.95 * sqrt(1 - f * f));
        pts[end][3 - j] = {E.x + f * o1.x - c * shift.x, E.y + f * o1.y - c * shift.y};
        pts[end][2 + j] = {E.x - f * o2.x - c * shift.x, E.y - f * o2.y - c * shift.y};
      }
    }
    float lo = A1.y, hi = A1.y, left = A1.x, right = A1.x;
    auto widen = [&](const Pt& p) {
      lo = fminf(lo, p.y), hi = fmaxf(hi, p.y), left = fminf(left, p.x), right = fmaxf(right, p.x);
    };
    widen(B1);
    for (auto& e : pts)
      for (const Pt& p : e) widen(p);
    if (!(hi - lo <= kMaxBox && right - left <= kMaxBox) || !(fabsf(lo) < 1e9f) ||
        !(fabsf(left) < 1e9f))
      return;
    IPt q[2][6];
    for (int e = 0; e < 2; e++)
      for (int i = 0; i < 6; i++)
        q[e][i] = {Round(pts[e][i].x) + bp.xc, Round(pts[e][i].y) + bp.yc};
    const int first_row = bp.yc + Round(lo), last_row = bp.yc + Round(hi);
    const int r0 = first_row > bp.row_lo ? first_row : bp.row_lo;
    const int r1 = last_row < bp.row_hi - 1 ? last_row : bp.row_hi - 1;
    if (r0 > r1) continue;  // nothing of this pass in the half
    ScanTables& t = bp.t;
    if (!t.reset(r0, r1 - r0 + 1)) return;
    auto line = [&](const IPt& p, const IPt& r, int both) {
      virt_draw_line(t, p.x, p.y, r.x, r.y, static_cast<float>(p.y), static_cast<float>(r.y), both);
    };
    line(q[0][0], q[1][0], 0);  // the long sides
    line(q[1][5], q[0][5], 0);
    const int near_end = nearer_is_a ? 0 : 1;
    virt_draw_pt(t, q[near_end][0].x, q[near_end][0].y, 1);
    virt_draw_pt(t, q[near_end][5].x, q[near_end][5].y, 1);
    for (int e = 0; e < 2; e++)
      for (int i = 0; i < 5; i++) line(q[e][i], q[e][i + 1], e == near_end ? 1 : 0);
    // Fill.
    const int rowA = q[0][0].y, rowB = q[1][0].y;
    const double bx = ex, by = ey;
    for (int row = r0; row <= r1; row++) {
      const int d3 = row > rowA ? row - rowA : rowA - row;
      const int d5 = row > rowB ? row - rowB : rowB - row;
      if (d3 + d5 == 0) continue;
      const int r = row - t.ymin;
      const int l = t.scan_xmin[r], rr = t.scan_xmax[r];
      if (l > rr) continue;
      uint32_t* Arow = bp.A + static_cast<int64_t>(row) * bp.pitch;
      float* Drow = bp.D + static_cast<int64_t>(row) * bp.pitch;
      if (l == rr) {
        if (l < 0 || l >= use_x) continue;
        const float value = static_cast<float>(
            (d3 * static_cast<double>(dB) + d5 * static_cast<double>(dA)) / (d3 + d5) - 0.25 * D);
        if (Drow[l] > value) Drow[l] = value, Arow[l] = id;
        continue;
      }
      const int c0 = l > 0 ? l : 0, c1 = rr < use_x - 1 ? rr : use_x - 1;
      const int l2 = t.scan_xmin2[r], r2 = t.scan_xmax2[r];
      const double py = row - bp.yc - static_cast<double>(A1.y);
      for (int c = c0; c <= c1; c++) {
        if (c > l2 && c < r2) continue;  // the region left out at the nearer end
        if (Drow[c] < nearest) continue;
        const double px = c - bp.xc - static_cast<double>(A1.x);
        double value;
        if (px == 0 && py == 0) {
          value = dA - D > nearest ? dA - D : nearest;
        } else {
          const double s = (px * bx + py * by) / e2;
          const double wx = px - s * bx, wy = py - s * by;
          const double qq = static_cast<double>(D) * D - (wx * wx + wy * wy) / (vB * vB);
          const double h = qq >= 1e-8 ? sqrt(qq) : 0.0001;
          value = dA + s * (dB - dA) - h;
          if (value < nearest) value = nearest;
        }
        value += lift;
        if (Drow[c] > value) Drow[c] = static_cast<float>(value), Arow[c] = id;
      }
    }
  }
}

void draw_bonds(ScanTables& t, int xc, int yc, int pitch, int eye, int half) {
  uint32_t* A = eye ? A2buffer : Abuffer;
  if (!A || !Dbuffer || !bond || pitch < 1 || use_y < 1) return;
  BondPass bp{t, A, Dbuffer, pitch, xc, yc, 0, use_y};
  if (use_y > Ayres) bp.row_hi = Ayres;
  if (half == 0) bp.row_hi = use_y / 2;
  if (half == 1) bp.row_lo = use_y / 2;
  // Only one copy stores the direction depth into the shared records.
  const bool store_dir = half != 1;
  for (int k = 0; k < n_bonds; k++) draw_bond(bp, k, store_dir);
}

}  // namespace

void DrawBondsA(int xc, int yc, int pitch, int eye, int half) {
  draw_bonds(tables_a, xc, yc, pitch, eye, half);
}

void DrawBondsA2(int xc, int yc, int pitch, int eye, int half) {
  draw_bonds(tables_b, xc, yc, pitch, eye, half);
}

}  // namespace dax
