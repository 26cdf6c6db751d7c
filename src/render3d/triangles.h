// Triangle rasteriser: the mesh triangles into the id and depth buffers by scan conversion.
#pragma once

#include "render3d/raster_dispatch.h"

namespace dax {

void DrawAbuf_triangles(int xc, int yc, int eye, int part, int count);
// The buffer rows that triangles [t0, t1) may touch (centre row yc, `rows` rows), cut to
// -1..rows, into out[0 .. t1 - t0); a triangle that draws nothing gets an empty span.
void tri_spans(int t0, int t1, int yc, int rows, RowSpan* out);
// One triangle in offset coordinates (pixel + 10000) with corner depths into rows start..end-1.
void DrawAbuf_tri(int x0, int y0, int x1, int y1, int x2, int y2, float d0, float d1, float d2,
                  int start, int end, int xc, int yc, int eye, int id);
// Walks one edge and widens the per-row extents (left, right pairs indexed by y) and depths.
// Rows outside 0..rows-1 are not recorded.
void virt_draw_line(int x0, int y0, int x1, int y1, int* extents, float d0, float d1, float* depths,
                    int rows);

}  // namespace dax
