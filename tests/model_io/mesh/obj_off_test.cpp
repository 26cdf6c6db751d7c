// The OBJ and OFF readers: faces, indices, materials, the centre, hostile files.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "render3d/render_support.h"
#include "core/content.h"
#include "model_io/mesh/obj.h"
#include "model_io/mesh/off.h"
#include "render3d/camera.h"
#include "render3d/colour_schemes.h"
#include "render3d/scene.h"
#include "support/reader_check.h"
#include "support/recorder.h"

namespace dax {

namespace {

struct ObjOffTest : ::testing::Test {
  ScopedRecorder rec;
  void SetUp() override { fresh_renderer(40, 30); }
  static int obj(const std::string& s) {
    open_bytes(s.data(), s.size(), "test.obj");
    return OpenObjFile(nullptr);
  }
  static int off(const std::string& s) {
    open_bytes(s.data(), s.size(), "test.off");
    return OpenOffFile(nullptr);
  }
  // The model x of corner c (the mean or the centre added back).
  static float x_of(int c) { return at_r[3 * c] + stl_center_x; }
};

// Five vertices at x = 1 .. 5 (y and z make them a proper polygon).
const char kFive[] = "v 1 0 0\nv 2 1 0\nv 3 0 1\nv 4 1 1\nv 5 2 3\n";

}  // namespace

TEST_F(ObjOffTest, ObjFacesBecomeFansOfTriangles) {
  const struct {
    const char* face;
    std::vector<int> corners;  // the vertex numbers of the triangles' corners, in order
  } cases[] = {
      {"f 1 2 3 4", {1, 2, 3, 1, 3, 4}},
      {"f 1 2 3 4 5", {1, 2, 3, 1, 3, 4, 1, 4, 5}},
      {"f -3 -2 -1", {3, 4, 5}},
      {"f 1 2 3 -1", {1, 2, 3, 1, 3, 5}},
      {"f 1/1/1 2/2/2 3/3/3", {1, 2, 3}},
      {"f 2//1 3//1 4//1 # a comment", {2, 3, 4}},
      {"f\t1 2 3", {}},  // 'f' not followed by a blank
  };
  for (const auto& c : cases) {
    ASSERT_EQ(obj(std::string(kFive) + c.face + "\n"), 0);
    ASSERT_EQ(n_atoms, static_cast<int>(c.corners.size())) << c.face;
    ASSERT_EQ(gra_triangles.size(), c.corners.size() / 3);
    double mean = 0;
    for (int v : c.corners) mean += v;
    mean /= c.corners.empty() ? 1 : c.corners.size();
    for (size_t k = 0; k < c.corners.size(); k++)
      EXPECT_FLOAT_EQ(at_r[3 * k] + static_cast<float>(mean), c.corners[k]) << c.face << " " << k;
  }
  EXPECT_EQ(stl_center_x, 0.0f);  // the mean is subtracted, not kept
  EXPECT_EQ(colSelection, 410);
}

TEST_F(ObjOffTest, ObjBadIndicesEndTheReadingOrSkipTheFace) {
  testing::internal::CaptureStdout();
  ASSERT_EQ(obj(std::string(kFive) + "f 1 2 3\n# c\nf 0 1 2\nf 3 4 5\n"), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("7:\nf 0 1 2\nv1=-1\n"), std::string::npos) << out;
  EXPECT_EQ(gra_triangles.size(), 1u);  // the face after it is not read
  // b is tested before c and a; a number past the vertices names its 0-based index.
  testing::internal::CaptureStdout();
  ASSERT_EQ(obj(std::string(kFive) + "f 0 9 -7\n"), 0);
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("5:\nf 0 9 -7\nv2=8\n"), std::string::npos) << out;
  // A further index that names no vertex leaves that polygon out, and reading goes on.
  ASSERT_EQ(obj(std::string(kFive) + "f 1 2 3 99\nf 1 2 3 -9\nf 1 2 3\n"), 0);
  EXPECT_EQ(gra_triangles.size(), 1u);
  EXPECT_EQ(n_atoms, 3);
  // Before any vertex: nothing; a vertex line missing numbers reads zeros.
  ASSERT_EQ(obj("f 1 2 3\n"), 0);
  EXPECT_EQ(n_atoms, 0);
  ASSERT_EQ(obj("v 1\nv\nv 0 1\nf 1 2 3\n"), 0);
  EXPECT_EQ(n_atoms, 0);  // "v" alone is not a vertex line: vertex 3 is missing
}

TEST_F(ObjOffTest, ObjMaterialColours) {
  const struct {
    const char* name;
    int r, g, b;
  } cases[] = {{"DarkRed", 160, 120, 120}, {"red_and_gold", 160, 120, 120},
               {"Gold", 170, 150, 50},     {"grey", 120, 120, 120},
               {"GRAY2", 120, 120, 120},   {"plastic", 90, 160, 150},
               {"blackwhite", 90, 90, 90}, {"teal", 0, 128, 128}};
  for (const auto& c : cases) {
    ASSERT_EQ(obj(std::string(kFive) + "f 1 2 3\nusemtl " + c.name + "\nf 1 2 3\n"), 0);
    ASSERT_EQ(gra_triangles.size(), 2u);
    EXPECT_EQ(gra_triangles[0].r, 90);  // before the first usemtl
    EXPECT_EQ(gra_triangles[0].g, 160);
    EXPECT_EQ(gra_triangles[1].r, c.r) << c.name;
    EXPECT_EQ(gra_triangles[1].g, c.g) << c.name;
    EXPECT_EQ(gra_triangles[1].b, c.b) << c.name;
  }
}

TEST_F(ObjOffTest, ObjLongLinesAndLineEnds) {
  // A face line of several thousand characters is one face; CR LF line ends are read.
  std::string s = kFive;
  s += "f 1 2";
  for (int i = 0; i < 600; i++) s += " 3 4";
  s += "\r\n";
  ASSERT_EQ(obj(s), 0);
  EXPECT_EQ(gra_triangles.size(), 1200u);
  ASSERT_EQ(obj("v 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nf 1 2 3\r\n"), 0);
  EXPECT_EQ(gra_triangles.size(), 1u);
}

TEST_F(ObjOffTest, OffFacesColoursAndIndices) {
  const std::string verts = "OFF\n4 N 0\n0 0 0\n2 0 0\n2 2 2\n0 2 2\n";
  const struct {
    const char* faces;
    size_t triangles;
  } cases[] = {
      // A face with a colour: the colour stays with its face, the next face is read whole.
      {"3 0 1 2 255 0 0\n3 0 2 3\n", 2},
      {"4 0 1 2 3\n", 2},         // a quad is a fan of two triangles
      {"3 0 1 7\n3 0 2 3\n", 1},  // an index past the vertices leaves the face out
      {"3 0 1 -1\n3 0 2 3\n", 1},
      {"2 0 1\n3 0 2 3\n", 1},  // fewer than three corners: nothing
      {"3 0 1\n", 0},           // the stream ends inside a face
  };
  for (const auto& c : cases) {
    std::string s = verts;
    s.replace(s.find('N'), 1, "2");
    ASSERT_EQ(off(s + c.faces), 0) << c.faces;
    EXPECT_EQ(gra_triangles.size(), c.triangles) << c.faces;
    EXPECT_EQ(n_atoms, 3 * static_cast<int>(c.triangles));
  }
  EXPECT_EQ(persp_menu, persp_med);
  ASSERT_EQ(off("OFF\n4 1 0\n0 0 0\n2 0 0\n2 2 2\n0 2 2\n3 0 1 2\n"), 0);
  EXPECT_EQ(gra_triangles[0].r, 100);
  EXPECT_EQ(gra_triangles[0].g, 200);
  EXPECT_FLOAT_EQ(stl_center_x, 1.0f);  // the middle of the box
  EXPECT_FLOAT_EQ(stl_center_z, 1.0f);
  EXPECT_FLOAT_EQ(x_of(1), 2.0f);
  ASSERT_EQ(off("OFF\n3 1 0\n0 0 5\n2 0 5\n2 2 5\n3 0 1 2\n"), 0);  // flat in z: not moved
  EXPECT_EQ(stl_center_x, 0.0f);
  EXPECT_FLOAT_EQ(at_r[3 * 1], 2.0f);
}

TEST_F(ObjOffTest, OffCountsBeyondTheFileAreBounded) {
  // Counts that no file of this size can hold: nothing huge is allocated, the faces there are read.
  for (const char* head : {"OFF\n4000000000 1 0\n", "OFF\n4 4000000000 0\n", "OFF\n-5 -1 0\n",
                           "OFF\n1e300 1e300 0\n", "OFF\nnan inf 0\n"}) {
    ASSERT_EQ(off(std::string(head) + "0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 1 2\n"), 0) << head;
    EXPECT_LE(gra_triangles.size(), 1u);
    EXPECT_LT(atoms_allocated, 100000);
  }
  ASSERT_EQ(off("OFF\n4 99999 0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 1 2\n3 1 2 3\n"), 0);
  EXPECT_EQ(gra_triangles.size(), 2u);
  EXPECT_EQ(off("OFF"), 0);
}

TEST_F(ObjOffTest, RealFiles) {
  const struct {
    const char* file;
    size_t triangles;
  } cases[] = {
      {"off/geomview_cube.off", 12},  // six quads with colours
      {"off/geomview_icosa.off", 20},
      {"off/assimp_Cube.off", 12},
      {"obj/assimp_box.obj", 12},
      {"obj/assimp_cube_usemtl.obj", 12},
      {"obj/assimp_concave_polygon.obj", 0},  // set below from the file
  };
  for (const auto& c : cases) {
    std::string name = std::string("f") + strrchr(c.file, '.');
    ProbeResult r = open_as_viewer(place_file(name, SourceFile{c.file}));
    EXPECT_EQ(r.load_result, 0) << c.file;
    EXPECT_EQ(r.display_error, 0) << c.file;
    if (c.triangles) {
      EXPECT_EQ(gra_triangles.size(), c.triangles) << c.file;
    }
    EXPECT_EQ(n_atoms, 3 * static_cast<int>(gra_triangles.size()));
  }
  EXPECT_GT(gra_triangles.size(), 10u);  // the concave polygon: one fan
}

TEST_F(ObjOffTest, DamagedFilesOpenAsAModelOrAnError) {
  DamageOptions opt;
  opt.every_prefix_up_to = 0, opt.sampled_prefixes = 20, opt.changed_copies = 20;
  expect_survives_damage(place_file("m.off", std::string("OFF\n4 2 0\n0 0 0\n2 0 0\n2 2 2\n0 2 2\n"
                                                         "4 0 1 2 3 255 0 0\n3 0 2 3\n")),
                         {load_loaded}, opt);
  opt.seed = 2;
  expect_survives_damage(
      place_file("m.obj",
                 std::string(kFive) + "usemtl red\nf 1 2 3 4\nf -1 -2 -3\nf 1/1 2/2 5/5\n"),
      {load_loaded}, opt);
}

}  // namespace dax
