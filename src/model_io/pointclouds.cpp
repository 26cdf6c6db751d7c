#include "model_io/pointclouds.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/content.h"
#include "core/filebuf.h"
#include "core/image.h"
#include "model_io/model_io.h"
#include "model_io/text_scan.h"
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

namespace {

inline bool blank(char c) {
  return c == ' ' || c == '\t';
}

// The numbers of a line: fields separated by runs of blanks, each read as atof reads it.
struct Fields {
  std::vector<double> v;
  void scan(const char* b, const char* e) {
    v.clear();
    const char* end = line_content_end(b, e);
    const char* p = b;
    for (;;) {
      while (p < end && blank(*p)) p++;
      if (p >= end) break;
      v.push_back(scan_number(p, end));
      while (p < end && !blank(*p)) p++;
    }
  }
  double at(size_t i) const { return i < v.size() ? v[i] : 0.0; }
};

bool starts(const char* b, const char* e, const char* text) {
  const size_t n = strlen(text);
  return static_cast<size_t>(e - b) >= n && memcmp(b, text, n) == 0;
}

struct Extents {
  double lo[3] = {9e9, 9e9, 9e9}, hi[3] = {-9e9, -9e9, -9e9};
  void add(double x, double y, double z) {
    const double p[3] = {x, y, z};
    for (int k = 0; k < 3; k++) {
      if (p[k] < lo[k]) lo[k] = p[k];
      if (p[k] > hi[k]) hi[k] = p[k];
    }
  }
  double largest() const {
    double e = 0;
    for (int k = 0; k < 3; k++)
      if (hi[k] - lo[k] > e) e = hi[k] - lo[k];
    return e;
  }
  void print() const {
    printf("coords: %e..%e  %e..%e  %e..%e\n", lo[0], hi[0], lo[1], hi[1], lo[2], hi[2]);
  }
};

void common_start(void (*content)()) {
  zero_center();
  SetContent(content_points);
  content();
  InitMolData();
}

// One point; false when the scene has no room for it.
bool add_point(double x, double y, double z, unsigned char r, unsigned char g, unsigned char b) {
  if (AddBall_rgb(6, static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), r, g, b))
    return false;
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
  printf("delta: %e\n", e < 0.1 ? 0.1 : e);
  stl_scale = e < 0.1 || 3300 / e > 1000 ? 1000.0f : static_cast<float>(3300 / e);
  if (print_scale) printf("scale: %e\n", static_cast<double>(stl_scale));
  zero_center();
  float b[6] = {static_cast<float>(ex.lo[0]), static_cast<float>(ex.hi[0]),
                static_cast<float>(ex.lo[1]), static_cast<float>(ex.hi[1]),
                static_cast<float>(ex.lo[2]), static_cast<float>(ex.hi[2])};
  points_postprocess(&b[0], &b[1], &b[2], &b[3], &b[4], &b[5]);
}

// Every point becomes (point - mean) x s; the scale and centre of the store stay 1 and 0.
void place_by_mean(double s) {
  if (n_atoms <= 0) return;
  double sum[3] = {0, 0, 0};
  for (int i = 0; i < n_atoms; i++)
    for (int k = 0; k < 3; k++) sum[k] += at_r[3 * i + k];
  for (int i = 0; i < n_atoms; i++)
    for (int k = 0; k < 3; k++)
      at_r[3 * i + k] = static_cast<float>((at_r[3 * i + k] - sum[k] / n_atoms) * s);
  record_file_units(s, sum[0] / n_atoms * s, sum[1] / n_atoms * s, sum[2] / n_atoms * s);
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

// The values after the coordinates (and after the colour of PTX) that no layout explains are
// shown once a file, with the line that has them.
struct MoreColumns {
  bool shown = false;
  void note(int k, const Fields& f, const unsigned char* rgb, const char* b, const char* e) {
    if (shown || k <= 0 || k == 4) return;
    shown = true;
    const size_t n = f.v.size();
    printf("more col = %d:  %f %f %f  %d %d %d\n", k, f.at(n - 3), f.at(n - 2), f.at(n - 1), rgb[0],
           rgb[1], rgb[2]);
    printf("%s\n", std::string(b, line_content_end(b, e)).c_str());
  }
};

// An integer count from a line: the integer part of its first number, or -1 when it has none
// that fits.
int64_t count_of(const char* b, const char* e) {
  const double v = scan_number(b, line_content_end(b, e));
  return v >= 0 && v < 9e18 ? static_cast<int64_t>(v) : -1;
}

}  // namespace

int OpenPtsFile(char*) {
  common_start(set_content_pts);
  TextLines lines(bin_content, bin_size);
  const char *b, *e;
  if (!lines.next(&b, &e)) return 1;
  int64_t count = -1;  // -1: no count, read to the end
  if (!(b < e && *b == '#')) {
    count = count_of(b, e);
    if (count < 1 || count > 10000000) return 1;
    reserve_points(count);
  }
  Fields f;
  Extents ex;
  MoreColumns more;
  int64_t read = 0;
  while ((count < 0 || read < count) && lines.next(&b, &e)) {
    if (b < e && *b == '#') continue;
    read++;
    f.scan(b, e);
    const double x = f.at(0), y = f.at(1), z = f.at(2);
    const int k = f.v.size() > 3 ? static_cast<int>(f.v.size() - 3) : 0;
    unsigned char rgb[3] = {100, 150, 200};
    if (k > 2) {
      const size_t n = f.v.size();
      const double c[3] = {f.v[n - 3], f.v[n - 2], f.v[n - 1]};
      if (c[0] >= 0 && c[0] <= 255 && c[1] >= 0 && c[1] <= 255 && c[2] >= 0 && c[2] <= 255)
        for (int q = 0; q < 3; q++) rgb[q] = static_cast<unsigned char>(c[q] * phong_factor);
    }
    more.note(k, f, rgb, b, e);
    if (!add_point(x, y, z, rgb[0], rgb[1], rgb[2])) break;
    ex.add(x, y, z);
  }
  set_content_pts();
  place_by_box(ex, true);
  printf("pts import n = %d (%d)\n", n_atoms, static_cast<int>(count < 0 ? 0 : count));
  return common_end();
}

int OpenPtxFile(char*) {
  common_start(set_content_pts);
  TextLines lines(bin_content, bin_size);
  const char *b, *e;
  int64_t cols = -1, rows = -1;
  if (lines.next(&b, &e)) cols = count_of(b, e);
  if (lines.next(&b, &e)) rows = count_of(b, e);
  if (cols < 1 || rows < 1 || cols > 100000000 || rows > 100000000 || cols * rows > 100000000)
    return 1;
  const int64_t product = cols * rows;
  reserve_points(product);
  for (int i = 0; i < 8; i++) lines.next(&b, &e);  // the scanner's pose, not applied
  Fields f;
  Extents ex;
  MoreColumns more;
  double imin = 1e9, imax = 0;
  int64_t read = 0;
  while (read < product && lines.next(&b, &e)) {
    if (b < e && *b == '#') continue;
    read++;
    f.scan(b, e);
    const double x = f.at(0), y = f.at(1), z = f.at(2), in = f.at(3);
    if (in < imin) imin = in;
    if (in > imax) imax = in;
    unsigned char rgb[3];
    for (int q = 0; q < 3; q++) {
      const double c = f.at(4 + static_cast<size_t>(q));
      rgb[q] = c > -2147483649.0 && c < 2147483648.0
                   ? static_cast<unsigned char>(static_cast<int>(c) & 255)
                   : 0;
    }
    const int k = f.v.size() > 7 ? static_cast<int>(f.v.size() - 7) : 0;
    more.note(k, f, rgb, b, e);
    if (!add_point(x, y, z, rgb[0], rgb[1], rgb[2])) break;
    ex.add(x, y, z);
  }
  printf("intensity: %f .. %f\n", imin, imax);
  set_content_pts();
  place_by_box(ex, false);
  printf("ptx import n = %d (%d)\n", n_atoms, static_cast<int>(product));
  return common_end();
}

int OpenPcdFile(char*) {
  printf("OpenPcd\n");
  common_start(set_content_pcd);
  TextLines lines(bin_content, bin_size);
  const char *b = nullptr, *e = nullptr;
  bool have = lines.next(&b, &e);
  for (int i = 0; i < 2 && have && b < e && *b == '#'; i++) have = lines.next(&b, &e);
  struct Header {
    const char* start;
    const char* message;
  };
  static const Header kHeader[] = {{"VERSION", "unsupported format (VERSION)"},
                                   {"FIELDS x y z", "unsupported format (FIELDS x y z)"},
                                   {"SIZE 4 4 4 4", "unsupported format (SIZE)"},
                                   {"TYPE ", "unsupported format (TYPE)"},
                                   {"COUNT ", "unsupported format (count)"},
                                   {"WIDTH ", "unsupported format (width)"},
                                   {"HEIGHT ", "unsupported format (height)"},
                                   {"VIEWPOINT ", "unsupported format (viewpoint)"},
                                   {"POINTS ", "unsupported format (points)"}};
  for (size_t i = 0; i < sizeof kHeader / sizeof kHeader[0]; i++) {
    if (i > 0) have = lines.next(&b, &e);
    if (!have || !starts(b, e, kHeader[i].start)) {
      bluescreen(kHeader[i].message);
      return 1;
    }
  }
  const int64_t points = count_of(b + 7, e);
  if (points < 1 || points > 10000000) return 1;
  have = lines.next(&b, &e);
  if (have && starts(b, e, "DATA binary_compressed")) {
    bluescreen("unsupported format: binary compressed");
    return 1;
  }
  if (have && starts(b, e, "DATA binary")) {
    bluescreen("unsupported format: binary");
    return 1;
  }
  if (!have || !starts(b, e, "DATA ascii")) {
    bluescreen("unknown format");
    return 1;
  }
  reserve_points(points);
  Fields f;
  Extents ex;
  int64_t read = 0;
  while (read < points && lines.next(&b, &e)) {
    if (b < e && *b == '#') continue;
    read++;
    f.scan(b, e);
    if (!add_point(f.at(0), f.at(1), f.at(2), 100, 150, 200)) break;
    ex.add(f.at(0), f.at(1), f.at(2));
  }
  set_content_pcd();
  const double d = ex.largest();
  ex.print();
  printf("delta: %e\n", d < 0.1 ? 0.1 : d);
  const double s = d < 0.1 || 3300 / d > 100 ? 100 : 3300 / d;
  printf("scale: %e\n", s);
  place_by_mean(s);
  printf("pcd import n = %d (%d)\n", n_atoms, static_cast<int>(points));
  return common_end();
}

namespace {

// The point of a line "#12 = CARTESIAN_POINT ( 'name', ( x, y, z ) ) ;"; false for any other
// line.
bool step_point(const char* b, const char* e, double* p) {
  const char* end = line_content_end(b, e);
  const char* q = b;
  if (q >= end || *q != '#') return false;
  q++;
  while (q < end && *q >= '0' && *q <= '9') q++;
  while (q < end && *q == ' ') q++;
  if (q >= end || *q != '=') return false;
  q++;
  while (q < end && *q == ' ') q++;
  if (!starts(q, end, "CARTESIAN_POINT")) return false;
  q += 15;
  while (q < end && *q == ' ') q++;
  if (q >= end || *q != '(') return false;
  q++;
  while (q < end && *q != '(') q++;
  if (q >= end) return false;
  for (int k = 0; k < 3; k++) {
    if (q >= end) {
      p[k] = 0;
      continue;
    }
    q++;  // past the '(' or the ','
    p[k] = scan_number(q, end);
    while (q < end && *q != ',') q++;
  }
  return true;
}

}  // namespace

int OpenStpFile(char*) {
  common_start(set_content_stp);
  TextLines lines(bin_content, bin_size);
  const char *b, *e;
  while (lines.next(&b, &e)) {
    if (b >= e || *b != '#') continue;
    double p[3];
    if (!step_point(b, e, p)) continue;
    if (!add_point(p[0], p[1], p[2], 100, 150, 200)) break;
  }
  set_content_pts();
  place_by_mean(1.0);
  printf("stp import n = %d (%d)\n", n_atoms, 0);
  return common_end();
}

}  // namespace dax
