#include "render3d/surface_analysis.h"

#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "core/settings.h"
#include "core/util.h"
#include "platform/memory.h"
#include "render3d/colour_schemes.h"
#include "render3d/grid_raster.h"
#include "render3d/palette.h"
#include "render3d/render3d.h"
#include "render3d/rotate.h"
#include "render3d/scene.h"

namespace dax {

double* Zmat;
int analysis_fail_alloc_after = -1;

namespace {

AnalysisRanges R;  // kept from one analysis to the next

// The last analysis of a surface: each point's value and ramp entry, with what it was made
// from. Recolouring and readouts use it until the surface, its grid or the kind changes.
struct KeptAnalysis {
  float* value = nullptr;
  uint8_t* entry = nullptr;
  int64_t n = 0;
  int kind = 0;
  AnalysisRanges ranges{};
  const float* points = nullptr;
  int atoms = 0, nx = 0, ny = 0, order = 0, hgt = 0;
  double delta = 0;
  uint64_t print = 0;
};
KeptAnalysis kept;

constexpr double kDegrees = 57.29577951308232;
// Grids larger than this in both directions skip the two-cell refinement of the derivatives.
constexpr int kRefineLimit = 1500;
// The smallest span of the slope-angle range: a grid without any slope divides by it.
constexpr double kMinSlopeSpan = 1e-3;

void* analysis_alloc(size_t bytes) {
  if (analysis_fail_alloc_after >= 0) {
    if (analysis_fail_alloc_after == 0) return nullptr;
    analysis_fail_alloc_after--;
  }
  return malloc(bytes);
}

// The working arrays of one analysis, written whole and given back at its end: big blocks come
// with their pages in place and are kept for the next analysis.
void* work_alloc(size_t bytes) {
  if (analysis_fail_alloc_after >= 0) {
    if (analysis_fail_alloc_after == 0) return nullptr;
    analysis_fail_alloc_after--;
  }
  return big_alloc(bytes);
}

// One border value from the values on its line inward (z[0] nearest) of which n exist: the cubic
// rule with four, a straight line with two or three, the value itself with one.
double extrapolate(const double* z, int n) {
  if (n >= 4) {
    const double D2 = z[0] - 2 * z[1] + z[2];
    const double D3 = D2 - (z[1] - 2 * z[2] + z[3]);
    return 2 * z[0] - z[1] + D2 + D3 + D3 / 6;
  }
  if (n >= 2) return 2 * z[0] - z[1];
  return z[0];
}

// Fills the padded grid: the heights, then the border rows, the border columns (border rows
// included) and the four corners along the diagonals.
void build_zmat(int nx, int ny) {
  const int64_t W = nx + 2;
  auto at_pad = [&](int64_t Rr, int64_t C) -> double& { return Zmat[Rr * W + C]; };
  for (int k = 0; k < ny; k++)
    for (int l = 0; l < nx; l++)
      at_pad(k + 1, l + 1) = at_r[3 * (static_cast<int64_t>(k) * nx + l) + 2];
  double z[4];
  const int ncol = nx < 4 ? nx : 4, nrow = ny < 4 ? ny : 4;
  for (int C = 1; C <= nx; C++) {
    for (int s = 0; s < nrow; s++) z[s] = at_pad(1 + s, C);
    at_pad(0, C) = extrapolate(z, nrow);
    for (int s = 0; s < nrow; s++) z[s] = at_pad(ny - s, C);
    at_pad(ny + 1, C) = extrapolate(z, nrow);
  }
  for (int Rr = 0; Rr <= ny + 1; Rr++) {
    for (int s = 0; s < ncol; s++) z[s] = at_pad(Rr, 1 + s);
    at_pad(Rr, 0) = extrapolate(z, ncol);
    for (int s = 0; s < ncol; s++) z[s] = at_pad(Rr, nx - s);
    at_pad(Rr, nx + 1) = extrapolate(z, ncol);
  }
  const int nd = ncol < nrow ? ncol : nrow;
  for (int s = 0; s < nd; s++) z[s] = at_pad(1 + s, 1 + s);
  at_pad(0, 0) = extrapolate(z, nd);
  for (int s = 0; s < nd; s++) z[s] = at_pad(1 + s, nx - s);
  at_pad(0, nx + 1) = extrapolate(z, nd);
  for (int s = 0; s < nd; s++) z[s] = at_pad(ny - s, 1 + s);
  at_pad(ny + 1, 0) = extrapolate(z, nd);
  for (int s = 0; s < nd; s++) z[s] = at_pad(ny - s, nx - s);
  at_pad(ny + 1, nx + 1) = extrapolate(z, nd);
}

// Widens [lo, hi] by a finite v; a range that is not a number yet starts at v.
inline void widen(double v, double* lo, double* hi) {
  if (!isfinite(v)) return;
  if (!(*lo <= v)) *lo = v;
  if (!(*hi >= v)) *hi = v;
}

inline void settle(double* lo, double* hi) {
  if (!isfinite(*lo) || !isfinite(*hi)) *lo = *hi = 0;
}

// 1 - the place of v in [lo, hi], clamped to 0..1; NaN gives 0.
inline double fraction(double v, double lo, double hi) {
  const double c = fmin(hi, fmax(lo, v));
  const double f = 1 - (c - lo) / (hi - lo);
  if (!(f >= 0)) return 0;
  return f > 1 ? 1 : f;
}

// The ramp from startCharge: hues 0.9 degrees apart (a full circle for the slope direction);
// the maximum-curvature scheme puts the terrain colours at its ends.
void write_ramp(int kind) {
  if (!CMap || startCharge < 0 || startCharge + 256 > CMapAlloc) return;
  for (int i = 0; i < 256; i++) {
    const double hue = kind == 7 ? 360.0 * i / 256 : 0.9 * i + hue_offset;
    float r, g, b;
    hsv2rgb(hue / 360, 0.85, 0.7, &r, &g, &b);
    uint8_t* e = CMap[startCharge + i];
    e[0] = static_cast<uint8_t>(r * 255), e[1] = static_cast<uint8_t>(g * 255);
    e[2] = static_cast<uint8_t>(b * 255);
  }
  if (kind != 6) return;
  static const struct {
    int entry;
    uint8_t rgb[3];
  } terrain[] = {{0, {200, 200, 200}}, {1, {150, 150, 150}},   {2, {120, 150, 120}},
                 {247, {12, 152, 32}}, {248, {15, 155, 35}},   {249, {50, 190, 70}},
                 {250, {40, 180, 60}}, {251, {30, 170, 50}},   {252, {20, 160, 40}},
                 {253, {10, 150, 30}}, {254, {100, 100, 100}}, {255, {20, 30, 130}}};
  for (const auto& t : terrain)
    for (int k = 0; k < 3; k++) CMap[startCharge + t.entry][k] = t.rgb[k];
}

// Point i takes ramp entry e, or the selection colour.
inline void paint_ramp(int64_t i, int e) {
  int idx = at_col[i] < 0 ? startSpec : startCharge + e;
  if (idx < 0 || idx >= CMapAlloc) return;
  at[i].r = CMap[idx][0], at[i].g = CMap[idx][1], at[i].b = CMap[idx][2];
}

inline int ramp_index(double f) {
  return static_cast<int>(trunc(255 * f));
}

// The terrain colour of an elevation tile's point, as a ramp entry; *scratch is set for the
// high-land rules and left as it was otherwise.
int terrain_entry(float T, double A, double z, float* scratch) {
  if (T < 0.7f && A < 0.15) return 255;
  if (T > 27) return 1;
  if (T > 20) return 2;
  if (z > 3500 || z > 1500) {
    const double v = z > 3500 ? 30 : 17;
    *scratch = static_cast<float>(v);
    return ramp_index(fraction(fmin(R.t_max, v), R.t_min, R.t_max));
  }
  if (z > 600) return 249;
  if (z > 500) return 250;
  if (z > 400) return 251;
  if (z > 300) return 252;
  if (z > 200) return 248;
  if (z > 100) return 247;
  if (z < 2) return 254;
  return 253;
}

// The derivatives of grid rows [k0, k1): power, Gaussian value, slope angle and, when F is
// given, slope direction of every point. Rows are independent: the work splits by rows.
struct DerivativeJob {
  int nx, ny;
  int64_t W;
  double h;
  bool refine;
  double *P, *G;
  float *T, *F;
};
DerivativeJob job;

// The derivatives of grid row k into the row's values P, G, T and, when given, F.
void derivative_row(int k, double* P, double* G, float* T, float* F) {
  const int nx = job.nx, ny = job.ny;
  const int64_t W = job.W;
  const double h = job.h;
  const bool refine = job.refine;
  const double* m = Zmat + (k + 1) * W + 1;  // row k, column 0
  const double* up = m + W;
  const double* dn = m - W;
  const bool ry = refine && k > 0 && k < ny - 1;
  for (int l = 0; l < nx; l++) {
    const double z = m[l];
    double zx = (m[l + 1] - m[l - 1]) / (2 * h);
    double zy = (up[l] - dn[l]) / (2 * h);
    double zxx = (m[l - 1] - 2 * z + m[l + 1]) / (h * h);
    double zyy = (dn[l] - 2 * z + up[l]) / (h * h);
    double zxy = (up[l + 1] - dn[l + 1] - up[l - 1] + dn[l - 1]) / (4 * h * h);
    const bool rx = refine && l > 0 && l < nx - 1;
    if (rx) {
      zx = (4 * zx - (m[l + 2] - m[l - 2]) / (4 * h)) / 3;
      zxx = (4 * zxx - (m[l - 2] - 2 * z + m[l + 2]) / (4 * h * h)) / 3;
    }
    if (ry) {
      const double* up2 = up + W;
      const double* dn2 = dn - W;
      zy = (4 * zy - (up2[l] - dn2[l]) / (4 * h)) / 3;
      zyy = (4 * zyy - (dn2[l] - 2 * z + up2[l]) / (4 * h * h)) / 3;
      if (rx)
        zxy = (4 * zxy - (up2[l + 2] - dn2[l + 2] - up2[l - 2] + dn2[l - 2]) / (16 * h * h)) / 3;
    }
    const double g = 1 + zx * zx + zy * zy;
    const double H =
        ((1 + zy * zy) * zxx - 2 * zx * zy * zxy + (1 + zx * zx) * zyy) / (2 * g * sqrt(g));
    const double K = (zxx * zyy - zxy * zxy) / (g * g);
    P[l] = 1000 * H;
    G[l] = 1000000 * K;
    T[l] = static_cast<float>(acos(1 / sqrt(g)) * kDegrees);
    if (F) {
      double f = 0;
      if (zx * zx + zy * zy >= 1e-6) {
        f = atan2(zx, -zy) * kDegrees;
        if (f < 0) f += 360;
      }
      F[l] = static_cast<float>(f);
    }
  }
}

void derivative_rows(int k0, int k1) {
  for (int k = k0; k < k1; k++) {
    const int64_t i = static_cast<int64_t>(k) * job.nx;
    derivative_row(k, job.P + i, job.G + i, job.T + i, job.F ? job.F + i : nullptr);
  }
}

// Widens the ranges by the values of grid row k (P, G, T of the row) that lie in the disc about
// the centre the ranges are taken from.
void disc_row(int k, const double* P, const double* G, const float* T, AnalysisRanges* r) {
  const int nx = zmat_nx, ny = zmat_ny;
  if (nx <= 4 || ny <= 4 || k < 2 || k > ny - 3) return;
  const int64_t r2max = static_cast<int64_t>(nx) * ny / 6;
  const int64_t dk = k - ny / 2;
  for (int l = 2; l <= nx - 3; l++) {
    const int64_t dl = l - nx / 2;
    if (dk * dk + dl * dl > r2max) continue;
    widen(P[l], &r->h_min, &r->h_max);
    widen(get_astig(P[l] * P[l] - G[l]), &r->a_min, &r->a_max);
    widen(G[l], &r->k_min, &r->k_max);
    widen(T[l], &r->t_min, &r->t_max);
  }
}

int derivative_part(thread_part* p) {
  derivative_rows(static_cast<int>(part_begin(p->part, p->count, job.ny)),
                  static_cast<int>(part_begin(p->part + 1, p->count, job.ny)));
  return 0;
}

}  // namespace

AnalysisRanges analysis_ranges() {
  return R;
}

double get_astig(double v) {
  if (!(v >= 0)) return 0;
  return 2 * sqrt(v);
}

namespace {

// A print of the heights: up to 1024 points spread over the grid, with their positions.
uint64_t surface_print(int64_t n) {
  uint64_t h = 1469598103934665603ull;
  const int64_t step = n > 1024 ? n / 1024 : 1;
  for (int64_t i = 0; i < n; i += step) {
    uint32_t w[3];
    memcpy(w, at_r + 3 * i, sizeof w);
    for (uint32_t v : w) h = (h ^ v) * 1099511628211ull;
  }
  return h;
}

bool kept_fits(int kind) {
  const int64_t n = static_cast<int64_t>(zmat_nx) * zmat_ny;
  return kept.value && kept.kind == kind && kept.n == n && kept.points == at_r &&
         kept.atoms == n_atoms && kept.nx == zmat_nx && kept.ny == zmat_ny &&
         kept.order == zmat_row_major_order && kept.hgt == isHgt && kept.delta == zmat_delta &&
         kept.print == surface_print(n);
}

// The place of value v of analysis kind on the ramp, 0..1.
double ramp_place(int kind, double v) {
  double f = 0;
  switch (kind) {
    case 1:
      f = fraction(v, R.h_min, R.h_max);
      break;
    case 2:
      f = fraction(v, R.a_min, R.a_max);
      break;
    case 4:
      f = fraction(v, R.k_min, R.k_max);
      break;
    case 5:
      f = fraction(v < 0 ? 0 : v, R.t_min, R.t_max);
      break;
    case 6:
      f = fraction(v, R.h_min + R.a_min / 2, R.h_max + R.a_max / 2);
      break;
    case 7:
      f = v / 360;
      if (!(f >= 0)) f = 0;
      if (f > 1) f = 1;
      break;
    default:
      break;
  }
  return f;
}

// The work of one analysis: the padded grid and the derivatives of every point.
struct Work {
  double *P = nullptr, *G = nullptr;
  float *T = nullptr, *F = nullptr;
  void release() {
    big_free(Zmat), big_free(P), big_free(G), big_free(T), big_free(F);
    Zmat = nullptr;
    P = G = nullptr, T = F = nullptr;
  }
};

void centre_ranges(double P, double G, float T);
void finish_ranges();

// Derivatives and ranges of the grid held; false when memory ran out (nothing held then).
bool derive(int kind, Work* w) {
  const int nx = zmat_nx, ny = zmat_ny;
  const int64_t n = static_cast<int64_t>(nx) * ny;
  const int64_t W = nx + 2;
  Zmat = static_cast<double*>(work_alloc(static_cast<size_t>(W * (ny + 2)) * sizeof(double)));
  w->P = static_cast<double*>(work_alloc(static_cast<size_t>(n) * sizeof(double)));
  w->G = static_cast<double*>(work_alloc(static_cast<size_t>(n) * sizeof(double)));
  w->T = static_cast<float*>(work_alloc(static_cast<size_t>(n) * sizeof(float)));
  if (kind == 7) w->F = static_cast<float*>(work_alloc(static_cast<size_t>(n) * sizeof(float)));
  if (!Zmat || !w->P || !w->G || !w->T || (kind == 7 && !w->F)) {
    w->release();
    return false;
  }
  double *P = w->P, *G = w->G;
  float* T = w->T;
  build_zmat(nx, ny);

  // Derivatives at every grid point, refined over two cells where the grid allows it; large
  // grids split their rows over the renderer's workers.
  job = DerivativeJob{nx, ny, W, zmat_delta, !(nx > kRefineLimit && ny > kRefineLimit),
                      P,  G,  T, w->F};
  int parts = n > 200000 ? global_max_threads : 1;
  if (parts > 8) parts = 8;
  if (parts > ny) parts = ny;
  if (parts > 1)
    run_parts(parts, 0, derivative_part);
  else
    derivative_rows(0, ny);

  // Ranges from a disc about the centre.
  const int64_t c = static_cast<int64_t>(ny / 2) * nx + nx / 2;
  centre_ranges(P[c], G[c], T[c]);
  for (int k = 2; k <= ny - 3; k++) {
    const int64_t i = static_cast<int64_t>(k) * nx;
    disc_row(k, P + i, G + i, T + i, &R);
  }
  finish_ranges();
  return true;
}

// The ranges start at the values of the centre point.
void centre_ranges(double P, double G, float T) {
  R.h_min = R.h_max = P;
  R.a_min = R.a_max = get_astig(P * P - G);
  R.k_min = R.k_max = G;
  R.t_min = R.t_max = T;
}

// The ranges as the ramps use them: finite, not too narrow, and the elevation tiles' bounds.
void finish_ranges() {
  settle(&R.h_min, &R.h_max);
  settle(&R.a_min, &R.a_max);
  settle(&R.k_min, &R.k_max);
  settle(&R.t_min, &R.t_max);
  R.a_min = 0;
  R.t_min = 0;
  if (R.h_max - R.h_min < 0.1) R.h_min -= 0.05, R.h_max += 0.05;
  if (R.k_max - R.k_min < 0.1) R.k_min -= 0.05, R.k_max += 0.05;
  if (R.a_max < 0.1) R.a_max = 0.1;
  if (isHgt) {
    if (R.h_max > 1) R.h_max = 1;
    if (R.h_min < -1) R.h_min = -1;
    if (R.a_max > 1) R.a_max = 1;
    R.t_max = 30;
  }
  if (!(R.t_max >= kMinSlopeSpan)) R.t_max = kMinSlopeSpan;
}

// Runs analysis kind on the grid held and keeps each point's value and ramp entry; false when
// memory ran out (the analysis kept before is gone then).
bool analyse(int kind) {
  forget_surface_analysis();
  const int64_t n = static_cast<int64_t>(zmat_nx) * zmat_ny;
  Work w;
  if (!derive(kind, &w)) return false;
  float* value = static_cast<float*>(analysis_alloc(static_cast<size_t>(n) * sizeof(float)));
  uint8_t* entry = static_cast<uint8_t*>(analysis_alloc(static_cast<size_t>(n)));
  if (!value || !entry) {
    free(value), free(entry);
    w.release();
    return false;
  }
  for (int64_t i = 0; i < n; i++) {
    const double A = get_astig(w.P[i] * w.P[i] - w.G[i]);
    double v = 0;
    switch (kind) {
      case 1:
        v = w.P[i];
        break;
      case 2:
        v = A;
        break;
      case 4:
        v = w.G[i];
        break;
      case 5:
        v = w.T[i];
        break;
      case 6:
        v = w.P[i] + A / 2;
        break;
      case 7:
        v = w.F[i];
        break;
      default:
        break;
    }
    value[i] = static_cast<float>(v);
    entry[i] = static_cast<uint8_t>(ramp_index(ramp_place(kind, v)));
  }
  w.release();
  kept.value = value, kept.entry = entry, kept.n = n, kept.kind = kind, kept.ranges = R;
  kept.points = at_r, kept.atoms = n_atoms, kept.nx = zmat_nx, kept.ny = zmat_ny;
  kept.order = zmat_row_major_order, kept.hgt = isHgt, kept.delta = zmat_delta;
  kept.print = surface_print(n);
  return true;
}

// The terrain colouring of an elevation tile works a row at a time: each part derives its rows
// into row arrays of its own, widens its own ranges by them and colours the row's points, so
// the derivatives of the whole grid are never held.
struct TerrainJob {
  double* rows;            // per part: P and G of the row being coloured (nx each)
  float* slopes;           // per part: T of that row (nx)
  AnalysisRanges* ranges;  // per part, not a number until widened
  double centre[3];        // P, G and T of the centre point
};
TerrainJob terrain_job;

int terrain_part(thread_part* p) {
  const int nx = zmat_nx, ny = zmat_ny;
  double* P = terrain_job.rows + 2 * static_cast<int64_t>(p->part) * nx;
  double* G = P + nx;
  float* T = terrain_job.slopes + static_cast<int64_t>(p->part) * nx;
  AnalysisRanges* r = terrain_job.ranges + p->part;
  const int k0 = static_cast<int>(part_begin(p->part, p->count, ny));
  const int k1 = static_cast<int>(part_begin(p->part + 1, p->count, ny));
  for (int k = k0; k < k1; k++) {
    derivative_row(k, P, G, T, nullptr);
    disc_row(k, P, G, T, r);
    if (k == ny / 2) {
      terrain_job.centre[0] = P[nx / 2], terrain_job.centre[1] = G[nx / 2];
      terrain_job.centre[2] = T[nx / 2];
    }
    const int64_t row = static_cast<int64_t>(k) * nx;
    for (int l = 0; l < nx; l++) {
      const double A = get_astig(P[l] * P[l] - G[l]);
      const int i = static_cast<int>(row + l);
      float scratch = get_charge(i);
      const float before = scratch;
      const int e = terrain_entry(T[l], A, get_z(l, k), &scratch);
      if (scratch != before) set_charge(i, scratch);
      paint_ramp(i, e);
    }
  }
  return 0;
}

// The terrain colouring of an elevation tile: slope, flatness and height, from a fresh analysis.
int terrain_colours() {
  const int nx = zmat_nx, ny = zmat_ny;
  const int64_t n = static_cast<int64_t>(nx) * ny;
  const int64_t W = nx + 2;
  int parts = n > 200000 ? global_max_threads : 1;
  if (parts > 8) parts = 8;
  if (parts > ny) parts = ny;
  if (parts < 1) parts = 1;
  Zmat = static_cast<double*>(work_alloc(static_cast<size_t>(W * (ny + 2)) * sizeof(double)));
  const size_t row_points = static_cast<size_t>(parts) * nx;
  double* rows = static_cast<double*>(analysis_alloc(2 * row_points * sizeof(double)));
  float* slopes = static_cast<float*>(analysis_alloc(row_points * sizeof(float)));
  AnalysisRanges ranges[8];
  if (!Zmat || !rows || !slopes) {
    big_free(Zmat), free(rows), free(slopes);
    Zmat = nullptr;
    return 1;
  }
  build_zmat(nx, ny);
  job = DerivativeJob{};  // the parts write their own rows
  job.nx = nx, job.ny = ny, job.W = W, job.h = zmat_delta;
  job.refine = !(nx > kRefineLimit && ny > kRefineLimit);
  for (AnalysisRanges& r : ranges) r = AnalysisRanges{NAN, NAN, NAN, NAN, NAN, NAN, NAN, NAN};
  terrain_job = TerrainJob{rows, slopes, ranges, {0, 0, 0}};
  // The slope ramp of a tile spans 0 to 30 degrees whatever its slopes.
  R.t_min = 0, R.t_max = 30;
  write_ramp(6);
  // Each point is its own: with the scratch values' array in place before they start (as the
  // rasteriser's parts have it), large grids split over the renderer's workers.
  if (parts > 1 && prepare_charge()) {
    run_parts(parts, 0, terrain_part);
  } else {
    thread_part one{0, 1, 0};
    parts = 1;
    terrain_part(&one);
  }
  centre_ranges(terrain_job.centre[0], terrain_job.centre[1],
                static_cast<float>(terrain_job.centre[2]));
  for (int p = 0; p < parts; p++) {
    const AnalysisRanges& r = ranges[p];
    widen(r.h_min, &R.h_min, &R.h_max), widen(r.h_max, &R.h_min, &R.h_max);
    widen(r.a_min, &R.a_min, &R.a_max), widen(r.a_max, &R.a_min, &R.a_max);
    widen(r.k_min, &R.k_min, &R.k_max), widen(r.k_max, &R.k_min, &R.k_max);
    widen(r.t_min, &R.t_min, &R.t_max), widen(r.t_max, &R.t_min, &R.t_max);
  }
  finish_ranges();
  big_free(Zmat), free(rows), free(slopes);
  Zmat = nullptr;
  update_cmap_f();
  return 0;
}

bool grid_fits_points() {
  const int nx = zmat_nx, ny = zmat_ny;
  if (nx < 1 || ny < 1 || !at || !at_r) return false;
  return static_cast<int64_t>(nx) * ny <= n_atoms;  // the description fits the points held
}

}  // namespace

void forget_surface_analysis() {
  free(kept.value), free(kept.entry);
  kept = KeptAnalysis();
}

int calc_ap_col(int kind) {
  if (!grid_fits_points()) return 0;
  if (kind == 6 && isHgt) return terrain_colours();
  if (!kept_fits(kind) && !analyse(kind)) return 1;
  R = kept.ranges;
  write_ramp(kind);
  // The colours and the scratch values.
  for (int64_t i = 0; i < kept.n; i++) {
    set_charge(static_cast<int>(i), kept.value[i]);
    paint_ramp(i, kept.entry[i]);
  }
  switch (kind) {
    case 1:
      legend_min = static_cast<float>(R.h_min), legend_max = static_cast<float>(R.h_max);
      break;
    case 2:
      legend_min = static_cast<float>(R.a_min), legend_max = static_cast<float>(R.a_max);
      break;
    case 4:
      legend_min = static_cast<float>(R.k_min), legend_max = static_cast<float>(R.k_max);
      break;
    case 5:
      legend_min = static_cast<float>(R.t_min), legend_max = static_cast<float>(R.t_max);
      break;
    case 7:
      legend_min = 0, legend_max = 360;
      break;
    default:
      break;
  }
  update_cmap_f();
  return 0;
}

float surface_value(int kind, int i) {
  if (isXYZ2d > 1 && grid_fits_points() && (kept_fits(kind) || analyse(kind)) && i >= 0 &&
      i < kept.n)
    return kept.value[i];
  return get_charge(i);
}

namespace {
void run_if_grid(int kind) {
  if (isXYZ2d > 1) calc_ap_col(kind);
}
}  // namespace

void Color_POW() {
  run_if_grid(1);
}
void Color_AST() {
  run_if_grid(2);
}
void Color_GAUSS() {
  run_if_grid(4);
}
void Color_THETA() {
  run_if_grid(5);
}
void Color_CURVMAX() {
  run_if_grid(6);
}
void Color_PHI() {
  run_if_grid(7);
}
void Color_PRISM() {}
void Color_THICK() {}
void Color_PRISMANG() {}

}  // namespace dax
