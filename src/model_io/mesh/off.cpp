#include "model_io/mesh/off.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/content.h"
#include "core/filebuf.h"
#include "core/terminal.h"
#include "model_io/cloud/text_scan.h"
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
    say("mem err\n");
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
  center_on_box();
  finish_mesh_view(view_of(views_off, choice_off));
  return 0;
}

}  // namespace dax
