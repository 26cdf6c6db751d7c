// Lens-surface files: blocks, headers, rows, line ends, refinement in physical units, and the
// powers of surfaces of known shape.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "render3d/render_support.h"
#include "core/content.h"
#include "core/filebuf.h"
#include "core/image.h"
#include "model_io/model_io.h"
#include "model_io/grid/sdf.h"
#include "render3d/colour_schemes.h"
#include "render3d/raster_dispatch.h"
#include "render3d/scene.h"
#include "render3d/surface_analysis.h"
#include "support/reader_check.h"
#include "support/recorder.h"

namespace dax {

namespace {

using Sag = std::function<double(double x, double y)>;

// One block: its header and ncol x nrow sag values of f at the nodes, lines ended by eol.
std::string block(int ncol, int nrow, double w, double h, const Sag& f, const char* eol = "\r\n",
                  const char* side = "R;B") {
  char head[128];
  snprintf(head, sizeof head, "SURFMT=1;%s;%d;%d;%.6f;%.6f", side, ncol, nrow, w, h);
  std::string s = std::string(head) + eol + "LNAM=test" + eol;
  for (int r = 0; r < nrow; r++) {
    s += "ZZ=";
    for (int c = 0; c < ncol; c++) {
      const double x = (c - ncol / 2) * w / (ncol - 1), y = (r - nrow / 2) * h / (nrow - 1);
      char v[40];
      snprintf(v, sizeof v, "%s%.9f", c ? ";" : "", f(x, y));
      s += v;
    }
    s += eol;
  }
  return s;
}

Sag constant(double v) {
  return [v](double, double) { return v; };
}

struct SdfTest : ::testing::Test {
  ScopedRecorder rec;
  void SetUp() override {
    fresh_renderer(60, 40);
    current_sdf_surface = 0;
    sdf_factor = 1;
  }
  void TearDown() override {
    sdf_factor = 4;
    current_sdf_surface = 0;
    InitMolData();
  }
  static void read(const std::string& text) {
    open_bytes(text.data(), text.size(), "lens.sdf");
    EXPECT_EQ(OpenSdfFile(nullptr, 0), 0);
  }
  static int centre() { return (zmat_ny / 2) * zmat_nx + zmat_nx / 2; }
};

}  // namespace

TEST_F(SdfTest, BlocksAreCountedAndChosen) {
  const std::string three = block(4, 4, 3, 3, constant(1)) + block(5, 4, 4, 3, constant(2)) +
                            block(4, 5, 3, 4, constant(3));
  read(three);
  EXPECT_EQ(max_sdf_surface, 3);
  EXPECT_EQ(n_atoms, 16);
  current_sdf_surface = 1;
  read(three);
  ASSERT_EQ(n_atoms, 20);
  EXPECT_EQ(at_r[2], 2.0f);
  EXPECT_EQ(isXYZ2d_mat, 1);
  EXPECT_EQ(zmat_nx, 5);
  EXPECT_EQ(zmat_delta, 1.0);
  // x follows the integer half of the columns.
  for (int c = 0; c < 5; c++) EXPECT_EQ(at_r[3 * c], c - 2.0f);
  current_sdf_surface = 0;
  read(block(4, 4, 3, 3, constant(0)));
  for (int c = 0; c < 4; c++) EXPECT_EQ(at_r[3 * c], c - 2.0f);
  // Seventeen blocks count as sixteen.
  std::string many;
  for (int k = 0; k < 17; k++) many += block(4, 4, 3, 3, constant(k));
  read(many);
  EXPECT_EQ(max_sdf_surface, 16);
}

TEST_F(SdfTest, HeadersThatAreRefused) {
  for (const std::string& text :
       {block(3, 4, 3, 3, constant(1)), block(2001, 4, 3, 3, constant(1)),
        block(4, 4, 3, 3, constant(1), "\n", "X;B"), block(4, 4, 3, 3, constant(1), "\n", "L;Q"),
        std::string("SURFMT=1;L;F;4\nZZ=1;2;3;4\n"), std::string("SURFMT=1;L;F;4;4\nZZ=1\n"),
        std::string("SURFMT=1;L;F;4;4;3\nZZ=1\n"), std::string("SURFMT=1;L;F;4;4;nan;3\nZZ=1\n"),
        std::string("SURFMT=1;L;F"), std::string("ZZ=1;2\n")}) {
    read(text);
    EXPECT_EQ(n_atoms, 0) << text.substr(0, 30);
    EXPECT_EQ(isXYZ2d_mat, 0);
  }
}

TEST_F(SdfTest, RowsShortLongMissingAndUnended) {
  // A short row reads 0 for its missing values; rows beyond the count end the reading.
  read("SURFMT=1;L;F;4;4;3;3\nZZ=1;2\nZZ=1;2;3;4\nZZ=;;7\nZZ=5;5;5;5;5;5\nZZ=9;9;9;9\n");
  ASSERT_EQ(n_atoms, 16);
  EXPECT_EQ(at_r[3 * 2 + 2], 0.0f);
  EXPECT_EQ(at_r[3 * 8 + 2], 0.0f);
  EXPECT_EQ(at_r[3 * 10 + 2], 7.0f);
  // A last row without a line end is read.
  std::string t = block(4, 4, 3, 3, constant(2), "\n");
  t.pop_back();
  read(t);
  EXPECT_EQ(n_atoms, 16);
  EXPECT_EQ(isXYZ2d_mat, 1);
  // Fewer rows than announced: no grid is described or refined.
  sdf_factor = 4;
  read("SURFMT=1;L;F;4;4;3;3\nZZ=1;2;3;4\nZZ=1;2;3;4\n");
  EXPECT_EQ(n_atoms, 8);
  EXPECT_EQ(isXYZ2d_mat, 0);
  EXPECT_EQ(zmat_nx * zmat_ny, 0);
  draw_frame();
  // A row of 2000 values, far longer than any fixed line buffer.
  sdf_factor = 1;
  read(block(
      2000, 4, 100, 1, [](double x, double) { return x / 3; }, "\n"));
  ASSERT_EQ(n_atoms, 8000);
  EXPECT_NEAR(at_r[3 * 7999 + 2], at_r[3 * 7999] / 3, 1e-4);
}

TEST_F(SdfTest, LineEnds) {
  for (const char* eol : {"\r\n", "\n\r", "\r", "\n"}) {
    read(block(4, 4, 3, 3, constant(1), eol));
    EXPECT_EQ(n_atoms, 16) << int(eol[0]);
    EXPECT_EQ(txt_lines, 6) << int(eol[0]);
  }
  read(block(4, 4, 3, 3, constant(1), "\r\n\r\n"));  // no blank lines
  EXPECT_EQ(txt_lines, 6);
  read(block(4, 4, 3, 3, constant(1), "\n\n"));  // a blank line after each but the last row
  EXPECT_EQ(txt_lines, 11);
  EXPECT_EQ(n_atoms, 16);
}

TEST_F(SdfTest, RefinementKeepsSamplesAndPhysicalUnits) {
  sdf_factor = 4;
  read(block(101, 101, 50, 50, [](double x, double y) { return sin(x / 7) + y * y / 100; }));
  ASSERT_EQ(sdf_ncol, 401);
  ASSERT_EQ(n_atoms, 401 * 401);
  EXPECT_EQ(zmat_nx, 401);
  EXPECT_DOUBLE_EQ(zmat_delta, 50.0 / 400);
  EXPECT_FLOAT_EQ(at_r[3 * 400], 25.0f);  // the surface keeps its width
  EXPECT_FLOAT_EQ(at_r[0], -25.0f);
  for (int i = 0; i <= 100; i += 25)
    for (int j = 0; j <= 100; j += 20) {
      const double x = (j - 50) * 0.5, y = (i - 50) * 0.5;
      const float want = static_cast<float>(sin(x / 7) + y * y / 100);
      EXPECT_NEAR(at_r[3 * ((4 * i) * 401 + 4 * j) + 2], want, 1e-5f) << i << " " << j;
    }
  // Between the samples the spline follows the surface.
  const double x = (4 * 10 + 1 - 200) * 0.125, y = (4 * 30 + 2 - 200) * 0.125;
  EXPECT_NEAR(at_r[3 * ((4 * 30 + 2) * 401 + 4 * 10 + 1) + 2], sin(x / 7) + y * y / 100, 1e-4);
  testing::internal::CaptureStdout();
  sdf_factor = 5;
  read(block(4, 4, 3, 3, constant(1)));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("improper argument\n"), std::string::npos);
  EXPECT_EQ(sdf_ncol, 16);
}

TEST_F(SdfTest, SphereAndToricSurfacesShowTheirPowersRefinedOrNot) {
  const double R = 80;  // mm: 1000 / R per metre
  const Sag sphere = [&](double x, double y) { return R - sqrt(R * R - x * x - y * y); };
  for (int factor : {1, 4}) {
    sdf_factor = factor;
    read(block(41, 41, 30, 30, sphere));
    ASSERT_EQ(calc_ap_col(1), 0);
    EXPECT_NEAR(get_charge(centre()), 1000 / R, 0.01 * 1000 / R) << factor;
    ASSERT_EQ(calc_ap_col(2), 0);
    EXPECT_LT(get_charge(centre()), 0.01 * 1000 / R) << factor;
  }
  const double R1 = 60, R2 = 150, t = 35 * M_PI / 180;
  const Sag toric = [&](double x, double y) {
    const double u = cos(t) * x + sin(t) * y, v = -sin(t) * x + cos(t) * y;
    return u * u / (2 * R1) + v * v / (2 * R2);
  };
  for (int factor : {1, 4}) {
    sdf_factor = factor;
    read(block(41, 41, 20, 20, toric));
    ASSERT_EQ(calc_ap_col(1), 0);
    const double k1 = 1000 / R1, k2 = 1000 / R2;
    EXPECT_NEAR(get_charge(centre()), (k1 + k2) / 2, 0.01 * (k1 + k2) / 2) << factor;
    ASSERT_EQ(calc_ap_col(2), 0);
    EXPECT_NEAR(get_charge(centre()), k1 - k2, 0.01 * (k1 - k2)) << factor;
  }
}

TEST_F(SdfTest, ViewChoosesTheColoursAndTheSurfaceIsDrawn) {
  const int saved = choice_sdf;
  choice_sdf = static_cast<int>(strchr(views_sdf, 'I') - views_sdf);
  sdf_factor = 2;
  read(block(9, 9, 8, 8, [](double x, double y) { return (x * x + 2 * y * y) / 40; }));
  EXPECT_EQ(colSelection, 412);
  choice_sdf = static_cast<int>(strchr(views_sdf, 'P') - views_sdf);
  read(block(9, 9, 8, 8, constant(0)));
  EXPECT_EQ(colSelection, 411);
  choice_sdf = saved;
  draw_frame();
  int lit = 0;
  for (int y = 0; y < 40; y++)
    for (int x = 0; x < 60; x++) lit += pixel(x, y) != pixel(0, 0);
  EXPECT_GT(lit, 50);
}

TEST_F(SdfTest, DamagedFilesNeverEscape) {
  const std::string path = place_file(
      "lens.sdf", block(
                      6, 5, 4, 3, [](double x, double y) { return x * y / 10; }, "\r\n"));
  DamageOptions opt;
  opt.every_prefix_up_to = 0;  // a seeded sample of the prefixes: each open draws a frame
  expect_survives_damage(path, {load_loaded, load_failed}, opt);
}

}  // namespace dax
