#include "model_io/mesh/stl.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>

#include "core/bytes.h"
#include "core/content.h"
#include "core/filebuf.h"
#include "core/image.h"
#include "core/load_result.h"
#include "core/terminal.h"
#include "model_io/model_io.h"
#include "platform/memory.h"
#include "platform/platform.h"
#include "render3d/camera.h"
#include "render3d/colour_schemes.h"
#include "render3d/frame.h"
#include "render3d/navigate.h"
#include "render3d/palette.h"
#include "render3d/raster_dispatch.h"
#include "render3d/scene.h"
#include "render3d/shading.h"

namespace dax {

namespace {

struct Box {
  float lo[3] = {1e9f, 1e9f, 1e9f};
  float hi[3] = {-1e9f, -1e9f, -1e9f};
  void add(const float* p) {
    for (int k = 0; k < 3; k++) {
      if (p[k] < lo[k]) lo[k] = p[k];
      if (p[k] > hi[k]) hi[k] = p[k];
    }
  }
  void merge(const Box& o) {
    for (int k = 0; k < 3; k++) {
      if (o.lo[k] < lo[k]) lo[k] = o.lo[k];
      if (o.hi[k] > hi[k]) hi[k] = o.hi[k];
    }
  }
};

bool finite9(const float* c) {
  for (int k = 0; k < 9; k++)
    if (!std::isfinite(c[k])) return false;
  return true;
}

// Room for 3n points and n triangles; false (points freed) when it cannot be had. A mesh that
// does not fit in the memory the machine can give is refused on the error screen.
bool reserve_mesh(int64_t n) {
  if (n < 0 || 3 * n > 0x7fffffff / 2) return false;
  const uint64_t per_point = 3 * sizeof(float) + sizeof(atom_view) + sizeof(float) +
                             sizeof(screen_yr) + sizeof(float) + sizeof(int16_t);
  const uint64_t bytes = static_cast<uint64_t>(n) * (3 * per_point + sizeof(tri));
  if (!memory_fits(bytes)) {
    FreeAtoms();
    char msg[160];
    snprintf(msg, sizeof msg, "out of memory, %lld triangles need %llu MB, %llu MB free",
             static_cast<long long>(n), mega_bytes(bytes), mega_bytes(memory_available()));
    bluescreen(msg);
    return false;
  }
  if (3 * n >= atoms_allocated && !AllocMoreAtoms(static_cast<int>(3 * n))) {
    PaintNew(0, 0, 0, 0);
    return false;
  }
  try {
    gra_triangles.reserve(static_cast<size_t>(n));
  } catch (...) {
    FreeAtoms();
    PaintNew(0, 0, 0, 0);
    return false;
  }
  return true;
}

// One facet of a binary file: the normal and three corners as little-endian floats, then the
// attribute word. False when a corner has no place in space (such a facet is left out).
bool read_facet(ByteReader* c, float* v, unsigned char* rgb) {
  for (int k = 0; k < 12; k++) v[k] = c->f32le();
  const uint16_t a = c->u16le();
  if (!finite9(v + 3)) return false;
  rgb[0] = 110, rgb[1] = 180, rgb[2] = 170;
  if (a & 0x8000) {
    rgb[0] = static_cast<unsigned char>(110 + 4 * ((a >> 10) & 31));
    rgb[1] = static_cast<unsigned char>(110 + 4 * ((a >> 5) & 31));
    rgb[2] = static_cast<unsigned char>(110 + 4 * (a & 31));
  }
  return true;
}

// Facets from this many on are read in parts side by side.
constexpr int64_t kPartFacets = 1 << 15;

bool read_binary(Box* box) {
  ByteReader c = bin_reader(80);
  int32_t n = c.s32le();
  // The count never exceeds the facets the file holds.
  int64_t fits = bin_size >= 84 ? static_cast<int64_t>((bin_size - 84) / 50) : 0;
  int64_t count = n < 0 ? 0 : n;
  if (count > fits) count = fits;
  if (!reserve_mesh(count)) return false;
  n_atoms = 0;
  const unsigned char* facets = c.take(static_cast<uint64_t>(count) * 50);
  if (!facets) return false;  // not reached: the count is bounded by the facets the file holds
  float v[12];
  unsigned char rgb[3];
  int parts = count >= 2 * kPartFacets ? online_processors() : 1;
  if (parts > 8) parts = 8;
  if (parts > 1) {
    // The facets kept in each part first, so that every part knows where its triangles go.
    int64_t from[9], kept[8];
    Box boxes[8];
    for (int k = 0; k <= parts; k++) from[k] = count * k / parts;
    split_work(parts, [&](int k) {
      ByteReader r(facets + from[k] * 50, static_cast<uint64_t>(from[k + 1] - from[k]) * 50);
      float w[12];
      unsigned char col[3];
      kept[k] = 0;
      for (int64_t i = from[k]; i < from[k + 1]; i++) {
        if (!read_facet(&r, w, col)) continue;
        boxes[k].add(w + 3), boxes[k].add(w + 6), boxes[k].add(w + 9);
        kept[k]++;
      }
    });
    int64_t total = 0;
    for (int k = 0; k < parts; k++) total += kept[k];
    const int64_t first = open_triangle_slots(total);
    if (first >= 0) {
      int64_t slot[8];
      for (int k = 0; k < parts; k++) {
        slot[k] = k == 0 ? first : slot[k - 1] + kept[k - 1];
        box->merge(boxes[k]);  // in file order: the box a single pass finds, to the sign of 0
      }
      split_work(parts, [&](int k) {
        ByteReader r(facets + from[k] * 50, static_cast<uint64_t>(from[k + 1] - from[k]) * 50);
        float w[12];
        unsigned char col[3];
        int64_t t = slot[k];
        for (int64_t i = from[k]; i < from[k + 1]; i++)
          if (read_facet(&r, w, col)) put_triangle(t++, w + 3, col[0], col[1], col[2]);
      });
      return true;
    }
  }
  // One facet after the other: a small file, or a scene that needs add_triangle.
  ByteReader r(facets, static_cast<uint64_t>(count) * 50);
  for (int64_t k = 0; k < count; k++) {
    if (!read_facet(&r, v, rgb)) continue;
    const float* p = v + 3;
    box->add(p), box->add(p + 3), box->add(p + 6);
    add_triangle(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], v[0], v[1], v[2], rgb[0],
                 rgb[1], rgb[2], static_cast<int>(k));
  }
  return true;
}

// Lines of the text as text counts them: line feeds, less a final one, plus one when the first
// byte is not a line feed.
int64_t count_text_lines(const unsigned char* text, uint64_t size) {
  if (size == 0) return 0;
  int64_t n = 0;
  for (uint64_t i = 0; i < size; i++) n += text[i] == 10;
  if (text[size - 1] == 10) n--;
  if (text[0] != 10) n++;
  return n;
}

inline bool line_end(unsigned char ch) {
  return ch == 0 || ch == 10 || ch == 13 || ch == 26;
}

// Reads three numbers after a keyword of klen characters and the one character after it.
void three_numbers(const char* line, int len, int klen, float* out) {
  int p = klen + 1;
  for (int k = 0; k < 3; k++) {
    while (p < len && line[p] == ' ') p++;
    out[k] = p < len ? strtof(line + p, nullptr) : 0.0f;
    while (p < len && line[p] != ' ') p++;
  }
}

// Lines the reader does not know are shown on the console, the first few of them; a file of
// nothing else would otherwise flood it.
constexpr int64_t kShownUnknownLines = 5;

// "solid" as a whole word at the start of a line: the start of another body of the file.
bool starts_solid(const char* w, int wl) {
  return wl >= 5 && memcmp(w, "solid", 5) == 0 && (wl == 5 || w[5] == ' ' || w[5] == '\t');
}

bool read_ascii(Box* box) {
  // The whole buffer as one span the byte reader has checked; the loops below stay inside it.
  ByteReader c = bin_reader();
  const uint64_t size = c.left();
  const unsigned char* text = c.take(size);
  if (!text) return false;  // not reached: the span is the whole buffer
  if (!reserve_mesh(count_text_lines(text, size) / 7)) return false;
  n_atoms = 0;
  char line[256];
  float normal[3] = {0, 0, 0}, corner[3][3];
  int counter = 0;
  bool first = true;
  bool after_end = false;  // an "endsolid" was read: only another solid goes on
  int64_t unknown = 0;
  uint64_t i = 0;
  while (i < size) {
    while (i < size && line_end(text[i])) i++;
    if (i >= size) break;
    // The line's first 255 bytes at the most, cut on a whole character.
    const uint64_t from = i;
    while (i < size && !line_end(text[i])) i++;
    const char* start = reinterpret_cast<const char*>(text + from);
    const size_t kept = utf8_prefix(start, static_cast<size_t>(i - from), 255);
    memcpy(line, start, kept);
    const int len = static_cast<int>(kept);
    line[len] = 0;
    if (first) {
      first = false;
      continue;
    }
    int s = 0;
    while (s < len && line[s] == ' ') s++;
    const char* w = line + s;
    const int wl = len - s;
    if (after_end) {
      if (!starts_solid(w, wl)) break;  // what follows the last body is not read
      after_end = false;
      continue;
    }
    auto is = [&](const char* kw) {
      int n = static_cast<int>(strlen(kw));
      return wl >= n && memcmp(w, kw, static_cast<size_t>(n)) == 0;
    };
    if (is("facet normal")) {
      three_numbers(w, wl, 12, normal);
      counter = 0;
    } else if (is("vertex")) {
      if (counter < 3) three_numbers(w, wl, 6, corner[counter]);
      if (counter == 2) {
        const float c9[9] = {corner[0][0], corner[0][1], corner[0][2], corner[1][0], corner[1][1],
                             corner[1][2], corner[2][0], corner[2][1], corner[2][2]};
        if (finite9(c9)) {
          box->add(c9), box->add(c9 + 3), box->add(c9 + 6);
          add_triangle(c9[0], c9[1], c9[2], c9[3], c9[4], c9[5], c9[6], c9[7], c9[8], normal[0],
                       normal[1], normal[2], 110, 180, 170, static_cast<int>(gra_triangles.size()));
        }
      }
      counter++;
    } else if (is("outer") || is("endloop") || is("endfacet")) {
    } else if (is("endsolid")) {
      after_end = true;
    } else if (is("solid ")) {
    } else if (++unknown <= kShownUnknownLines) {
      say("?>> %s\n", line);
    }
  }
  if (unknown > kShownUnknownLines)
    say("?>> %lld more lines not read\n", static_cast<long long>(unknown - kShownUnknownLines));
  return true;
}

}  // namespace

int stl_is_ascii(const unsigned char* data, uint64_t size) {
  ByteReader c(data, data ? size : 0, 80);
  const uint32_t n = c.u32le();
  if (!c.fail && size == 84 + 50ull * n) return 0;  // exactly the size of a binary file: binary
  // The head of the data as one checked span: the tests below stay inside it.
  ByteReader h(data, data ? size : 0);
  const uint64_t head_size = h.left() < 261 ? h.left() : 261;
  const unsigned char* head = h.take(head_size);
  if (!head) return 0;
  bool lf = false;
  for (uint64_t i = 0; i < 80 && i < head_size; i++) lf |= head[i] == 10;
  if (!lf) return 0;
  for (uint64_t o = 0; o <= 256 && o + 5 <= head_size; o++)
    if (memcmp(head + o, "solid", 5) == 0) return 1;
  return 0;
}

int stl_same_file;

int OpenStlFile(char*) {
  const bool was_stl = stl_same_file && is_content_stl();
  const int saved_persp = persp_menu;
  zero_center();
  clr_render();
  InitMolData();
  show_surface = 0, show_triangles = 1, show_dxf = 0, isXYZ2d_mat = 0, shade_mode = 0;
  if (!was_stl) have_persp = 1, have_coords = 0, persp_plain = 0;
  UseBall = 1;
  RadiusBallStick();
  ClearColor();
  FreeAtoms();
  if (!was_stl) {
    SetContent(content_points);
    set_content_stl();
  }
  Box box;
  if (!(stl_is_ascii(bin_content, bin_size) ? read_ascii(&box) : read_binary(&box)))
    return load_failed;
  points_postprocess(&box.lo[0], &box.hi[0], &box.lo[1], &box.hi[1], &box.lo[2], &box.hi[2]);
  RadiusElement();
  shade_mode = view_of(views_stl, choice_stl) == 'X' ? 2 : 0;
  colSelection = 410;
  ColorUpdate();
  RadMagn = 1.0f;
  ambientterm = 0.4f;
  if (was_stl) set_persp(static_cast<persp_mode>(saved_persp));
  AutoZoom(AUTO_PERSP);
  PaintNew(0, 0, 0, 0);
  return n_atoms == 3 * static_cast<int64_t>(gra_triangles.size()) ? load_loaded : load_failed;
}

}  // namespace dax
