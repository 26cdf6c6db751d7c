#include "model_io/grid/sdf.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/content.h"
#include "core/display.h"
#include "core/filebuf.h"
#include "core/status.h"
#include "core/terminal.h"
#include "core/util.h"
#include "model_io/model_io.h"
#include "render3d/camera.h"
#include "render3d/colour_schemes.h"
#include "render3d/frame.h"
#include "render3d/navigate.h"
#include "render3d/palette.h"
#include "render3d/raster_dispatch.h"
#include "render3d/render3d.h"
#include "render3d/scene.h"
#include "render3d/shading.h"
#include "render3d/surface_analysis.h"

namespace dax {

int max_sdf_surface;
int current_sdf_surface;
int sdf_factor = 4;
int sdf_ncol, sdf_nrow;
double sdf_width, sdf_height;
int txt_lines;

namespace {

constexpr int kMaxSurfaces = 16;
int count_surfmt = -1;  // "SURFMT=1;" lines seen in the current reading

bool begins(const std::string& s, const char* head) {
  return s.compare(0, strlen(head), head) == 0;
}

// The number at s[*p] (its leading characters; none reads 0), then past the next ';' or to the
// end of the line.
double field(const std::string& s, size_t* p) {
  double v = 0;
  if (*p < s.size()) v = strtod(s.c_str() + *p, nullptr);
  const size_t semi = s.find(';', *p);
  *p = semi == std::string::npos ? s.size() : semi + 1;
  return v;
}

// The end of a line: a run of alternating CR and LF counts as one.
size_t skip_line_end(const unsigned char* t, size_t i, size_t n) {
  unsigned char last = t[i++];
  while (i < n && (t[i] == 13 || t[i] == 10) && t[i] != last) last = t[i++];
  return i;
}

// The view chosen for lens surfaces: power, astigmatism, or the depth colours.
int sdf_colour_code() {
  const char v = view_of(views_sdf, choice_sdf);
  return v == 'P' ? 411 : v == 'I' ? 412 : 54;
}

void describe_grid(int complete) {
  if (!complete) {
    isXYZ2d = 0, isXYZ2d_mat = 0, zmat_nx = zmat_ny = 0;
    return;
  }
  isXYZ2d_mat = 1, isXYZ2d = 2;
  zmat_nx = sdf_ncol, zmat_ny = sdf_nrow;
  zmat_delta = sdf_width / (sdf_ncol - 1);
  zmat_row_major_order = 1;
}

bool grid_complete() {
  return sdf_ncol > 1 && sdf_nrow > 1 && n_atoms > 0 &&
         static_cast<int64_t>(sdf_ncol) * sdf_nrow == n_atoms;
}

void add_node(double x, double y, double z) {
  if (AddBall(100, x, y, z)) return;
  set_group(n_atoms, 0);
  set_zero_charge(n_atoms);
  n_atoms++;
}

// The slopes at the ends of a spline through y[0..n-1]: from the first and last two steps.
void end_slopes(const float* y, int n, float* first, float* last) {
  *first = static_cast<float>(1.5 * (y[1] - y[0]) - 0.5 * (y[2] - y[1]));
  *last = static_cast<float>(1.5 * (y[n - 1] - y[n - 2]) - 0.5 * (y[n - 2] - y[n - 3]));
}

}  // namespace

int handle_sdf_line(const std::string& line, int state) {
  if (state == -1) {
    if (!begins(line, "SURFMT=1;")) return -1;
    count_surfmt++;
    if (count_surfmt < current_sdf_surface) return -1;
    if (line.size() < 13 || (line[9] != 'L' && line[9] != 'R') || line[10] != ';' ||
        (line[11] != 'B' && line[11] != 'F') || line[12] != ';')
      return -9;
    size_t p = 13;
    const long ncol = strtol(line.c_str() + p, nullptr, 10);
    size_t semi = line.find(';', p);
    if (semi == std::string::npos) return -9;
    p = semi + 1;
    const long nrow = strtol(line.c_str() + p, nullptr, 10);
    // The width and the height follow the next two separators; a header without them is not
    // used.
    semi = line.find(';', p);
    if (semi == std::string::npos) return -9;
    p = semi + 1;
    const double w = strtod(line.c_str() + p, nullptr);
    semi = line.find(';', p);
    if (semi == std::string::npos) return -9;
    const double h = strtod(line.c_str() + semi + 1, nullptr);
    if (!isfinite(w) || !isfinite(h)) return -9;
    sdf_ncol = static_cast<int>(ncol < -1 ? -1 : ncol > 100000 ? 100000 : ncol);
    sdf_nrow = static_cast<int>(nrow < -1 ? -1 : nrow > 100000 ? 100000 : nrow);
    sdf_width = w, sdf_height = h;
    return ncol >= 4 && ncol <= 2000 && nrow >= 4 && nrow <= 2000 ? 0 : -9;
  }
  if (state < 0) return state;
  if (!begins(line, "ZZ=")) return state;
  if (state >= sdf_nrow) return -9;
  size_t p = 3;
  const double y = (state - sdf_nrow / 2) * sdf_height / (sdf_nrow - 1);
  for (int c = 0; c < sdf_ncol; c++) {
    double z = field(line, &p);
    if (!isfinite(static_cast<float>(z))) z = 0;  // a value no height can have
    add_node((c - sdf_ncol / 2) * sdf_width / (sdf_ncol - 1), y, z);
  }
  return state + 1;
}

void cb_bicubic_sdf(int factor) {
  if (factor < 2 || factor > 4) say("improper argument\n");
  const int nx = zmat_nx, ny = zmat_ny;
  if (factor < 1 || nx < 3 || ny < 3 || static_cast<int64_t>(nx) * ny != n_atoms) return;
  const int64_t NX64 = static_cast<int64_t>(factor) * (nx - 1) + 1;
  const int64_t NY64 = static_cast<int64_t>(factor) * (ny - 1) + 1;
  std::vector<float> Z, Y2, R, E;
  try {
    if (NX64 * NY64 > 0x7fffffff) throw std::bad_alloc();
    Z.resize(static_cast<size_t>(nx) * ny);
    Y2.resize(Z.size());
    R.resize(static_cast<size_t>(nx));
    E.resize(static_cast<size_t>(nx));
  } catch (const std::bad_alloc&) {
    say("mem err\n");
    return;
  }
  // Column c of the table holds the heights of grid column c, row by row.
  for (int r = 0; r < ny; r++)
    for (int c = 0; c < nx; c++)
      Z[static_cast<size_t>(c) * ny + r] = at_r[3 * (static_cast<int64_t>(r) * nx + c) + 2];
  if (splie2(nx, ny, Z.data(), Y2.data())) {  // no work space: the grid stays as read
    say("mem err\n");
    return;
  }
  const int NX = static_cast<int>(NX64), NY = static_cast<int>(NY64);
  sdf_ncol = NX, sdf_nrow = NY;
  ClientX = screen_x = width;
  ClientY = screen_y = height;
  forget_surface_analysis();
  FreeAtoms();
  ClearColor();
  SetContent(content_points);
  set_content_sdf();
  zmat_nx = NX, zmat_ny = NY;
  if (!AllocMoreAtoms(NX * NY)) say("mem err\n");
  // The refined grid keeps the surface's physical size.
  const double sx = sdf_width / (NX - 1), sy = sdf_height / (NY - 1);
  for (int i = 0; i < NY; i++) {
    const float t = static_cast<float>(i) / factor;
    for (int c = 0; c < nx; c++) {
      const size_t col = static_cast<size_t>(c) * ny;
      R[static_cast<size_t>(c)] = splint(ny, &Z[col], &Y2[col], t);
    }
    float yp1, ypn;
    end_slopes(R.data(), nx, &yp1, &ypn);
    // Without work space for this row's spline, the row is joined by straight lines.
    if (spline(nx, R.data(), yp1, ypn, E.data())) E.assign(E.size(), 0.0f);
    const double y = (i - NY / 2) * sy;
    for (int j = 0; j < NX; j++) {
      const int k = j / factor;
      double z;
      if (j % factor == 0 && i % factor == 0) {
        z = Z[static_cast<size_t>(k) * ny + static_cast<size_t>(i / factor)];
      } else if (k + 1 >= nx) {
        z = R[static_cast<size_t>(k)];
      } else {
        const double v = static_cast<double>(j) / factor - k, A = 1 - v;
        z = A * R[static_cast<size_t>(k)] + v * R[static_cast<size_t>(k) + 1] +
            (A * (A * A - 1) * E[static_cast<size_t>(k)] +
             v * (v * v - 1) * E[static_cast<size_t>(k) + 1]) /
                6;
      }
      add_node((j - NX / 2) * sx, y, z);
    }
  }
  describe_grid(grid_complete());
}

int OpenSdfFile(char*, int) {
  // Blocks in the file: the "SURFMT" texts, counted up to the most a file may offer.
  max_sdf_surface = 0;
  for (int from = 0; max_sdf_surface < kMaxSurfaces && bin_size <= 0x7fffffff;) {
    const int hit = find_strfix(from, static_cast<int>(bin_size), "SURFMT", 6);
    if (hit < 0) break;
    max_sdf_surface++;
    from = hit + 6;
  }
  count_surfmt = -1;
  shade_mode = 0, show_surface = 1, show_triangles = 0, show_dxf = 0;
  forget_surface_analysis();
  InitMolData();
  FreeAtoms();
  ClearColor();
  SetContent(content_points);
  set_content_sdf();
  txt_lines = 0;
  sdf_ncol = sdf_nrow = 0;
  {
    ByteReader rd = bin_reader();
    const size_t n = static_cast<size_t>(rd.left());
    const unsigned char* t = rd.take(n);
    int state = -1;
    std::string line;
    size_t i = 0;
    while (t && i < n) {
      size_t e = i;
      while (e < n && t[e] != 13 && t[e] != 10) e++;
      line.assign(reinterpret_cast<const char*>(t + i), e - i);
      i = e < n ? skip_line_end(t, e, n) : n;  // a last line without an end is read too
      txt_lines++;
      state = handle_sdf_line(line, state);
      if (state > 0 && state >= sdf_nrow) break;
    }
  }
  describe_grid(grid_complete());
  if (sdf_factor > 1 && isXYZ2d_mat) cb_bicubic_sdf(sdf_factor);
  SetRad(6, 0.8f);
  if (n_atoms < 2)
    SetRad(2, 1.0f);
  else
    find_radius();
  RadiusElement();
  colSelection = sdf_colour_code();
  ColorUpdate();
  SetRad(100, 70.0f);
  RadMagn = 1.0f;
  ambientterm = 0.4f;
  AutoZoom(AUTO_PERSP);
  PaintNew(0, 0, 0, 0);
  cursor_default();
  return 0;
}

}  // namespace dax
