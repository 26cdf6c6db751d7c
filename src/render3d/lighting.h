// Lighting pass: the id buffers of one eye, shaded 2 x 2 sub-pixels per window pixel, summed and
// filtered horizontally into the 16-bit frame.
#pragma once

#include "render3d/rotate.h"

namespace dax {

void lighting_mt(int eye);
int lighting_mult_thread(thread_part* p);
// Parts of the lighting pass for a view of `rows` window rows.
int lighting_parts(int rows);

void Lighting(int xc, int yc, int stereo, int eye, int part, int parts);
void Lighting_triangles(int xc, int yc, int stereo, int eye, int part, int parts);
void Lighting_quads(int xc, int yc, int stereo, int eye, int part, int parts);
void Lighting_dxf(int xc, int yc, int stereo, int eye, int part, int parts);

}  // namespace dax
