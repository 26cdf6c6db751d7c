// The PLY reader: ASCII and binary bodies, meshes and clouds, colours, hostile files.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <array>
#include <string>
#include <vector>

#include "../../render3d/render_support.h"
#include "core/content.h"
#include "core/image.h"
#include "core/status.h"
#include "model_io/mesh/ply.h"
#include "model_io/mesh/ply_parse.h"
#include "render3d/colour_schemes.h"
#include "render3d/raster_dispatch.h"
#include "render3d/scene.h"
#include "support/reader_check.h"
#include "support/recorder.h"

namespace dax {

namespace {

// A PLY file of vertices (x y z, then optional colour properties) and faces, written in the
// given storage. Colours are written as uchar unless the names say otherwise.
struct PlyMesh {
  std::vector<std::array<float, 3>> v;
  std::vector<std::array<int, 3>> rgb;  // per vertex, when colour names are set
  std::vector<std::vector<int>> faces;
  std::vector<std::string> colour_names;  // e.g. diffuse_red, diffuse_green, diffuse_blue
  bool faces_element = true;

  std::string write(ply_storage st) const {
    std::string h = "ply\nformat ";
    h += st == ply_ascii       ? "ascii"
         : st == ply_binary_le ? "binary_little_endian"
                               : "binary_big_endian";
    h += " 1.0\ncomment made by the test\nelement vertex " + std::to_string(v.size()) + "\n";
    h += "property float x\nproperty float y\nproperty float z\n";
    for (const std::string& n : colour_names) h += "property uchar " + n + "\n";
    if (faces_element)
      h += "element face " + std::to_string(faces.size()) +
           "\nproperty list uchar int vertex_indices\n";
    h += "end_header\n";
    std::string b;
    auto put = [&](const void* p, int n) {
      const char* c = static_cast<const char*>(p);
      if (st == ply_binary_be)
        for (int i = n - 1; i >= 0; i--) b += c[i];
      else
        b.append(c, static_cast<size_t>(n));
    };
    for (size_t i = 0; i < v.size(); i++) {
      if (st == ply_ascii) {
        char line[200];
        snprintf(line, sizeof line, "%g %g %g", v[i][0], v[i][1], v[i][2]);
        b += line;
        for (size_t k = 0; k < colour_names.size(); k++) b += " " + std::to_string(rgb[i][k]);
        b += "\n";
      } else {
        for (float f : v[i]) put(&f, 4);
        for (size_t k = 0; k < colour_names.size(); k++) {
          unsigned char c = static_cast<unsigned char>(rgb[i][k]);
          put(&c, 1);
        }
      }
    }
    for (const auto& f : faces) {
      if (!faces_element) break;
      if (st == ply_ascii) {
        b += std::to_string(f.size());
        for (int i : f) b += " " + std::to_string(i);
        b += "\n";
      } else {
        unsigned char n = static_cast<unsigned char>(f.size());
        put(&n, 1);
        for (int i : f) put(&i, 4);
      }
    }
    return h + b;
  }
};

PlyMesh square() {
  PlyMesh m;
  m.v = {{{0, 0, 0}}, {{2, 0, 0}}, {{2, 2, 1}}, {{0, 2, 1}}};
  m.faces = {{0, 1, 2}, {0, 2, 3}};
  return m;
}

struct PlyTest : ::testing::Test {
  ScopedRecorder rec;
  void SetUp() override { fresh_renderer(40, 30); }
  static int read(const std::string& s) {
    open_bytes(s.data(), s.size(), "test.ply");
    return OpenPlyFile(nullptr);
  }
};

}  // namespace

TEST_F(PlyTest, MeshesReadAlikeFromEveryStorage) {
  for (ply_storage st : {ply_ascii, ply_binary_le, ply_binary_be}) {
    ASSERT_EQ(read(square().write(st)), 0) << st;
    ASSERT_EQ(gra_triangles.size(), 2u) << st;
    EXPECT_TRUE(is_content_ply());
    EXPECT_EQ(n_atoms, 6);
    EXPECT_EQ(colSelection, 410);
    EXPECT_EQ(show_triangles, 1);
    EXPECT_EQ(gra_triangles[0].r, 100);  // no colours: the default
    EXPECT_EQ(gra_triangles[0].b, 200);
    // x 1000, less the mean of the six corners, which is kept as the centre.
    EXPECT_FLOAT_EQ(stl_center_x, 1000.0f * (0 + 2 + 2 + 0 + 2 + 0) / 6);
    EXPECT_FLOAT_EQ(stl_center_z, 1000.0f * 3 / 6);
    EXPECT_FLOAT_EQ(at_r[3 * 1], 2000.0f - stl_center_x);
    EXPECT_EQ(stl_scale, 1.0f);
  }
}

TEST_F(PlyTest, FacesPolygonsAndIndices) {
  PlyMesh m = square();
  // A quad is a fan of two triangles; a face naming a missing vertex is left out; a face of two
  // corners makes nothing.
  m.faces = {{0, 1, 2, 3}, {0, 1, 7}, {0, -1, 2}, {1, 2}, {3, 2, 1}};
  ASSERT_EQ(read(m.write(ply_binary_le)), 0);
  ASSERT_EQ(gra_triangles.size(), 3u);
  EXPECT_FLOAT_EQ(at_r[3 * 5 + 2] - at_r[3 * 4 + 2], 0.0f);  // (0, 2, 3): corners 2 and 3 at z 1
  // Indices written as floating-point values are rounded; a header remark without "comment" is
  // passed over.
  std::string s =
      "ply\nformat ascii 1.0\nCreated by a writer\nelement vertex 3\nproperty float x\nproperty "
      "float y\n"
      "property float z\nelement face 1\nproperty list uchar float vertex_indices\n"
      "end_header\n0 0 0\n1 0 0\n0 1 1\n3 0.4 0.6 1.7\n";
  ASSERT_EQ(read(s), 0);
  ASSERT_EQ(gra_triangles.size(), 1u);
  EXPECT_FLOAT_EQ(at_r[3 * 1] - at_r[0], 1000.0f);      // corner 2 is vertex 1
  EXPECT_FLOAT_EQ(at_r[3 * 2 + 2] - at_r[2], 1000.0f);  // corner 3 is vertex 2
}

TEST_F(PlyTest, TriangleColoursAreTheMeanOfTheCorners) {
  const struct {
    std::vector<std::string> names;
    std::array<int, 3> c0, c1, c2, want;
  } cases[] = {
      {{"diffuse_red", "diffuse_green", "diffuse_blue"},
       {200, 9, 0},
       {100, 9, 0},
       {0, 9, 3},
       {100, 9, 1}},
      {{"red", "green", "blue"}, {200, 9, 0}, {100, 9, 0}, {0, 9, 3}, {100, 9, 1}},
      {{"diffuse_red", "diffuse_green"}, {200, 9, 0}, {100, 9, 0}, {0, 9, 3}, {100, 150, 200}},
  };
  for (const auto& c : cases) {
    PlyMesh m = square();
    m.colour_names = c.names;
    m.rgb = {c.c0, c.c1, c.c2, c.c0};
    m.faces = {{0, 1, 2}};
    ASSERT_EQ(read(m.write(ply_ascii)), 0);
    ASSERT_EQ(gra_triangles.size(), 1u);
    EXPECT_EQ(gra_triangles[0].r, c.want[0]) << c.names[0];
    EXPECT_EQ(gra_triangles[0].g, c.want[1]);
    EXPECT_EQ(gra_triangles[0].b, c.want[2]);
  }
  // A colour value of 300 is stored as its low byte.
  std::string s =
      "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
      "property float z\nproperty int red\nproperty int green\nproperty int blue\n"
      "element face 1\nproperty list uchar int vertex_indices\nend_header\n"
      "0 0 0 300 300 300\n1 0 0 300 300 300\n0 1 1 300 300 300\n3 0 1 2\n";
  ASSERT_EQ(read(s), 0);
  ASSERT_EQ(gra_triangles.size(), 1u);
  EXPECT_EQ(gra_triangles[0].g, 44);
}

TEST_F(PlyTest, FilesWithoutFacesArePointClouds) {
  PlyMesh m = square();
  m.faces_element = false;
  ASSERT_EQ(read(m.write(ply_binary_be)), 0);
  EXPECT_TRUE(is_content_pts());
  EXPECT_EQ(n_atoms, 4);
  EXPECT_EQ(stl_scale, 100.0f);
  EXPECT_EQ(stl_center_x, 0.0f);
  EXPECT_EQ(colSelection, 1000);
  EXPECT_FLOAT_EQ(at_r[0], -100.0f);  // (0 - mean 1) x 100
  EXPECT_FLOAT_EQ(at_r[2], -50.0f);
  // Without colours the points get the default colour, never what the memory held.
  EXPECT_EQ(at[3].r, 100);
  EXPECT_EQ(at[3].g, 150);
  EXPECT_EQ(at[3].b, 200);
  m.colour_names = {"red", "green", "blue"};
  m.rgb = {{{1, 2, 3}}, {{4, 5, 6}}, {{7, 8, 9}}, {{10, 11, 12}}};
  ASSERT_EQ(read(m.write(ply_ascii)), 0);
  EXPECT_EQ(at[3].r, 10);
  EXPECT_EQ(at[3].b, 12);
  // A body that ends early keeps the points read; the status line says why. Counts far beyond
  // the file allocate no more than the file can hold.
  std::string cut = m.write(ply_binary_le);
  cut.resize(cut.size() - 20);
  display_error = 0;
  ASSERT_EQ(read(cut), 0);
  EXPECT_EQ(n_atoms, 2);
  EXPECT_EQ(display_error, 0);
  EXPECT_EQ(status_text(), "ply: unexpected end of file");
  const std::string huge =
      "ply\nformat binary_little_endian 1.0\nelement vertex 4000000000\nproperty float x\n"
      "property float y\nproperty float z\nend_header\nabcdefghijkl";
  ASSERT_EQ(read(huge), 0);
  EXPECT_EQ(n_atoms, 1);
  EXPECT_LT(atoms_allocated, 10000);
}

TEST_F(PlyTest, BrokenFilesShowWhyAndKeepNothingHalfRead) {
  const struct {
    std::string text;
    const char* screen;  // the error screen, or null when the file reads
  } cases[] = {
      {"ply\nformat ascii 1.0\nelement vertex 2\nproperty float x\n", "error reading ply header."},
      {"ply\nformat text 1.0\nend_header\n", "error reading ply header."},
      {"plyx\nformat ascii 1.0\nend_header\n", "error reading ply header."},
      {"ply\nformat ascii 1.0\nproperty float x\nend_header\n", "error reading ply header."},
      {"ply\nformat ascii 1.0\nelement vertex -3\nproperty float x\nend_header\n",
       "error reading ply header."},
      // A body that ends early or holds a word that is not a number.
      {square().write(ply_ascii).substr(0, square().write(ply_ascii).size() - 4),
       "ply: unexpected end of file"},
      {"ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\n"
       "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n"
       "0 0 zero\n3 0 0 0\n",
       "ply: bad number in the body"},
      {"ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\n"
       "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n"
       "0 0 0\n250 0 0 0\n",
       "ply: bad list length in element face"},
  };
  for (const auto& c : cases) {
    display_error = 0;
    EXPECT_EQ(read(c.text), 0) << c.text;
    EXPECT_EQ(display_error, 1) << c.text;
    expect_error_screen(c.screen);
    EXPECT_TRUE(gra_triangles.empty());
  }
}

namespace {

// A binary PLY of triangles with the vertex properties in any order and type, for comparing the
// direct reading of such bodies with the value-by-value one: an element after the faces that
// has a property (even with no instances) sends the file the value-by-value way.
struct PlyLayout {
  std::vector<std::pair<std::string, std::string>> props;  // type, name
  std::vector<std::vector<double>> v;                      // one value per property
  std::vector<std::array<int, 3>> faces;
  std::string index_type = "int";

  std::string write(ply_storage st, bool trailing_element) const {
    std::string h = "ply\nformat ";
    h += st == ply_binary_le ? "binary_little_endian" : "binary_big_endian";
    h += " 1.0\nelement vertex " + std::to_string(v.size()) + "\n";
    for (const auto& p : props) h += "property " + p.first + " " + p.second + "\n";
    h += "element face " + std::to_string(faces.size()) + "\nproperty list uchar " + index_type +
         " vertex_indices\n";
    if (trailing_element) h += "element edge 0\nproperty int vertex1\n";
    h += "end_header\n";
    std::string b;
    auto put = [&](const void* p, int n) {
      const char* c = static_cast<const char*>(p);
      for (int i = 0; i < n; i++) b += c[st == ply_binary_be ? n - 1 - i : i];
    };
    auto put_as = [&](const std::string& type, double x) {
      if (type == "float") {
        const float f = static_cast<float>(x);
        put(&f, 4);
      } else if (type == "double") {
        put(&x, 8);
      } else if (type == "uchar") {
        const unsigned char c = static_cast<unsigned char>(x);
        put(&c, 1);
      } else {
        const int32_t i = static_cast<int32_t>(x);
        put(&i, 4);
      }
    };
    for (const auto& row : v)
      for (size_t k = 0; k < props.size(); k++) put_as(props[k].first, row[k]);
    for (const auto& f : faces) {
      const unsigned char n = 3;
      put(&n, 1);
      for (int i : f) put_as(index_type, i);
    }
    return h + b;
  }
};

// What a mesh leaves in the scene, for comparing two readings bit for bit.
std::vector<float> scene_values() {
  std::vector<float> out(at_r, at_r + 3 * static_cast<size_t>(n_atoms));
  for (const tri& t : gra_triangles) {
    out.insert(out.end(), {t.nx, t.ny, t.nz});
    out.insert(out.end(), {float(t.r), float(t.g), float(t.b)});
  }
  out.insert(out.end(), {stl_center_x, stl_center_y, stl_center_z, float(n_atoms)});
  return out;
}

}  // namespace

TEST_F(PlyTest, TriangleBodiesReadDirectlyAsValueByValue) {
  // A wavy strip far from the origin (corners that are no exact float once the first corner is
  // taken off), big enough to be read in parts.
  PlyLayout strip;
  strip.props = {{"float", "x"}, {"float", "y"}, {"float", "z"}};
  const int cols = 400, rows = 120;
  for (int r = 0; r < rows; r++)
    for (int c = 0; c < cols; c++)
      strip.v.push_back({5000.1 + c * 0.37, -20.3 + r * 0.29, 3.3 + 0.7 * sin(c * 0.1 + r * 0.2)});
  for (int r = 0; r + 1 < rows; r++)
    for (int c = 0; c + 1 < cols; c++) {
      const int a = r * cols + c;
      strip.faces.push_back({a, a + 1, a + cols + 1});
      strip.faces.push_back({a, a + cols + 1, a + cols});
    }
  // Coordinates out of order among colours and other properties, faces naming missing vertices
  // (the first face too), unsigned indices.
  PlyLayout mixed;
  mixed.props = {{"double", "z"},    {"uchar", "red"},  {"float", "nx"}, {"float", "y"},
                 {"uchar", "green"}, {"uchar", "blue"}, {"double", "x"}};
  mixed.v = {{1.1, 200, 9, 0.3, 10, 0, -7.7},
             {2.2, 100, 9, 0.6, 20, 3, 1e-3},
             {0.1, 0, 9, 11.9, 30, 5, 4.25},
             {9.9, 7, 9, -3.3, 40, 255, 0.2}};
  mixed.faces = {{0, 9, 1}, {0, 1, 2}, {3, 2, -1}, {2, 1, 3}, {3, 0, 2}};
  mixed.index_type = "uint";
  PlyLayout bytes_ix = mixed;
  bytes_ix.faces = {{3, 1, 2}, {0, 2, 1}};
  bytes_ix.index_type = "uchar";
  for (const PlyLayout* m : {&strip, &mixed, &bytes_ix})
    for (ply_storage st : {ply_binary_le, ply_binary_be}) {
      ASSERT_EQ(read(m->write(st, true)), 0);
      const std::vector<float> want = scene_values();
      ASSERT_GT(gra_triangles.size(), 0u);
      ASSERT_EQ(read(m->write(st, false)), 0);
      const std::vector<float> got = scene_values();
      ASSERT_EQ(got.size(), want.size());
      EXPECT_EQ(memcmp(got.data(), want.data(), got.size() * sizeof(float)), 0)
          << m->faces.size() << " faces, storage " << st;
    }
  EXPECT_EQ(gra_triangles.size(), 2u);
  EXPECT_EQ(gra_triangles[0].r, 35);  // the mean of the corners' colours
  EXPECT_EQ(gra_triangles[0].b, 87);
}

TEST_F(PlyTest, RealFiles) {
  const struct {
    const char* file;
    int triangles, points;
    bool cloud;
  } cases[] = {
      {"ply/assimp_cube_binary.ply", 12, 36, false},
      {"ply/assimp_float-color.ply", 1, 3, false},
      // Faces under the name "vertex_index" are not read: the vertices make a cloud.
      {"ply/assimp_cube.ply", 0, 8, true},
      {"ply/assimp_points.ply", 0, 4, true},
  };
  for (const auto& c : cases) {
    ProbeResult r = open_as_viewer(place_file("f.ply", SourceFile{c.file}));
    EXPECT_EQ(r.load_result, 0) << c.file;
    EXPECT_EQ(r.display_error, 0) << c.file;
    EXPECT_EQ(static_cast<int>(gra_triangles.size()), c.triangles) << c.file;
    EXPECT_EQ(n_atoms, c.points) << c.file;
    EXPECT_EQ(stl_scale == 100.0f, c.cloud) << c.file;
  }
  EXPECT_EQ(at[1].r, 255);  // points.ply: the second point is (255, 0, 255)
  EXPECT_EQ(at[1].g, 0);
}

TEST_F(PlyTest, DamagedFilesOpenAsAModelOrAnError) {
  PlyMesh m = square();
  m.colour_names = {"diffuse_red", "diffuse_green", "diffuse_blue"};
  m.rgb = {{{1, 2, 3}}, {{4, 5, 6}}, {{7, 8, 9}}, {{10, 11, 12}}};
  DamageOptions opt;
  opt.every_prefix_up_to = 0, opt.sampled_prefixes = 20, opt.changed_copies = 20;
  expect_survives_damage(place_file("bin.ply", m.write(ply_binary_le)), {load_loaded}, opt);
  opt.seed = 2;
  expect_survives_damage(place_file("text.ply", m.write(ply_ascii)), {load_loaded}, opt);
}

}  // namespace dax
