// Rasteriser dispatch: projection and the row bands of the rasterisers, the object ids they
// write, and the pick queries that read them.
//
// Object ids: 0 background; i + 1 the surface of point i; ~i its near-clip face; 3t + 1 mesh
// triangle t; p + 1 the grid cell at point p; k + 1 DXF entity k; n_atoms + k + 1 bond k in the
// wire style and ~(n_atoms + k) its halo. |id| always names the object.
#pragma once

#include <stdint.h>

#include "render3d/render3d.h"
#include "render3d/rotate.h"

namespace dax {

extern int show_triangles;  // the scene is a mesh; the mesh importers
extern int show_surface;    // a height grid drawn as quads; the grid importers, old_render

void abuf_mt(int eye);
int abuf_mult_thread(thread_part* p);
// Rasterising parts for the current scene (the thread bound and the large-cloud caps).
int raster_parts();
// Band of part p of n over rows total: [begin, end).
inline int band_begin(int p, int n, int rows) {
  return static_cast<int>(static_cast<long long>(p) * rows / n);
}
inline int band_end(int p, int n, int rows) {
  return static_cast<int>((rows + static_cast<long long>(p) * rows) / n);
}

// Row extent of one item of the rasterisation (a ball or a mesh triangle) in buffer rows, cut to
// -1..rows: the item draws nothing in rows outside it. Empty when lo > hi.
struct RowSpan {
  int16_t lo, hi;
};
constexpr int kSpanBlock = 256;  // items per block of the plan

// The plan of the running rasterisation. Before the parts draw, they measure the row extent of
// every item together, and the rows are cut into bands of equal work (the scene mostly covers
// the middle rows). Items are still drawn in index order within every band, and the bands are
// disjoint, so the frame does not depend on where the bands lie.
struct RasterPlan {
  bool active;            // set only while the parts of abuf_mt draw
  int count;              // parts
  int band[9];            // part p draws rows [band[p], band[p + 1])
  int items;              // items measured (points, or triangles)
  const RowSpan* spans;   // the extent of each item
  const RowSpan* blocks;  // the union of the extents of each kSpanBlock items
};
extern RasterPlan raster_plan;
// Rows [*start, *end) of part p of n over `rows` buffer rows: the plan's band while it is active,
// else the even band.
void raster_band(int part, int count, int rows, int* start, int* end);

float get_depth(int x, int y, int unused);
void set_obj_int(int x, int y, int eye, int id);
int triangle_r(int t);
int triangle_g(int t);
int triangle_b(int t);
int triangle_idx(int i);

}  // namespace dax
