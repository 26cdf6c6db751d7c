// Sphere rasteriser: the balls of point scenes into the id and depth buffers, cut flat at the
// near clip plane.
#pragma once

#include "render3d/raster_dispatch.h"

namespace dax {

void DrawAbuf_particles(int xc, int yc, int pitch, int eye, int part, int count);
// The rows that balls [i0, i1) may touch in a buffer of `rows` rows whose centre row is yc
// (even), cut to -1..rows, into out[0 .. i1 - i0); a ball that is not drawn gets an empty span.
void ball_spans(int i0, int i1, int yc, int rows, RowSpan* out);
// Nearest integer, ties to even.
int Round(float v);

}  // namespace dax
