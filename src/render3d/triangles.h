// Triangle rasteriser: the mesh triangles into the id and depth buffers by scan conversion.
#pragma once

namespace dax {

void DrawAbuf_triangles(int xc, int yc, int eye, int part, int count);
// Buffer rows [*lo, *hi] that triangle t may touch (centre row yc) and a measure of its cost;
// false when it draws nothing.
bool tri_rows(int t, int yc, int* lo, int* hi, int* weight);
// One triangle in offset coordinates (pixel + 10000) with corner depths into rows start..end-1.
void DrawAbuf_tri(int x0, int y0, int x1, int y1, int x2, int y2, float d0, float d1, float d2,
                  int start, int end, int xc, int yc, int eye, int id);
// Walks one edge and widens the per-row extents (left, right pairs indexed by y) and depths.
// Rows outside 0..rows-1 are not recorded.
void virt_draw_line(int x0, int y0, int x1, int y1, int* extents, float d0, float d1, float* depths,
                    int rows);

}  // namespace dax
