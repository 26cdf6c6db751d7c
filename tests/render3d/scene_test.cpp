// The scene store: growth of the point arrays, the attributes, triangles and grids.
#include <gtest/gtest.h>

#include <string>

#include "model_io/model_io.h"
#include "render3d/raster_dispatch.h"
#include "render3d/scene.h"

namespace dax {

namespace {

struct SceneTest : ::testing::Test {
  void SetUp() override {
    clr_render();
    SetContent(content_none);
    SetContent(content_points);
    scene_fail_alloc_after = -1;
    zero_center();
    stl_scale = 1;
  }
  void TearDown() override {
    scene_fail_alloc_after = -1;
    stl_uni_color = 0;
    clr_render();
  }
  static void add_points(int n) {
    for (int i = 0; i < n; i++) {
      ASSERT_EQ(AddBall(6, i, 2.0 * i, 3.0 * i), 0);
      n_atoms++;
    }
  }
};

}  // namespace

TEST_F(SceneTest, PointArraysGrowThreefoldThenByAFifth) {
  add_points(8192);
  EXPECT_EQ(atoms_allocated, 8192);
  add_points(1);
  EXPECT_EQ(atoms_allocated, 24576);
  EXPECT_FLOAT_EQ(at_r[3 * 8000 + 1], 16000.0f);  // contents moved with the growth
  ASSERT_EQ(AllocMoreAtoms(110592), 1);
  EXPECT_EQ(AllocMoreAtoms(0), 1);
  EXPECT_EQ(atoms_allocated, 132710);
  EXPECT_EQ(n_atoms, 8193);
}

TEST_F(SceneTest, AllocMoreAtomsOnAnEmptyStoreWithArraysChangesNothing) {
  ASSERT_EQ(AllocMoreAtoms(0), 1);
  float* before = at_r;
  EXPECT_EQ(AllocMoreAtoms(0), 1);
  EXPECT_EQ(at_r, before);
  EXPECT_EQ(atoms_allocated, 8192);
}

TEST_F(SceneTest, ACapacityBelowTheCountCutsTheCount) {
  add_points(10);
  ASSERT_EQ(AllocMoreAtoms(4), 1);
  EXPECT_EQ(atoms_allocated, 4);
  EXPECT_EQ(n_atoms, 4);
  EXPECT_FLOAT_EQ(at_r[3 * 3], 3.0f);
}

TEST_F(SceneTest, AddBallFillsTheSlotWithoutCounting) {
  add_points(2);
  ASSERT_EQ(AddBall(8, 1, 1, 1), 0);
  ASSERT_EQ(AddBall(7, 5, 6, 7), 0);
  EXPECT_EQ(n_atoms, 2);
  EXPECT_EQ(at_col[2], 7);
  EXPECT_FLOAT_EQ(at_r[6], 5.0f);
}

TEST_F(SceneTest, GrowthIsAllOrNothing) {
  add_points(8192);
  float* before = at_r;
  for (int fail_at = 0; fail_at < 6; fail_at++) {
    scene_fail_alloc_after = fail_at;
    EXPECT_EQ(AddBall(6, 1, 1, 1), 1) << fail_at;
    EXPECT_EQ(atoms_allocated, 8192);
    EXPECT_EQ(at_r, before);
    EXPECT_FLOAT_EQ(at_r[3 * 8191 + 2], 3.0f * 8191);
  }
}

TEST_F(SceneTest, Add3BallRollsBackAndTrianglesStayInStep) {
  add_points(8190);
  add_triangle(0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 2, 3, 0);
  ASSERT_EQ(gra_triangles.size(), 1u);
  EXPECT_EQ(n_atoms, 8193);
  // Full capacity is reached inside the next triangle; its growth fails.
  clr_render();
  SetContent(content_points);
  add_points(8191);
  scene_fail_alloc_after = 0;
  add_triangle(0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 2, 3, 0);
  EXPECT_EQ(n_atoms, 8191);
  EXPECT_TRUE(gra_triangles.empty());
}

TEST_F(SceneTest, TriangleNormalsAndColours) {
  add_triangle(0, 0, 0, 2, 0, 0, 0, 2, 0, 9, 9, 9, 10, 20, 30, 77);
  add_triangle(1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 10, 20, 30, 0);
  stl_uni_color = 1;
  add_triangle(0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 10, 20, 30, 0);
  ASSERT_EQ(gra_triangles.size(), 3u);
  const tri &a = gra_triangles[0], &b = gra_triangles[1], &c = gra_triangles[2];
  EXPECT_FLOAT_EQ(a.nz, 1.0f);
  EXPECT_EQ(a.r, 10);
  EXPECT_EQ(b.nx, 0.0f);
  EXPECT_EQ(b.ny, 0.0f);
  EXPECT_EQ(b.nz, 0.0f);
  EXPECT_FLOAT_EQ(c.nx, 1.0f);
  EXPECT_EQ(c.r, 100);
  EXPECT_EQ(c.g, 150);
  EXPECT_EQ(c.b, 200);
  EXPECT_EQ(n_atoms, 9);
}

namespace {

// Every array of a mesh scene, byte for byte.
std::string mesh_bytes() {
  std::string out;
  auto put = [&](const void* p, size_t n) { out.append(static_cast<const char*>(p), n); };
  const size_t n = static_cast<size_t>(n_atoms);
  put(at_r, 3 * n * sizeof(float));
  for (size_t i = 0; i < n; i++) {
    const atom_view& v = at[i];
    put(&v.x, 4 * sizeof(float));
    put(&v.r, 3);
  }
  put(at_x, n * sizeof(float));
  put(at_yr, n * sizeof(screen_yr));
  put(at_rad, n * sizeof(float));
  put(at_col, n * sizeof(int16_t));
  for (const tri& t : gra_triangles) {
    put(&t.nx, 3 * sizeof(float));
    put(&t.r, 3);
  }
  return out;
}

}  // namespace

TEST_F(SceneTest, TriangleSlotsHoldWhatAddTriangleStores) {
  const float c[4][9] = {{0, 0, 0, 2, 0, 0, 0, 2, 0},
                         {1, 1, 1, 1, 1, 1, 1, 1, 1},  // no area: no normal
                         {-0.0f, 3, 1e-30f, 5, -2, 7, 1e30f, 4, -8},
                         {0, 0, 0, 0, 1, 0, 0, 0, 1}};
  for (int uni : {0, 1}) {
    stl_uni_color = uni;
    clr_render();
    SetContent(content_points);
    ASSERT_EQ(AllocMoreAtoms(12), 1);
    for (int t = 0; t < 4; t++) {
      const float* f = c[t];
      add_triangle(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], 0, 0, 0, 10, 20,
                   static_cast<unsigned char>(30 + t), t);
    }
    const std::string one_by_one = mesh_bytes();
    clr_render();
    SetContent(content_points);
    ASSERT_EQ(AllocMoreAtoms(12), 1);
    EXPECT_EQ(open_triangle_slots(5), -1);  // more than the arrays hold
    ASSERT_EQ(open_triangle_slots(4), 0);
    EXPECT_EQ(n_atoms, 12);
    for (int t = 3; t >= 0; t--)  // in any order
      put_triangle(t, c[t], 10, 20, static_cast<unsigned char>(30 + t));
    EXPECT_EQ(mesh_bytes(), one_by_one) << uni;
  }
  // A per-point extra is kept up by add_triangle alone.
  clr_render();
  SetContent(content_points);
  ASSERT_EQ(AllocMoreAtoms(12), 1);
  add_triangle(0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 0, 1, 2, 3, 0);
  ASSERT_EQ(prepare_charge(), 1);
  EXPECT_EQ(open_triangle_slots(1), -1);
  EXPECT_EQ(n_atoms, 3);
  EXPECT_EQ(gra_triangles.size(), 1u);
}

TEST_F(SceneTest, AttributesAreCreatedByTheirOwnRules) {
  add_points(3);
  set_charge(1, 0);
  EXPECT_EQ(charge, nullptr);
  EXPECT_EQ(get_charge(1), 0.0f);
  set_charge(n_atoms, 1.5f);
  EXPECT_EQ(charge, nullptr);
  set_charge(2, 1.5f);
  EXPECT_EQ(alloc_charge, 3);
  EXPECT_EQ(get_charge(2), 1.5f);
  EXPECT_EQ(get_charge(99), 0.0f);

  set_temperature(1, 0);
  EXPECT_EQ(temperature, nullptr);
  set_temperature(5, 12.5f);
  EXPECT_EQ(alloc_temperature, 7);
  EXPECT_EQ(get_temperature(4), 0.0f);
  EXPECT_EQ(get_temperature(5), 12.5f);

  set_zero_usercol(1);
  EXPECT_EQ(usercol, nullptr);
  set_usercol(1, 0);
  EXPECT_EQ(alloc_usercol, 3);

  set_group(10, 0);
  EXPECT_EQ(group, nullptr);
  set_group(10, 3);
  EXPECT_EQ(alloc_groups, 12);
  EXPECT_EQ(get_group(10), 3);
  EXPECT_EQ(get_group(11), 0);
  FreeAtoms();
  EXPECT_EQ(charge, nullptr);
  EXPECT_EQ(group, nullptr);
  EXPECT_EQ(temperature, nullptr);
}

TEST_F(SceneTest, PrepareChargeCoversEveryPointBeforeTheWorkers) {
  add_points(100);
  ASSERT_EQ(prepare_charge(), 1);
  EXPECT_GE(alloc_charge, 100);
  put_charge(99, -2.0f);
  put_charge(100, 5.0f);  // beyond the points: dropped
  EXPECT_EQ(get_charge(99), -2.0f);
  EXPECT_EQ(alloc_charge, 100);
}

TEST_F(SceneTest, RegularGridTest) {
  struct Case {
    std::vector<std::pair<float, float>> pts;
    int result, nx, ny;
  };
  const Case cases[] = {
      {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}, 2, 2, 2},
      {{{0, 0}, {1, 1}}, 0, -1, -1},
      {{{0, 0}, {1, 0}, {0, 1}, {1.31f, 1}}, 0, -1, -1},
      {{{0, 0}, {0, 2}, {2, 0}, {2, 2}, {4, 0}, {4, 2}}, 2, 3, 2},
  };
  for (const Case& c : cases) {
    clr_render();
    SetContent(content_points);
    for (auto p : c.pts) {
      AddBall(6, p.first, p.second, 0);
      n_atoms++;
    }
    EXPECT_EQ(check_z_matrix(), c.result);
    if (c.nx >= 0) {
      EXPECT_EQ(zmat_nx, c.nx);
      EXPECT_EQ(zmat_ny, c.ny);
    }
  }
  EXPECT_EQ(zmat_row_major_order, 0);
  EXPECT_DOUBLE_EQ(zmat_delta, 2.0);
  clr_render();
  SetContent(content_points);
  zmat_nx = 77;
  AddBall(6, 5, 5, 5);
  n_atoms++;
  EXPECT_EQ(check_z_matrix(), 1);
  EXPECT_EQ(zmat_nx, 77);
}

TEST_F(SceneTest, ChangeXyTwiceRestoresTheGrid) {
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 4; x++) {
      AddBall(6, x, y, 10 * y + x);
      n_atoms++;
    }
  ASSERT_EQ(check_z_matrix(), 2);
  std::vector<float> before(at_r, at_r + 3 * n_atoms);
  change_xy();
  EXPECT_EQ(zmat_nx, 3);
  EXPECT_EQ(zmat_row_major_order, 0);
  EXPECT_FLOAT_EQ(at_r[3 * 1 + 2], 10.0f);  // column-major: the second point is (0, 1)
  change_xy();
  EXPECT_EQ(std::vector<float>(at_r, at_r + 3 * n_atoms), before);
}

TEST_F(SceneTest, PostprocessCentresOnlyAFullBox) {
  add_points(3);  // (i, 2i, 3i)
  float x0 = 0, x1 = 2, y0 = 0, y1 = 4, z0 = 6, z1 = 6;
  stl_center_x = 1;
  stl_scale = 2;
  points_postprocess(&x0, &x1, &y0, &y1, &z0, &z1);
  EXPECT_FLOAT_EQ(stl_center_x, 2.0f);
  EXPECT_FLOAT_EQ(stl_center_y, 0.0f);
  EXPECT_FLOAT_EQ(at_r[3 * 2], 2.0f);  // 2 * 2 - 2
  z1 = 9;
  stl_scale = 1;
  points_postprocess(&x0, &x1, &y0, &y1, &z0, &z1);
  EXPECT_FLOAT_EQ(stl_center_z, 7.5f);
}

TEST_F(SceneTest, InitMolDataStartsAFreshSceneAndContentKindsReleaseTheirStorage) {
  add_points(5);
  InitMolData();
  EXPECT_EQ(n_atoms, 0);
  EXPECT_EQ(atoms_allocated, 8192);
  EXPECT_EQ(content_render, content_points);
  SetContent(content_text);
  EXPECT_EQ(atoms_allocated, 0);
  EXPECT_EQ(have_gra2d, 1);
  EXPECT_EQ(is_txt, 1);
}

}  // namespace dax

namespace dax {

TEST_F(SceneTest, DeletingAPointMovesEveryArrayWithThePoints) {
  add_points(5);
  for (int i = 0; i < 5; i++) {
    at_col[i] = static_cast<int16_t>(10 + i);
    at_rad[i] = 0.5f + i;
    at_x[i] = 100.0f + i;
    at[i].r = static_cast<uint8_t>(i);
    set_charge(i, 1.5f + i);
    set_group(i, 20 + i);
    set_usercol(i, 30 + i);
  }
  set_temperature(3, 7.0f);  // an attribute array of its own size
  ASSERT_EQ(delete_point(1), 1);
  ASSERT_EQ(n_atoms, 4);
  const int was[4] = {0, 2, 3, 4};  // the old number of each point now
  for (int i = 0; i < 4; i++) {
    int k = was[i];
    EXPECT_FLOAT_EQ(at_r[3 * i + 1], 2.0f * k) << i;
    EXPECT_EQ(at_col[i], 10 + k) << i;
    EXPECT_FLOAT_EQ(at_rad[i], 0.5f + k) << i;
    EXPECT_FLOAT_EQ(at_x[i], 100.0f + k) << i;
    EXPECT_EQ(at[i].r, k) << i;
    EXPECT_FLOAT_EQ(get_charge(i), 1.5f + k) << i;
    EXPECT_EQ(get_group(i), 20 + k) << i;
    EXPECT_EQ(get_usercol(i), 30 + k) << i;
    EXPECT_FLOAT_EQ(get_temperature(i), k == 3 ? 7.0f : 0.0f) << i;
  }
  // The slot freed at the end of every attribute reads its default.
  EXPECT_EQ(get_charge(4), 0.0f);
  EXPECT_EQ(get_group(4), 0);
  // The last point, and points that are not there.
  EXPECT_EQ(delete_point(3), 1);
  EXPECT_EQ(n_atoms, 3);
  EXPECT_EQ(delete_point(3), 0);
  EXPECT_EQ(delete_point(-1), 0);
  EXPECT_EQ(n_atoms, 3);
}

TEST_F(SceneTest, AMeshKeepsItsCorners) {
  add_triangle(0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 2, 3, 0);
  EXPECT_EQ(delete_point(0), 0);
  EXPECT_EQ(n_atoms, 3);
}

}  // namespace dax
