// The text point clouds: PTS, PTX, PCD and STEP points.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "../../render3d/render_support.h"
#include "core/content.h"
#include "core/image.h"
#include "model_io/cloud/pointclouds.h"
#include "model_io/cloud/text_cloud.h"
#include "model_io/geometry_export.h"
#include "model_io/mesh/ply.h"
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
  // The y range is empty: the box does not centre the points, which are only scaled (less the
  // first point, as every cloud is stored).
  EXPECT_FLOAT_EQ(stl_scale, 412.5f);
  EXPECT_FLOAT_EQ(at_r[0], 0.0f);
  EXPECT_FLOAT_EQ(at_r[3], 4 * 412.5f);
  EXPECT_FLOAT_EQ(model(1, 0), 5.0f);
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

namespace {

// A 100 x 50 m cloud whose coordinates are quarters of a metre (exact in every precision), moved
// by (dx, dy, dz), written by one of the text formats.
enum class Layout { pts, ptx, pcd, stp, ply };
std::string survey(Layout layout, double dx, double dy, double dz) {
  std::string body;
  int n = 0;
  for (int i = 0; i <= 40; i++)
    for (int j = 0; j <= 20; j++, n++) {
      const double x = 1.25 + 2.5 * i + dx, y = 0.75 + 2.5 * j + dy;
      const double z = 0.25 * ((7 * i + 3 * j) % 13) + dz;
      char line[160];
      if (layout == Layout::stp)
        snprintf(line, sizeof line, "#%d=CARTESIAN_POINT('',(%.2f,%.2f,%.2f));\n", n + 10, x, y, z);
      else if (layout == Layout::ptx)
        snprintf(line, sizeof line, "%.2f %.2f %.2f 0.5 %d 80 200\n", x, y, z, 6 * i);
      else
        snprintf(line, sizeof line, "%.2f %.2f %.2f\n", x, y, z);
      body += line;
    }
  const std::string count = std::to_string(n);
  switch (layout) {
    case Layout::pts:
      return count + "\n" + body;
    case Layout::ptx:
      return "21\n41\n" + std::string(kPtxHead) + body;
    case Layout::pcd:
      return "VERSION 0.7\nFIELDS x y z rgb\nSIZE 4 4 4 4\nTYPE F F F F\nCOUNT 1 1 1 1\nWIDTH " +
             count + "\nHEIGHT 1\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS " + count + "\nDATA ascii\n" +
             body;
    case Layout::stp:
      return "ISO-10303-21;\nDATA;\n" + body;
    case Layout::ply:
      return "ply\nformat ascii 1.0\nelement vertex " + count +
             "\nproperty double x\nproperty double y\nproperty double z\nend_header\n" + body;
  }
  return body;
}

}  // namespace

// A survey in map coordinates (a UTM easting and northing) looks as it does near the origin: its
// points keep their quarter-metre steps, and its file coordinates come back for the exports.
TEST_F(CloudTest, MapCoordinatesKeepTheCloudsDetail) {
  fresh_renderer(200, 150);
  const struct {
    Layout layout;
    int (*reader)(char*);
    const char* name;
  } cases[] = {{Layout::pts, OpenPtsFile, "s.pts"},
               {Layout::ptx, OpenPtxFile, "s.ptx"},
               {Layout::pcd, OpenPcdFile, "s.pcd"},
               {Layout::stp, OpenStpFile, "s.stp"},
               {Layout::ply, OpenPlyFile, "s.ply"}};
  const double east = 500000, north = 5200000, up = 300;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::array<int, 3>> picture[2];
    std::vector<float> stored[2];
    for (int far = 0; far < 2; far++) {
      ASSERT_EQ(read(c.reader, survey(c.layout, far * east, far * north, far * up), c.name), 0);
      ASSERT_EQ(n_atoms, 41 * 21);
      stored[far].assign(at_r, at_r + 3 * n_atoms);
      draw_frame();
      for (int y = 0; y < 150; y++)
        for (int x = 0; x < 200; x++) picture[far].push_back(pixel(x, y));
    }
    EXPECT_EQ(stored[1], stored[0]);
    int differ = 0, lit = 0;
    for (size_t i = 0; i < picture[0].size(); i++) {
      differ += picture[1][i] != picture[0][i];
      lit += picture[0][i] != picture[0][0];
    }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(lit, 500);
    // The last point, at its place in the file.
    const int last = n_atoms - 1;
    EXPECT_NEAR(file_coordinate(last, 0), 1.25 + 100 + east, 1e-3);
    EXPECT_NEAR(file_coordinate(last, 1), 0.75 + 50 + north, 1e-3);
    EXPECT_NEAR(file_coordinate(last, 2), 0.25 * ((7 * 40 + 3 * 20) % 13) + up, 1e-3);
  }
}

// A large text cloud of every format reads the same in pieces side by side as in place: the same
// points in the same order, colours, placement and console lines, with comments, blank lines,
// CRLF ends, a line of extra columns far into the file and more lines than the count declares.
TEST_F(CloudTest, ReadInPartsAsInPlace) {
  std::string pts_body, ptx_body, pcd_body, stp_body;
  const int n = 24000;
  for (int i = 0; i < n; i++) {
    char line[200];
    const double x = 1000.125 + i % 157, y = -20 + 0.375 * (i % 311), z = 0.5 * (i % 7);
    const char* end = i % 13 == 0 ? "\r\n" : "\n";
    if (i % 97 == 0) pts_body += "# comment\n", ptx_body += "# comment\n", pcd_body += "# c\n";
    snprintf(line, sizeof line, "%.3f %.3f %.3f %d %d %d %d%s%s", x, y, z, i % 50 - 25, i % 256,
             (3 * i) % 256, (7 * i) % 300, i == 17001 ? " 4 5" : "", end);
    pts_body += line;
    ptx_body += line;
    snprintf(line, sizeof line, "%.3f %.3f %.3f%s", x, y, z, end);
    pcd_body += i % 211 == 0 ? "\n" : line;
    snprintf(line, sizeof line, "#%d = CARTESIAN_POINT ( '', ( %.3f, %.3f, %.3f ) ) ;%s", i, x, y,
             z, end);
    stp_body += line;
    if (i % 5 == 0) stp_body += "#9 = DIRECTION ( '', ( 0., 0., 1. ) ) ;\n";
  }
  const std::string declared = std::to_string(n - 500);
  const struct {
    int (*reader)(char*);
    const char* name;
    std::string text;
  } cases[] = {
      {OpenPtsFile, "p.pts", declared + "\n" + pts_body},
      {OpenPtsFile, "q.pts", "# no count\n" + pts_body},
      {OpenPtxFile, "p.ptx",
       "100\n" + std::to_string((n - 500) / 100) + "\n" + kPtxHead + ptx_body},
      {OpenPcdFile, "p.pcd",
       "VERSION 0.7\nFIELDS x y z\nSIZE 4 4 4 4\nTYPE F F F\nCOUNT 1 1 1\nWIDTH " + declared +
           "\nHEIGHT 1\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS " + declared + "\nDATA ascii\n" + pcd_body},
      {OpenStpFile, "p.stp", "ISO-10303-21;\nDATA;\n" + stp_body + "ENDSEC;\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GT(c.text.size(), 500000u);  // several pieces
    std::string out[2];
    std::vector<float> stored[2];
    std::vector<std::array<int, 3>> colours[2];
    const int parts[2] = {1, 6};
    for (int k = 0; k < 2; k++) {
      cloud::read_parts_override = parts[k];
      testing::internal::CaptureStdout();
      const int rc = read(c.reader, c.text, c.name);
      out[k] = testing::internal::GetCapturedStdout();
      cloud::read_parts_override = 0;
      ASSERT_EQ(rc, 0);
      stored[k].assign(at_r, at_r + 3 * n_atoms);
      for (int i = 0; i < n_atoms; i++) colours[k].push_back(colour(i));
    }
    EXPECT_GT(stored[0].size(), 3u * 20000);
    EXPECT_EQ(out[1], out[0]);
    EXPECT_TRUE(stored[1] == stored[0]);
    EXPECT_TRUE(colours[1] == colours[0]);
  }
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
