// The XYZ reader: the count and comment lines, element words, coordinates, and damaged files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "render3d/render_support.h"
#include "core/content.h"
#include "model_io/molecule/molecule.h"
#include "render3d/bonds.h"
#include "render3d/colour_schemes.h"
#include "render3d/palette.h"
#include "render3d/scene.h"
#include "support/reader_check.h"
#include "support/recorder.h"
#include "support/tools.h"

namespace dax {

namespace {

struct XyzTest : ::testing::Test {
  ScopedRecorder rec;
  void SetUp() override { fresh_renderer(40, 30); }
  static int open(const std::string& text) {
    std::string path = place_file("t.xyz", text);
    return OpenXYZFile(&path[0]);
  }
};

}  // namespace

TEST_F(XyzTest, WaterWithElementRadiiAndColours) {
  ASSERT_EQ(open("3\nwater\nO 0 0 0\nH 0.96 0 0\nH -0.24 0.93 0\n"), 0);
  ASSERT_EQ(n_atoms, 3);
  EXPECT_EQ(at_col[0], 8);
  EXPECT_EQ(at_col[1], 1);
  EXPECT_FLOAT_EQ(at_r[6], -0.24f);
  EXPECT_FLOAT_EQ(at_r[7], 0.93f);
  EXPECT_EQ(n_bonds, 0);  // no bonds for XYZ files
  EXPECT_EQ(colSelection, 0);
  EXPECT_FLOAT_EQ(at[0].rad, GetRad(8) * RadMagn);
  EXPECT_EQ(at[0].r, ElemRGB[8][0]);
}

TEST_F(XyzTest, ElementWordsThroughTheElementTable) {
  ASSERT_EQ(open("#\nCl 0 0 0\nC 1 0 0\nCa 2 0 0\nCA 3 0 0\nhe 4 0 0\nn 5 0 0\nC12 6 0 0\n"
                 "Xq 7 0 0\n1.0 2.0 3.0\n"),
            0);
  const int want[] = {17, 6, 20, 20, 2, 7, 6, 6, 6};
  ASSERT_EQ(n_atoms, 9);
  for (int i = 0; i < 9; i++) EXPECT_EQ(at_col[i], want[i]) << i;
  EXPECT_FLOAT_EQ(at_r[3 * 8 + 2], 3.0f);  // no element word: carbon at (1, 2, 3)
}

TEST_F(XyzTest, CountsCommentsAndShortLines) {
  ASSERT_EQ(open("2.9\n\nC 0 0 0\nC 1 0 0\nC 2 0 0\n"), 0);
  EXPECT_EQ(n_atoms, 2);
  EXPECT_EQ(open("0\nx\nC 0 0 0\n"), 1);
  EXPECT_EQ(open("10000001\nx\nC 0 0 0\n"), 1);
  EXPECT_EQ(open("-3\nx\nC 0 0 0\n"), 1);
  EXPECT_EQ(open("nan\nx\nC 0 0 0\n"), 1);
  EXPECT_EQ(open(""), 1);
  // A count of five reads five atom lines; '#' lines do not count.
  ASSERT_EQ(open("5\nc\nC 0 0 0\n# note\nC 1 0 0\nC 2 0 0\nC 3 0 0\nC 4 0 0\nC 5 0 0\n"), 0);
  EXPECT_EQ(n_atoms, 5);
  // A missing coordinate is 0; a line of no numbers is no atom.
  ASSERT_EQ(open("#\nO 1 2\nN\n\n"), 0);
  ASSERT_EQ(n_atoms, 1);
  EXPECT_FLOAT_EQ(at_r[2], 0.0f);
  // A huge count with two lines: the arrays are sized by the file, not by the count.
  ASSERT_EQ(open("10000000\nbig\nC 0 0 0\nC 1 1 1\n"), 0);
  EXPECT_EQ(n_atoms, 2);
  EXPECT_LT(atoms_allocated, 100);
}

TEST_F(XyzTest, AProteinWrittenByOpenBabel) {
  DAX_NEED_TOOLS("obabel");
  std::string pdb =
      place_file("p.pdb", SourceFile{std::string(DAX_CORPUS) + "/molecule/pymol_1hpv.pdb"});
  const std::string xyz = test_scratch().path + "/p.xyz";
  ASSERT_EQ(tools::sh("obabel -ipdb " + pdb + " -oxyz -O " + xyz + " 2>/dev/null"), "");
  ASSERT_EQ(OpenMolFile(0, &pdb[0], 0), 0);
  std::vector<int> from_pdb(at_col, at_col + n_atoms);
  std::string x = xyz;
  ASSERT_EQ(OpenXYZFile(&x[0]), 0);
  EXPECT_EQ(std::vector<int>(at_col, at_col + n_atoms), from_pdb);  // the same elements in order
}

TEST_F(XyzTest, DamagedFiles) {
  DamageOptions opt;
  opt.every_prefix_up_to = 0, opt.sampled_prefixes = 12, opt.changed_copies = 12;
  expect_survives_damage(place_file("w.xyz", "3\nwater\nO 0 0 0\nH 0.96 0 0\nH -0.24 0.93 0\n"),
                         {load_loaded}, opt);
}

}  // namespace dax
