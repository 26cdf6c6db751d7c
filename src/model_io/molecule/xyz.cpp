// XYZ coordinate files: an optional atom count and comment line, then one atom a line: an element
// word and three coordinates.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "core/content.h"
#include "core/terminal.h"
#include "model_io/molecule/mol_text.h"
#include "model_io/molecule/molecule.h"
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

constexpr double kMaxAtoms = 10000000;

inline bool blank(char c) {
  return c == ' ' || c == '\t';
}

// The element of the word at the start of a line: its symbol through the element table (the
// first letter taken in upper case); carbon for a word that names no element.
int element_of(const char* w, int n) {
  char sym[8] = {0};
  if (n >= static_cast<int>(sizeof sym)) return 6;
  memcpy(sym, w, static_cast<size_t>(n));
  if (sym[0] >= 'a' && sym[0] <= 'z') sym[0] = static_cast<char>(sym[0] - 'a' + 'A');
  const int e = GetOrd(sym);
  return e ? e : 6;
}

// Reads an atom line; false for a line that holds no atom.
bool atom_line(const char* line, int* element, double* xyz) {
  const char* p = line;
  *element = 6;
  if ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z')) {
    const char* w = p;
    while (*p && !blank(*p)) p++;
    *element = element_of(w, static_cast<int>(p - w));
  }
  bool any = false;
  for (int k = 0; k < 3; k++) {
    while (blank(*p)) p++;
    char* e = nullptr;
    xyz[k] = *p ? strtod(p, &e) : 0;  // a missing coordinate is 0
    if (*p && e != p) any = true;
    while (*p && !blank(*p)) p++;
  }
  return any && std::isfinite(xyz[0]) && std::isfinite(xyz[1]) && std::isfinite(xyz[2]);
}

// Lines in the text: an upper bound for the atoms a count may announce.
int64_t lines_in(const unsigned char* d, uint64_t n) {
  int64_t c = 1;
  for (uint64_t i = 0; i < n; i++) c += d[i] == '\n';
  return c;
}

}  // namespace

int OpenXYZFile(char* path) {
  zero_center();
  SetContent(content_points);
  set_content_xyz();
  InitMolData();
  std::string file;
  const unsigned char* data = nullptr;
  uint64_t size = 0;
  if (!path || !mol_file_bytes(path, &file, &data, &size)) return 1;
  MolLines in(data, size, false);
  if (!in.next()) return 1;  // no count line
  int64_t count = -1;
  if (in.line[0] != '#') {
    const double c = atof(in.line);
    if (!(c >= 1 && c < kMaxAtoms + 1)) return 1;
    count = static_cast<int64_t>(c);
    const int64_t fits = lines_in(data, size);
    const int64_t room = count < fits ? count : fits;  // a count beyond the file's lines
    if (room > 0 && !AllocMoreAtoms(static_cast<int>(room))) return 1;
    in.next();  // the comment
  }
  int64_t read = 0;
  while ((count < 0 || read < count) && in.next()) {
    if (in.line[0] == '#') continue;
    int element;
    double v[3];
    if (!atom_line(in.line, &element, v)) continue;
    if (AddBall(element, v[0], v[1], v[2])) break;
    set_group(n_atoms, 0);
    set_zero_charge(n_atoms);
    n_atoms++;
    read++;
  }
  show_surface = show_triangles = show_dxf = 0;
  RadiusElement();
  shade_mode = 0;
  colSelection = 0;
  ColorUpdate();
  AutoZoom(AUTO_PERSP);
  PaintNew(0, 0, 0, 0);
  say("imported n = %d\n", n_atoms);
  return 0;
}

}  // namespace dax
