#include "model_io/obj_off.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/content.h"
#include "core/filebuf.h"
#include "model_io/text_scan.h"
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

inline bool blank(char c) {
  return c == ' ' || c == '\t';
}
inline bool digit(char c) {
  return c >= '0' && c <= '9';
}

// Colour of a material name: the first of these words found in the lower-cased name.
void material_colour(const char* b, const char* e, unsigned char* rgb) {
  std::string name(b, static_cast<size_t>(e - b));
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  struct Word {
    const char* word;
    unsigned char r, g, b;
  };
  static const Word kWords[] = {{"black", 90, 90, 90},    {"white", 160, 160, 160},
                                {"red", 160, 120, 120},   {"silver", 140, 140, 140},
                                {"teal", 0, 128, 128},    {"grey", 120, 120, 120},
                                {"gray", 120, 120, 120},  {"brass", 150, 160, 80},
                                {"bronze", 160, 150, 80}, {"gold", 170, 150, 50}};
  for (const Word& w : kWords) {
    if (name.find(w.word) != std::string::npos) {
      rgb[0] = w.r, rgb[1] = w.g, rgb[2] = w.b;
      return;
    }
  }
  rgb[0] = 90, rgb[1] = 160, rgb[2] = 150;
}

// The 0-based vertex of a face index: positive from the start, negative from the end; -1 when
// the index names no vertex read so far.
int64_t resolve(double v, int64_t vertex_count) {
  if (!(fabs(v) < 9e18)) return -1;
  const int64_t i = static_cast<int64_t>(v);
  if (i > 0) return i - 1 < vertex_count ? i - 1 : -1;
  if (i < 0) return vertex_count + i >= 0 ? vertex_count + i : -1;
  return -1;
}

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

}  // namespace

int OpenObjFile(char*) {
  zero_center();
  clr_render();
  show_surface = 0, show_triangles = 1, show_dxf = 0, isXYZ2d_mat = 0, UseBall = 1;
  RadiusBallStick();
  InitMolData();
  FreeAtoms();
  ClearColor();
  SetContent(content_points);
  set_content_obj();
  std::vector<float> verts;
  unsigned char rgb[3] = {90, 160, 150};
  TextLines lines(bin_content, bin_size);
  const char *b, *e;
  int64_t line_no = -1;
  std::vector<double> idx;
  std::vector<int64_t> res;
  bool full = false;
  while (!full && lines.next(&b, &e)) {
    line_no++;
    const char* end = line_content_end(b, e);
    if (b >= end) continue;
    const std::string shown(b, static_cast<size_t>(end - b));
    if (b[0] == 'v') {
      if (end - b >= 2 && (b[1] == 't' || b[1] == 'n')) continue;
      if (end - b < 2 || b[1] != ' ') {
        printf("%s\n", shown.c_str());
        continue;
      }
      const char* p = b + 2;
      for (int k = 0; k < 3; k++) {
        while (p < end && blank(*p)) p++;
        verts.push_back(static_cast<float>(scan_number(p, end)));
        while (p < end && !blank(*p)) p++;
      }
    } else if (b[0] == 'f' && end - b >= 2 && b[1] == ' ') {
      // The indices: the number at the start of each token (7/3/5 gives 7).
      idx.clear();
      const char* p = b + 2;
      for (;;) {
        while (p < end && blank(*p)) p++;
        if (p >= end) break;
        const bool number = digit(*p) || (*p == '-' && p + 1 < end && digit(p[1]));
        if (idx.size() >= 3 && !number) break;
        idx.push_back(scan_number(p, end));
        while (p < end && !blank(*p)) p++;
      }
      while (idx.size() < 3) idx.push_back(0);
      const int64_t nv = static_cast<int64_t>(verts.size() / 3);
      res.clear();
      for (double v : idx) res.push_back(resolve(v, nv));
      // The first three in the order b, c, a: a bad one ends the reading.
      const int order[3] = {1, 2, 0};
      const char* label[3] = {"v2", "v3", "v1"};
      bool bad = false;
      for (int k = 0; k < 3 && !bad; k++) {
        if (res[static_cast<size_t>(order[k])] >= 0) continue;
        const double raw = idx[static_cast<size_t>(order[k])];
        const long long shown_index = raw < 0 && fabs(raw) < 9e18
                                          ? nv + static_cast<int64_t>(raw)
                                          : (fabs(raw) < 9e18 ? static_cast<int64_t>(raw) - 1 : -1);
        printf("%lld:\n%s\n%s=%lld\n", static_cast<long long>(line_no), shown.c_str(), label[k],
               shown_index);
        bad = true;
      }
      if (bad) break;
      // A further index that names no vertex leaves the whole polygon out.
      bool skip = false;
      for (size_t k = 3; k < res.size(); k++) skip |= res[k] < 0;
      if (skip) {
        printf("%lld: face skipped, index out of range\n", static_cast<long long>(line_no));
        continue;
      }
      for (size_t k = 2; k < res.size() && !full; k++)
        full = !triangle_of(verts.data(), res[0], res[k - 1], res[k], rgb);
    } else if (end - b >= 7 && memcmp(b, "usemtl ", 7) == 0) {
      material_colour(b + 7, end, rgb);
    }
  }
  printf("vertex size: %d %d\n", static_cast<int>(verts.size()),
         static_cast<int>(verts.size() / 3));
  if (n_atoms > 0) {
    double sum[3] = {0, 0, 0};
    for (int i = 0; i < n_atoms; i++)
      for (int k = 0; k < 3; k++) sum[k] += at_r[3 * i + k];
    for (int i = 0; i < n_atoms; i++)
      for (int k = 0; k < 3; k++)
        at_r[3 * i + k] = static_cast<float>(at_r[3 * i + k] - sum[k] / n_atoms);
  }
  finish_mesh_view(0);
  return 0;
}

namespace {

// The OFF body as a stream of numbers separated by white space.
struct OffStream {
  const char* p;
  const char* end;
  static bool white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  void skip_white() {
    while (p < end && white(*p)) p++;
  }
  bool at_end() {
    skip_white();
    return p >= end;
  }
  // The next token's number (its first 79 characters); 0 at the end.
  double next() {
    skip_white();
    const char* s = p;
    while (p < end && !white(*p)) p++;
    const char* t = p - s > 79 ? s + 79 : p;
    return s < t ? scan_number(s, t) : 0;
  }
  // Passes over the rest of the current line.
  void skip_line() {
    while (p < end && *p != '\n') p++;
  }
};

// A count from the file as a non-negative integer no larger than limit.
int64_t bounded_count(double v, int64_t limit) {
  if (!(v > 0)) return 0;
  return v >= static_cast<double>(limit) ? limit : static_cast<int64_t>(v);
}

}  // namespace

int OpenOffFile(char*) {
  zero_center();
  clr_render();
  InitMolData();
  show_surface = 0, show_triangles = 1, show_dxf = 0, isXYZ2d_mat = 0, shade_mode = 0;
  set_persp(persp_med);
  UseBall = 1;
  RadiusBallStick();
  ClearColor();
  SetContent(content_points);
  set_content_off();
  // The stream starts after "OFF" and one more byte.
  OffStream s{nullptr, nullptr};
  ByteReader c = bin_reader();
  const uint64_t size = c.left() > 4 ? c.left() : 4;
  if (size > 4) {
    const char* text = reinterpret_cast<const char*>(c.take(size));
    s = OffStream{text + 4, text + size};
  }
  // The counts can promise no more than the file holds: a vertex takes at least 6 bytes
  // ("0 0 0 "), a triangle at least 8 ("3 0 1 2 ").
  const int64_t bytes = static_cast<int64_t>(size - 4);
  const int64_t V = bounded_count(s.next(), bytes / 6 + 1);
  const int64_t F = bounded_count(s.next(), bytes / 8 + 1);
  s.next();  // the edge count
  const int64_t reserve = F < 0x3fffffff / 3 ? F : 0x3fffffff / 3;
  if (3 * reserve >= atoms_allocated && !AllocMoreAtoms(static_cast<int>(3 * reserve))) {
    PaintNew(0, 0, 0, 0);
    return 1;
  }
  try {
    gra_triangles.reserve(static_cast<size_t>(reserve));
  } catch (...) {
    FreeAtoms();
    PaintNew(0, 0, 0, 0);
    return 1;
  }
  std::vector<float> verts;
  try {
    verts.resize(static_cast<size_t>(3 * V));
  } catch (...) {
    printf("mem err\n");
    FreeAtoms();
    PaintNew(0, 0, 0, 0);
    return 1;
  }
  for (int64_t i = 0; i < 3 * V; i++) verts[static_cast<size_t>(i)] = static_cast<float>(s.next());
  n_atoms = 0;
  const unsigned char rgb[3] = {100, 200, 150};
  std::vector<int64_t> face;
  bool full = false;
  for (int64_t f = 0; f < F && !full && !s.at_end(); f++) {
    const double nd = s.next();
    const int64_t n = bounded_count(nd, bytes);
    face.clear();
    bool bad = false;
    for (int64_t k = 0; k < n && !s.at_end(); k++) {
      const double v = s.next();
      if (!(v >= 0 && v < static_cast<double>(V))) bad = true;
      face.push_back(bad ? 0 : static_cast<int64_t>(v));
    }
    // What follows the indices on their line (a colour) belongs to this face.
    s.skip_line();
    if (bad || face.size() < 3) continue;
    bool finite = true;
    for (int64_t i : face)
      for (int k = 0; k < 3; k++)
        finite &= std::isfinite(verts[static_cast<size_t>(3 * i + k)]) != 0;
    if (!finite) continue;
    for (size_t k = 2; k < face.size() && !full; k++)
      full = !triangle_of(verts.data(), face[0], face[k - 1], face[k], rgb);
  }
  std::vector<float>().swap(verts);
  zero_center();
  if (n_atoms > 0) {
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
    const float ctr[3] = {stl_center_x, stl_center_y, stl_center_z};
    for (int i = 0; i < n_atoms; i++)
      for (int k = 0; k < 3; k++) at_r[3 * i + k] -= ctr[k];
    record_file_units(1, ctr[0], ctr[1], ctr[2]);
  }
  finish_mesh_view(view_of(views_off, choice_off));
  return 0;
}

}  // namespace dax
