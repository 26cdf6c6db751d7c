// Sphere rasteriser: the balls of point scenes into the id and depth buffers, cut flat at the
// near clip plane.
#pragma once

namespace dax {

void DrawAbuf_particles(int xc, int yc, int pitch, int eye, int part, int count);
// Nearest integer, ties to even.
int Round(float v);

}  // namespace dax
