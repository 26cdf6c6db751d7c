#include "render3d/raster_dispatch.h"

#include <stdio.h>

#include "app/display.h"
#include "app/startup.h"
#include "render3d/bond_raster.h"
#include "render3d/dxf_raster.h"
#include "render3d/frame.h"
#include "render3d/grid_raster.h"
#include "render3d/palette.h"
#include "render3d/scene.h"
#include "render3d/spheres.h"
#include "render3d/triangles.h"

namespace dax {

int show_triangles;
int show_surface;
int show_dxf;
int triangle_mark = -1;

int raster_parts() {
  int n = global_max_threads;
  if (n_atoms > 5000000 && n > 6) n = 6;
  if (n_atoms > 50000000 && n > 5) n = 5;
  if (show_dxf) n = 1;
  if (n > 8) n = 8;
  return n < 1 ? 1 : n;
}

void abuf_mt(int eye) {
  int n = raster_parts();
  int m = global_max_threads < 2 ? global_max_threads : 2;
  if (show_dxf || m < 1) m = 1;
  // What the parts share is made before they start: the area scratch and the eye side.
  if (show_triangles || show_surface) prepare_charge();
  if (stereo_mode == 3 || stereo_mode == 7) {
    bool cross = stereo_mode == 7;
    mv_eye = eye == 0 ? (cross ? 1 : -1) : (cross ? -1 : 1);
  } else {
    mv_eye = 0;
  }
  run_parts(m, eye, create_screen_coords);
  printf("do_threads = %d\n", n);
  run_parts(n, eye, abuf_mult_thread);
}

int abuf_mult_thread(thread_part* p) {
  const int xc = dispX + xcenter, yc = dispY + ycenter;
  if (show_surface) {
    if (isXYZ2d_mat) DrawAbuf_quads(xc, yc, p->eye, p->part, p->count);
  } else if (show_triangles) {
    DrawAbuf_triangles(xc, yc, p->eye, p->part, p->count);
  } else if (show_dxf) {
    DrawAbuf_dxf(xc, yc, p->eye, p->part, p->count);
  } else if (mol_disp != 1) {
    DrawAbuf_particles(xc, yc, Axres, p->eye, p->part, p->count);
  } else {
    if (p->part == 0 || p->count == 1) DrawBondsA(xc, yc, Axres, p->eye, 0);
    if (p->part == 1 || p->count == 1) DrawBondsA2(xc, yc, Axres, p->eye, 1);
  }
  return 0;
}

static inline void clamp_xy(int* x, int* y) {
  if (*x < 0) *x = 0;
  if (*x > Axres - 1) *x = Axres - 1;
  if (*y < 0) *y = 0;
  if (*y > Ayres - 1) *y = Ayres - 1;
}

float get_depth(int x, int y, int) {
  if (!Dbuffer || Axres < 1 || Ayres < 1) return 1e19f;
  clamp_xy(&x, &y);
  return Dbuffer[static_cast<int64_t>(y) * Axres + x];
}

int get_obj_screen(int x, int y) {
  const uint32_t* buf = Abuffer;
  if (x >= width && stereo_mode > 0) {
    buf = A2buffer;
    x -= 2 * use_x;
  }
  if (!buf || Axres < 1 || Ayres < 1) return 0;
  clamp_xy(&x, &y);
  return static_cast<int32_t>(buf[static_cast<int64_t>(y) * Axres + x]);
}

int get_obj_clip_int(int x, int y, int eye) {
  const uint32_t* buf = eye ? A2buffer : Abuffer;
  if (!buf || Axres < 1 || Ayres < 1) return 0;
  clamp_xy(&x, &y);
  return static_cast<int32_t>(buf[static_cast<int64_t>(y) * Axres + x]);
}

void set_obj_int(int x, int y, int eye, int id) {
  uint32_t* buf = eye ? A2buffer : Abuffer;
  if (!buf || x < 0 || y < 0 || x >= Axres || y >= Ayres) return;
  buf[static_cast<int64_t>(y) * Axres + x] = static_cast<uint32_t>(id);
}

void clr_render() {
  std::vector<tri>().swap(gra_triangles);
  FreeAtoms();
}

static const tri* triangle_at(int t) {
  return t >= 0 && t < static_cast<int>(gra_triangles.size()) ? &gra_triangles[t] : nullptr;
}
int triangle_r(int t) {
  const tri* p = triangle_at(t);
  return p ? p->r : 0;
}
int triangle_g(int t) {
  const tri* p = triangle_at(t);
  return p ? p->g : 0;
}
int triangle_b(int t) {
  const tri* p = triangle_at(t);
  return p ? p->b : 0;
}
int triangle_idx(int i) {
  return i / 3;
}

}  // namespace dax
