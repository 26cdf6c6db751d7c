#include "model_io/cloud/text_cloud.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/content.h"
#include "core/filebuf.h"
#include "core/image.h"
#include "core/terminal.h"
#include "model_io/cloud/pointclouds.h"
#include "model_io/cloud/text_scan.h"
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

float particle_radius = 1.0f;
const float phong_factor = (0.65f * 0.66f + 0.2f) / (0.2f + 0.65f);

namespace cloud {

bool starts(const char* b, const char* e, const char* text) {
  const size_t n = strlen(text);
  return static_cast<size_t>(e - b) >= n && memcmp(b, text, n) == 0;
}

CloudOrigin origin;

Fields& thread_fields() {
  static thread_local Fields f;
  return f;
}

int read_parts_override = 0;

int read_parts(uint64_t bytes) {
  if (read_parts_override > 0) return read_parts_override;
  constexpr uint64_t kSmall = 4u << 20;  // below this the threads cost more than they save
  if (bytes < kSmall) return 1;
  const int cpus = online_processors();
  return cpus < 3 ? 1 : cpus > 8 ? 8 : cpus;
}

void common_start(void (*content)()) {
  origin = CloudOrigin();
  zero_center();
  SetContent(content_points);
  content();
  InitMolData();
}

// One point; false when the scene has no room for it.
bool add_point(double x, double y, double z, unsigned char r, unsigned char g, unsigned char b) {
  if (!origin.set) {
    origin.set = true;
    origin.at[0] = x, origin.at[1] = y, origin.at[2] = z;
  }
  const double d[3] = {x - origin.at[0], y - origin.at[1], z - origin.at[2]};
  if (AddBall_rgb(6, static_cast<float>(d[0]), static_cast<float>(d[1]), static_cast<float>(d[2]),
                  r, g, b))
    return false;
  for (int k = 0; k < 3; k++) origin.sum[k] += d[k];
  set_group(n_atoms, 0);
  set_zero_charge(n_atoms);
  n_atoms++;
  return true;
}

// Room for the declared points, no more than the file has lines for.
void reserve_points(int64_t declared) {
  const int64_t lines = count_lines(bin_content, bin_size);
  const int64_t n = declared < lines ? declared : lines;
  if (n > 0) AllocMoreAtoms(static_cast<int>(n));
}

void place_by_box(const Extents& ex, bool print_scale) {
  const double e = ex.largest();
  ex.print();
  say("delta: %e\n", e < 0.1 ? 0.1 : e);
  stl_scale = e < 0.1 || 3300 / e > 1000 ? 1000.0f : static_cast<float>(3300 / e);
  if (print_scale) say("scale: %e\n", static_cast<double>(stl_scale));
  zero_center();
  if (n_atoms <= 0) return;
  // The box less the origin, as the points are stored.
  const double* o = origin.at;
  float b[6] = {static_cast<float>(ex.lo[0] - o[0]), static_cast<float>(ex.hi[0] - o[0]),
                static_cast<float>(ex.lo[1] - o[1]), static_cast<float>(ex.hi[1] - o[1]),
                static_cast<float>(ex.lo[2] - o[2]), static_cast<float>(ex.hi[2] - o[2])};
  points_postprocess(&b[0], &b[1], &b[2], &b[3], &b[4], &b[5]);
  // The centre in the file's units, for the readouts and the exporters.
  const double s = stl_scale;
  stl_center_x += static_cast<float>(o[0] * s);
  stl_center_y += static_cast<float>(o[1] * s);
  stl_center_z += static_cast<float>(o[2] * s);
  record_file_units(s, file_center[0] + o[0] * s, file_center[1] + o[1] * s,
                    file_center[2] + o[2] * s);
}

// Every point becomes (point - mean) x s; the scale and centre of the store stay 1 and 0.
void place_by_mean(double s) {
  if (n_atoms <= 0) return;
  // The mean of the stored points (less the origin), from their coordinates as read.
  double mean[3];
  for (int k = 0; k < 3; k++) mean[k] = origin.sum[k] / n_atoms;
  for (int64_t i = 0; i < n_atoms; i++)
    for (int k = 0; k < 3; k++)
      at_r[3 * i + k] = static_cast<float>((at_r[3 * i + k] - mean[k]) * s);
  record_file_units(s, (origin.at[0] + mean[0]) * s, (origin.at[1] + mean[1]) * s,
                    (origin.at[2] + mean[2]) * s);
}

int common_end() {
  show_surface = show_triangles = show_dxf = 0;
  RadMagn = particle_radius;
  RadiusElement();
  shade_mode = 0;
  colSelection = 1000;
  ColorUpdate();
  sort_groups();
  AutoZoom(AUTO_PERSP);
  PaintNew(0, 0, 0, 0);
  return 0;
}

// An integer count from a line: the integer part of its first number, or -1 when it has none
// that fits.
int64_t count_of(const char* b, const char* e) {
  const double v = scan_number(b, line_content_end(b, e));
  return v >= 0 && v < 9e18 ? static_cast<int64_t>(v) : -1;
}

}  // namespace cloud
}  // namespace dax
