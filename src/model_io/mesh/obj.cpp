#include "model_io/mesh/obj.h"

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
  // Vertices are kept less the first one, taken in double precision, so a mesh far from the
  // origin keeps its detail; the centring below adds it back for the file's units.
  std::vector<float> verts;
  double origin[3] = {0, 0, 0};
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
        say("%s\n", shown.c_str());
        continue;
      }
      const char* p = b + 2;
      double v[3];
      for (int k = 0; k < 3; k++) {
        while (p < end && blank(*p)) p++;
        v[k] = scan_number(p, end);
        while (p < end && !blank(*p)) p++;
      }
      if (verts.empty())
        for (int k = 0; k < 3; k++) origin[k] = std::isfinite(v[k]) ? v[k] : 0;
      for (int k = 0; k < 3; k++) verts.push_back(static_cast<float>(v[k] - origin[k]));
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
        say("%lld:\n%s\n%s=%lld\n", static_cast<long long>(line_no), shown.c_str(), label[k],
            shown_index);
        bad = true;
      }
      if (bad) break;
      // A further index that names no vertex leaves the whole polygon out.
      bool skip = false;
      for (size_t k = 3; k < res.size(); k++) skip |= res[k] < 0;
      if (skip) {
        say("%lld: face skipped, index out of range\n", static_cast<long long>(line_no));
        continue;
      }
      for (size_t k = 2; k < res.size() && !full; k++)
        full = !triangle_of(verts.data(), res[0], res[k - 1], res[k], rgb);
    } else if (end - b >= 7 && memcmp(b, "usemtl ", 7) == 0) {
      material_colour(b + 7, end, rgb);
    }
  }
  say("vertex size: %d %d\n", static_cast<int>(verts.size()), static_cast<int>(verts.size() / 3));
  if (n_atoms > 0) center_on_mean(origin);
  finish_mesh_view(0);
  return 0;
}

}  // namespace dax
