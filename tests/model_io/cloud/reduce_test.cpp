// Thinning a point cloud in place, and the resize routine of the growable lists.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "render3d/render_support.h"
#include "model_io/cloud/reduce.h"
#include "render3d/scene.h"
#include "support/recorder.h"

namespace dax {

namespace {
struct ReduceTest : ::testing::Test {
  ScopedRecorder rec;
  void SetUp() override { fresh_renderer(40, 30); }
  // n points at x = 0 .. n-1, point i in group i % 3.
  static void cloud(int n) {
    InitMolData();
    for (int i = 0; i < n; i++) {
      ASSERT_EQ(
          AddBall_rgb_grp(static_cast<float>(i), 0, 0, static_cast<unsigned char>(i), 0, 0, i % 3),
          0);
      n_atoms++;
    }
  }
};
}  // namespace

TEST_F(ReduceTest, EveryEvenPointStaysWithItsGroupAndColour) {
  const struct {
    int n;
    std::vector<int> kept;
  } cases[] = {{5, {0, 2}}, {4, {0, 2}}, {2, {0}}, {1, {}}, {0, {}}, {9, {0, 2, 4, 6}}};
  for (const auto& c : cases) {
    cloud(c.n);
    reduce_points();
    ASSERT_EQ(n_atoms, static_cast<int>(c.kept.size())) << c.n;
    for (size_t k = 0; k < c.kept.size(); k++) {
      const int i = static_cast<int>(k);
      EXPECT_EQ(at_r[3 * i], static_cast<float>(c.kept[k])) << c.n;
      EXPECT_EQ(at[i].r, c.kept[k]);
      EXPECT_EQ(at_col[i], 6);
      EXPECT_EQ(get_group(i), c.kept[k] % 3);
    }
    if (c.n >= 2) {
      EXPECT_EQ(atoms_allocated, c.n / 2);  // the arrays shrink to the count
    }
  }
}

TEST_F(ReduceTest, ReallocateFreesAllocatesAndKeepsTheBlockOnFailure) {
  void* p = reallocate(nullptr, 0, 64);
  ASSERT_NE(p, nullptr);
  memset(p, 7, 64);
  // A size no allocator can give: null, and the old block is still whole and the caller's.
  EXPECT_EQ(reallocate(p, 64, SIZE_MAX / 2), nullptr);
  EXPECT_EQ(static_cast<unsigned char*>(p)[63], 7);
  p = reallocate(p, 64, 128);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(static_cast<unsigned char*>(p)[0], 7);
  EXPECT_EQ(reallocate(p, 128, 0), nullptr);
}

}  // namespace dax
