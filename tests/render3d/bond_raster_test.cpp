// The wire-style bond rasteriser: core and halo ids, the halves, clipped ends, bonds taller than
// the old 3000-row tables, bonds far outside the buffer, and crossing bonds.
#include <gtest/gtest.h>

#include <vector>

#include "core/display.h"
#include "core/settings.h"
#include "render3d/bond_raster.h"
#include "render3d/bonds.h"
#include "render3d/camera.h"
#include "render3d/frame.h"
#include "render3d/groups.h"
#include "render3d/palette.h"
#include "render3d/raster_dispatch.h"
#include "render3d/render3d.h"
#include "render3d/rotate.h"
#include "render3d/scene.h"
#include "render_support.h"
#include "support/recorder.h"

namespace dax {

namespace {

struct BondRasterTest : ::testing::Test {
  ScopedRecorder rec;
  void SetUp() override {
    fresh_renderer(120, 90);
    InitMolData();
    show_triangles = show_surface = show_dxf = 0;
    have_persp = 1, persp_plain = 0;
    for (auto& row : RotMat)
      for (float& v : row) v = 0;
    RotMat[0][0] = RotMat[1][1] = RotMat[2][2] = RotMat[3][3] = 1;
    camera_pos = -100, ClipDist = 1, magn_user = 1, dispX = dispY = 0;
    fog_method = 1;
    mol_disp = 1, UseBall = 0, UseStick = 1;
  }
  void TearDown() override {
    mol_disp = 0, UseBall = 1, UseStick = 0;
    global_max_threads = 8;
    for (int g = 0; g < kMaxGroups; g++) grp_show[g] = 1;
  }
  static void atom(float x, float y, float z) {
    ASSERT_EQ(AddBall(6, x, y, z), 0);
    n_atoms++;
  }
  static std::vector<uint32_t> ids(int threads) {
    global_max_threads = threads;
    RadiusElement();
    draw_frame();
    return std::vector<uint32_t>(Abuffer, Abuffer + Axres * Ayres);
  }
  static int count(const std::vector<uint32_t>& v, uint32_t id) {
    int n = 0;
    for (uint32_t x : v) n += x == id;
    return n;
  }
  static uint32_t core(int k) { return static_cast<uint32_t>(n_atoms + k + 1); }
  static uint32_t halo(int k) { return ~static_cast<uint32_t>(n_atoms + k); }
};

}  // namespace

TEST_F(BondRasterTest, CoreHaloAndDirectionTheSameOnOneOrTwoThreads) {
  atom(-10, 0, -3), atom(10, 4, 3);
  AddBond(0, 1, 0);
  const auto one = ids(1);
  const std::vector<float> d1(Dbuffer, Dbuffer + Axres * Ayres);
  const auto two = ids(2);
  const std::vector<float> d2(Dbuffer, Dbuffer + Axres * Ayres);
  EXPECT_EQ(one, two);
  EXPECT_EQ(d1, d2);
  EXPECT_GT(count(one, core(0)), 50);
  EXPECT_GT(count(one, halo(0)), count(one, core(0)));
  EXPECT_EQ(count(one, 1u) + count(one, 2u), 0);  // the atoms themselves are not drawn
  EXPECT_GT(bond[0].dir, 0);                      // the first end is farther (depth is -z)
  // The halves drawn by hand: each copy writes only its rows.
  for (int i = 0; i < Axres * Ayres; i++) Abuffer[i] = 0, Dbuffer[i] = 1e19f;
  const int xc = Axres / 2, yc = Ayres / 2;  // the centre of the double-size buffers
  use_x = Axres, use_y = Ayres;
  new_magn = width * magn_user;
  DrawBondsA(xc, yc, Axres, 0, 0);
  for (int y = Ayres / 2; y < Ayres; y++)
    for (int x = 0; x < Axres; x++) ASSERT_EQ(Abuffer[y * Axres + x], 0u) << x << " " << y;
  DrawBondsA2(xc, yc, Axres, 0, 1);
  EXPECT_EQ(std::vector<uint32_t>(Abuffer, Abuffer + Axres * Ayres), one);
}

TEST_F(BondRasterTest, AnEndOutsideTheClipRangeHidesTheWholeBond) {
  atom(-10, 0, 0), atom(10, 0, 0);
  atom(-10, 5, 99.5f), atom(10, 5, 0);  // nearer than the clip distance
  AddBond(0, 1, 0), AddBond(2, 3, 0);
  const auto v = ids(1);
  EXPECT_GT(count(v, core(0)), 0);
  EXPECT_EQ(count(v, core(1)) + count(v, halo(1)), 0);
}

TEST_F(BondRasterTest, TallBondsAreDrawnAndFarOnesNotWrapped) {
  atom(0, -30, 0), atom(0, 30, 0);
  AddBond(0, 1, 0);
  magn_user = 200;  // the bond is thousands of rows tall
  const auto v = ids(2);
  EXPECT_GT(count(v, core(0)), Ayres);  // a stripe through every row
  // Far to the right at a deep zoom: columns beyond 16 bits must not come back as small ones.
  InitMolData();
  atom(330, -1, 0), atom(331, 1, 0);
  AddBond(0, 1, 0);
  const auto w = ids(2);
  EXPECT_EQ(count(w, core(0)) + count(w, halo(0)), 0);
}

TEST_F(BondRasterTest, ANearBondCutsAGapIntoAFarOne) {
  atom(-20, 0, 0), atom(20, 0, 0);      // near, horizontal
  atom(0, -20, -10), atom(0, 20, -10);  // 10 farther, vertical
  AddBond(0, 1, 0), AddBond(2, 3, 0);
  const auto v = ids(1);
  const int xc = Axres / 2, yc = Ayres / 2;
  // Down the far bond's column: its core, then the near bond's halo, core, halo, then its core.
  std::vector<uint32_t> column;
  for (int y = 0; y < Ayres; y++) {
    const uint32_t id = v[y * Axres + xc];
    if (column.empty() || column.back() != id) column.push_back(id);
  }
  const std::vector<uint32_t> want = {core(1), halo(0), core(0), halo(0), core(1)};
  bool found = false;
  for (size_t i = 0; i + want.size() <= column.size(); i++)
    found |= std::equal(want.begin(), want.end(), column.begin() + i);
  EXPECT_TRUE(found);
  EXPECT_EQ(v[yc * Axres + xc], core(0));
}

TEST_F(BondRasterTest, HiddenGroupsHideTheirBondsAndBalls) {
  // Two chains side by side, and a file bond from one to the other.
  atom(-20, -10, 0), atom(20, -10, 0);  // group 0
  atom(-20, 10, 0), atom(20, 10, 0);    // group 1
  set_group(2, 1), set_group(3, 1);
  AddBond(0, 1, 0), AddBond(2, 3, 0), AddBond(1, 3, 0);  // sorted: (0, 1), (1, 3), (2, 3)
  auto drawn = [](const std::vector<uint32_t>& v, int k) { return count(v, core(k)) > 0; };
  grp_show[1] = 0;
  auto v = ids(2);
  EXPECT_TRUE(drawn(v, 0));
  EXPECT_FALSE(drawn(v, 1));  // one of its atoms is hidden
  EXPECT_FALSE(drawn(v, 2));
  grp_show[1] = 1, grp_show[0] = 0;
  v = ids(2);
  EXPECT_FALSE(drawn(v, 0));
  EXPECT_FALSE(drawn(v, 1));
  EXPECT_TRUE(drawn(v, 2));
  // Balls: the atoms of the hidden group are not drawn.
  mol_disp = 0, UseBall = 1, UseStick = 0;
  v = ids(2);
  EXPECT_EQ(count(v, 1u) + count(v, 2u), 0);
  EXPECT_GT(count(v, 3u), 0);
  // Every point in group 0 and no group array: hiding group 0 empties the scene in both views.
  InitMolData();
  atom(-20, 0, 0), atom(20, 0, 0);
  AddBond(0, 1, 0);
  ASSERT_EQ(have_groups, 0);
  for (int disp : {0, 1}) {
    mol_disp = disp, UseBall = disp == 0, UseStick = disp == 1;
    grp_show[0] = 1;
    v = ids(2);
    EXPECT_GT(count(v, disp ? core(0) : 1u), 0) << disp;
    grp_show[0] = 0;
    v = ids(2);
    EXPECT_EQ(v, std::vector<uint32_t>(v.size(), v[0])) << disp;  // nothing but the background
  }
}

}  // namespace dax
