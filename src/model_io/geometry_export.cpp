#include "model_io/geometry_export.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "core/content.h"
#include "core/openfile.h"
#include "core/status.h"
#include "core/ui.h"
#include "core/util.h"
#include "model_io/model_io.h"
#include "model_io/cloud/reduce.h"
#include "render3d/raster_dispatch.h"
#include "render3d/scene.h"

namespace dax {

namespace {

// An edge drawn by the SVG export shares its end points with an edge of one of this many
// triangles before it: it is written once, by the first of them.
constexpr int kEdgeLookBack = 500;

// The triangle count: every three consecutive points, whatever the content.
int triangle_count() {
  return n_atoms > 0 ? n_atoms / 3 : 0;
}

// The sign test of the SVG and DXF exports: the 2-D cross product of triangle t's edges from its
// first corner, the differences taken in single and the product in double precision.
double cross(int t) {
  const float* p = at_r + 9 * static_cast<int64_t>(t);
  const float dx1 = p[3] - p[0], dy1 = p[4] - p[1];
  const float dx2 = p[6] - p[0], dy2 = p[7] - p[1];
  return static_cast<double>(dx1) * dy2 - static_cast<double>(dy1) * dx2;
}

// Asks before replacing an existing file and opens path + ext for writing. Null when the user
// declined (nothing said) or the file cannot be made ("error saving file.").
FILE* open_beside(const char* ext) {
  const std::string path = std::string(openfilename) + ext;
  if (file_exists(path.c_str()) && ui->yesno("file exists, overwrite?") != 0) return nullptr;
  FILE* f = fopen(path.c_str(), "w");
  if (!f) set_status("error saving file.");
  return f;
}

enum class closed { ok, write_failed, close_failed };

// Flushes and closes f, telling a failed write (disk full) from a failed close.
closed close_checked(FILE* f) {
  const bool wrote = fflush(f) == 0 && !ferror(f);
  const bool shut = fclose(f) == 0;
  if (!wrote) return closed::write_failed;
  return shut ? closed::ok : closed::close_failed;
}

// The end of the SVG and DXF exports: the outcome on the status line.
void report_drawing(FILE* f, const char* done) {
  switch (close_checked(f)) {
    case closed::ok:
      set_status(done);
      break;
    case closed::write_failed:
      set_status("error saving file.");
      break;
    case closed::close_failed:
      set_status("error occurred closing file.");
      break;
  }
}

// The end of the PTS and PLY exports: silent when the file was written.
void report_data(FILE* f) {
  if (close_checked(f) != closed::ok) set_status("error saving file.");
}

// An SVG edge: its two end points (x, y) in a fixed order, so that either orientation of the
// same edge gives the same key. Negative zeros are made positive, so that the key's equality is
// the exact comparison of the coordinates.
struct EdgeKey {
  float a[2], b[2];
  bool operator==(const EdgeKey& o) const {
    return a[0] == o.a[0] && a[1] == o.a[1] && b[0] == o.b[0] && b[1] == o.b[1];
  }
};

struct EdgeHash {
  size_t operator()(const EdgeKey& k) const {
    uint32_t w[4];
    memcpy(&w[0], &k.a[0], 4), memcpy(&w[1], &k.a[1], 4);
    memcpy(&w[2], &k.b[0], 4), memcpy(&w[3], &k.b[1], 4);
    uint64_t h = 1469598103934665603ull;
    for (uint32_t v : w) h = (h ^ v) * 1099511628211ull;
    return static_cast<size_t>(h ^ (h >> 29));
  }
};

bool is_number(float v) {
  return v == v;
}

// The key of the edge between points i and j; false when a coordinate is not a number (such an
// edge equals no other).
bool edge_key(int64_t i, int64_t j, EdgeKey* key) {
  float p[2] = {at_r[3 * i] + 0.0f, at_r[3 * i + 1] + 0.0f};
  float q[2] = {at_r[3 * j] + 0.0f, at_r[3 * j + 1] + 0.0f};
  if (!is_number(p[0]) || !is_number(p[1]) || !is_number(q[0]) || !is_number(q[1])) return false;
  const bool swap = q[0] < p[0] || (q[0] == p[0] && q[1] < p[1]);
  const float* lo = swap ? q : p;
  const float* hi = swap ? p : q;
  *key = EdgeKey{{lo[0], lo[1]}, {hi[0], hi[1]}};
  return true;
}

// The corner pairs of a triangle's edges in the order the SVG export considers them.
constexpr int kSvgEdges[3][2] = {{0, 1}, {0, 2}, {1, 2}};

// For each triangle, bit e set when its edge e is written: no triangle among the kEdgeLookBack
// before it has an edge with the same end points. One pass in index order keeps, per edge, the
// last triangle that had it.
std::vector<uint8_t> svg_edges_to_write(int triangles) {
  std::vector<uint8_t> write(static_cast<size_t>(triangles), 0);
  std::unordered_map<EdgeKey, int, EdgeHash> last;
  last.reserve(static_cast<size_t>(triangles) * 2);
  for (int t = 0; t < triangles; t++) {
    EdgeKey keys[3];
    bool keyed[3];
    for (int e = 0; e < 3; e++) {
      const int64_t base = 3 * static_cast<int64_t>(t);
      keyed[e] = edge_key(base + kSvgEdges[e][0], base + kSvgEdges[e][1], &keys[e]);
      bool seen = false;
      if (keyed[e]) {
        auto it = last.find(keys[e]);
        seen = it != last.end() && it->second >= t - kEdgeLookBack;
      }
      if (!seen) write[static_cast<size_t>(t)] |= static_cast<uint8_t>(1 << e);
    }
    for (int e = 0; e < 3; e++)
      if (keyed[e]) last[keys[e]] = t;
  }
  return write;
}

// The distinct points of a PTS list, compared exactly (coordinates and colour): an open-addressing
// table of list indices, kept at most half full.
class PointSet {
 public:
  explicit PointSet(const pts_points* list) : list_(list) {}
  // Adds list item i; false when an equal item is already in the set (or memory ran out, *ok
  // then false).
  bool insert(int i, bool* ok) {
    if (2 * (used_ + 1) > slots_.size() && !grow()) return *ok = false;
    const size_t at = find(i);
    if (slots_[at] >= 0) return false;
    slots_[at] = i;
    used_++;
    return true;
  }

 private:
  size_t hash(int i) const {
    const pts_point& p = list_->items[i];
    const double c[3] = {p.x + 0.0, p.y + 0.0, p.z + 0.0};  // -0 and 0 are equal
    uint64_t w[3];
    memcpy(w, c, sizeof w);
    uint64_t h = 1469598103934665603ull;
    for (uint64_t v : w) h = (h ^ v ^ (v >> 32)) * 1099511628211ull;
    h = (h ^ (static_cast<uint32_t>(p.r) << 16 | static_cast<uint32_t>(p.g) << 8 | p.b)) *
        1099511628211ull;
    return static_cast<size_t>(h ^ (h >> 29));
  }
  bool equal(int i, int j) const {
    const pts_point& p = list_->items[i];
    const pts_point& q = list_->items[j];
    return p.x == q.x && p.y == q.y && p.z == q.z && p.r == q.r && p.g == q.g && p.b == q.b;
  }
  // The slot holding an item equal to i, or the empty slot where i goes.
  size_t find(int i) const {
    const size_t mask = slots_.size() - 1;
    size_t at = hash(i) & mask;
    while (slots_[at] >= 0 && !equal(slots_[at], i)) at = (at + 1) & mask;
    return at;
  }
  bool grow() {
    std::vector<int> old;
    try {
      old.assign(slots_.size() < 1024 ? 2048 : 2 * slots_.size(), -1);
    } catch (...) {
      return false;
    }
    old.swap(slots_);
    for (int i : old)
      if (i >= 0) slots_[find(i)] = i;
    return true;
  }
  const pts_points* list_;
  std::vector<int> slots_;
  size_t used_ = 0;
};

pts_point export_point(int i, const atom_view& colour) {
  return pts_point{file_coordinate(i, 0),
                   file_coordinate(i, 1),
                   file_coordinate(i, 2),
                   colour.r,
                   colour.g,
                   colour.b};
}

// The scene is a mesh, three corners a triangle (a PLY file without faces is a cloud).
bool is_mesh_content() {
  return show_triangles != 0;
}

// The points of the PTS export: a mesh's distinct corners (its vertices) with the colour of
// their triangle; every point of a cloud, an elevation grid or a molecule. False when memory ran
// out.
bool collect_points(pts_points* list) {
  if (is_mesh_content()) {
    const int triangles = triangle_count();
    PointSet seen(list);
    for (int t = 0; t < triangles; t++) {
      const atom_view& colour = at[3 * t];
      for (int k = 0; k < 3; k++) {
        if (writePoint(list, export_point(3 * t + k, colour)) < 0) return false;
        // The candidate is appended first so the set can compare it; a repeat is taken back.
        bool ok = true;
        if (!seen.insert(list->count - 1, &ok)) list->count--;
        if (!ok) return false;
      }
    }
  } else {
    for (int i = 0; i < n_atoms; i++)
      if (writePoint(list, export_point(i, at[i])) < 0) return false;
  }
  return true;
}

}  // namespace

double file_coordinate(int i, int k) {
  const double s = file_scale != 0 ? file_scale : 1;
  return (static_cast<double>(at_r[3 * static_cast<int64_t>(i) + k]) + file_center[k]) / s;
}

int writePoint(pts_points* points, pts_point point) {
  if (points->count >= points->capacity) {
    const int64_t grown = points->capacity < 8 ? 8 : static_cast<int64_t>(points->capacity) * 3 / 2;
    if (grown > 0x7fffffff) return -1;
    void* p = reallocate(points->items, sizeof(pts_point) * static_cast<size_t>(points->capacity),
                         sizeof(pts_point) * static_cast<size_t>(grown));
    if (!p) return -1;
    points->items = static_cast<pts_point*>(p);
    points->capacity = static_cast<int>(grown);
  }
  points->items[points->count++] = point;
  return points->count;
}

void free_points(pts_points* points) {
  reallocate(points->items, sizeof(pts_point) * static_cast<size_t>(points->capacity), 0);
  *points = pts_points();
}

void cb_export_svg(Fl_Widget*, void*) {
  const int triangles = triangle_count();
  if (triangles < 1) {
    set_status("empty content");
    return;
  }
  FILE* f = open_beside(".svg");
  if (!f) return;
  fprintf(f, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n");
  fprintf(f, "<svg\n");
  fprintf(f, "  xmlns:svg=\"http://www.w3.org/2000/svg\"\n");
  // The elements' own namespace and the editor prefixes used below: without them the file is not
  // well-formed XML and other programs refuse it.
  fprintf(f, "  xmlns=\"http://www.w3.org/2000/svg\"\n");
  fprintf(f, "  xmlns:sodipodi=\"http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd\"\n");
  fprintf(f, "  xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\"\n");
  fprintf(f, "  version=\"1.0\"\n");
  fprintf(f, "  viewBox=\"0 0 297.3018 210.2241\"\n");
  fprintf(f, "  width=\"297.3018mm\"\n");
  fprintf(f, "  height=\"210.2241mm\"\n");
  fprintf(f, ">\n");
  fprintf(f, "<sodipodi:namedview\n");
  fprintf(f, "  inkscape:document-units=\"mm\"\n");
  fprintf(f, "  inkscape:window-maximized=\"0\"\n");
  fprintf(f, "/>\n");
  fprintf(f, "<g id=\"xy\">\n");
  const std::vector<uint8_t> write = svg_edges_to_write(triangles);
  // The scene stays centred on the page; its size is that of the file's units. A DXF drawing
  // keeps the file's coordinates: its origin goes back on.
  const double s = file_scale != 0 ? file_scale : 1;
  const bool drawing = is_content_dxf();
  const double ox = drawing ? file_center[0] : 0, oy = drawing ? file_center[1] : 0;
  for (int pass = 0; pass < 2; pass++)
    for (int t = 0; t < triangles; t++) {
      if ((cross(t) < 0) != (pass == 0)) continue;
      for (int e = 0; e < 3; e++) {
        if (!(write[static_cast<size_t>(t)] & (1 << e))) continue;
        const float* p = at_r + 9 * static_cast<int64_t>(t) + 3 * kSvgEdges[e][0];
        const float* q = at_r + 9 * static_cast<int64_t>(t) + 3 * kSvgEdges[e][1];
        fprintf(f,
                "<line x1=\"%.3f\" y1=\"%.3f\" x2=\"%.3f\" y2=\"%.3f\" stroke=\"%s\" "
                "stroke-width=\"%.2f\" />\n",
                (p[0] + ox) / s + 149, (p[1] + oy) / s + 105, (q[0] + ox) / s + 149,
                (q[1] + oy) / s + 105, "black", 0.02);
      }
    }
  fprintf(f, "</g>\n");
  fprintf(f, "</svg>\n");
  report_drawing(f, "svg export done.");
}

void cb_export_dxf(Fl_Widget*, void*) {
  const int triangles = triangle_count();
  if (triangles < 1) {
    set_status("empty content");
    return;
  }
  FILE* f = open_beside(".dxf");
  if (!f) return;
  fprintf(f, "  0\nSECTION\n  2\nHEADER\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n");
  constexpr int kLines[3][2] = {{0, 1}, {1, 2}, {2, 0}};
  for (int pass = 0; pass < 2; pass++)
    for (int t = 0; t < triangles; t++) {
      if ((cross(t) < 0) != (pass == 0)) continue;
      for (const auto& line : kLines) {
        const int a = 3 * t + line[0], b = 3 * t + line[1];
        fprintf(f, "  0\nLINE\n 10\n%.12f\n 20\n%.12f\n 11\n%.12f\n 21\n%.12f\n 62\n%d\n",
                file_coordinate(a, 0), file_coordinate(a, 1), file_coordinate(b, 0),
                file_coordinate(b, 1), pass == 0 ? 9 : 0);
      }
    }
  fprintf(f, "  0\nENDSEC\n  0\nEOF\n");
  report_drawing(f, "dxf export done.");
}

void cb_export_pts(Fl_Widget*, void*) {
  if (is_mesh_content() ? triangle_count() < 1 : n_atoms < 1) {
    set_status("empty content");
    return;
  }
  pts_points list;
  if (!collect_points(&list)) {
    free_points(&list);
    set_status_mem_err();
    return;
  }
  FILE* f = open_beside(".pts");
  if (!f) {
    free_points(&list);
    return;
  }
  fprintf(f, "%d\n", list.count);
  for (int i = 0; i < list.count; i++) {
    const pts_point& p = list.items[i];
    fprintf(f, "%.5f %.5f %.5f 1 %d %d %d\n", p.x, p.y, p.z, p.r, p.g, p.b);
  }
  free_points(&list);
  report_data(f);
}

void cb_export_ply(Fl_Widget*, void*) {
  const int triangles = triangle_count();
  if (triangles < 1) {
    set_status("empty content");
    return;
  }
  FILE* f = open_beside(".ply");
  if (!f) return;
  fprintf(f, "ply\nformat ascii 1.0\ncomment Converted to ply.\n");
  fprintf(f, "element vertex %d\n", 3 * triangles);
  fprintf(f, "property float x\nproperty float y\nproperty float z\n");
  fprintf(
      f, "property uchar diffuse_red\nproperty uchar diffuse_green\nproperty uchar diffuse_blue\n");
  fprintf(f, "element face %d\n", triangles);
  fprintf(f, "property list uchar int vertex_indices\nend_header\n");
  for (int t = 0; t < triangles; t++) {
    const atom_view& colour = at[3 * t];
    for (int k = 0; k < 3; k++) {
      const int i = 3 * t + k;
      fprintf(f, "%f %f %f %d %d %d\n", file_coordinate(i, 0), file_coordinate(i, 1),
              file_coordinate(i, 2), colour.r, colour.g, colour.b);
    }
  }
  for (int t = 0; t < triangles; t++) fprintf(f, "3 %d %d %d\n", 3 * t, 3 * t + 1, 3 * t + 2);
  report_data(f);
}

}  // namespace dax
