// The DXF reader: the entities and their points, polylines, splines, text, units, layers and
// colours, the extents and the zoom, real files written by a CAD library, and hostile files.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "../../render3d/render_support.h"
#include "app/input.h"
#include "core/content.h"
#include "core/display.h"
#include "core/filebuf.h"
#include "core/image.h"
#include "core/settings.h"
#include "core/status.h"
#include "model_io/drawing/dxf.h"
#include "model_io/drawing/stroke_font.h"
#include "model_io/model_io.h"
#include "render3d/dxf_entity.h"
#include "render3d/frame.h"
#include "render3d/groups.h"
#include "render3d/raster_dispatch.h"
#include "render3d/render3d.h"
#include "render3d/scene.h"
#include "support/reader_check.h"
#include "support/recorder.h"
#include "support/tools.h"

namespace dax {

namespace {

// A DXF text from group code / value pairs.
std::string dxf(const std::vector<std::string>& pairs) {
  std::string s;
  for (const std::string& p : pairs) s += p + "\n";
  return s;
}
// An ENTITIES section holding the pairs, then EOF.
std::string entities(const std::vector<std::string>& pairs, const std::string& head = "") {
  std::vector<std::string> all = {"0", "SECTION", "2", "ENTITIES"};
  all.insert(all.end(), pairs.begin(), pairs.end());
  all.insert(all.end(), {"0", "ENDSEC", "0", "EOF"});
  return head + dxf(all);
}

struct DxfTest : ::testing::Test {
  ScopedRecorder rec;
  void SetUp() override {
    fresh_renderer(80, 60);
    show_dxf_inch = 0;
  }
  static int read(const std::string& s) {
    open_bytes(s.data(), s.size(), "test.dxf");
    return OpenDxfFile(nullptr);
  }
  static size_t count(uint32_t kind) {
    size_t n = 0;
    for (const dxf_entity_type& e : dxf_entity_list) n += e.kind == kind;
    return n;
  }
  static const dxf_entity_type& last(uint32_t kind) {
    static dxf_entity_type none{};
    for (size_t i = dxf_entity_list.size(); i-- > 0;)
      if (dxf_entity_list[i].kind == kind) return dxf_entity_list[i];
    return none;
  }
};

}  // namespace

TEST_F(DxfTest, EntitiesComeWithOnePointEach) {
  const std::string text = entities({"0",  "LINE",    "8",  "walls",
                                     "62", "3",       "10", "1",
                                     "20", "2",       "11", "5",
                                     "21", "6",       "0",  "CIRCLE",
                                     "10", "3",       "20", "4",
                                     "40", "2.5",     "0",  "ARC",
                                     "8",  "0",       "10", "0",
                                     "20", "0",       "40", "1",
                                     "50", "0",       "51", "90",
                                     "0",  "ELLIPSE", "10", "1",
                                     "20", "1",       "11", "4",
                                     "21", "0",       "40", "0.5",
                                     "41", "0",       "42", "6.283185307179586",
                                     "0",  "INSERT",  "10", "9",
                                     "20", "9"});
  EXPECT_EQ(read(text), 0);
  ASSERT_EQ(dxf_entity_list.size(), 4u);
  EXPECT_EQ(n_atoms, 4);
  EXPECT_TRUE(is_content_dxf());
  const dxf_entity_type& l = dxf_entity_list[0];
  EXPECT_EQ(l.kind, static_cast<uint32_t>(dxf_line));
  EXPECT_EQ(l.x1, 1);
  EXPECT_EQ(l.y1, 2);
  EXPECT_EQ(l.x2, 5);
  EXPECT_EQ(l.y2, 6);
  EXPECT_EQ(l.colour, 3);
  EXPECT_EQ(l.src_line, 6);  // the line holding "LINE"
  char name[kGroupName];
  get_group_name(l.layer, name);
  EXPECT_STREQ(name, "walls");
  EXPECT_EQ(at_col[0], 4);  // colour + 1
  const dxf_entity_type& c = dxf_entity_list[1];
  EXPECT_EQ(c.kind, static_cast<uint32_t>(dxf_circle));
  EXPECT_EQ(c.radius, 2.5);
  EXPECT_EQ(c.layer, -1);
  EXPECT_EQ(c.x2, 5);  // the second point left by the line
  EXPECT_EQ(at_col[1], 1);
  EXPECT_EQ(dxf_entity_list[2].angle2, 90);
  EXPECT_EQ(dxf_entity_list[3].raw40, 0.5);
  EXPECT_EQ(dxf_entity_list[3].angle2, 6.283185307179586);
  // Measured extents: every entity as drawn, with 10 % margins: the ellipse reaches x = -3 and
  // y = -1, the circle x = 5.5 and y = 6.5.
  EXPECT_NEAR(auto_xmin, -3 - 0.85, 1e-6);
  EXPECT_NEAR(auto_xmax, 5.5 + 0.85, 1e-6);
  EXPECT_NEAR(auto_ymin, -1 - 0.75, 1e-6);
  EXPECT_NEAR(auto_ymax, 6.5 + 0.75, 1e-6);
  EXPECT_TRUE(std::isfinite(magn_user) && magn_user > 0);
}

TEST_F(DxfTest, PolylinesCloseAndCarryTheirBulges) {
  auto poly = [](const std::string& vertex70) {
    std::vector<std::string> p = {"0", "POLYLINE", "8", "0", "70", "1", "10", "0", "20", "0"};
    const double v[4][3] = {{0, 0, 0}, {10, 0, 1}, {10, 10, 0}, {0, 10, 0}};
    for (const auto& q : v) {
      p.insert(p.end(), {"0", "VERTEX", "10", std::to_string(q[0]), "20", std::to_string(q[1]),
                         "42", std::to_string(q[2])});
      if (!vertex70.empty()) p.insert(p.end(), {"70", vertex70});
    }
    p.insert(p.end(), {"0", "SEQEND"});
    return entities(p);
  };
  ASSERT_EQ(read(poly("")), 0);
  // First vertex, three segments, the closing line.
  ASSERT_EQ(dxf_entity_list.size(), 5u);
  EXPECT_EQ(dxf_entity_list[0].kind, static_cast<uint32_t>(dxf_first_vertex));
  EXPECT_EQ(count(dxf_vertex), 3u);
  const dxf_entity_type& seg = dxf_entity_list[2];  // ends at the vertex with the bulge
  EXPECT_EQ(seg.x1, 10);
  EXPECT_EQ(seg.y1, 0);
  EXPECT_EQ(seg.x2, 10);
  EXPECT_EQ(seg.y2, 10);
  EXPECT_EQ(dxf_entity_list[1].bulge, 1);  // the record ending at (10, 0) holds its bulge
  const dxf_entity_type& close = dxf_entity_list[4];
  EXPECT_EQ(close.kind, static_cast<uint32_t>(dxf_line));
  EXPECT_EQ(close.x1, 0);
  EXPECT_EQ(close.y1, 0);
  EXPECT_EQ(close.x2, 0);
  EXPECT_EQ(close.y2, 10);
  EXPECT_EQ(close.layer, dxf_entity_list[3].layer);
  EXPECT_EQ(n_atoms, 5);
  // A vertex with its own group 70 replaces the closed flag: no closing line.
  ASSERT_EQ(read(poly("0")), 0);
  EXPECT_EQ(dxf_entity_list.size(), 4u);
}

TEST_F(DxfTest, LightWeightPolylinesAreDrawnAsVertexRecords) {
  const std::string text = entities(
      {"0",  "LWPOLYLINE", "8",  "outline", "62", "256", "90", "4",  "70", "1",  "10", "0",  "20",
       "0",  "10",         "10", "20",      "0",  "42",  "1",  "10", "10", "20", "10", "10", "0",
       "20", "10",         "0",  "LINE",    "10", "0",   "20", "0",  "11", "1",  "21", "1"},
      dxf({"0", "SECTION", "2", "TABLES", "0", "TABLE", "2", "LAYER", "0", "LAYER", "2", "outline",
           "62", "5", "0", "ENDTAB", "0", "ENDSEC"}));
  ASSERT_EQ(read(text), 0);
  // First vertex, three segments, the closing segment, then the line.
  ASSERT_EQ(dxf_entity_list.size(), 6u);
  EXPECT_EQ(dxf_entity_list[0].kind, static_cast<uint32_t>(dxf_first_vertex));
  for (int i = 1; i <= 4; i++)
    EXPECT_EQ(dxf_entity_list[i].kind, static_cast<uint32_t>(dxf_vertex));
  EXPECT_EQ(dxf_entity_list[2].x1, 10);
  EXPECT_EQ(dxf_entity_list[2].y2, 10);
  EXPECT_EQ(dxf_entity_list[1].bulge, 1);  // the vertex (10, 0) bends the next segment
  EXPECT_EQ(dxf_entity_list[4].x1, 0);
  EXPECT_EQ(dxf_entity_list[4].y1, 10);
  EXPECT_EQ(dxf_entity_list[4].x2, 0);
  EXPECT_EQ(dxf_entity_list[4].y2, 0);
  // Colour 256 is the layer's colour.
  EXPECT_EQ(dxf_entity_list[1].colour, -1);
  EXPECT_EQ(at_col[1], 6);
  EXPECT_EQ(dxf_entity_list[5].kind, static_cast<uint32_t>(dxf_line));
  EXPECT_EQ(n_atoms, 6);
}

TEST_F(DxfTest, UnitsCodeLinesAndTheEndOfText) {
  const struct {
    std::string units;
    double factor;
  } cases[] = {{"1", 25.4}, {"6", 1000}, {"25", 1}, {"-3", 1}, {"1e30", 1}};
  for (const auto& c : cases) {
    const std::string head =
        dxf({"0", "SECTION", "2", "HEADER", "9", "$INSUNITS", "70", c.units, "0", "ENDSEC"});
    ASSERT_EQ(read(entities({"0", "CIRCLE", "10", "2", "20", "1", "40", "3"}, head)), 0);
    ASSERT_EQ(dxf_entity_list.size(), 1u) << c.units;
    EXPECT_DOUBLE_EQ(dxf_entity_list[0].x1, 2 * c.factor) << c.units;
    EXPECT_DOUBLE_EQ(dxf_entity_list[0].radius, 3 * c.factor) << c.units;
    EXPECT_DOUBLE_EQ(dxf_entity_list[0].raw40, 3) << c.units;
  }
  // " 0" is code 0, "10.7" is code 10; a 0x1A byte ends the text.
  std::string t = dxf({"  0", "SECTION", "2",  "ENTITIES", "0",  "LINE", "10.7", "4",  "20",
                       "0",   "11",      "1",  "21",       "1",  "0",    "LINE", "10", "7",
                       "20",  "0",       "11", "1",        "21", "1",    "0"});
  t += '\x1a';
  t += dxf({"LINE", "10", "8", "20", "0", "11", "1", "21", "1", "0", "EOF"});
  ASSERT_EQ(read(t), 0);
  ASSERT_EQ(dxf_entity_list.size(), 2u);
  EXPECT_EQ(dxf_entity_list[0].x1, 4);
  EXPECT_EQ(have_eof, 1);
}

TEST_F(DxfTest, SplinesAreTheirControlPolygon) {
  auto spline = [](const std::string& n) {
    return entities({"0",  "SPLINE", "73", n,   "10", "0", "20", "0", "10", "1", "20", "1",
                     "10", "2",      "20", "0", "10", "3", "20", "1", "11", "9", "21", "9",
                     "0",  "LINE",   "10", "0", "20", "0", "11", "0", "21", "0"});
  };
  ASSERT_EQ(read(spline("4")), 0);
  ASSERT_EQ(count(dxf_line), 4u);  // three spline segments and the line
  EXPECT_EQ(dxf_entity_list[2].x1, 2);
  EXPECT_EQ(dxf_entity_list[2].x2, 3);
  EXPECT_EQ(dxf_entity_list[2].y2, 1);
  ASSERT_EQ(read(spline("2")), 0);
  ASSERT_EQ(count(dxf_line), 2u);
  EXPECT_EQ(dxf_entity_list[0].x1, 0);
  EXPECT_EQ(dxf_entity_list[0].x2, 1);
  EXPECT_EQ(n_atoms, 2);
}

TEST_F(DxfTest, TextIsDrawnInTheStrokeFont) {
  // Height 30: one drawing unit per font unit.
  ASSERT_EQ(read(entities({"0", "MTEXT", "10", "100", "20", "200", "40", "30", "1", "I\\PI"})), 0);
  ASSERT_EQ(dxf_entity_list.size(), 2u);  // one stroke each
  EXPECT_EQ(dxf_entity_list[0].x1, 104);
  EXPECT_EQ(dxf_entity_list[0].y1, 221);
  EXPECT_EQ(dxf_entity_list[1].x1, 104);
  EXPECT_EQ(dxf_entity_list[1].y1, 221 - 40);
  // Formatting codes, braces and percent escapes; a trailing \P is drawn as it stands.
  const struct {
    std::string value;
    std::string drawn;
  } cases[] = {{"\\fArial;I", "I"}, {"{I}", "I"},     {"%%I", "I"},
               {"%%{I", "I"},       {"I\\P", "I\\P"}, {"\\I", "\\I"}};
  for (const auto& c : cases) {
    ASSERT_EQ(read(entities({"0", "TEXT", "40", "30", "1", c.value})), 0);
    // The strokes drawn: compare with drawing the expected characters one after the other.
    const size_t got = dxf_entity_list.size();
    InitMolData();
    dxf_entity_list.clear();
    font_scale = 1, font_x_pos = font_y_pos = 0;
    for (char ch : c.drawn) font_x_pos += draw_character(ch, 1);
    EXPECT_EQ(got, dxf_entity_list.size()) << c.value;
  }
}

TEST_F(DxfTest, NotANumberDropsLinesAndKeepsArcsOutOfTheExtents) {
  ASSERT_EQ(read(entities({"0",    "LINE", "10",  "nan",   "20", "0",  "11", "1",  "21", "1",  "0",
                           "ARC",  "10",   "inf", "20",    "0",  "40", "1",  "50", "0",  "51", "90",
                           "0",    "LINE", "10",  "1e400", "20", "0",  "11", "1",  "21", "1",  "0",
                           "LINE", "10",   "2",   "20",    "3",  "11", "4",  "21", "5"})),
            0);
  ASSERT_EQ(dxf_entity_list.size(), 2u);
  EXPECT_EQ(dxf_entity_list[0].kind, static_cast<uint32_t>(dxf_arc));
  EXPECT_EQ(dxf_entity_list[0].valid, 0);
  EXPECT_TRUE(std::isfinite(auto_xmin) && std::isfinite(auto_xmax));
  EXPECT_NEAR(auto_xmin, 2 - 0.2, 1e-6);
  EXPECT_NEAR(auto_xmax, 4 + 0.2, 1e-6);
  EXPECT_EQ(n_atoms, 2);
}

// Circles alone frame the drawing by their boxes, near the origin and at survey coordinates far
// from it alike; the view fits them.
TEST_F(DxfTest, CirclesAloneFrameTheDrawing) {
  for (const double off : {0.0, 5200000.0}) {
    const std::string x1 = std::to_string(100 + off), x2 = std::to_string(130 + off);
    const std::string y = std::to_string(100 + off);
    ASSERT_EQ(read(entities({"0", "CIRCLE", "10", x1, "20", y, "40", "10", "0", "CIRCLE", "10", x2,
                             "20", y, "40", "5"})),
              0);
    // x 90..135 and y 90..110, with 10 % margins.
    EXPECT_NEAR(auto_xmin, off + 90 - 4.5, 1e-3) << off;
    EXPECT_NEAR(auto_xmax, off + 135 + 4.5, 1e-3) << off;
    EXPECT_NEAR(auto_ymin, off + 90 - 2, 1e-3) << off;
    EXPECT_NEAR(auto_ymax, off + 110 + 2, 1e-3) << off;
  }
  // Drawn: the circles span most of the view's width, centred.
  ASSERT_EQ(read(entities({"0", "CIRCLE", "10", "100", "20", "100", "40", "10", "0", "CIRCLE", "10",
                           "130", "20", "100", "40", "5"})),
            0);
  draw_frame();
  int x0 = Axres, x1 = -1;
  for (int yy = 0; yy < Ayres; yy++)
    for (int xx = 0; xx < Axres; xx++)
      if (Abuffer[static_cast<size_t>(yy) * Axres + xx])
        x0 = std::min(x0, xx), x1 = std::max(x1, xx);
  ASSERT_GE(x1, 0) << "nothing drawn";
  EXPECT_GT(x1 - x0, Axres / 2);
  EXPECT_NEAR((x0 + x1) / 2.0, Axres / 2.0, 4);
}

TEST_F(DxfTest, ZoomFitsEvenADrawingOfNoExtent) {
  ASSERT_EQ(read(entities({"0", "LINE", "10", "3", "20", "3", "11", "3", "21", "3"})), 0);
  EXPECT_TRUE(std::isfinite(magn_user));
  EXPECT_GT(magn_user, 0);
  ASSERT_EQ(read(entities({"0", "LINE", "10", "-1e300", "20", "0", "11", "1e300", "21", "0"})), 0);
  EXPECT_TRUE(std::isfinite(magn_user));
  // The fit: 0.93 of the smaller of the two scales, centred.
  ASSERT_EQ(read(entities({"0", "LINE", "10", "0", "20", "0", "11", "100", "21", "50"})), 0);
  const double L = 80, sx = 2 * L / 120, sy = 60.0 * 2 * L / 80 / 60;
  EXPECT_NEAR(magn_user, 0.93 * std::min(sx, sy), 1e-5);
  EXPECT_EQ(dispX, -static_cast<int>(50 * static_cast<double>(magn_user) * 80 / L));
  dxf_zoom_1_1();  // no header extents: the default square
  EXPECT_NEAR(magn_user, 0.93 * std::min(2 * L, 60.0 * 2 * L / 80), 1e-3);
}

TEST_F(DxfTest, LayersTakeTheirTableColours) {
  const std::string head = dxf({"0", "SECTION", "2",  "TABLES", "0",  "TABLE",  "2", "LAYER",
                                "0", "LAYER",   "2",  "b",      "62", "1",      "0", "LAYER",
                                "2", "a",       "62", "-3",     "0",  "ENDTAB", "0", "ENDSEC"});
  ASSERT_EQ(read(entities(
                {"0",    "LINE", "8", "a",  "10", "0",  "20", "0",  "11", "1",  "21", "1",  "0",
                 "LINE", "8",    "b", "10", "0",  "20", "0",  "11", "1",  "21", "1",  "62", "1e30"},
                head)),
            0);
  ASSERT_EQ(dxf_entity_list.size(), 2u);
  // Sorted: a is now 0, b is 1; colours stay with the former numbers through grp_sort.
  EXPECT_EQ(dxf_entity_list[0].layer, 0);
  EXPECT_EQ(dxf_entity_list[1].layer, 1);
  EXPECT_EQ(get_group_color(0), 3);  // a layer that is off keeps its colour
  EXPECT_EQ(get_group_color(1), 1);
  EXPECT_EQ(at_col[0], 4);
  EXPECT_GE(dxf_entity_list[1].colour, -255);
  EXPECT_LE(dxf_entity_list[1].colour, 255);
}

TEST_F(DxfTest, HostileFilesEndWithTheirPoints) {
  std::string long_line(5000, 'x');
  const std::vector<std::string> files = {
      "",
      "0\n",
      std::string("\0\0\0\0", 4),
      entities({"0", "LINE", "8", long_line, "10", long_line, "20", "0", "0", "TEXT", "1",
                long_line + "\\" + long_line}),
      entities({"0", "SPLINE", "73", "99999999999", "10", "1", "20", "1", "0", "SPLINE", "73", "-5",
                "10", "1", "20", "1"}),
      entities({"1e300", "LINE",       "-1e300", "x",    "nan", "y",    "62", "nan",
                "0",     "LWPOLYLINE", "70",     "1e40", "10",  "nan",  "20", "inf",
                "42",    "nan",        "10",     "1",    "42",  "1e300"}),
      dxf({"0",  "SECTION", "2", "TABLES",  "0",  "LAYER",  "2",  long_line, "62", "7",
           "0",  "ENDSEC",  "0", "SECTION", "2",  "HEADER", "9",  "$EXTMIN", "10", "nan",
           "20", "-inf",    "9", "$EXTMAX", "10", "1e308",  "20", "1e308"}),
      entities({"0", "TEXT", "40", "1e300", "10", "1e300", "1", "HELLO", "0", "MTEXT", "40", "nan",
                "1", "\\P\\P\\P%%%%"}),
  };
  for (const std::string& f : files) {
    read(f);
    EXPECT_EQ(static_cast<size_t>(n_atoms), dxf_entity_list.size());
    EXPECT_TRUE(std::isfinite(magn_user));
    draw_frame();
  }
}

TEST_F(DxfTest, DamagedDrawingsOpenThroughTheViewer) {
  const std::string text = entities(
      {"0",  "LINE", "8",   "a",       "62",         "1",  "10",  "0",   "20",   "0",  "11",
       "10", "21",   "10",  "0",       "LWPOLYLINE", "70", "1",   "10",  "0",    "20", "0",
       "42", "0.5",  "10",  "5",       "20",         "0",  "0",   "ARC", "10",   "0",  "20",
       "0",  "40",   "3",   "50",      "10",         "51", "300", "0",   "TEXT", "40", "2",
       "1",  "Ab",   "0",   "ELLIPSE", "10",         "1",  "20",  "1",   "11",   "3",  "21",
       "1",  "40",   "0.5", "41",      "0",          "42", "3"});
  const std::string path = place_file("drawing.dxf", text);
  const ProbeResult r = open_as_viewer(path);
  EXPECT_EQ(r.load_result, 0);
  EXPECT_EQ(r.display_error, 0);
  DamageOptions opt;
  opt.every_prefix_up_to = 0;
  opt.sampled_prefixes = 20;
  opt.changed_copies = 25;
  opt.after_each = [](const std::string&, const ProbeResult&) {
    EXPECT_EQ(static_cast<size_t>(n_atoms), dxf_entity_list.size());
  };
  expect_survives_damage(path, {load_loaded}, opt);
}

// An open of a drawing or a program draws one frame, for the view it leaves: the reader's fit,
// its plot view and the kind's own switch to the plot view ask for more. A redraw of that view
// gives the same picture.
TEST_F(DxfTest, AnOpenDrawsOneFrame) {
  const std::string drawing =
      entities({"0",  "LINE",   "10", "0",  "20", "0",  "11", "40", "21", "10",
                "0",  "CIRCLE", "10", "20", "20", "20", "40", "8",  "0",  "ARC",
                "10", "5",      "20", "30", "40", "4",  "50", "0",  "51", "180"});
  const std::string program = "G0 X0 Y0\nG1 X10 Y0\nG2 X20 Y0 I5 J0\nG1 X20 Y15\n";
  const struct {
    const char* name;
    const std::string& text;
  } files[] = {{"plan.dxf", drawing}, {"part.nc", program}};
  for (const auto& f : files) {
    int64_t before = 0;
    OpenHow how;
    how.view_w = 160, how.view_h = 120;
    how.before_open = [&] { before = frames_drawn; };
    const ProbeResult r = open_as_viewer(place_file(f.name, f.text), how);
    EXPECT_EQ(r.load_result, 0) << f.name;
    EXPECT_EQ(frames_drawn - before, 1) << f.name;
    EXPECT_EQ(frames_held, 0);
    const std::vector<float> shown(img_content, img_content + 4 * 160 * 120);
    PaintNew(0, 0, 0, 0);
    EXPECT_TRUE(std::equal(shown.begin(), shown.end(), img_content)) << f.name;
  }
}

// Drawings of every AutoCAD version written by a CAD library (python3-ezdxf), when it is there.
TEST_F(DxfTest, FilesOfEveryVersionOpenWithTheirEntities) {
  if (system("/usr/bin/python3 -c 'import ezdxf' 2>/dev/null") != 0)
    GTEST_SKIP() << "no python3-ezdxf";
  const std::string dir = test_scratch().path;
  const std::string script =
      place_file("write.py",
                 "import sys, ezdxf\n"
                 "for v in ['R12', 'R2000', 'R2004', 'R2007', 'R2010', 'R2013', 'R2018']:\n"
                 "    d = ezdxf.new(v)\n"
                 "    d.layers.add('red', color=1)\n"
                 "    m = d.modelspace()\n"
                 "    m.add_line((0, 0), (100, 0), dxfattribs={'layer': 'red'})\n"
                 "    m.add_circle((50, 50), 20, dxfattribs={'color': 3})\n"
                 "    m.add_arc((50, 50), 30, 0, 90)\n"
                 "    m.add_text('Hi', dxfattribs={'height': 5})\n"
                 "    if v != 'R12':\n"
                 "        m.add_lwpolyline([(0, 0), (10, 0), (10, 10)], close=True, "
                 "dxfattribs={'layer': 'red'})\n"
                 "        m.add_ellipse((0, 0), (10, 0), 0.5)\n"
                 "    else:\n"
                 "        m.add_polyline2d([(0, 0), (10, 0), (10, 10)], close=True)\n"
                 "    d.saveas(sys.argv[1] + '/' + v + '.dxf')\n");
  ASSERT_EQ(system(("/usr/bin/python3 " + script + " " + dir).c_str()), 0);
  for (const char* v : {"R12", "R2000", "R2004", "R2007", "R2010", "R2013", "R2018"}) {
    const ProbeResult r = open_as_viewer(dir + "/" + v + ".dxf");
    EXPECT_EQ(r.load_result, 0) << v;
    EXPECT_EQ(count(dxf_line) >= 1 + 2, true) << v;  // the line and the text strokes
    EXPECT_EQ(count(dxf_circle), 1u) << v;
    EXPECT_EQ(count(dxf_arc), 1u) << v;
    EXPECT_GE(count(dxf_vertex), 2u) << v;
    EXPECT_EQ(count(dxf_ellipse), strcmp(v, "R12") == 0 ? 0u : 1u) << v;
    EXPECT_EQ(static_cast<size_t>(n_atoms), dxf_entity_list.size()) << v;
    // The library writes metres ($INSUNITS 6) from R2000 on: drawings are shown in millimetres.
    const double u = strcmp(v, "R12") == 0 ? 1 : 1000;
    EXPECT_EQ(dxf_unit, u) << v;
    const dxf_entity_type& c = last(dxf_circle);
    EXPECT_EQ(c.colour, 3) << v;
    EXPECT_EQ(c.radius, 20 * u) << v;
    // The red layer's line takes the layer colour.
    bool red_line = false;
    for (size_t i = 0; i < dxf_entity_list.size(); i++) {
      const dxf_entity_type& e = dxf_entity_list[i];
      if (e.kind == dxf_line && e.x2 == 100 * u && e.y2 == 0) red_line = at_col[i] == 2;
    }
    EXPECT_TRUE(red_line) << v;
  }
}

namespace {

// The object ids of the last frame (Axres x Ayres).
std::vector<uint32_t> frame_ids() {
  return std::vector<uint32_t>(Abuffer, Abuffer + static_cast<size_t>(Axres) * Ayres);
}

// How many drawn pixels of a have no pixel of the same entity in b within two pixels.
int unmatched(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int w, int h) {
  int n = 0;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const uint32_t id = a[static_cast<size_t>(y) * w + x];
      bool found = id == 0;
      for (int j = std::max(0, y - 2); j <= std::min(h - 1, y + 2) && !found; j++)
        for (int i = std::max(0, x - 2); i <= std::min(w - 1, x + 2) && !found; i++)
          found = b[static_cast<size_t>(j) * w + i] == id;
      n += !found;
    }
  return n;
}

int drawn(const std::vector<uint32_t>& a) {
  return static_cast<int>(a.size() - std::count(a.begin(), a.end(), 0u));
}

// The rows where the left ruler marks the stored image: column 1 differs from its colour at the
// top.
std::vector<int> ruler_rows() {
  std::vector<int> rows;
  const float* top = img_content + array4(width, 0, 1);
  for (int y = 0; y < height; y++) {
    const float* p = img_content + array4(width, y, 1);
    if (p[0] != top[0] || p[1] != top[1] || p[2] != top[2]) rows.push_back(y);
  }
  return rows;
}

// The numbers of an exported file, each told as an x, a y or another value: DXF group values
// (10 and 11 x, 20 and 21 y), SVG line attributes (x1, x2, y1, y2) or g-code words (X and I x, Y
// and J y).
struct Number {
  char axis;  // 'x', 'y' or 0
  double v;
};
std::vector<Number> dxf_numbers(const std::string& text) {
  std::vector<Number> out;
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t nl = text.find('\n', at);
    lines.push_back(text.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
    at = nl == std::string::npos ? text.size() : nl + 1;
  }
  for (size_t i = 0; i + 1 < lines.size(); i += 2) {
    const int code = atoi(lines[i].c_str());
    if (code == 0 || code == 2) continue;
    const char axis = code == 10 || code == 11 ? 'x' : code == 20 || code == 21 ? 'y' : 0;
    out.push_back({axis, atof(lines[i + 1].c_str())});
  }
  return out;
}
std::vector<Number> svg_numbers(const std::string& text) {
  std::vector<Number> out;
  for (size_t at = text.find("<line "); at != std::string::npos; at = text.find("<line ", at + 1))
    for (const char* a : {" x1=\"", " y1=\"", " x2=\"", " y2=\""}) {
      const size_t k = text.find(a, at);
      out.push_back({a[1], atof(text.c_str() + k + strlen(a))});
    }
  return out;
}
std::vector<Number> nc_numbers(const std::string& text) {
  std::vector<Number> out;
  for (size_t k = 0; k < text.size(); k++) {
    const char c = text[k];
    if (!strchr("XYIJR", c) || k + 1 >= text.size() || !strchr("-0123456789", text[k + 1]))
      continue;
    out.push_back({c == 'X' || c == 'I'   ? 'x'
                   : c == 'Y' || c == 'J' ? 'y'
                                          : '\0',
                   atof(text.c_str() + k + 1)});
  }
  return out;
}

}  // namespace

// The same drawing written by a CAD library (python3-ezdxf) about the origin and at survey
// coordinates near (500000, 5200000): the survey drawing is drawn as the other one, with its
// rulers, on screen and in print; the readouts and the exports keep the file's coordinates.
TEST_F(DxfTest, DrawingsAtSurveyCoordinatesDrawAsAtTheOrigin) {
  if (system("/usr/bin/python3 -c 'import ezdxf' 2>/dev/null") != 0)
    GTEST_SKIP() << "no python3-ezdxf";
  const std::string dir = test_scratch().path;
  const std::string script = place_file(
      "survey.py",
      "import sys, ezdxf\n"
      "for name, ox, oy in [('origin', 0, 0), ('survey', 500000, 5200000)]:\n"
      "    for full in [True, False]:\n"
      "        d = ezdxf.new('R2010', units=0)\n"
      "        m = d.modelspace()\n"
      "        m.add_line((ox, oy), (ox + 10, oy + 4))\n"
      "        m.add_circle((ox + 5, oy + 2), 1.5)\n"
      "        m.add_arc((ox + 2, oy + 6), 1, 0, 200)\n"
      "        m.add_lwpolyline([(ox, oy + 8, 0, 0, 0.5), (ox + 3, oy + 8), (ox + 3, oy + 10)],\n"
      "                         format='xyseb')\n"
      "        m.add_text('AB', dxfattribs={'height': 0.5, 'insert': (ox + 6, oy + 9)})\n"
      "        if full:\n"
      "            m.add_ellipse((ox + 8, oy + 7), (1.2, 0.4), 0.5)\n"
      "        d.saveas(sys.argv[1] + '/' + name + ('' if full else '_plain') + '.dxf')\n");
  ASSERT_EQ(system(("/usr/bin/python3 " + script + " " + dir).c_str()), 0);
  const double dx = 500000, dy = 5200000;
  struct Seen {
    std::vector<uint32_t> ids;
    std::vector<int> rulers, print_rulers;
    double bx = 0, by = 0;  // the readout over the background
    std::string line;       // the readout over the line
    std::string exports[3];
  } seen[2];
  // The "info" mouse mode shows the readouts; it ends with the test.
  struct InfoMode {
    InfoMode() { current_mouse_mode = 1; }
    ~InfoMode() { current_mouse_mode = 0; }
  } info;
  for (int k = 0; k < 2; k++) {
    Seen& z = seen[k];
    const std::string name = dir + (k == 0 ? "/origin" : "/survey");
    OpenHow how;
    how.view_w = 400, how.view_h = 300;
    ASSERT_EQ(open_as_viewer(name + ".dxf", how).load_result, 0);
    z.ids = frame_ids();
    z.rulers = ruler_rows();
    hover_at(5, 295);
    ASSERT_EQ(sscanf(status_text().c_str(), "X = %lf  Y = %lf", &z.bx, &z.by), 2) << status_text();
    for (int vy = 0; vy < height && z.line.empty(); vy++)
      for (int vx = 0; vx < width && z.line.empty(); vx++)
        if (get_obj_clip_int(2 * vx, 2 * (height - 1 - vy), 0) == 1) {
          hover_at(vx, vy);
          z.line = status_text();
        }
    PaintNew(0, 0, 0, 1);  // the print
    z.print_rulers = ruler_rows();
    ASSERT_EQ(open_as_viewer(name + "_plain.dxf", how).load_result, 0);
    cb_export_dxf(nullptr, nullptr);
    cb_export_svg(nullptr, nullptr);
    cb_export_nc(nullptr, nullptr);
    z.exports[0] = tools::slurp(name + "_plain.dxf.dxf");
    z.exports[1] = tools::slurp(name + "_plain.dxf.svg");
    z.exports[2] = tools::slurp(name + "_plain.dxf.nc");
  }
  const Seen &o = seen[0], &s = seen[1];
  // The frames: every drawn pixel of one has its entity's pixel within two in the other.
  ASSERT_EQ(o.ids.size(), s.ids.size());
  EXPECT_GT(drawn(o.ids), 1000);
  EXPECT_LE(unmatched(o.ids, s.ids, Axres, Ayres), drawn(o.ids) / 200);
  EXPECT_LE(unmatched(s.ids, o.ids, Axres, Ayres), drawn(s.ids) / 200);
  // The rulers mark the same rows.
  for (const auto& r : {std::make_pair(o.rulers, s.rulers), {o.print_rulers, s.print_rulers}}) {
    EXPECT_GT(r.first.size(), 1u);
    EXPECT_EQ(r.first.size(), r.second.size());
    for (size_t i = 0; i < std::min(r.first.size(), r.second.size()); i++)
      EXPECT_NEAR(r.first[i], r.second[i], 1) << i;
  }
  // The readouts: the file's coordinates.
  EXPECT_NEAR(s.bx - o.bx, dx, 0.01);
  EXPECT_NEAR(s.by - o.by, dy, 0.01);
  EXPECT_NE(o.line.find(" 0.000 / 0.000 .. 10.000 / 4.000"), std::string::npos) << o.line;
  EXPECT_NE(s.line.find(" 500000.000 / 5200000.000 .. 500010.000 / 5200004.000"), std::string::npos)
      << s.line;
  // The exports (DXF, SVG, g-code): the same numbers, moved by the drawing's place.
  const std::function<std::vector<Number>(const std::string&)> parse[3] = {dxf_numbers, svg_numbers,
                                                                           nc_numbers};
  const double tol[3] = {1e-4, 0.0015, 2e-6};
  for (int f = 0; f < 3; f++) {
    const std::vector<Number> a = parse[f](o.exports[f]), b = parse[f](s.exports[f]);
    EXPECT_GT(a.size(), 30u) << f;
    EXPECT_EQ(a.size(), b.size()) << f;
    int off = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); i++) {
      const double shift = a[i].axis == 'x' ? dx : a[i].axis == 'y' ? dy : 0;
      off += a[i].axis != b[i].axis || !(fabs(b[i].v - a[i].v - shift) <= tol[f]);
    }
    EXPECT_EQ(off, 0) << "export " << f;
  }
}

// A drawing of every entity kind written by a CAD library (python3-ezdxf): the measured extent
// holds the library's own box of the drawn geometry, and the text's strokes beyond it.
TEST_F(DxfTest, EveryDrawnEntityWidensTheExtent) {
  if (system("/usr/bin/python3 -c 'import ezdxf' 2>/dev/null") != 0)
    GTEST_SKIP() << "no python3-ezdxf";
  const std::string dir = test_scratch().path;
  const std::string script = place_file(
      "every.py",
      "import sys, ezdxf\n"
      "from ezdxf import bbox\n"
      "d = ezdxf.new('R2010', units=4)\n"
      "m = d.modelspace()\n"
      "m.add_line((0, 0), (10, 5))\n"
      "m.add_circle((20, 0), 4)\n"
      "m.add_arc((0, 20), 6, 30, 200)\n"
      "m.add_ellipse((-20, 0), (8, 3), 0.5)\n"
      "m.add_lwpolyline([(0, -10, 0, 0, 1), (10, -10)], format='xyseb')\n"
      "geometry = bbox.extents(m)\n"
      "m.add_text('WIDE', dxfattribs={'height': 4, 'insert': (30, 30)})\n"
      "d.saveas(sys.argv[1] + '/every.dxf')\n"
      "print(geometry.extmin.x, geometry.extmin.y, geometry.extmax.x, geometry.extmax.y)\n");
  FILE* p = popen(("/usr/bin/python3 " + script + " " + dir).c_str(), "r");
  ASSERT_NE(p, nullptr);
  double g[4] = {0, 0, 0, 0};
  const int got = fscanf(p, "%lf %lf %lf %lf", &g[0], &g[1], &g[2], &g[3]);
  ASSERT_EQ(pclose(p), 0);
  ASSERT_EQ(got, 4);
  const ProbeResult r = open_as_viewer(dir + "/every.dxf");
  EXPECT_EQ(r.load_result, 0);
  // The extent without its 10 % margins.
  const double w = (auto_xmax - auto_xmin) / 1.2, h = (auto_ymax - auto_ymin) / 1.2;
  const double box[4] = {auto_xmin + 0.1 * w, auto_ymin + 0.1 * h, auto_xmax - 0.1 * w,
                         auto_ymax - 0.1 * h};
  // The ellipse reaches x = -28.4, the bulge's half circle y = -15, the arc y = 26.
  EXPECT_NEAR(box[0], g[0], 0.05);
  EXPECT_NEAR(box[1], g[1], 0.05);
  EXPECT_GE(box[2], g[2] - 0.05);
  // Text four units high from (30, 30): its strokes, four letters wide and a capital high.
  EXPECT_GT(box[2], 30 + 4 * 2);
  EXPECT_GT(box[3], 30 + 4 * 0.6);
  EXPECT_LT(box[3], 30 + 4 * 1.2);
}

}  // namespace dax
