// Sphere rasteriser: the balls of point scenes into the id and depth buffers, cut flat at the
// near clip plane.
#pragma once

namespace dax {

void DrawAbuf_particles(int xc, int yc, int pitch, int eye, int part, int count);
// Rows that ball i may touch in a buffer whose centre row is yc (even): [*lo, *hi], and a
// measure of its cost; false when the ball is not drawn.
bool ball_rows(int i, int yc, int* lo, int* hi, int* weight);
// Nearest integer, ties to even.
int Round(float v);

}  // namespace dax
