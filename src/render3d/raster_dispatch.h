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

float get_depth(int x, int y, int unused);
void set_obj_int(int x, int y, int eye, int id);
int triangle_r(int t);
int triangle_g(int t);
int triangle_b(int t);
int triangle_idx(int i);

}  // namespace dax
