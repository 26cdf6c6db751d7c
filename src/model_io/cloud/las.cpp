// LAS and LAZ point clouds into the scene: every point with its stored colour, or coloured by
// height when all points carry one colour.
#include "model_io/cloud/las.h"

#include <limits.h>
#include <stdio.h>

#include <atomic>
#include <string>
#include <vector>

#include "core/content.h"
#include "core/filebuf.h"
#include "core/image.h"
#include "core/settings.h"
#include "core/status.h"
#include "core/terminal.h"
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

int las_plausible_points = 0;

namespace {

void end_reader(laszip_POINTER reader, bool open) {
  if (open && laszip_close_reader(reader)) say("error close reader.\n");
  if (laszip_destroy(reader)) say("error destroy reader.\n");
}

std::string last_error(laszip_POINTER reader) {
  char* why = nullptr;
  laszip_get_error(reader, &why);
  return why ? why : "";
}

// The file's scale and offset of the coordinates.
struct LasScale {
  double sx, sy, sz, ox, oy, oz;
};

// One part of the cloud, points [first, end), and what its reading found.
struct LasPart {
  uint64_t first = 0, end = 0;
  float lo[3] = {9e9f, 9e9f, 9e9f}, hi[3] = {-9e9f, -9e9f, -9e9f};
  bool coloured = false;  // a point of another colour than the first point's
  bool failed = false;
  bool full = false;     // the point arrays could not grow: the part ends at fault_at
  int64_t fault_at = 0;  // the point that could not be read or stored
  std::string why;
};

// Reads the points of part q, with a reader of its own, into the point arrays as AddBall_rgb_grp
// stores them (group 0). Before point i is read, at_step(i) when i is a multiple of period;
// room(i, n) before n points read are stored from point i on, giving how many of them the arrays
// hold; read(n) after each batch of n points.
template <class F, class G, class H>
void read_part(LasPart& q, const LasScale& s, const double* origin, const unsigned char* first_rgb,
               float rad, uint64_t period, F at_step, G read, H room) {
  if (q.first >= q.end) return;
  laszip_POINTER reader = nullptr;
  laszip_BOOL compressed = 0;
  if (laszip_create(&reader) || !reader) {
    q.failed = true, q.fault_at = static_cast<int64_t>(q.first), q.why = "out of memory";
    return;
  }
  if (laszip_open_reader_stream(reader, bin_content, bin_size, &compressed) ||
      laszip_seek_point(reader, q.first)) {
    q.failed = true, q.fault_at = static_cast<int64_t>(q.first), q.why = last_error(reader);
    laszip_destroy(reader);
    return;
  }
  constexpr uint64_t kBatch = 4096;
  std::vector<laszip_I32> xyz(3 * kBatch);
  std::vector<laszip_U16> rgb16(3 * kBatch);
  const atom_view blank{};
  for (uint64_t i = q.first; i < q.end;) {
    if (i % period == 0) at_step(i);
    uint64_t n = q.end - i < kBatch ? q.end - i : kBatch;
    if (n > period - i % period) n = period - i % period;
    uint64_t got = 0;
    if (laszip_read_xyz_rgb(reader, n, xyz.data(), rgb16.data(), &got)) {
      // The points before the fault were read: they are stored, and the part ends there.
      q.failed = true;
      q.fault_at = static_cast<int64_t>(i + got);
      q.why = last_error(reader);
    }
    const uint64_t fit = room(i, got);
    if (fit < got) {
      got = fit;
      q.failed = false, q.full = true;
      q.fault_at = static_cast<int64_t>(i + got);
    }
    for (uint64_t j = 0; j < got; j++) {
      const int64_t p = static_cast<int64_t>(i + j);
      const laszip_I32* t = &xyz[3 * j];
      const double v[3] = {t[0] * s.sx + s.ox, t[1] * s.sy + s.oy, t[2] * s.sz + s.oz};
      float c[3];
      for (int k = 0; k < 3; k++) {
        c[k] = static_cast<float>(v[k] - origin[k]);
        if (c[k] < q.lo[k]) q.lo[k] = c[k];
        if (c[k] > q.hi[k]) q.hi[k] = c[k];
      }
      const unsigned char r = static_cast<unsigned char>(rgb16[3 * j] >> 8),
                          g = static_cast<unsigned char>(rgb16[3 * j + 1] >> 8),
                          b = static_cast<unsigned char>(rgb16[3 * j + 2] >> 8);
      if (p > 0 && (r != first_rgb[0] || g != first_rgb[1] || b != first_rgb[2])) q.coloured = true;
      atom_view& a = at[p];
      a = blank;
      a.r = r, a.g = g, a.b = b;
      at_x[p] = 0;
      at_yr[p] = screen_yr{0, 0};
      at_col[p] = 6;
      at_r[3 * p] = c[0], at_r[3 * p + 1] = c[1], at_r[3 * p + 2] = c[2];
      at_rad[p] = rad;
    }
    i += got;
    read(static_cast<int64_t>(got));
    if (q.failed || q.full) break;
  }
  laszip_close_reader(reader);
  laszip_destroy(reader);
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
    if (why) say("LAS: %s\n", why);
    bluescreen("error open laszip reader");
    if (laszip_destroy(reader)) say("error destroy reader\n");
    return 1;
  }
  laszip_header* h = nullptr;
  laszip_point* p = nullptr;
  laszip_get_header_pointer(reader, &h);
  laszip_get_point_pointer(reader, &p);

  // The one count the reading keeps to; the reader has bounded it by what the file holds.
  laszip_I64 count64 = 0;
  laszip_get_point_count(reader, &count64);
  char* note = nullptr;
  laszip_get_warning(reader, &note);
  if (note) say("LAS: %s; %lld points read\n", note, static_cast<long long>(count64));
  double sx = h->x_scale_factor, sy = h->y_scale_factor, sz = h->z_scale_factor;
  if (!(sx > 0 && sy > 0 && sz > 0)) sx = sy = sz = 0.001;
  // A coded stream can hold a thousand points a byte, but no real cloud comes near that: a count
  // beyond what the file plausibly holds gets arrays for that much, which grow as points come.
  const int64_t plausible = las_plausible_points > 0 ? las_plausible_points
                            : static_cast<int64_t>(bin_size) * 16 > (1 << 16)
                                ? static_cast<int64_t>(bin_size) * 16
                                : (1 << 16);
  const bool grow = count64 > plausible;
  if (count64 < 0 || count64 > INT_MAX / 2 ||
      (count64 > 0 && !AllocMoreAtoms(static_cast<int>(grow ? plausible : count64)))) {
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
  std::string why;
  if (count > 0) {
    laszip_I32 xyz[3];
    laszip_U16 rgb[3];
    laszip_U64 got = 0;
    if (laszip_read_xyz_rgb(reader, 1, xyz, rgb, &got)) {
      read_error = true;
      why = last_error(reader);
    } else {
      const double v[3] = {xyz[0] * sx + h->x_offset, xyz[1] * sy + h->y_offset,
                           xyz[2] * sz + h->z_offset};
      for (int k = 0; k < 3; k++) origin[k] = v[k];
      for (int k = 0; k < 3; k++) first_rgb[k] = static_cast<unsigned char>(rgb[k] >> 8);
    }
  }
  if (count > 0 && !read_error) {
    // Parts of the cloud are read side by side, each by a reader of its own, straight into the
    // point arrays (which FreeAtoms left without groups).
    int parts = count >= 200000 && !grow ? global_max_threads : 1;
    if (parts > 8) parts = 8;
    if (parts < 1) parts = 1;
    uint64_t first[9];
    bool split = !laszip_split_points(reader, parts, first) && first[0] == 0 &&
                 first[parts] == static_cast<uint64_t>(count);
    for (int k = 0; split && k < parts; k++) split = first[k] <= first[k + 1];
    if (!split) {
      parts = 1;
      first[0] = 0, first[1] = static_cast<uint64_t>(count);
    }
    const LasScale scale{sx, sy, sz, h->x_offset, h->y_offset, h->z_offset};
    const float rad = GetRad(6);
    LasPart part[8];
    std::atomic<int64_t> done{0};
    const uint64_t step = count / 12 > 12 ? count / 12 : 12;
    // The first part runs on this thread and shows the progress of all, about a dozen steps; a
    // redraw meanwhile shows the points of the first part read so far.
    const uint64_t period = parts == 1 ? step : step / parts > 0 ? step / parts : 1;
    split_work(parts, [&](int k) {
      LasPart& q = part[k];
      q.first = first[k], q.end = first[k + 1];
      read_part(
          q, scale, origin, first_rgb, rad, period,
          [&](uint64_t i) {
            if (k != 0) return;
            const int64_t all = parts == 1 ? static_cast<int64_t>(i) : done.load();
            n_atoms = static_cast<int>(i);
            set_status_percent(count > 1 ? static_cast<int>(all * 100 / (count - 1)) : 100);
            // Pending events run here, so the status line is drawn; the open holds the busy
            // guard, so a nested open, close or scene command is refused.
            do_wait();
          },
          [&](int64_t n) { done.fetch_add(n); },
          [&](uint64_t i, uint64_t n) -> uint64_t {
            // Only a cloud read in one part grows its arrays, by half at a time.
            const uint64_t have = static_cast<uint64_t>(atoms_allocated);
            if (i + n <= have) return n;
            uint64_t want = have + have / 2 > i + n ? have + have / 2 : i + n;
            if (want > static_cast<uint64_t>(count)) want = static_cast<uint64_t>(count);
            n_atoms = static_cast<int>(i);  // the points the arrays keep
            if (!grow || !AllocMoreAtoms(static_cast<int>(want))) return have > i ? have - i : 0;
            return n;
          });
    });
    // The points up to the first fault count; without one, all of them. A full point store ends
    // the cloud where it is, with a note.
    int64_t good = count;
    for (int k = 0; k < parts; k++)
      if ((part[k].failed || part[k].full) && part[k].fault_at < good) {
        good = part[k].fault_at;
        why = part[k].why;
        read_error = part[k].failed;
      }
    n_atoms = static_cast<int>(good);
    if (read_error) {
      // The box and the colour test cover only the points kept.
      for (int i = 0; i < n_atoms; i++) {
        for (int k = 0; k < 3; k++) {
          const float c = at_r[3 * i + k];
          if (c < lo[k]) lo[k] = c;
          if (c > hi[k]) hi[k] = c;
        }
        if (i > 0 &&
            (at[i].r != first_rgb[0] || at[i].g != first_rgb[1] || at[i].b != first_rgb[2]))
          coloured = true;
      }
    } else {
      for (int k = 0; k < parts; k++) {
        for (int j = 0; j < 3; j++) {
          if (part[k].lo[j] < lo[j]) lo[j] = part[k].lo[j];
          if (part[k].hi[j] > hi[j]) hi[j] = part[k].hi[j];
        }
        coloured = coloured || part[k].coloured;
      }
    }
  }
  if (read_error)
    say("LAS: %s after %d of %d points\n", why.empty() ? "read error" : why.c_str(), n_atoms,
        count);
  else if (n_atoms < count)
    say("LAS: no memory for more than %d of %d points\n", n_atoms, count);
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
