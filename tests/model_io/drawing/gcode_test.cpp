// The g-code reader (tool paths from NC and water-jet programs), the text sniffers, and the
// g-code export of drawings, read back by the reader.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../render3d/render_support.h"
#include "core/content.h"
#include "core/filebuf.h"
#include "core/openfile.h"
#include "model_io/drawing/gcode.h"
#include "model_io/drawing/gcode_export.h"
#include "model_io/model_io.h"
#include "render3d/dxf_entity.h"
#include "render3d/frame.h"
#include "render3d/groups.h"
#include "render3d/render3d.h"
#include "render3d/scene.h"
#include "support/reader_check.h"
#include "support/recorder.h"

namespace dax {

namespace {

struct GcodeTest : ::testing::Test {
  ScopedRecorder rec;
  void SetUp() override { fresh_renderer(60, 40); }
  static int read(const std::string& s, const char* name = "part.nc") {
    open_bytes(s.data(), s.size(), name);
    return OpenNcFile(nullptr);
  }
  static const dxf_entity_type& e(size_t i) { return dxf_entity_list.at(i); }
};

std::string slurp(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace

TEST_F(GcodeTest, MovesAreModalAndKeepTheirLineNumbers) {
  ASSERT_EQ(read("%\nG0 X1 Y1\nG1 X10 Y0\nX10 Y10\nG28\nG1 X5 Y5\nM30\n"), 0);
  ASSERT_EQ(dxf_entity_list.size(), 3u);
  EXPECT_EQ(n_atoms, 3);
  EXPECT_TRUE(is_content_nc());
  EXPECT_EQ(e(0).x1, 1);
  EXPECT_EQ(e(0).x2, 10);
  EXPECT_EQ(e(0).src_line, 3);
  EXPECT_EQ(e(1).x1, 10);  // no G on the line: G1 still holds
  EXPECT_EQ(e(1).y1, 0);
  EXPECT_EQ(e(1).y2, 10);
  EXPECT_EQ(e(1).src_line, 4);
  EXPECT_EQ(e(2).x1, 0);  // after G28 from the origin, no move drawn for G28 itself
  EXPECT_EQ(e(2).y1, 0);
  EXPECT_EQ(e(2).x2, 5);
  EXPECT_EQ(e(2).kind, static_cast<uint32_t>(dxf_line));
  EXPECT_EQ(e(2).layer, 0);
  // Words: lower case, '=' before the number, G read as an integer, the last value counts.
  ASSERT_EQ(read("g01 x=3 y4 X7\nG1.9 Y-2.5 (Y9 in a comment)\n"), 0);
  ASSERT_EQ(dxf_entity_list.size(), 2u);
  EXPECT_EQ(e(0).x2, 7);
  EXPECT_EQ(e(0).y2, 4);
  EXPECT_EQ(e(1).y2, -2.5);
}

TEST_F(GcodeTest, ArcCentresByDialect) {
  ASSERT_EQ(read("G2 X10 Y0 I5 J0\n"), 0);  // nc: relative centres
  ASSERT_EQ(dxf_entity_list.size(), 1u);
  EXPECT_EQ(e(0).kind, static_cast<uint32_t>(dxf_arc));
  EXPECT_DOUBLE_EQ(e(0).x1, 5);
  EXPECT_DOUBLE_EQ(e(0).y1, 0);
  EXPECT_DOUBLE_EQ(e(0).radius, 5);
  EXPECT_DOUBLE_EQ(e(0).angle1, 0);
  EXPECT_DOUBLE_EQ(e(0).angle2, 180);
  ASSERT_EQ(read("G2 X10 Y0 I5 J0\n", "part.ncp"), 0);  // absolute: the same from the origin
  EXPECT_DOUBLE_EQ(e(0).x1, 5);
  const std::string from = "G1 X10 Y10\nG3 X20 Y10 I5 J0\n";
  ASSERT_EQ(read(from), 0);
  EXPECT_DOUBLE_EQ(e(1).x1, 15);
  EXPECT_EQ(e(1).x2, 10);  // the end of the last straight move
  ASSERT_EQ(read(from, "part.ncp"), 0);
  EXPECT_DOUBLE_EQ(e(1).x1, 5);
  EXPECT_DOUBLE_EQ(e(1).y1, 0);
  // G91 switches to relative centres in nc files; sncp files switch with G162 only.
  const std::string rel = "G90\nG1 X10 Y10\nG91\nG3 X20 Y10 I5 J0\nG162\nG3 X30 Y10 I5 J0\n";
  ASSERT_EQ(read(rel), 0);
  EXPECT_DOUBLE_EQ(e(1).x1, 15);
  ASSERT_EQ(read(rel, "part.sncp"), 0);
  EXPECT_DOUBLE_EQ(e(1).x1, 5);   // G91 did nothing
  EXPECT_DOUBLE_EQ(e(2).x1, 25);  // G162 did
  // Content names the dialect of .iso files and water-jet programs.
  ASSERT_EQ(read("(NcpProgram)\nG1 X10 Y10\nG3 X20 Y10 I5 J0\n", "part.iso"), 0);
  EXPECT_DOUBLE_EQ(e(1).x1, 5);
  ASSERT_EQ(read("(ByJetFlex)\nG1 X10 Y10\nG91\nG3 X20 Y10 I5 J0\n"), 0);
  EXPECT_DOUBLE_EQ(e(1).x1, 15);  // relative from the nc default; G91 no longer switches
}

TEST_F(GcodeTest, RadiusFormArcs) {
  ASSERT_EQ(read("G3 X10 Y0 R5\nG2 X20 Y0 R5\n", "part.ncp"), 0);
  ASSERT_EQ(dxf_entity_list.size(), 2u);
  EXPECT_NEAR(e(0).x1, 5, 1e-9);
  EXPECT_NEAR(e(0).y1, 0, 1e-9);
  EXPECT_DOUBLE_EQ(e(0).radius, 5);
  // A radius below half the chord has no centre: the move is drawn straight.
  ASSERT_EQ(read("G3 X10 Y0 R1\nG2 X10 Y0 R3\n", "part.ncp"), 0);
  ASSERT_EQ(dxf_entity_list.size(), 2u);
  EXPECT_EQ(e(0).kind, static_cast<uint32_t>(dxf_line));
  EXPECT_EQ(e(0).x2, 10);
  for (size_t i = 0; i < dxf_entity_list.size(); i++) {
    EXPECT_TRUE(std::isfinite(e(i).x1) && std::isfinite(e(i).angle1)) << i;
  }
  // Centre on the start point: G3 makes nothing; G2 nothing when relative, radius 0 otherwise.
  ASSERT_EQ(read("G3 X1 Y1 I0 J0\nG2 X2 Y2 I0 J0\n"), 0);
  EXPECT_EQ(dxf_entity_list.size(), 0u);
  ASSERT_EQ(read("G2 X1 Y1 I0 J0\n", "part.ncp"), 0);
  ASSERT_EQ(dxf_entity_list.size(), 1u);
  EXPECT_EQ(e(0).radius, 0);
}

// R gives the centre in both centre modes: .nc reads I and J relative to the start, and an arc
// given by R is drawn about the centre at that radius from both ends. A line that gives I or J
// (and no R) is drawn about that centre, at the distance of the start; a line with neither keeps
// the form of the arc before it.
TEST_F(GcodeTest, RadiusFormArcsInEitherCentreMode) {
  for (const char* name : {"part.nc", "part.ncp"}) {
    ASSERT_EQ(read("G0 X0 Y0\nG2 X3 Y0 R1.5\nX6\nG3 X8 Y2 R2\n", name), 0) << name;
    ASSERT_EQ(dxf_entity_list.size(), 3u) << name;
    EXPECT_NEAR(e(0).x1, 1.5, 1e-12) << name;  // the half circle over the chord
    EXPECT_NEAR(e(0).y1, 0, 1e-12) << name;
    EXPECT_EQ(e(0).radius, 1.5) << name;
    EXPECT_NEAR(e(0).angle1, 0, 1e-9) << name;  // clockwise from 180 to 0: the upper half
    EXPECT_NEAR(e(0).angle2, 180, 1e-9) << name;
    EXPECT_NEAR(e(1).x1, 4.5, 1e-12) << name;  // no form on the line: R still holds
    EXPECT_NEAR(e(2).x1, 6, 1e-12) << name;    // G3 from (6, 0): centre left of the chord
    EXPECT_NEAR(e(2).y1, 2, 1e-12) << name;
  }
  // After an R arc, a line with I and J is drawn about that centre through its start.
  ASSERT_EQ(read("G2 X3 Y0 R1.5\nG2 X9 Y0 I3 J0\n"), 0);
  ASSERT_EQ(dxf_entity_list.size(), 2u);
  EXPECT_EQ(e(1).kind, static_cast<uint32_t>(dxf_arc));
  EXPECT_EQ(e(1).x1, 6);
  EXPECT_EQ(e(1).radius, 3);
}

// A line without a word that moves the tool (X, Y, I, J, R or G) moves nothing, whatever the
// modal G: an arc is not drawn again by the "%" that ends the program.
TEST_F(GcodeTest, LinesWithoutMotionWordsMoveNothing) {
  for (const char* tail : {"%", "", "O1234", "N20", "F300 S1000", "Z-2", "T1 M6", "(note)"}) {
    ASSERT_EQ(read(std::string("G0 X25 Y25\nG3 X40 Y25 I7.5 J7.5\n") + tail + "\nM30\n%\n"), 0);
    ASSERT_EQ(dxf_entity_list.size(), 1u) << tail;
    EXPECT_EQ(e(0).src_line, 2) << tail;
    ASSERT_EQ(read(std::string("G1 X5 Y5\n") + tail + "\nG1 X6\n"), 0);
    ASSERT_EQ(dxf_entity_list.size(), 2u) << tail;
    EXPECT_EQ(e(1).src_line, 3) << tail;
    EXPECT_EQ(e(1).x1, 5) << tail;
  }
  // A line with words keeps the modal G and centre: the arc again, from its end.
  ASSERT_EQ(read("G0 X25 Y25\nG3 X40 Y25 I7.5 J7.5\nX55 Y25\n"), 0);
  ASSERT_EQ(dxf_entity_list.size(), 2u);
  EXPECT_EQ(e(1).x1, 47.5);
}

TEST_F(GcodeTest, CommentsAndLinesThatMoveNothing) {
  // A line that is a comment draws nothing, but its words are taken; one after code is cut off.
  ASSERT_EQ(read("; G1 X5\nG1 Y2\nG1 X8 ;cut X99\n# note\nM3 X1\n"), 0);
  ASSERT_EQ(dxf_entity_list.size(), 2u);
  EXPECT_EQ(e(0).x1, 0);
  EXPECT_EQ(e(0).x2, 5);  // X from the comment line
  EXPECT_EQ(e(0).y2, 2);
  EXPECT_EQ(e(1).x2, 8);
  EXPECT_EQ(e(1).src_line, 3);
  // A first line naming Slic3r is only counted.
  ASSERT_EQ(read("; generated by Slic3r G1 X9\nG1 Y1\n"), 0);
  ASSERT_EQ(dxf_entity_list.size(), 1u);
  EXPECT_EQ(e(0).x2, 0);
  EXPECT_EQ(e(0).src_line, 2);
}

TEST_F(GcodeTest, SniffersTellTextAndGcode) {
  const struct {
    std::string bytes;
    float text, gcode;
  } cases[] = {
      {"", 1, 0},
      {std::string(4999, 'a'), 1, 0},
      {std::string(10000, 'a'), 0, 0},
      {std::string(10000, 'a') + std::string(5, '\n'), 1, 0},
      {std::string("G1\0X", 4), 0, 0},
      {std::string("abc\0", 4), 1, 0},  // a zero as the last byte is allowed
      {"G1 X1\nG1 X2\n", 1, 1},
      {"GGGG\n", 1, 0},  // n < 5 g
      {"\n\n\nG\n", 1, 0},
      {"G1 X1 Y1 Z0 F100 S0\n", 1, 1},
  };
  for (const auto& c : cases) {
    open_bytes(c.bytes.data(), c.bytes.size(), "x.iso");
    EXPECT_EQ(detect_ascii(), c.text) << c.bytes.size();
    EXPECT_EQ(detect_gcode(), c.gcode) << c.bytes.size();
  }
}

// The box of the pixels a frame drew (ids in Abuffer), as fractions of the buffer: x0, y0, x1, y1.
std::array<double, 4> drawn_box() {
  int x0 = Axres, y0 = Ayres, x1 = -1, y1 = -1;
  for (int y = 0; y < Ayres; y++)
    for (int x = 0; x < Axres; x++)
      if (Abuffer[static_cast<size_t>(y) * Axres + x])
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  return {static_cast<double>(x0) / Axres, static_cast<double>(y0) / Ayres,
          static_cast<double>(x1 + 1) / Axres, static_cast<double>(y1 + 1) / Ayres};
}

// A program of a few units fills the view, centred, whatever its moves: arcs alone (a daisy of
// petals in inches, as a small engraving is), one short straight move, a move of no length.
TEST_F(GcodeTest, ProgramsFillTheViewWhateverTheirSize) {
  fresh_renderer(200, 120);
  std::string daisy = "%\n(daisy, inches)\nG20 G17\nF10\nG0 X1 Y0\n";
  for (int k = 0; k < 8; k++) {
    // Petal k: an arc from one point of the unit circle to the next about a centre outside it.
    const double a0 = k * M_PI / 4, a1 = (k + 1) * M_PI / 4, am = (a0 + a1) / 2;
    const double cx = 1.3 * cos(M_PI / 8) * cos(am), cy = 1.3 * cos(M_PI / 8) * sin(am);
    char line[160];
    snprintf(line, sizeof line, "G3 X%.4f Y%.4f I%.4f J%.4f\n", cos(a1), sin(a1), cx - cos(a0),
             cy - sin(a0));
    daisy += line;
  }
  daisy += "G0 X0.3 Y0\nG3 X0.3 Y0 I-0.3 J0\nM2\n%\n";
  const struct {
    const char* name;
    std::string program;
    bool fills;  // the larger side spans most of the view
  } cases[] = {
      {"daisy", daisy, true},
      {"line", "G0 X2 Y3\nG1 X2.5 Y3.2\n", true},
      {"point", "G0 X40 Y-7\nG1 X40 Y-7\n", false},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(read(c.program), 0) << c.name;
    draw_frame();
    const auto b = drawn_box();
    ASSERT_LT(b[0], b[2]) << c.name << ": nothing drawn";
    EXPECT_NEAR((b[0] + b[2]) / 2, 0.5, 0.03) << c.name;
    EXPECT_NEAR((b[1] + b[3]) / 2, 0.5, 0.03) << c.name;
    const double span = std::max(b[2] - b[0], b[3] - b[1]);
    if (c.fills) {
      EXPECT_GT(span, 0.6) << c.name;
      EXPECT_LE(span, 0.95) << c.name;
    } else {
      EXPECT_LT(span, 0.2) << c.name;
    }
  }
}

TEST_F(GcodeTest, HostileProgramsEnd) {
  std::string long_line = "G1 X" + std::string(5000, '9') + " Y" + std::string(400, '1');
  const std::vector<std::string> programs = {
      long_line + "\n" + long_line,
      "G2 X1e400 Y0 I0 J0\nG3 X" + std::string(400, '9') + " Y0 R1\nG2 X-0 Y-0 R-5\n",
      "G999999999999999999 X1\nG-5 X2\nN99999999999999999999 G1 X3\n",
      std::string("G1 X1\0Y2\nG1 X\0\0\0", 16),
      "G3 X0 Y0 R1e300\nG2 X1e300 Y1e300 R1e-300\n",
  };
  for (const std::string& p : programs) {
    read(p, "part.ncp");
    read(p);
    EXPECT_EQ(static_cast<size_t>(n_atoms), dxf_entity_list.size());
    draw_frame();
  }
  const std::string path =
      place_file("prog.nc", "G0 X0 Y0\nG1 X10 Y5\nG2 X20 Y5 I5 J0\nG3 X20 Y15 R5\nM30\n");
  const ProbeResult r = open_as_viewer(path);
  EXPECT_EQ(r.load_result, 0);
  DamageOptions opt;
  opt.every_prefix_up_to = 0;
  opt.sampled_prefixes = 15;
  opt.changed_copies = 20;
  expect_survives_damage(path, {load_loaded}, opt);
}

// ---- The export --------------------------------------------------------------------------------

namespace {

struct ExportTest : GcodeTest {
  void SetUp() override {
    GcodeTest::SetUp();
    InitMolData();
    reset_groups();
    dxf_entity_list.clear();
  }
  static dxf_entity_type line(double x1, double y1, double x2, double y2, int layer) {
    dxf_entity_type e{};
    e.kind = dxf_line;
    e.x1 = x1, e.y1 = y1, e.x2 = x2, e.y2 = y2;
    e.layer = static_cast<int16_t>(layer);
    e.valid = 1;
    return e;
  }
  static std::string write() {
    const std::string path = test_scratch().path + "/out.nc";
    EXPECT_EQ(write_nc(path.c_str()), 0);
    return slurp(path);
  }
  static const char* head() {
    return "(nc converted from dxf)\n(IJ coordinates are absolute)\nG90 (absolute IJ "
           "coordinates)\nG161 (absolute IJ coordinates)\n";
  }
};

}  // namespace

TEST_F(ExportTest, LayersInOrderJoinedLinesAndArcs) {
  dxf_add_grp("two", 1);
  dxf_add_grp("zero", 1);
  dxf_add_grp("one", 1);
  // Layer numbers as the drawing holds them: 2, 0, 1 in entity order.
  dxf_entity_list = {line(0, 0, 1, 0, 2), line(5, 5, 6, 6, 0), line(6, 6, 7, 6, 0),
                     line(3, 3, 4, 4, 1)};
  dxf_entity_type a{};
  a.kind = dxf_arc, a.radius = 1, a.angle1 = 0, a.angle2 = 90, a.layer = 1;
  dxf_entity_list.push_back(a);
  EXPECT_EQ(write(), std::string(head()) +
                         "(layer two)\nG00 X5.000000 Y5.000000\nG01 X6.000000 Y6.000000\n"
                         "G01 X7.000000 Y6.000000\n"
                         "(layer zero)\nG00 X3.000000 Y3.000000\nG01 X4.000000 Y4.000000\n"
                         "G00 X1.000000 Y0.000000\n"
                         "G03 X0.000000 Y1.000000 I0.000000 J0.000000 R1.000000\n"
                         "(layer one)\nG00 X0.000000 Y0.000000\nG01 X1.000000 Y0.000000\n");
  // A hidden layer writes nothing and is not the last layer written.
  grp_show[grp_sort[1]] = 0;
  const std::string out = write();
  EXPECT_EQ(out.find("(layer zero)"), std::string::npos);
  EXPECT_EQ(out.find("X3.000000"), std::string::npos);
  EXPECT_NE(out.find("(layer one)"), std::string::npos);
}

TEST_F(ExportTest, LayerNamesCannotEndTheComment) {
  dxf_add_grp("x) G01 Z-50 (\x01", 1);
  dxf_entity_list = {line(0, 0, 1, 1, 0)};
  const std::string out = write();
  EXPECT_NE(out.find("(layer x_ G01 Z-50 __)\n"), std::string::npos) << out;
}

TEST_F(ExportTest, EllipsesBecomeTwoArcs) {
  dxf_entity_type el{};
  el.kind = dxf_ellipse, el.x2 = 4, el.raw40 = 0.5, el.angle1 = 0, el.angle2 = 2 * M_PI;
  el.layer = 0;
  dxf_entity_list = {el};
  std::string out = write();
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 4 + 1 + 4);
  EXPECT_NE(out.find("G00 X4.000000 Y0.000000\nG03 X-4.000000 Y"), std::string::npos) << out;
  EXPECT_EQ(out.find("G02"), std::string::npos);
  dxf_entity_list[0].mirrored = 1;
  out = write();
  EXPECT_NE(out.find("G02"), std::string::npos);
  EXPECT_EQ(out.find("G03"), std::string::npos);
  // Three points on a line have no circle.
  double xc = 7, yc = 7, r = 7;
  EXPECT_EQ(fit_arc_ctr(0, 0, 1, 1, 2, 2, &xc, &yc, &r), 9);
  EXPECT_EQ(xc, 7);
  EXPECT_EQ(fit_arc_ctr(1, 0, 0, 1, -1, 0, &xc, &yc, &r), 0);
  EXPECT_NEAR(xc, 0, 1e-12);
  EXPECT_NEAR(yc, 0, 1e-12);
  EXPECT_NEAR(r, 1, 1e-12);
}

TEST_F(ExportTest, ExportedProgramsReopenAsTheSamePaths) {
  dxf_add_grp("0", 1);
  dxf_entity_list = {line(0, 0, 10, 0, 0), line(10, 0, 10, 10, 0)};
  dxf_entity_type a{};
  a.kind = dxf_arc, a.x1 = 20, a.y1 = 20, a.radius = 5, a.angle1 = 30, a.angle2 = 100;
  dxf_entity_list.push_back(a);
  const std::vector<dxf_entity_type> drawn = dxf_entity_list;
  const std::string out = write();
  ASSERT_EQ(read(out, "out.nc"), 0);
  ASSERT_EQ(dxf_entity_list.size(), drawn.size());
  for (size_t i = 0; i < drawn.size(); i++) {
    EXPECT_EQ(e(i).kind, drawn[i].kind) << i;
    EXPECT_NEAR(e(i).x1, drawn[i].x1, 1e-5) << i;
    EXPECT_NEAR(e(i).y1, drawn[i].y1, 1e-5) << i;
    if (drawn[i].kind == dxf_line) {
      EXPECT_NEAR(e(i).x2, drawn[i].x2, 1e-5) << i;
      EXPECT_NEAR(e(i).y2, drawn[i].y2, 1e-5) << i;
    } else {
      EXPECT_NEAR(e(i).radius, drawn[i].radius, 1e-5);
      EXPECT_NEAR(e(i).angle1, drawn[i].angle1, 1e-4);
      EXPECT_NEAR(e(i).angle2, drawn[i].angle2, 1e-4);
    }
  }
}

TEST_F(ExportTest, TheCommandAsksBeforeReplacingAFile) {
  dxf_entity_list = {line(0, 0, 1, 1, 0)};
  const std::string drawing = place_file("part.dxf", "0\nEOF\n");
  snprintf(openfilename, kPathMax, "%s", drawing.c_str());
  set_content_dxf();
  cb_export_nc(nullptr, nullptr);  // no file yet: no question
  EXPECT_TRUE(rec->questions.empty());
  const std::string out = drawing + ".nc";
  EXPECT_EQ(slurp(out).rfind(head(), 0), 0u);
  place_file("part.dxf.nc", "keep");
  rec->answer = 1;  // No
  cb_export_nc(nullptr, nullptr);
  ASSERT_EQ(rec->questions.size(), 1u);
  EXPECT_EQ(rec->questions[0], "file exists, overwrite?");
  EXPECT_EQ(slurp(out), "keep");
  rec->answer = 0;  // Yes
  cb_export_nc(nullptr, nullptr);
  EXPECT_EQ(slurp(out).rfind(head(), 0), 0u);
  // Nothing for content that is not a drawing.
  set_content_nc();
  place_file("part.dxf.nc", "keep");
  cb_export_nc(nullptr, nullptr);
  EXPECT_EQ(slurp(out), "keep");
}

}  // namespace dax
