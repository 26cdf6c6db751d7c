// LAS and LAZ point clouds into the scene: every point with its stored colour, or coloured by
// height when all points carry one colour.
#include "model_io/cloud/las.h"

#include <limits.h>
#include <stdio.h>
#include "core/content.h"
#include "core/filebuf.h"
#include "core/image.h"
#include "core/status.h"
#include "core/util.h"
#include "model_io/cloud/laz/laszip.h"
#include "model_io/model_io.h"
#include "platform/platform.h"
#include "render3d/camera.h"
#include "render3d/colour_schemes.h"
#include "render3d/groups.h"
#include "render3d/navigate.h"
#include "render3d/palette.h"
#include "render3d/raster_dispatch.h"
#include "render3d/render3d.h"
#include "render3d/scene.h"
#include "render3d/shading.h"

namespace dax {

namespace {

void end_reader(laszip_POINTER reader, bool open) {
  if (open && laszip_close_reader(reader)) printf("error close reader.\n");
  if (laszip_destroy(reader)) printf("error destroy reader.\n");
}

// Colours every point by its height: low points dark and violet, high points bright and orange.
void colour_by_height(float min_z, float max_z) {
  const float range = max_z - min_z;
  for (int i = 0; i < n_atoms; i++) {
    float f = range > 0 ? (at_r[3 * i + 2] - min_z) / range : 0.0f;
    float r, g, b;
    hsv2rgb((1 - f) * 0.75 + 0.05, 0.6, f * 0.45 + 0.35, &r, &g, &b);
    at[i].r = static_cast<unsigned char>(r * 255);
    at[i].g = static_cast<unsigned char>(g * 255);
    at[i].b = static_cast<unsigned char>(b * 255);
  }
}

}  // namespace

int OpenLasFile(char*) {
  const long long start = now_msec();
  zero_center();
  FreeAtoms();
  SetContent(content_points);
  set_content_las();
  InitMolData();
  ColorUpdate();
  AutoZoom(AUTO_PERSP);

  laszip_POINTER reader = nullptr;
  if (laszip_create(&reader)) {
    bluescreen("error laszip_reader");
    return 1;
  }
  if (!reader) {
    bluescreen("error reader");
    return 1;
  }
  laszip_BOOL compressed = 0;
  if (laszip_open_reader_stream(reader, bin_content, bin_size, &compressed)) {
    char* why = nullptr;
    laszip_get_error(reader, &why);
    if (why) printf("LAS: %s\n", why);
    bluescreen("error open laszip reader");
    if (laszip_destroy(reader)) printf("error destroy reader\n");
    return 1;
  }
  laszip_header* h = nullptr;
  laszip_point* p = nullptr;
  laszip_get_header_pointer(reader, &h);
  laszip_get_point_pointer(reader, &p);

  // The reader has bounded the count by what the file holds.
  const uint64_t count64 =
      h->number_of_point_records ? h->number_of_point_records : h->extended_number_of_point_records;
  double sx = h->x_scale_factor, sy = h->y_scale_factor, sz = h->z_scale_factor;
  if (!(sx > 0 && sy > 0 && sz > 0)) sx = sy = sz = 0.001;
  if (count64 > static_cast<uint64_t>(INT_MAX) / 2 ||
      (count64 > 0 && !AllocMoreAtoms(static_cast<int>(count64)))) {
    bluescreen("mem err");
    end_reader(reader, true);
    return 1;
  }
  const int count = static_cast<int>(count64);

  // Coordinates are taken in double and stored as float relative to the first point, so that
  // georeferenced clouds keep their precision (the header's box is not trusted for this).
  double origin[3] = {0, 0, 0};
  float lo[3] = {9e9f, 9e9f, 9e9f}, hi[3] = {-9e9f, -9e9f, -9e9f};
  unsigned char first_rgb[3] = {0, 0, 0};
  bool coloured = false, read_error = false;
  const int step = count / 12 > 12 ? count / 12 : 12;
  while (n_atoms < count) {
    if (n_atoms % step == 0) {
      set_status_percent(count > 1 ? static_cast<int>(int64_t(n_atoms) * 100 / (count - 1)) : 100);
      // Pending events run here, so the status line is drawn; the open holds the busy guard,
      // so a nested open, close or scene command is refused.
      do_wait();
    }
    if (laszip_read_point(reader)) {
      read_error = true;
      break;
    }
    double v[3] = {p->X * sx + h->x_offset, p->Y * sy + h->y_offset, p->Z * sz + h->z_offset};
    if (n_atoms == 0)
      for (int k = 0; k < 3; k++) origin[k] = v[k];
    float c[3];
    for (int k = 0; k < 3; k++) {
      c[k] = static_cast<float>(v[k] - origin[k]);
      if (c[k] < lo[k]) lo[k] = c[k];
      if (c[k] > hi[k]) hi[k] = c[k];
    }
    unsigned char rgb[3] = {static_cast<unsigned char>(p->rgb[0] >> 8),
                            static_cast<unsigned char>(p->rgb[1] >> 8),
                            static_cast<unsigned char>(p->rgb[2] >> 8)};
    if (n_atoms == 0) {
      for (int k = 0; k < 3; k++) first_rgb[k] = rgb[k];
    } else if (rgb[0] != first_rgb[0] || rgb[1] != first_rgb[1] || rgb[2] != first_rgb[2]) {
      coloured = true;
    }
    if (AddBall_rgb_grp(c[0], c[1], c[2], rgb[0], rgb[1], rgb[2], 0)) break;
    n_atoms++;
  }
  if (read_error) {
    char* why = nullptr;
    laszip_get_error(reader, &why);
    printf("LAS: %s after %d of %d points\n", why ? why : "read error", n_atoms, count);
  }
  end_reader(reader, true);
  set_status("");

  if (!coloured && n_atoms > 0) colour_by_height(lo[2], hi[2]);

  float e = 0;
  for (int k = 0; k < 3; k++)
    if (n_atoms > 0 && hi[k] - lo[k] > e) e = hi[k] - lo[k];
  stl_scale = (e < 0.1f || 3300 / e > 1000) ? 1000 : 3300 / e;
  zero_center();
  points_postprocess(&lo[0], &hi[0], &lo[1], &hi[1], &lo[2], &hi[2]);
  // The centre of the scene in model coordinates, for the exporters.
  stl_center_x += static_cast<float>(origin[0] * stl_scale);
  stl_center_y += static_cast<float>(origin[1] * stl_scale);
  stl_center_z += static_cast<float>(origin[2] * stl_scale);
  record_file_units(stl_scale, file_center[0] + origin[0] * stl_scale,
                    file_center[1] + origin[1] * stl_scale, file_center[2] + origin[2] * stl_scale);

  show_surface = show_triangles = show_dxf = 0;
  RadMagn = particle_radius;
  RadiusElement();
  shade_mode = 0;
  sort_groups();
  colSelection = view_of(views_las, choice_las) == 'G' ? 52 : 1000;
  ColorUpdate();
  loading_time_only = (now_msec() - start) / 1000.0;
  AutoZoom(AUTO_PERSP);
  // A damaged file shows the points before the damage, with the fault on the status line.
  if (read_error) set_status("error reading file");
  return 0;
}

}  // namespace dax
