// The text point clouds: PTS, PTX, PCD and STEP points.
#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <vector>

#include "render3d/render_support.h"
#include "core/content.h"
#include "core/image.h"
#include "model_io/cloud/pointclouds.h"
#include "render3d/colour_schemes.h"
#include "render3d/scene.h"
#include "support/reader_check.h"
#include "support/recorder.h"

namespace dax {

namespace {

struct CloudTest : ::testing::Test {
  ScopedRecorder rec;
  void SetUp() override { fresh_renderer(40, 30); }
  static int read(int (*reader)(char*), const std::string& s, const char* name) {
    open_bytes(s.data(), s.size(), name);
    return reader(nullptr);
  }
  static int pts(const std::string& s) { return read(OpenPtsFile, s, "t.pts"); }
  static int ptx(const std::string& s) { return read(OpenPtxFile, s, "t.ptx"); }
  static int pcd(const std::string& s) { return read(OpenPcdFile, s, "t.pcd"); }
  static int stp(const std::string& s) { return read(OpenStpFile, s, "t.stp"); }
  static std::array<int, 3> colour(int i) { return {at[i].r, at[i].g, at[i].b}; }
  // The model coordinates of point i from the store's scale and centre.
  static float model(int i, int k) {
    const float c[3] = {stl_center_x, stl_center_y, stl_center_z};
    return (at_r[3 * i + k] + c[k]) / stl_scale;
  }
};

const char kPtxHead[] = "0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n";

}  // namespace

TEST_F(CloudTest, PtsColoursAndLayouts) {
  const struct {
    const char* line;
    std::array<int, 3> rgb;
  } cases[] = {
      {"1 2 3 0.5 255 0 0", {188, 0, 0}},  // x y z intensity r g b
      {"1 2 3 255 0 0", {188, 0, 0}},      // x y z r g b
      {"1 2 3 300 0 0", {100, 150, 200}},  // a value above 255: no colour
      {"1 2 3 -1613 52 70 64", {38, 51, 47}}, {"1 2 3", {100, 150, 200}},
      {"1 2 3 7", {100, 150, 200}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(pts(std::string("2\n") + c.line + "\n0 0 0\n"), 0);
    ASSERT_EQ(n_atoms, 2);
    EXPECT_EQ(colour(0), c.rgb) << c.line;
    EXPECT_FLOAT_EQ(model(0, 1), 2.0f);
    EXPECT_EQ(colSelection, 1000);
    EXPECT_TRUE(is_content_pts());
  }
  // A count line of a comment: no count, read to the end; the count otherwise ends the reading.
  ASSERT_EQ(pts("# x y z\n1 0 0\n# more\n2 0 0\n3 0 0\n"), 0);
  EXPECT_EQ(n_atoms, 3);
  ASSERT_EQ(pts("2\n1 0 0\n2 0 0\n3 0 0\n"), 0);
  EXPECT_EQ(n_atoms, 2);
  for (const char* count : {"0\n", "10000001\n", "-4\n", "x\n"})
    EXPECT_EQ(pts(std::string(count) + "1 2 3\n"), 1) << count;
}

TEST_F(CloudTest, PtsPlacementConsoleAndLongLines) {
  // A line of any length is one point.
  std::string line = "1 2 3 9";
  for (int i = 0; i < 300; i++) line += " 0.25";
  testing::internal::CaptureStdout();
  ASSERT_EQ(pts("3\n" + line + "\n5 2 3 1\n9 2 7 1\n"), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(n_atoms, 3);
  // Extra columns are noted once a file, not once a line.
  size_t first = out.find("more col = 301:");
  EXPECT_NE(first, std::string::npos) << out;
  EXPECT_EQ(out.find("more col", first + 1), std::string::npos) << out;
  EXPECT_NE(out.find("coords: 1.000000e+00..9.000000e+00  2.000000e+00..2.000000e+00  "
                     "3.000000e+00..7.000000e+00\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("delta: 8.000000e+00\n"), std::string::npos);
  EXPECT_NE(out.find("scale: 4.125000e+02\n"), std::string::npos);
  EXPECT_NE(out.find("pts import n = 3 (3)\n"), std::string::npos);
  // The y range is empty: the box keeps the centre at 0, the points are only scaled.
  EXPECT_FLOAT_EQ(stl_scale, 412.5f);
  EXPECT_EQ(stl_center_x, 0.0f);
  EXPECT_FLOAT_EQ(at_r[3], 5 * 412.5f);
  ASSERT_EQ(pts("2\n1 2 3\n3 4 7\n"), 0);  // every range non-empty: centred on the box
  EXPECT_FLOAT_EQ(model(1, 2), 7.0f);
  EXPECT_FLOAT_EQ(at_r[2], -2 * stl_scale);
}

TEST_F(CloudTest, PtxColoursAndScans) {
  const struct {
    const char* line;
    std::array<int, 3> rgb;
  } cases[] = {{"1 2 3 0.5", {0, 0, 0}},
               {"1 2 3 0.5 10 20 30", {10, 20, 30}},
               {"1 2 3 0.5 300 -1 1e12", {44, 255, 0}}};
  for (const auto& c : cases) {
    ASSERT_EQ(ptx(std::string("1\n2\n") + kPtxHead + c.line + "\n4 5 6 0.25\n7 8 9 1\n"), 0);
    ASSERT_EQ(n_atoms, 2);  // the scan has 1 x 2 points
    EXPECT_EQ(colour(0), c.rgb) << c.line;
    EXPECT_TRUE(is_content_pts());
  }
  for (const char* dims : {"0\n5\n", "100000\n100000\n", "5\n", "-1\n-1\n"})
    EXPECT_EQ(ptx(std::string(dims) + kPtxHead + "1 2 3\n"), 1) << dims;
  const struct {
    const char* file;
    int points;
  } real[] = {{"ptx/pdal_1.2-with-color.ptx", 1065}, {"ptx/pdal_no-color.ptx", 15}};
  for (const auto& c : real) {
    ProbeResult r = open_as_viewer(place_file("f.ptx", SourceFile{c.file}));
    EXPECT_EQ(r.display_error, 0);
    EXPECT_EQ(n_atoms, c.points) << c.file;
  }
}

TEST_F(CloudTest, PcdHeaderAndData) {
  const std::string head =
      "# .PCD v0.7\nVERSION 0.7\nFIELDS x y z rgb\nSIZE 4 4 4 4\nTYPE F F F F\nCOUNT 1 1 1 1\n"
      "WIDTH 3\nHEIGHT 1\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS 3\n";
  ASSERT_EQ(pcd(head + "DATA ascii\n0 0 0 1\n# c\n4 0 0 1\n2 6 3 1\n9 9 9 9\n"), 0);
  ASSERT_EQ(n_atoms, 3);
  EXPECT_TRUE(is_content_pcd());
  EXPECT_EQ(colour(0), (std::array<int, 3>{100, 150, 200}));
  // Centred on the mean and scaled by 3300 / 6 capped at 100; the store's scale stays 1.
  EXPECT_EQ(stl_scale, 1.0f);
  EXPECT_FLOAT_EQ(at_r[3 * 1], 2 * 100.0f);
  EXPECT_FLOAT_EQ(at_r[3 * 2 + 1], 4 * 100.0f);
  const struct {
    std::string text;
    const char* screen;
  } refused[] = {
      {"#a\n#b\n#c\n" + head.substr(head.find("VERSION")) + "DATA ascii\n",
       "unsupported format (VERSION)"},
      {"VERSION 0.7\nFIELDS x y z\nSIZE 4 4 4\n", "unsupported format (SIZE)"},
      {"VERSION 0.7\nFIELDS X Y Z\n", "unsupported format (FIELDS x y z)"},
      {head + "DATA binary\n", "unsupported format: binary"},
      {head + "DATA binary_compressed\n", "unsupported format: binary compressed"},
      {head + "DATA text\n", "unknown format"},
      {head, "unknown format"},
  };
  for (const auto& c : refused) {
    display_error = 0;
    EXPECT_EQ(pcd(c.text), 1);
    expect_error_screen(c.screen);
  }
  std::string zero = head;
  zero.replace(zero.find("POINTS 3"), 8, "POINTS 0");
  display_error = 0;
  EXPECT_EQ(pcd(zero + "DATA ascii\n"), 1);  // refused without a message
  EXPECT_EQ(display_error, 0);
  // The real files have upper-case field names or binary data: refused with the reason.
  ProbeResult r = open_as_viewer(place_file("f.pcd", SourceFile{"pcd/pdal_utm17_space.pcd"}));
  EXPECT_EQ(r.display_error, 1);
  expect_error_screen("unsupported format (FIELDS x y z)");
}

TEST_F(CloudTest, StepPoints) {
  const std::string s =
      "ISO-10303-21;\nDATA;\n#12 = CARTESIAN_POINT ( 'NONE', ( -1.0, 2.5, 3.0 ) ) ;\n"
      "#13=CARTESIAN_POINT('',(1.,2.,3.));\n #14=CARTESIAN_POINT('',(9.,9.,9.));\n"
      "#15=DIRECTION('',(0.,0.,1.));\n#16=CARTESIAN_POINT('',(6.));\n";
  testing::internal::CaptureStdout();
  ASSERT_EQ(stp(s), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("stp import n = 3 (0)\n"),
            std::string::npos);
  ASSERT_EQ(n_atoms, 3);
  EXPECT_TRUE(is_content_pts());
  // Centred on the mean (2, 1.5, 2) without scaling.
  EXPECT_FLOAT_EQ(at_r[0], -3.0f);
  EXPECT_FLOAT_EQ(at_r[1], 1.0f);
  EXPECT_FLOAT_EQ(at_r[3 * 1 + 2], 1.0f);
  EXPECT_FLOAT_EQ(at_r[3 * 2 + 1], -1.5f);  // (6, 0, 0): missing coordinates read 0
  EXPECT_EQ(stl_scale, 1.0f);
}

TEST_F(CloudTest, RealPtsFiles) {
  const struct {
    const char* file;
    int points;
  } cases[] = {{"pts/pdal_test.pts", 19}, {"pts/pdal_autzen.pts", 10}};
  for (const auto& c : cases) {
    ProbeResult r = open_as_viewer(place_file("f.pts", SourceFile{c.file}));
    EXPECT_EQ(r.display_error, 0);
    EXPECT_EQ(n_atoms, c.points) << c.file;
  }
  EXPECT_EQ(colour(0), (std::array<int, 3>{38, 51, 47}));  // autzen: 52 70 64
}

TEST_F(CloudTest, DamagedFilesOpenAsACloudOrAnError) {
  DamageOptions opt;
  opt.every_prefix_up_to = 0, opt.sampled_prefixes = 15, opt.changed_copies = 15;
  expect_survives_damage(place_file("c.pts", std::string("3\n1 2 3 4 5 6 7\n2 3 4\n5 5 5 1 2 3\n")),
                         {load_loaded}, opt);
  opt.seed = 2;
  expect_survives_damage(
      place_file("c.ptx", std::string("1\n2\n") + kPtxHead + "1 2 3 0.5 1 2 3\n4 5 6 0.2\n"),
      {load_loaded}, opt);
  opt.seed = 3;
  expect_survives_damage(
      place_file("c.pcd", std::string("VERSION 0.7\nFIELDS x y z rgb\nSIZE 4 4 4 4\nTYPE F F F F\n"
                                      "COUNT 1 1 1 1\nWIDTH 2\nHEIGHT 1\nVIEWPOINT 0 0 0 1 0 0 0\n"
                                      "POINTS 2\nDATA ascii\n1 2 3 0\n4 5 6 0\n")),
      {load_loaded}, opt);
  opt.seed = 4;
  expect_survives_damage(place_file("c.stp", std::string("ISO-10303-21;\n#1=CARTESIAN_POINT('',"
                                                         "(1.,2.,3.));\n#2=CARTESIAN_POINT('',"
                                                         "(4.,5.,9.));\n")),
                         {load_loaded}, opt);
}

}  // namespace dax
