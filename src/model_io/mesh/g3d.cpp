#include "model_io/mesh/g3d.h"

#include <math.h>
#include <stdio.h>

#include "core/bytes.h"
#include "core/content.h"
#include "core/filebuf.h"
#include "core/terminal.h"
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

uint32_t u24le(ByteReader* c) {
  const uint32_t a = c->u8(), b = c->u8(), d = c->u8();
  return a | b << 8 | d << 16;
}

// The three coordinates of a record at off; false when it lies outside the file.
bool coords_at(uint64_t off, double* p) {
  ByteReader c = bin_reader();
  if (!c.seek(off) || !c.has(24)) return false;
  p[0] = c.f64le(), p[1] = c.f64le(), p[2] = c.f64le();
  return !c.fail;
}

// A G3D vertex is usable when every coordinate is a finite number no larger than 1e9.
bool usable(const double* p) {
  for (int k = 0; k < 3; k++)
    if (!std::isfinite(p[k]) || fabs(p[k]) > 1e9) return false;
  return true;
}

}  // namespace

int OpenG3dFile(char*) {
  zero_center();
  clr_render();
  show_surface = 0, show_triangles = 1, show_dxf = 0, isXYZ2d_mat = 0, UseBall = 1;
  RadiusBallStick();
  InitMolData();
  FreeAtoms();
  ClearColor();
  SetContent(content_points);
  set_content_g3d();
  ByteReader h = bin_reader();
  const char magic[] = "%GOM-3DH";
  for (int i = 0; i < 8; i++) {
    const int ch = h.peek(static_cast<uint64_t>(i));
    if (ch == magic[i]) continue;
    if (i < 2)
      say("%d magic header expected %c\n", i, ch < 0 ? ' ' : ch);
    else
      say("%d magic header expected\n", i);
    return 1;
  }
  h.seek(8);
  const uint16_t order = h.u16le();
  if (h.fail || (order != 1 && order != 256)) {
    say("incorrect byte order\n");
    return 1;
  }
  h.seek(28);
  const uint32_t V = u24le(&h);
  if (h.fail || V == 0) {
    say("no view\n");
    return 1;
  }
  ByteReader v = bin_reader();
  v.seek(uint64_t(V) + 12);
  const uint32_t type = u24le(&v);
  if (type != 0) say("unsupported type: %d\n", static_cast<int>(type));
  v.seek(uint64_t(V) + 148);
  const uint64_t vtab = u24le(&v);
  v.seek(uint64_t(V) + 156);
  const uint32_t T = v.u32le();
  v.seek(uint64_t(V) + 160);
  const uint64_t ttab = u24le(&v);
  double origin[3] = {0, 0, 0};
  if (!v.fail) {
    ByteReader t = bin_reader();
    t.seek(ttab);
    // Corners are stored less the first one, taken in double precision, so a mesh far from the
    // origin keeps its detail; the centring below adds it back for the file's units.
    bool have_origin = false;
    for (uint32_t k = 0; k < T && !t.fail; k++) {
      const uint32_t i0 = t.u32le(), i1 = t.u32le(), i2 = t.u32le();
      if (t.fail) break;  // the table ends with the file
      double a[3], b[3], c[3];
      if (!coords_at(vtab + 28ull * i0, a) || !coords_at(vtab + 28ull * i1, b) ||
          !coords_at(vtab + 28ull * i2, c))
        continue;
      if (!usable(a) || !usable(b) || !usable(c)) continue;
      const double e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
      const double e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
      const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                           e1[0] * e2[1] - e1[1] * e2[0]};
      if (!(n[0] * n[0] + n[1] * n[1] + n[2] * n[2] > 0)) continue;  // collinear corners
      if (!have_origin) {
        have_origin = true;
        for (int q = 0; q < 3; q++) origin[q] = a[q];
      }
      const double* o = origin;
      const size_t before = gra_triangles.size();
      add_triangle(a[0] - o[0], a[1] - o[1], a[2] - o[2], b[0] - o[0], b[1] - o[1], b[2] - o[2],
                   c[0] - o[0], c[1] - o[1], c[2] - o[2], 0, 0, 0, 100, 120, 150,
                   static_cast<int>(before));
      if (gra_triangles.size() == before) break;  // no room for more
    }
  }
  if (n_atoms > 0) center_on_mean(origin);
  finish_mesh_view(0);
  return 0;
}

}  // namespace dax
