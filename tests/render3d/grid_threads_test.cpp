// Height grids drawn by many bands at once: an elevation tile and a refined lens surface whose
// cells are mostly smaller than a pixel (so many are seen edge-on) give, on every run, the frame
// and the per-point values of drawing with one thread.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/display.h"
#include "core/filebuf.h"
#include "core/image.h"
#include "core/settings.h"
#include "model_io/grid/sdf.h"
#include "model_io/model_io.h"
#include "render3d/colour_schemes.h"
#include "render3d/frame.h"
#include "render3d/navigate.h"
#include "render3d/raster_dispatch.h"
#include "render3d/render3d.h"
#include "render3d/scene.h"
#include "render_support.h"
#include "support/recorder.h"

namespace dax {

namespace {

// An SRTM3 tile (1201 x 1201 big-endian heights) of ridges and valleys with a flat sea.
std::vector<uint8_t> ridged_tile() {
  std::vector<uint8_t> b(2 * 1201 * 1201);
  for (int r = 0; r < 1201; r++)
    for (int c = 0; c < 1201; c++) {
      const double z = 900 * sin(c / 37.0) * cos(r / 53.0) + 300 * sin((c + 2 * r) / 11.0);
      const uint16_t v = static_cast<uint16_t>(z < 0 ? 0 : static_cast<int>(z));
      b[2 * (r * 1201 + c)] = static_cast<uint8_t>(v >> 8);
      b[2 * (r * 1201 + c) + 1] = static_cast<uint8_t>(v);
    }
  return b;
}

// A lens-surface file: one block of n x n sag values of a toric surface.
std::string toric_lens(int n) {
  char head[96];
  snprintf(head, sizeof head, "SURFMT=1;R;B;%d;%d;60.0;60.0\r\n", n, n);
  std::string s = head;
  for (int r = 0; r < n; r++) {
    s += "ZZ=";
    for (int c = 0; c < n; c++) {
      const double x = (c - n / 2) * 60.0 / (n - 1), y = (r - n / 2) * 60.0 / (n - 1);
      char v[40];
      snprintf(v, sizeof v, "%s%.6f", c ? ";" : "", x * x / 160 + y * y / 400);
      s += v;
    }
    s += "\r\n";
  }
  return s;
}

struct GridThreadsTest : ::testing::Test {
  ScopedRecorder rec;
  int saved_threads = global_max_threads;
  void SetUp() override { fresh_renderer(32, 24); }
  void TearDown() override {
    global_max_threads = saved_threads;
    sdf_factor = 4;
    isHgt = 0;
    show_surface = 0;  // as the next test's fresh view expects
    InitMolData();
  }
  // The frame drawn with the given number of threads, then the per-point values.
  static std::vector<float> frame(int threads) {
    global_max_threads = threads;
    draw_frame();
    std::vector<float> out(img_content, img_content + 4 * static_cast<size_t>(width) * height);
    for (int i = 0; i < n_atoms; i++) out.push_back(get_charge(i));
    return out;
  }
  // Draws centred, at the fit and zoomed out by `far` (cells far smaller than a pixel, many of
  // them edge-on, some across the bands' borders), each several times with eight threads,
  // against one thread.
  static void expect_one_thread_frames(const char* what, float far) {
    const float fit = magn_user;
    dispX = dispY = 0;
    for (float zoom : {1.0f, far}) {
      magn_user = fit * zoom;
      const std::vector<float> one = frame(1);
      for (int run = 0; run < 3; run++) {
        const std::vector<float> many = frame(8);
        ASSERT_EQ(many.size(), one.size());
        EXPECT_EQ(memcmp(many.data(), one.data(), one.size() * sizeof(float)), 0)
            << what << ", zoom " << zoom << ", run " << run;
      }
    }
  }
};

}  // namespace

TEST_F(GridThreadsTest, ElevationTileGivesTheOneThreadFrame) {
  const std::vector<uint8_t> tile = ridged_tile();
  open_bytes(tile.data(), tile.size(), "N45E006.hgt");
  load_hgt();
  ASSERT_EQ(show_surface, 1);
  ASSERT_EQ(zmat_nx, 1201);
  expect_one_thread_frames("tile", 0.05f);
}

TEST_F(GridThreadsTest, LensSurfaceGivesTheOneThreadFrame) {
  // Refined fourfold, coloured by astigmatism (whose values the cells' areas share), and turned
  // well away from the front.
  sdf_factor = 4;
  const std::string lens = toric_lens(150);
  open_bytes(lens.data(), lens.size(), "lens.sdf");
  ASSERT_EQ(OpenSdfFile(nullptr, 0), 0);
  ASSERT_EQ(zmat_nx, 597);
  colSelection = 412;
  ColorUpdate();
  for (int step = 0; step < 11; step++) trackball_down();
  expect_one_thread_frames("lens", 0.1f);
}

}  // namespace dax
