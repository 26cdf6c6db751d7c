// The scene set-up the importers share: the ending of a mesh import, the box centring of meshes
// that are placed by their extent, and the flat view of the 2-D drawing kinds.
#pragma once

namespace dax {

// Radii, shading by the chosen view ('X': edges), the mesh colour scheme, light and fit, then the
// first frame.
void finish_mesh_view(char view_letter);

// Moves the scene's points so that the centre of their bounding box is the origin, and records that
// centre as the model's centre (when the box has an extent in every direction) and as the file's
// own origin for the exporters.
void center_on_box();

// The defaults DXF, SVG and PostScript share: colour scheme 54, the point radius, ambient light,
// the fit and the flat camera distance.
void flat_drawing_defaults();

}  // namespace dax
