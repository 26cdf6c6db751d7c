// Height-grid rasteriser: the cells between neighbouring grid points as quads into the object-id
// and depth buffers, and the accessor of the padded height grid of the surface analyses.
#pragma once

namespace dax {

// Draws every cell of the grid (zmat_nx x zmat_ny points in row order) into the rows of band
// `part` of `count` of one eye; the cell whose first corner is point p gets the id p + 1. Between
// measure_quads and finish_quads the cells' signed areas are stored at their ids too (the
// per-point scalar array, made ready by prepare_charge), each by one band.
void DrawAbuf_quads(int xc, int yc, int eye, int part, int count);

// After the projection and before the bands of one eye (centre row yc): measures, in `parts`
// parts, which rows the projected grid reaches, so that the bands pass over the cells that
// cannot reach them, and opens the frame's areas. finish_quads, once the bands are done, stores
// the areas that depend on cells of other bands (those of edge-on cells), so that every run
// gives the values of one part drawing the whole frame, and ends the measure's use.
// forget_quad_rows ends the measure's use alone (the bands then visit every cell).
void measure_quads(int parts, int yc);
void finish_quads();
void forget_quad_rows();
// Test hook: when set, the bands cannot list their edge-on cells (as when memory runs out).
extern int quad_lists_refused;

// Height of grid column i, row j of the padded grid (i from -1 to zmat_nx, j from -1 to
// zmat_ny); 0 while no analysis holds the padded grid or outside it.
double get_z(int i, int j);

}  // namespace dax
