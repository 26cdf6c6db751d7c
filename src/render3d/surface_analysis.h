// Surface analyses of height grids: power, astigmatism, Gaussian curvature, slope angle,
// maximum curvature (terrain colours on elevation tiles) and slope direction, each turned into
// the point colours through a 256-entry ramp of the palette and stored as the points' scratch
// values.
#pragma once

namespace dax {

// The grid heights with a border of one cell, (zmat_nx + 2) x (zmat_ny + 2); held only while an
// analysis runs (calc_ap_col), read through get_z.
extern double* Zmat;

// Test hook: when >= 0, the analysis's allocations fail once this many more were made.
extern int analysis_fail_alloc_after;

// Analysis kinds: 1 power, 2 astigmatism, 4 Gaussian value, 5 slope angle, 6 maximum curvature,
// 7 slope direction. 0 when done (or nothing to do), 1 when memory ran out (colours unchanged).
// The analysis is kept: recolouring the same surface by the same kind reuses it.
int calc_ap_col(int kind);

// The value analysis kind gives point i of the grid held, read from the kept analysis (run
// first when the surface, its grid or the kind changed). A scene that is no grid gives the
// point's scratch value.
float surface_value(int kind, int i);

// Drops the kept analysis; the grid readers call it when they store a new surface.
void forget_surface_analysis();

// The colour codes 411..415 and 420; each runs its analysis on a recognised grid (isXYZ2d > 1).
void Color_POW();
void Color_AST();
void Color_GAUSS();
void Color_THETA();
void Color_CURVMAX();
void Color_PHI();
// The codes 418, 419 and 421: the colours stay as they are.
void Color_PRISM();
void Color_THICK();
void Color_PRISMANG();

// The difference of the principal curvatures from P^2 - G: 2 sqrt(v), 0 for v < 0 or NaN.
double get_astig(double v);

// The ranges the last analysis found (power, astigmatism, Gaussian value, slope angle).
struct AnalysisRanges {
  double h_min, h_max, a_min, a_max, k_min, k_max, t_min, t_max;
};
AnalysisRanges analysis_ranges();

}  // namespace dax
