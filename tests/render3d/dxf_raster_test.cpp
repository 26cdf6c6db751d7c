// The DXF entity rasteriser: sampling of segments, bulges, arcs and ellipses, the stamps, the
// layers, and drawings that must not hang or write outside the buffer.
#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "core/settings.h"
#include "render3d/dxf_entity.h"
#include "render3d/dxf_raster.h"
#include "render3d/frame.h"
#include "render3d/groups.h"
#include "render3d/render3d.h"

namespace dax {

namespace {

constexpr int W = 200, H = 160, XC = 100, YC = 80;

struct DxfRasterTest : ::testing::Test {
  std::vector<uint32_t> buf;
  uint32_t* keep_buf = nullptr;
  int keep_w = 0, keep_h = 0;
  float keep_dpi = 0, keep_magn = 0, keep_cam = 0;

  void SetUp() override {
    keep_buf = Abuffer, keep_w = Axres, keep_h = Ayres;
    keep_dpi = global_screen_dpi, keep_magn = new_magn, keep_cam = camera_pos;
    buf.assign(static_cast<size_t>(W) * H, 0);
    Abuffer = buf.data(), Axres = W, Ayres = H;
    global_screen_dpi = 96;
    new_magn = 100, camera_pos = -100;  // one double-size pixel per drawing unit
    show_dxf_inch = 0;
    reset_groups();
    dxf_entity_list.clear();
  }
  void TearDown() override {
    Abuffer = keep_buf, Axres = keep_w, Ayres = keep_h;
    global_screen_dpi = keep_dpi, new_magn = keep_magn, camera_pos = keep_cam;
    dxf_entity_list.clear();
    reset_groups();
  }
  static dxf_entity_type entity(uint32_t kind) {
    dxf_entity_type e{};
    e.kind = kind;
    e.layer = -1;
    e.colour = -1;
    e.valid = 1;
    return e;
  }
  static void line(double x1, double y1, double x2, double y2, double bulge = 0) {
    dxf_entity_type e = entity(dxf_line);
    e.x1 = x1, e.y1 = y1, e.x2 = x2, e.y2 = y2, e.bulge = bulge;
    dxf_entity_list.push_back(e);
  }
  static void arc(double cx, double cy, double r, double a1, double a2, bool mirrored = false) {
    dxf_entity_type e = entity(dxf_arc);
    e.x1 = cx, e.y1 = cy, e.radius = r, e.angle1 = a1, e.angle2 = a2, e.mirrored = mirrored;
    dxf_entity_list.push_back(e);
  }
  static void ellipse(double cx, double cy, double mx, double my, double ratio, double u1,
                      double u2) {
    dxf_entity_type e = entity(dxf_ellipse);
    e.x1 = cx, e.y1 = cy, e.x2 = mx, e.y2 = my, e.raw40 = ratio, e.angle1 = u1, e.angle2 = u2;
    dxf_entity_list.push_back(e);
  }
  void draw() {
    std::fill(buf.begin(), buf.end(), 0u);
    DrawAbuf_dxf(XC, YC, 0, 0, 1);
  }
  // The id at drawing point (x, y), rows counting upward from the centre.
  uint32_t at(int x, int y) const { return buf[static_cast<size_t>(y + YC) * W + (x + XC)]; }
  // Some pixel within d of drawing point (x, y) holds id.
  bool near(double x, double y, uint32_t id, int d = 2) const {
    for (int j = -d; j <= d; j++)
      for (int i = -d; i <= d; i++) {
        const int px = static_cast<int>(lround(x)) + i + XC,
                  py = static_cast<int>(lround(y)) + j + YC;
        if (px >= 0 && px < W && py >= 0 && py < H && buf[static_cast<size_t>(py) * W + px] == id)
          return true;
      }
    return false;
  }
  int count(uint32_t id) const {
    int n = 0;
    for (uint32_t v : buf) n += v == id;
    return n;
  }
};

}  // namespace

TEST_F(DxfRasterTest, StraightSegmentsAreSampledEndToEnd) {
  line(0, 0, 0, 0);  // no length: one sample, a 2 x 2 block
  draw();
  EXPECT_EQ(count(1), 4);
  EXPECT_EQ(at(0, 0), 1u);
  EXPECT_EQ(at(1, 1), 1u);
  dxf_entity_list.clear();
  line(-40, 10, 40, 10);
  draw();
  for (int x = -40; x <= 40; x++) EXPECT_TRUE(near(x, 10, 1, 0)) << x;
  EXPECT_FALSE(near(-44, 10, 1, 1));
  EXPECT_FALSE(near(0, 5, 1, 1));
  // Off-screen segments draw nothing; one crossing the view draws across it.
  dxf_entity_list.clear();
  line(-500, 0, -300, 0);
  line(-1e6, -20, 1e6, -20);
  draw();
  EXPECT_EQ(count(1), 0);
  for (int x = -XC; x < W - XC; x++) EXPECT_TRUE(near(x, -20, 2, 0)) << x;
}

TEST_F(DxfRasterTest, BulgesBendToTheRightForPositiveValues) {
  // A polyline: a first vertex record, then the segment carrying the first vertex's bulge.
  dxf_entity_type first = entity(dxf_first_vertex);
  first.x2 = -30, first.bulge = 1;
  dxf_entity_list.push_back(first);
  dxf_entity_type seg = entity(dxf_vertex);
  seg.x1 = -30, seg.x2 = 30;
  dxf_entity_list.push_back(seg);
  draw();
  EXPECT_TRUE(near(0, -30, 2));  // the half circle below a rightward travel
  EXPECT_TRUE(near(-21, -21, 2));
  EXPECT_FALSE(near(0, 30, 2));
  EXPECT_FALSE(near(0, 0, 2, 3));
  // Bulge 2 (above 1.8) is drawn straight; so is a bulged line of no length.
  dxf_entity_list.clear();
  line(-30, 0, 30, 0, 2);
  line(5, 5, 5, 5, 1);
  draw();
  EXPECT_TRUE(near(0, 0, 1, 0));
  EXPECT_FALSE(near(0, -30, 1));
  EXPECT_EQ(count(2), 4);
  // A first vertex record of a polyline at index 0 is straight with no bulge before it.
  dxf_entity_list.clear();
  seg.bulge = 1;
  dxf_entity_list.push_back(seg);
  draw();
  EXPECT_TRUE(near(0, 0, 1, 0));
}

TEST_F(DxfRasterTest, ArcsRunCounterClockwiseThroughZero) {
  arc(0, 0, 50, 350, 10);
  draw();
  EXPECT_TRUE(near(50, 0, 1));
  EXPECT_TRUE(near(50 * cos(0.15), 50 * sin(0.15), 1));
  EXPECT_FALSE(near(50 * cos(0.5), 50 * sin(0.5), 1));
  EXPECT_FALSE(near(-50, 0, 1));
  // Mirrored: 0..90 becomes 360 down to 270, the fourth quadrant.
  dxf_entity_list.clear();
  arc(0, 0, 50, 0, 90, true);
  draw();
  EXPECT_TRUE(near(35.36, -35.36, 1));
  EXPECT_FALSE(near(35.36, 35.36, 1));
  // A circle: all the way round.
  dxf_entity_list.clear();
  dxf_entity_type c = entity(dxf_circle);
  c.radius = 40, c.angle1 = 123, c.angle2 = 5;
  dxf_entity_list.push_back(c);
  draw();
  for (int a = 0; a < 360; a += 15)
    EXPECT_TRUE(near(40 * cos(a * M_PI / 180), 40 * sin(a * M_PI / 180), 1)) << a;
}

TEST_F(DxfRasterTest, EllipsesFollowTheParametricForm) {
  // Major axis 60 along 30 degrees, minor 30: every drawn pixel lies on the ellipse.
  const double rot = 30 * M_PI / 180;
  ellipse(0, 0, 60 * cos(rot), 60 * sin(rot), 0.5, 0, 2 * M_PI);
  draw();
  int on = 0;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      if (buf[static_cast<size_t>(y) * W + x] != 1) continue;
      const double dx = x - XC, dy = y - YC;
      const double u = dx * cos(rot) + dy * sin(rot), v = -dx * sin(rot) + dy * cos(rot);
      EXPECT_NEAR(hypot(u / 60, v / 30), 1.0, 0.08) << x << "," << y;
      on++;
    }
  EXPECT_GT(on, 200);
  // A quarter from the major-axis end to the minor-axis end; the end below the start wraps.
  dxf_entity_list.clear();
  ellipse(0, 0, 60, 0, 0.5, 0, M_PI / 2);
  ellipse(0, 0, 60, 0, 0.5, 1.5 * M_PI, 0);
  draw();
  EXPECT_TRUE(near(60, 0, 1));
  EXPECT_TRUE(near(0, 30, 1));
  EXPECT_FALSE(near(-60, 0, 1));
  EXPECT_TRUE(near(0, -30, 2));
  EXPECT_FALSE(near(0, 30, 2));
  // A ratio above 1, a zero axis and a zero ratio draw nothing.
  dxf_entity_list.clear();
  ellipse(0, 0, 60, 0, 1.5, 0, 2 * M_PI);
  ellipse(0, 0, 0, 0, 0.5, 0, 2 * M_PI);
  ellipse(0, 0, 60, 0, 0, 0, 2 * M_PI);
  draw();
  EXPECT_EQ(count(1) + count(2) + count(3), 0);
}

TEST_F(DxfRasterTest, LayersHideTheirEntitiesAndLaterEntitiesWin) {
  line(-20, 0, 20, 0);
  dxf_entity_list.back().layer = 0;
  line(-20, 0, 20, 0);
  dxf_entity_list.back().layer = 3000;  // beyond the layer tables: drawn, nothing read outside
  line(0, -20, 0, 20);
  dxf_entity_list.back().layer = 1;
  grp_show[grp_sort[1]] = 0;
  draw();
  EXPECT_EQ(at(10, 0), 2u);
  EXPECT_EQ(count(3), 0);
  EXPECT_EQ(at(0, 10), 0u);
  grp_show[grp_sort[1]] = 1;
  draw();
  EXPECT_EQ(at(0, 10), 3u);
  EXPECT_EQ(at(0, 0), 3u);  // the crossing keeps the later entity
}

TEST_F(DxfRasterTest, StampsFollowTheResolutionAndClipAtTheBorder) {
  line(0, 0, 0, 0);
  const struct {
    float dpi;
    int pixels;
  } cases[] = {{96, 4}, {200, 16}, {600, 32}};  // 2 x 2 samples of 1, 3 x 3 and 21 pixels
  for (const auto& c : cases) {
    global_screen_dpi = c.dpi;
    draw();
    EXPECT_EQ(count(1), c.pixels) << c.dpi;
  }
  // A wide arc at screen dpi uses its line width: 1 mm at 96 dpi is 4 pixels, the 21-pixel stamp.
  global_screen_dpi = 96;
  dxf_entity_list.clear();
  arc(0, 0, 30, 0, 0.01);
  dxf_entity_list.back().thickness = 1.0f;
  draw();
  EXPECT_EQ(at(28, -2), 0u);
  EXPECT_EQ(at(30, 2), 1u);
  // At the right border the 5 x 5 stamps are cut, never wrapped onto the next row's start.
  global_screen_dpi = 600;
  dxf_entity_list.clear();
  line(W - XC - 1, 0, W - XC - 1, 0);
  draw();
  for (int y = 0; y < H; y++) EXPECT_EQ(buf[static_cast<size_t>(y) * W], 0u) << y;
  EXPECT_GT(count(1), 0);
}

TEST_F(DxfRasterTest, HostileNumbersEnd) {
  const double nan = NAN, inf = INFINITY;
  line(0, 0, 1e-300, 0, 1);  // a bulge over (next to) no length
  line(nan, 0, 10, 10, 1);   // not a number
  line(0, 0, 1e38, 1e38);    // beyond float range
  line(-1e30, 5, 1e30, 5);   // across the view at a huge length
  line(-1e15, -1e15, 1e15, 1e15, 0.5);
  arc(0, 0, 10, nan, 90);
  arc(0, 0, 10, 0, 1e20);
  arc(0, 0, 10, -1e300, 1e300);
  arc(0, 0, inf, 0, 90);
  arc(0, 0, 1e12, 0, 360);  // far larger than the view
  ellipse(0, 0, 1e12, 0, 0.5, 0, 1e20);
  ellipse(0, 0, 10, 0, 0.5, nan, 1);
  ellipse(nan, 0, 10, 0, 0.5, 0, 1);
  dxf_entity_type c = entity(dxf_circle);
  c.radius = 50, c.thickness = 1e30f;
  dxf_entity_list.push_back(c);
  draw();
  new_magn = 1e30f;  // zoomed in without end
  draw();
  new_magn = 1e-30f;
  draw();
}

TEST_F(DxfRasterTest, ListHelpers) {
  line(0, 0, 1, 1);
  dxf_entity_list.back().layer = 4;
  EXPECT_EQ(dxf_entities_size(), 1);
  EXPECT_EQ(dxf_get_group(0), 4);
  EXPECT_EQ(dxf_get_group(1), -1);
  EXPECT_EQ(dxf_get_group(-1), -1);
}

}  // namespace dax
