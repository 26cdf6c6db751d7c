// Bonds: insertion, toggling and order, the distance rules of the bond finder, the finder
// against a brute-force search, hostile coordinates, residue codes and the backbone list.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "render3d/bonds.h"
#include "render3d/raster_dispatch.h"
#include "render3d/scene.h"

namespace dax {

namespace {

using Pairs = std::set<std::pair<int, int>>;

struct BondsTest : ::testing::Test {
  void SetUp() override {
    clr_render();
    InitMolData();
    rm_bonds();
  }
  void TearDown() override { FreeAtoms(); }
  static void atom(int element, double x, double y, double z, int grp = 0) {
    ASSERT_EQ(AddBall(element, x, y, z), 0);
    set_group(n_atoms, grp);
    n_atoms++;
  }
  static Pairs bonds() {
    Pairs p;
    for (int i = 0; i < n_bonds; i++) p.insert({bond[i].lo, bond[i].hi});
    return p;
  }
  static bool sorted() {
    for (int i = 1; i < n_bonds; i++)
      if (bond[i - 1].lo > bond[i].lo) return false;
    return true;
  }
};

// The rules spelled out once more, pair by pair, for the brute-force search.
bool rule(int a, int b, double d2) {
  if (a > 17 && b > 17) return false;
  if (!(d2 > 0.2 && d2 <= 4.7)) return false;
  if (a == 1 && b == 1) return d2 <= 1.2;
  if (d2 < 2.56) return true;
  if (a == 16 || b == 16 || a == 17 || b == 17) return true;
  if (d2 <= 3.8 && (a == 7 || b == 7 || a == 23 || b == 23)) return true;
  if (a == 1 || b == 1) return d2 <= 3.0;
  return d2 <= 3.4;
}

Pairs brute_force(int first) {
  Pairs p;
  for (int i = first; i < n_atoms; i++)
    for (int k = i + 1; k < n_atoms; k++) {
      if (get_group(i) != get_group(k)) continue;
      double d2 = 0;
      for (int c = 0; c < 3; c++) {
        const double d = static_cast<double>(at_r[3 * i + c]) - at_r[3 * k + c];
        d2 += d * d;
      }
      if (std::isfinite(d2) && rule(abs(at_col[i]), abs(at_col[k]), d2)) p.insert({i, k});
    }
  return p;
}

}  // namespace

TEST_F(BondsTest, AddBondOrdersDedupesTogglesAndKeepsTheListSorted) {
  EXPECT_EQ(AddBond(5, 5, 0), 0);
  EXPECT_EQ(n_bonds, 0);
  EXPECT_EQ(AddBond(7, 3, 0), 1);
  ASSERT_EQ(n_bonds, 1);
  EXPECT_EQ(bond[0].lo, 3);
  EXPECT_EQ(bond[0].hi, 7);
  EXPECT_EQ(AddBond(3, 7, 0), 0);
  EXPECT_EQ(n_bonds, 1);
  for (auto ab : {std::pair<int, int>{9, 1}, {3, 4}, {0, 2}, {6, 3}, {12, 11}})
    AddBond(ab.first, ab.second, 0);
  EXPECT_EQ(n_bonds, 6);
  EXPECT_TRUE(sorted());
  EXPECT_EQ(AddBond(7, 3, 1), 0);  // toggled off
  EXPECT_EQ(n_bonds, 5);
  EXPECT_EQ(bonds().count({3, 7}), 0u);
  EXPECT_TRUE(sorted());
  // Growth past the first block keeps everything.
  for (int i = 0; i < 5000; i++) AddBond(20 + i, 21 + i, 0);
  EXPECT_EQ(n_bonds, 5005);
  EXPECT_TRUE(sorted());
  rm_bonds();
  EXPECT_EQ(n_bonds, 0);
  EXPECT_EQ(max_bonds, 0);
}

TEST_F(BondsTest, DistanceRules) {
  struct Case {
    int a, b;
    double d;
    bool bonds;
  } cases[] = {
      {1, 1, 1.0, true},    {1, 1, 1.1, false},   {6, 8, 1.55, true}, {6, 8, 1.9, false},
      {6, 7, 1.9, true},    {6, 16, 2.1, true},   {6, 6, 1.8, true},  {6, 1, 1.7, true},
      {6, 1, 1.8, false},   {26, 26, 1.0, false}, {26, 6, 1.8, true}, {26, 6, 1.9, false},
      {6, 6, 0.4, false},   {17, 6, 2.16, true},  {23, 6, 1.9, true}, {6, 6, 2.2, false},
      {26, 23, 1.5, false},
  };
  for (const Case& c : cases) {
    InitMolData();
    atom(c.a, 0, 0, 0);
    atom(c.b, c.d, 0, 0);
    find_bonds(0);
    EXPECT_EQ(n_bonds, c.bonds ? 1 : 0) << c.a << "-" << c.b << " at " << c.d;
  }
  InitMolData();
  atom(6, 0, 0, 0, 0);
  atom(6, 1.5, 0, 0, 1);  // another group
  find_bonds(0);
  EXPECT_EQ(n_bonds, 0);
}

TEST_F(BondsTest, AppendedPartBondsAmongItselfWithoutDuplicates) {
  atom(6, 0, 0, 0);
  atom(6, 1.5, 0, 0);
  find_bonds(0);
  ASSERT_EQ(n_bonds, 1);
  atom(6, 3.0, 0, 0);  // near the second atom, but part of the appended molecule
  atom(6, 4.5, 0, 0);
  AddBond(2, 3, 0);  // already present: not duplicated
  find_bonds(2);
  EXPECT_EQ(bonds(), (Pairs{{0, 1}, {2, 3}}));
  EXPECT_EQ(n_bonds, 2);
  find_bonds(0);  // every pair found once
  EXPECT_EQ(bonds(), (Pairs{{0, 1}, {1, 2}, {2, 3}}));
  EXPECT_TRUE(sorted());
}

TEST_F(BondsTest, FinderEqualsBruteForceOnRandomClouds) {
  const int elements[] = {1, 6, 7, 8, 16, 17, 23, 26, 1, 6};
  for (unsigned seed = 1; seed <= 6; seed++) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 12);
    InitMolData();
    rm_bonds();
    const int n = 600;
    for (int i = 0; i < n; i++) {
      double x = u(rng), y = u(rng), z = u(rng);
      // Some points exactly on cell borders of the 2.168 grid.
      if (i % 7 == 0) x = sqrt(4.7) * static_cast<int>(x / sqrt(4.7));
      if (i % 11 == 0) y = sqrt(4.7) * static_cast<int>(y / sqrt(4.7));
      atom(elements[rng() % 10], x, y, z, seed % 2 ? static_cast<int>(rng() % 2) : 0);
    }
    if (seed >= 4) atom(6, 1e7, -1e7, 3e6);  // one far outlier
    if (seed == 5) atom(6, NAN, 0, 0);       // and a point with no place
    if (seed == 6) atom(8, 1e30, 0, 0);
    const int first = seed == 3 ? 250 : 0;
    find_bonds(first);
    EXPECT_EQ(bonds(), brute_force(first)) << "seed " << seed;
    EXPECT_EQ(static_cast<size_t>(n_bonds), bonds().size());
    EXPECT_TRUE(sorted());
  }
}

TEST_F(BondsTest, HugeExtentsNeedNoHugeGrid) {
  // Two outliers span 1e30 units: the grid stays a few cells per point.
  atom(6, -1e30, -1e30, -1e30);
  atom(6, 1e30, 1e30, 1e30);
  atom(6, 0, 0, 0);
  atom(6, 1.5, 0, 0);
  atom(6, INFINITY, 0, 0);
  find_bonds(0);
  EXPECT_EQ(bonds(), (Pairs{{2, 3}}));
  // A long straight chain: thousands of bonds sorted by a comparison sort.
  InitMolData();
  rm_bonds();
  for (int i = 0; i < 20000; i++) atom(6, 1.5 * i, 0, 0);
  find_bonds(0);
  EXPECT_EQ(n_bonds, 19999);
  EXPECT_TRUE(sorted());
}

TEST_F(BondsTest, ResidueCodesAndBackbone) {
  for (int i = 0; i < 4; i++) atom(6, i, 0, 0);
  set_shapely(1, "XYZ");  // unknown, no array yet: nothing stored
  EXPECT_EQ(shapely, nullptr);
  set_shapely_i(1, 30);
  EXPECT_EQ(shapely, nullptr);
  set_shapely(2, "  A");
  ASSERT_NE(shapely, nullptr);
  EXPECT_EQ(alloc_shapely, 4);
  EXPECT_EQ(shapely[2], 24);
  EXPECT_EQ(shapely[0], 30);
  set_shapely(3, "TRP");
  EXPECT_EQ(shapely[3], 19);
  set_shapely(3, " A ");  // not "  A"
  EXPECT_EQ(shapely[3], 30);
  set_shapely(10, "GLY");  // past the array: it grows, unset entries read 30
  EXPECT_GE(alloc_shapely, 11);
  EXPECT_EQ(shapely[10], 1);
  EXPECT_EQ(shapely[9], 30);
  set_shapely_i(-1, 3);  // ignored
  for (int i = 0; i < 1000; i++) EXPECT_EQ(add_backbone(i), i);
  EXPECT_EQ(have_backbone, 1000);
  EXPECT_GE(alloc_backbone, 1000);
  free_shapely();
  free_backbone();
  EXPECT_EQ(shapely, nullptr);
  EXPECT_EQ(have_backbone, 0);
}

TEST_F(BondsTest, DeletingAPointRenumbersItsBonds) {
  for (int i = 0; i < 4; i++) atom(6, 1.5 * i, 0, 0);
  find_bonds(0);
  add_backbone(1), add_backbone(3);
  ASSERT_EQ(delete_point(1), 1);
  EXPECT_EQ(bonds(), (Pairs{{1, 2}}));
  ASSERT_EQ(have_backbone, 1);
  EXPECT_EQ(backbones[0], 2);
}

}  // namespace dax
