#include "model_io/mesh/xb.h"

#include <math.h>
#include <stdio.h>

#include "core/bytes.h"
#include "core/content.h"
#include "core/filebuf.h"
#include "model_io/scene_setup.h"
#include "render3d/camera.h"
#include "render3d/colour_schemes.h"
#include "render3d/navigate.h"
#include "render3d/palette.h"
#include "render3d/raster_dispatch.h"
#include "render3d/render3d.h"
#include "render3d/scene.h"
#include "render3d/shading.h"

namespace dax {
namespace {

// The three coordinates of a record at off; false when it lies outside the file.
bool coords_at(uint64_t off, double* p) {
  ByteReader c = bin_reader();
  if (!c.seek(off) || !c.has(24)) return false;
  p[0] = c.f64le(), p[1] = c.f64le(), p[2] = c.f64le();
  return !c.fail;
}

}  // namespace

int OpenXbFile(char*) {
  zero_center();
  clr_render();
  InitMolData();
  show_surface = 0, show_triangles = 1, show_dxf = 0, isXYZ2d_mat = 0, shade_mode = 0;
  set_persp(persp_med);
  UseBall = 1;
  RadiusBallStick();
  ClearColor();
  SetContent(content_points);
  set_content_xb();
  ByteReader h = bin_reader(12);
  const uint64_t nv = h.u32le();
  uint64_t nt = h.u32le();
  // No more triangles than the file holds after its vertex table.
  const uint64_t tri_start = 20 + 32 * nv;
  const uint64_t fits = bin_size > tri_start ? (bin_size - tri_start) / 12 : 0;
  if (nt > fits) nt = fits;
  if (3 * nt > 0x3fffffff) nt = 0x3fffffff / 3;
  if (3 * nt >= static_cast<uint64_t>(atoms_allocated) &&
      !AllocMoreAtoms(static_cast<int>(3 * nt))) {
    PaintNew(0, 0, 0, 0);
    return 1;
  }
  try {
    gra_triangles.reserve(static_cast<size_t>(nt));
  } catch (...) {
    FreeAtoms();
    PaintNew(0, 0, 0, 0);
    return 1;
  }
  n_atoms = 0;
  ByteReader t = bin_reader();
  t.seek(tri_start);
  for (uint64_t k = 0; k < nt; k++) {
    const uint32_t idx[3] = {t.u32le(), t.u32le(), t.u32le()};
    if (t.fail) break;
    double p[3][3];
    bool ok = true;
    for (int j = 0; j < 3 && ok; j++)
      ok = idx[j] < nv && coords_at(20 + 32ull * idx[j], p[j]) && std::isfinite(p[j][0]) &&
           std::isfinite(p[j][1]) && std::isfinite(p[j][2]);
    if (!ok) continue;  // a corner that is not in the vertex table
    ByteReader col = bin_reader(20 + 32ull * idx[2] + 24);
    const uint32_t rgb = col.u32le();
    const size_t before = gra_triangles.size();
    add_triangle(p[0][0], p[0][1], p[0][2], p[1][0], p[1][1], p[1][2], p[2][0], p[2][1], p[2][2], 0,
                 0, 0, static_cast<unsigned char>(rgb >> 16), static_cast<unsigned char>(rgb >> 8),
                 static_cast<unsigned char>(rgb), static_cast<int>(k));
    if (gra_triangles.size() == before) break;
  }
  center_on_box();
  finish_mesh_view(view_of(views_xb, choice_xb));
  return 0;
}

}  // namespace dax
