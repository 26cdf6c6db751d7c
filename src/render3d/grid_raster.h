// Height-grid rasteriser: the cells between neighbouring grid points as quads into the object-id
// and depth buffers, and the accessor of the padded height grid of the surface analyses.
#pragma once

namespace dax {

// Draws every cell of the grid (zmat_nx x zmat_ny points in row order) into the rows of band
// `part` of `count` of one eye; the cell whose first corner is point p gets the id p + 1.
void DrawAbuf_quads(int xc, int yc, int eye, int part, int count);

// Measures, in `parts` parts, which rows the projected grid reaches so that the bands of the
// frame about to be drawn pass over the cells that cannot reach them; after the projection and
// before the bands. forget_quad_rows ends its use when the bands are done.
void measure_quads(int parts);
void forget_quad_rows();

// Height of grid column i, row j of the padded grid (i from -1 to zmat_nx, j from -1 to
// zmat_ny); 0 while no analysis holds the padded grid or outside it.
double get_z(int i, int j);

}  // namespace dax
