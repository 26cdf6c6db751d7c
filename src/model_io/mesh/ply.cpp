#include "model_io/mesh/ply.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/content.h"
#include "core/filebuf.h"
#include "core/image.h"
#include "core/status.h"
#include "core/terminal.h"
#include "model_io/cloud/reduce.h"
#include "model_io/mesh/ply_parse.h"
#include "model_io/model_io.h"
#include "model_io/scene_setup.h"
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

// A growable list through reallocate: a capacity below 8 becomes 8, else it grows by half. A
// failed growth keeps the list as it was and reports false.
template <typename T>
struct GrowList {
  int64_t count = 0, capacity = 0;
  T* values = nullptr;
  bool grow_to(int64_t want) {
    if (want <= capacity) return true;
    if (want > (int64_t(1) << 40) / static_cast<int64_t>(sizeof(T))) return false;
    void* p = reallocate(values, static_cast<size_t>(capacity) * sizeof(T),
                         static_cast<size_t>(want) * sizeof(T));
    if (!p) return false;
    values = static_cast<T*>(p);
    capacity = want;
    return true;
  }
  bool append(T v) {
    if (count >= capacity && !grow_to(capacity < 8 ? 8 : capacity * 3 / 2)) return false;
    values[count++] = v;
    return true;
  }
  void release() {
    values = static_cast<T*>(reallocate(values, 0, 0));
    count = capacity = 0;
  }
};

const unsigned char kDefaultColour[3] = {100, 150, 200};

// The state of one reading.
struct PlyRead {
  GrowList<double> vertices;
  GrowList<unsigned char> colors;
  bool with_rgb = false;
  bool out_of_memory = false;
  std::vector<int64_t> face;  // the corners of the face being read
  int64_t n = 0;              // vertices declared
  int64_t room = 0;           // vertices the file has room for: what is allocated up front
  // Corners are stored less the first one, taken in double precision, so a model far from the
  // origin keeps its detail; the centring adds it back for the file's units.
  bool have_origin = false;
  double origin[3] = {0, 0, 0};
  void release() {
    vertices.release();
    colors.release();
  }
};

int vertex_cb(const PlyArgument& a) {
  PlyRead* s = static_cast<PlyRead*>(a.user);
  if (!s->vertices.append(a.value)) return s->out_of_memory = true, 0;
  return 1;
}

int rgb_cb(const PlyArgument& a) {
  PlyRead* s = static_cast<PlyRead*>(a.user);
  // The low byte of the value truncated to an integer; a value no int can hold gives 0.
  const double v = a.value;
  const int i = v > -2147483649.0 && v < 2147483648.0 ? static_cast<int>(v) : 0;
  if (!s->colors.append(static_cast<unsigned char>(i & 255))) return s->out_of_memory = true, 0;
  return 1;
}

// The corner's coordinates; false when the vertex was not read in full.
bool corner(const PlyRead* s, int64_t i, double* p) {
  if (i < 0 || i >= s->n || 3 * i + 2 >= s->vertices.count) return false;
  p[0] = s->vertices.values[3 * i], p[1] = s->vertices.values[3 * i + 1];
  p[2] = s->vertices.values[3 * i + 2];
  return true;
}

// A whole face: a fan of triangles from its first corner; a face naming a vertex that is not
// there is left out.
void add_face(PlyRead* s) {
  const size_t m = s->face.size();
  if (m < 3) return;
  for (int64_t i : s->face)
    if (i < 0 || i >= s->n || 3 * i + 2 >= s->vertices.count) return;
  double a[3] = {0, 0, 0}, b[3] = {0, 0, 0}, c[3] = {0, 0, 0};
  corner(s, s->face[0], a);
  for (size_t k = 2; k < m; k++) {
    corner(s, s->face[k - 1], b);
    corner(s, s->face[k], c);
    unsigned char rgb[3] = {kDefaultColour[0], kDefaultColour[1], kDefaultColour[2]};
    if (s->with_rgb) {
      const int64_t i0 = s->face[0], i1 = s->face[k - 1], i2 = s->face[k];
      if (3 * i0 + 2 < s->colors.count && 3 * i1 + 2 < s->colors.count &&
          3 * i2 + 2 < s->colors.count) {
        const unsigned char* cl = s->colors.values;
        for (int q = 0; q < 3; q++)
          rgb[q] =
              static_cast<unsigned char>((cl[3 * i0 + q] + cl[3 * i1 + q] + cl[3 * i2 + q]) / 3);
      }
    }
    if (!s->have_origin) {
      s->have_origin = true;
      for (int q = 0; q < 3; q++) s->origin[q] = a[q];
    }
    const double* o = s->origin;
    const size_t before = gra_triangles.size();
    add_triangle(a[0] - o[0], a[1] - o[1], a[2] - o[2], b[0] - o[0], b[1] - o[1], b[2] - o[2],
                 c[0] - o[0], c[1] - o[1], c[2] - o[2], 0, 0, 0, rgb[0], rgb[1], rgb[2],
                 static_cast<int>(before));
    if (gra_triangles.size() == before) {
      s->out_of_memory = true;
      return;
    }
  }
}

int face_cb(const PlyArgument& a) {
  PlyRead* s = static_cast<PlyRead*>(a.user);
  if (a.value_index < 0) {
    s->face.clear();
    return 1;
  }
  // Indices are rounded to the nearest integer; one no vertex can have stands for "missing".
  const double v = a.value;
  s->face.push_back(fabs(v) < 9e18 ? static_cast<int64_t>(llround(v)) : -1);
  if (a.value_index == a.length - 1) {
    add_face(s);
    s->face.clear();
    if (s->out_of_memory) return 0;
  }
  return 1;
}

void error_cb(const char* message) {
  set_status(message);
  bluescreen(message);
}

void common_start() {
  zero_center();
  clr_render();
  show_surface = 0, show_triangles = 1, show_dxf = 0, isXYZ2d_mat = 0, UseBall = 1;
  RadiusBallStick();
  InitMolData();
  ClearColor();
  SetContent(content_points);
  set_content_ply();
}

int read_cloud(PlyFile* ply, PlyRead* s) {
  say("no triangles, point cloud file\n");
  SetContent(content_points);
  set_content_pts();
  InitMolData();
  s->vertices.grow_to(3 * s->room);
  s->colors.grow_to(3 * s->room);
  // A body that ends early keeps the vertices read before; the status line says why.
  ply->error = nullptr;
  const bool complete = ply_read(ply);
  const int64_t got = s->vertices.count / 3 < s->n ? s->vertices.count / 3 : s->n;
  AllocMoreAtoms(got > 0 ? static_cast<int>(got) : 0);
  // The points are stored less the first one and their mean taken from the coordinates as read,
  // both in double precision, so a cloud in map coordinates keeps the steps between its points.
  double sum[3] = {0, 0, 0}, o[3] = {0, 0, 0};
  if (got > 0) corner(s, 0, o);
  const bool rgb = s->with_rgb;
  for (int64_t i = 0; i < got; i++) {
    double p[3] = {0, 0, 0};
    corner(s, i, p);
    const double d[3] = {p[0] - o[0], p[1] - o[1], p[2] - o[2]};
    const unsigned char* c =
        rgb && 3 * i + 2 < s->colors.count ? s->colors.values + 3 * i : kDefaultColour;
    if (AddBall_rgb(6, static_cast<float>(d[0]), static_cast<float>(d[1]), static_cast<float>(d[2]),
                    c[0], c[1], c[2]))
      break;
    set_group(n_atoms, 0);
    set_zero_charge(n_atoms);
    n_atoms++;
    for (int k = 0; k < 3; k++) sum[k] += d[k];
  }
  s->release();
  stl_scale = 100;
  if (n_atoms > 0) {
    const double m[3] = {sum[0] / n_atoms, sum[1] / n_atoms, sum[2] / n_atoms};
    for (int64_t i = 0; i < n_atoms; i++)
      for (int k = 0; k < 3; k++)
        at_r[3 * i + k] = static_cast<float>((at_r[3 * i + k] - m[k]) * 100);
    record_file_units(100, (o[0] + m[0]) * 100, (o[1] + m[1]) * 100, (o[2] + m[2]) * 100);
  }
  zero_center();
  show_triangles = show_surface = show_dxf = 0;
  RadMagn = particle_radius;
  RadiusElement();
  shade_mode = 0;
  colSelection = 1000;
  ColorUpdate();
  sort_groups();
  AutoZoom(AUTO_PERSP);
  PaintNew(0, 0, 0, 0);
  if (!complete) set_status(ply->last_error.c_str());
  say("ply import n = %d points\n", n_atoms);
  return 0;
}

// A binary body laid out as one record size per element, with every face a triangle, read
// straight from the file's bytes into the scene, side by side: the vertex element holds scalars
// only (x, y, z and the colours read as the property callbacks would take them), the face
// element comes after it and holds only its index list, and no element after the faces is read.
// The triangles, their order, their corners and their colours are those the callbacks make.
struct FastMesh {
  const unsigned char* vertices = nullptr;  // the first vertex record
  uint64_t vertex_size = 0;
  int64_t vertex_count = 0;
  uint64_t xyz[3] = {0, 0, 0}, rgb[3] = {0, 0, 0};  // offsets in a vertex record
  ply_type xyz_type[3] = {ply_invalid, ply_invalid, ply_invalid};
  ply_type rgb_type[3] = {ply_invalid, ply_invalid, ply_invalid};
  const unsigned char* faces = nullptr;  // the first face record
  uint64_t face_size = 0;                // the length and three indices
  int64_t face_count = 0;
  ply_type length_type = ply_invalid, index_type = ply_invalid;
  uint64_t length_size = 0, index_size = 0;
  ply_storage storage = ply_binary_le;
};

// One value of the body: the usual little-endian types here, the others through ply_scalar.
inline double scalar(const unsigned char* p, ply_type type, ply_storage storage) {
  if (storage == ply_binary_le) {
    if (type == ply_float32) {
      float f;
      memcpy(&f, p, 4);
      return f;
    }
    if (type == ply_int32) {
      int32_t i;
      memcpy(&i, p, 4);
      return i;
    }
    if (type == ply_uint8) return *p;
  }
  return ply_scalar(p, type, storage);
}

// The layout of the body when it fits the fast reader; false leaves the file to ply_read.
bool fast_layout(const PlyFile* ply, const PlyRead* s, FastMesh* m) {
  if (ply->storage == ply_ascii) return false;
  m->storage = ply->storage;
  int vertex = -1, face = -1;
  const int n = static_cast<int>(ply->elements.size());
  for (int e = 0; e < n; e++) {
    const std::string& name = ply->elements[static_cast<size_t>(e)].name;
    if (name == "vertex") {
      if (vertex >= 0) return false;
      vertex = e;
    } else if (name == "face") {
      if (face >= 0) return false;
      face = e;
    }
  }
  if (vertex < 0 || face <= vertex) return false;
  uint64_t pos = ply->body;
  const uint64_t size = ply->size;
  for (int e = 0; e < face; e++) {
    const PlyElement& el = ply->elements[static_cast<size_t>(e)];
    if (el.properties.empty()) continue;  // ply_read reads nothing of it
    uint64_t rec = 0;
    int coords = 0, colours = 0;
    for (const PlyProperty& p : el.properties) {
      if (p.length_type != ply_invalid) return false;
      if (e == vertex && p.cb == vertex_cb) {
        if (coords == 3) return false;
        m->xyz[coords] = rec, m->xyz_type[coords++] = p.type;
      } else if (e == vertex && p.cb == rgb_cb) {
        if (colours == 3) return false;
        m->rgb[colours] = rec, m->rgb_type[colours++] = p.type;
      } else if (p.cb) {
        return false;
      }
      rec += static_cast<uint64_t>(ply_type_size(p.type));
    }
    if (e == vertex) {
      if (coords != 3 || (s->with_rgb && colours != 3)) return false;
      m->vertices = ply->data + pos;
      m->vertex_size = rec;
      m->vertex_count = el.count;
    }
    // The whole element must be there (ply_read tells what is missing otherwise).
    if (el.count < 0 || (rec > 0 && static_cast<uint64_t>(el.count) > (size - pos) / rec))
      return false;
    pos += rec * static_cast<uint64_t>(el.count);
  }
  if (!m->vertices || m->vertex_count != s->n) return false;
  const PlyElement& fe = ply->elements[static_cast<size_t>(face)];
  if (fe.properties.size() != 1 || fe.properties[0].cb != face_cb) return false;
  const PlyProperty& list = fe.properties[0];
  if (list.length_type == ply_invalid) return false;
  if (list.type == ply_float32 || list.type == ply_float64) return false;
  for (int e = face + 1; e < n; e++)
    if (!ply->elements[static_cast<size_t>(e)].properties.empty()) return false;
  m->length_type = list.length_type;
  m->index_type = list.type;
  m->length_size = static_cast<uint64_t>(ply_type_size(list.length_type));
  m->index_size = static_cast<uint64_t>(ply_type_size(list.type));
  m->face_size = m->length_size + 3 * m->index_size;
  m->face_count = fe.count;
  if (fe.count < 0 || static_cast<uint64_t>(fe.count) > (size - pos) / m->face_size) return false;
  m->faces = ply->data + pos;
  return true;
}

// The three vertex indices of face f; false when one names no vertex (the face is left out).
inline bool face_corners(const FastMesh& m, int64_t f, int64_t* idx) {
  const unsigned char* r = m.faces + static_cast<uint64_t>(f) * m.face_size + m.length_size;
  for (int k = 0; k < 3; k++) {
    const double v = scalar(r + k * m.index_size, m.index_type, m.storage);
    idx[k] = static_cast<int64_t>(v);
    if (idx[k] < 0 || idx[k] >= m.vertex_count) return false;
  }
  return true;
}

// The coordinates of vertex i as the callbacks take them: x, y and z in property order.
inline void vertex_of(const FastMesh& m, int64_t i, double* p) {
  const unsigned char* r = m.vertices + static_cast<uint64_t>(i) * m.vertex_size;
  for (int k = 0; k < 3; k++) p[k] = scalar(r + m.xyz[k], m.xyz_type[k], m.storage);
}

inline unsigned char colour_byte(const FastMesh& m, int64_t i, int k) {
  const double v = scalar(m.vertices + static_cast<uint64_t>(i) * m.vertex_size + m.rgb[k],
                          m.rgb_type[k], m.storage);
  const int n = v > -2147483649.0 && v < 2147483648.0 ? static_cast<int>(v) : 0;
  return static_cast<unsigned char>(n & 255);
}

// Reads a triangle mesh of the fast layout into the scene. false (nothing stored) when the body
// is not of that layout or the scene cannot open the slots: ply_read then reads it.
bool read_fast(const PlyFile* ply, PlyRead* s) {
  FastMesh m;
  if (!fast_layout(ply, s, &m) || m.face_count == 0) return false;
  const int64_t count = m.face_count;
  int parts = count >= (int64_t(1) << 16) ? online_processors() : 1;
  if (parts > 8) parts = 8;
  if (parts < 1) parts = 1;
  int64_t from[9], kept[8];
  bool all_triangles[8];
  for (int k = 0; k <= parts; k++) from[k] = count * k / parts;
  // Every length must say 3 (the records then lie one face size apart), and the faces whose
  // corners all name vertices are counted.
  split_work(parts, [&](int k) {
    kept[k] = 0;
    all_triangles[k] = true;
    for (int64_t f = from[k]; f < from[k + 1]; f++) {
      const unsigned char* r = m.faces + static_cast<uint64_t>(f) * m.face_size;
      if (scalar(r, m.length_type, m.storage) != 3) {
        all_triangles[k] = false;
        return;
      }
      int64_t idx[3];
      if (face_corners(m, f, idx)) kept[k]++;
    }
  });
  int64_t total = 0;
  for (int k = 0; k < parts; k++) {
    if (!all_triangles[k]) return false;
    total += kept[k];
  }
  if (total == 0) return false;
  // Corners are stored less the first corner of the first face kept.
  for (int64_t f = 0; f < count; f++) {
    int64_t idx[3];
    if (face_corners(m, f, idx)) {
      vertex_of(m, idx[0], s->origin);
      break;
    }
  }
  const int64_t first = open_triangle_slots(total);
  if (first < 0) return false;
  s->have_origin = true;
  int64_t slot[8];
  for (int k = 0; k < parts; k++) slot[k] = k == 0 ? first : slot[k - 1] + kept[k - 1];
  const double* o = s->origin;
  split_work(parts, [&](int k) {
    int64_t t = slot[k];
    for (int64_t f = from[k]; f < from[k + 1]; f++) {
      int64_t idx[3];
      if (!face_corners(m, f, idx)) continue;
      double c[9];
      for (int q = 0; q < 3; q++) {
        double p[3];
        vertex_of(m, idx[q], p);
        for (int a = 0; a < 3; a++) c[3 * q + a] = p[a] - o[a];
      }
      unsigned char rgb[3] = {kDefaultColour[0], kDefaultColour[1], kDefaultColour[2]};
      if (s->with_rgb)
        for (int q = 0; q < 3; q++)
          rgb[q] = static_cast<unsigned char>(
              (colour_byte(m, idx[0], q) + colour_byte(m, idx[1], q) + colour_byte(m, idx[2], q)) /
              3);
      put_triangle_wide(t++, c, rgb[0], rgb[1], rgb[2]);
    }
  });
  return true;
}

int read_mesh(PlyFile* ply, PlyRead* s, int64_t faces) {
  try {
    gra_triangles.reserve(static_cast<size_t>(faces));
  } catch (...) {
    PaintNew(0, 0, 0, 0);
    return 1;
  }
  int result = 0;
  if (3 * faces > 0x3fffffff ||
      (3 * faces >= atoms_allocated && !AllocMoreAtoms(static_cast<int>(3 * faces)))) {
    std::vector<tri>().swap(gra_triangles);
    s->release();
    AllocMoreAtoms(0);
    result = 9;
  } else {
    n_atoms = 0;
    bool read = read_fast(ply, s);
    if (!read) {
      s->vertices.grow_to(3 * s->room);
      s->colors.grow_to(3 * s->room);
      read = ply_read(ply);
    }
    if (!read) {
      set_content_empty(0);
      s->release();
      gra_triangles.clear();
      FreeAtoms();
      return 0;
    }
    s->release();
    zero_center();
    if (n_atoms > 0) {
      // The corners are stored less the origin: the mean and the centre add it back.
      double sum[3] = {0, 0, 0};
      for (int64_t i = 0; i < n_atoms; i++)
        for (int k = 0; k < 3; k++) {
          at_r[3 * i + k] *= 1000;
          sum[k] += at_r[3 * i + k];
        }
      const double m[3] = {sum[0] / n_atoms, sum[1] / n_atoms, sum[2] / n_atoms};
      // Each value on its own: the parts give what one pass gives.
      const int64_t values = 3 * static_cast<int64_t>(n_atoms);
      const int parts = values >= (int64_t(1) << 18) ? 4 : 1;
      split_work(parts, [&](int p) {
        const int64_t a = values * p / parts / 3 * 3, b = values * (p + 1) / parts / 3 * 3;
        for (int64_t i = a; i < b; i += 3)
          for (int k = 0; k < 3; k++) at_r[i + k] = static_cast<float>(at_r[i + k] - m[k]);
      });
      double c[3];
      for (int k = 0; k < 3; k++) c[k] = m[k] + s->origin[k] * 1000;
      stl_center_x = static_cast<float>(c[0]);
      stl_center_y = static_cast<float>(c[1]);
      stl_center_z = static_cast<float>(c[2]);
      record_file_units(1000, c[0], c[1], c[2]);
    }
  }
  finish_mesh_view(view_of(views_ply, choice_ply));
  return result;
}

}  // namespace

int OpenPlyFile(char*) {
  common_start();
  PlyFile ply;
  if (!ply_read_header(&ply, bin_content, bin_size, error_cb)) {
    bluescreen("error reading ply header.");
    return 0;
  }
  PlyRead s;
  s.n = ply_set_read_cb(&ply, "vertex", "x", vertex_cb, &s);
  ply_set_read_cb(&ply, "vertex", "y", vertex_cb, &s);
  ply_set_read_cb(&ply, "vertex", "z", vertex_cb, &s);
  // Colours under either name: "diffuse_red" ... when the file has them, else "red" ...
  const char* names[2][3] = {{"diffuse_red", "diffuse_green", "diffuse_blue"},
                             {"red", "green", "blue"}};
  int64_t nc[3] = {0, 0, 0};
  for (auto& set : names) {
    for (int k = 0; k < 3; k++) nc[k] = ply_set_read_cb(&ply, "vertex", set[k], rgb_cb, &s);
    if (nc[0] || nc[1] || nc[2]) break;
  }
  int64_t faces = ply_set_read_cb(&ply, "face", "vertex_indices", face_cb, &s);
  // Room is made for what the file can hold, whatever its counts say.
  for (const PlyElement& el : ply.elements) {
    if (el.name == "vertex") s.room = el.fits;
    if (el.name == "face" && faces) faces = el.fits > 0 ? el.fits : 1;
  }
  if (s.room > 0x3fffffff || faces > 0x3fffffff) {
    error_cb("ply: more vertices or faces than the viewer can hold");
    return 0;
  }
  s.with_rgb = s.n > 0 && nc[0] == s.n && nc[1] == s.n && nc[2] == s.n;
  if (!s.with_rgb) {
    // Colours that do not cover every vertex are not read at all.
    for (auto& set : names)
      for (int k = 0; k < 3; k++) ply_set_read_cb(&ply, "vertex", set[k], nullptr, nullptr);
  }
  if (faces == 0 && s.n > 0) return read_cloud(&ply, &s);
  return read_mesh(&ply, &s, faces);
}

}  // namespace dax
