// The geometry exporters: the triangles of the 3-D scene as SVG lines, DXF LINE entities and an
// ASCII PLY mesh, and its points as a PTS list, each written beside the open file under its full
// name plus the format's extension. The menu callbacks are declared in model_io.h.
#pragma once

#include <stddef.h>

namespace dax {

// One point of the PTS export: file coordinates and display colour. The coordinates are kept in
// double precision: a georeferenced cloud's coordinates need more digits than a float holds.
struct pts_point {
  double x, y, z;
  unsigned char r, g, b;
};

// The growable list of the PTS export; free it with free_points.
struct pts_points {
  int count = 0, capacity = 0;
  pts_point* items = nullptr;
};

// Appends point; returns the new count, or -1 when the list cannot grow (the list unchanged).
int writePoint(pts_points* points, pts_point point);
void free_points(pts_points* points);

// The scene's coordinate k (0 x, 1 y, 2 z) of point i in the units of the open file.
double file_coordinate(int i, int k);

}  // namespace dax
