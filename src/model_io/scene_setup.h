// The scene set-up the importers share: the ending of a mesh import, the box centring of meshes
// that are placed by their extent, and the flat view of the 2-D drawing kinds.
#pragma once

#include <stdint.h>

namespace dax {

// Radii, shading by the chosen view ('X': edges), the mesh colour scheme, light and fit, then the
// first frame.
void finish_mesh_view(char view_letter);

// Adds the triangle of vertices a, b and c of the table v (x, y, z each) in colour rgb; false when
// the scene has no room for it.
bool triangle_of(const float* v, int64_t a, int64_t b, int64_t c, const unsigned char* rgb);

// Moves the scene's points so that the centre of their bounding box is the origin, and records that
// centre as the model's centre (when the box has an extent in every direction) and as the file's
// own origin for the exporters.
void center_on_box();

// Moves the scene's points, stored as the file's points less origin, so that their mean (summed in
// double precision) is the origin, and keeps origin + mean as the model's centre and as the
// file's own origin for the exporters. Points whose sum is not finite are left as they are.
void center_on_mean(const double* origin);

// The defaults DXF, SVG and PostScript share: colour scheme 54, the point radius, ambient light,
// the fit and the flat camera distance.
void flat_drawing_defaults();

}  // namespace dax
