// Contour lines: levels traced cell by cell over a height field, each segment drawn as a row of
// dots into the 16-bit frame.
#pragma once

namespace dax {

// Traces the levels z[0..nc-1] (increasing) over the cells between columns ilb..iub and rows
// jlb..jub of the field d (value (i, j) at d[i + stride j]; column coordinates x[i], row
// coordinates y[j]) and hands every segment to ConrecLine.
void Contour(const double* d, int stride, int ilb, int iub, int jlb, int jub, const double* x,
             const double* y, int nc, const double* z);

// Draws one segment (model coordinates) as eleven dots into gimage, in dark green on a light
// background and pale green on a dark one.
void ConrecLine(double x1, double y1, double x2, double y2, double level);

// The contour lines of equal astigmatism (levels 0.5, 1, 2 and 4) over the lit frame of a lens
// surface: reruns the astigmatism analysis and traces its values over the grid.
void sdf_contour_overlay();

}  // namespace dax
