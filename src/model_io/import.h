// The import dispatcher: the camera and projection for a file kind, then the kind's importer.
// The load entries (model_io.h) make the canvas around it and publish the image.
#pragma once

namespace dax {

enum render_mode {
  render_hgt = 0,
  render_sdf = 1,
  render_molecule = 2,
  render_stl = 3,
  render_stp = 4,
  render_xb = 5,
  render_off = 6,
  render_nc = 7,
  render_obj = 8,
  render_pcd = 9,
  render_pts = 10,
  render_ptx = 11,
  render_e57 = 12,
  render_las = 13,
  render_ply = 14,
  render_g3d = 15,
  render_dxf = 16,
  render_svg = 17,
  render_ps = 18,
  render_xyz = 19
};

extern int UseTrackball;  // the view turns with the virtual trackball; old_render per kind

// Imports the file at path as mode; the importer's result where the kind passes it on, else 0.
int old_render(char* path, int mode);

}  // namespace dax
