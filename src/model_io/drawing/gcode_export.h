// The g-code export of DXF drawings: the visible layers' lines, arcs and ellipses as a program of
// rapid moves, straight cuts and circular arcs with absolute centres.
#pragma once

namespace dax {

// The circle through three points: centre and radius, 0; or 9 when the points are collinear
// (the outputs are left as they were).
int fit_arc_ctr(double x1, double y1, double x2, double y2, double x3, double y3, double* xc,
                double* yc, double* r);
// Writes the drawing to path; 0 when written, 1 when the order list could not be had, 2 when the
// file could not be created.
int write_nc(const char* path);

}  // namespace dax
