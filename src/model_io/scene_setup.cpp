#include "model_io/scene_setup.h"

#include <math.h>

#include "render3d/camera.h"
#include "render3d/colour_schemes.h"
#include "render3d/frame.h"
#include "render3d/navigate.h"
#include "render3d/palette.h"
#include "render3d/render3d.h"
#include "render3d/scene.h"
#include "render3d/shading.h"

namespace dax {

void finish_mesh_view(char view_letter) {
  RadiusElement();
  shade_mode = view_letter == 'X' ? 2 : 0;
  colSelection = 410;
  ColorUpdate();
  RadMagn = 1.0f;
  ambientterm = 0.4f;
  AutoZoom(AUTO_PERSP);
  PaintNew(0, 0, 0, 0);
}

// The triangle from three vertices of the table; false when the scene has no room for it.
bool triangle_of(const float* v, int64_t a, int64_t b, int64_t c, const unsigned char* rgb) {
  const float* p = v + 3 * a;
  const float* q = v + 3 * b;
  const float* r = v + 3 * c;
  const size_t before = gra_triangles.size();
  add_triangle(p[0], p[1], p[2], q[0], q[1], q[2], r[0], r[1], r[2], 0, 0, 0, rgb[0], rgb[1],
               rgb[2], static_cast<int>(before));
  return gra_triangles.size() > before;
}

void center_on_box() {
  zero_center();
  if (n_atoms <= 0) return;
  double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
  for (int i = 0; i < n_atoms; i++)
    for (int k = 0; k < 3; k++) {
      const double v = at_r[3 * i + k];
      if (v < lo[k]) lo[k] = v;
      if (v > hi[k]) hi[k] = v;
    }
  if (hi[0] > lo[0] && hi[1] > lo[1] && hi[2] > lo[2]) {
    stl_center_x = static_cast<float>((lo[0] + hi[0]) / 2);
    stl_center_y = static_cast<float>((lo[1] + hi[1]) / 2);
    stl_center_z = static_cast<float>((lo[2] + hi[2]) / 2);
  }
  const float c[3] = {stl_center_x, stl_center_y, stl_center_z};
  for (int i = 0; i < n_atoms; i++)
    for (int k = 0; k < 3; k++) at_r[3 * i + k] -= c[k];
  record_file_units(1, c[0], c[1], c[2]);
}

void center_on_mean(const double* origin) {
  double c[3] = {origin[0], origin[1], origin[2]};
  if (n_atoms > 0) {
    double sum[3] = {0, 0, 0};
    for (int64_t i = 0; i < n_atoms; i++)
      for (int k = 0; k < 3; k++) sum[k] += at_r[3 * i + k];
    if (std::isfinite(sum[0]) && std::isfinite(sum[1]) && std::isfinite(sum[2])) {
      const double m[3] = {sum[0] / n_atoms, sum[1] / n_atoms, sum[2] / n_atoms};
      for (int64_t i = 0; i < n_atoms; i++)
        for (int k = 0; k < 3; k++) at_r[3 * i + k] = static_cast<float>(at_r[3 * i + k] - m[k]);
      for (int k = 0; k < 3; k++) c[k] += m[k];
    }
  }
  stl_center_x = static_cast<float>(c[0]);
  stl_center_y = static_cast<float>(c[1]);
  stl_center_z = static_cast<float>(c[2]);
  record_file_units(1, c[0], c[1], c[2]);
}

void flat_drawing_defaults() {
  colSelection = 54;
  ColorUpdate();
  SetRad(100, 70);
  RadMagn = 1;
  ambientterm = 0.4f;
  AutoZoom(AUTO_PERSP);
  camera_pos = -80;
}

}  // namespace dax
