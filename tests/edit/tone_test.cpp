#include "edit/tone.h"

#include <gtest/gtest.h>
#include <math.h>

#include <limits>
#include <random>
#include <vector>

#include "core/util.h"
#include "edit/histogram.h"
#include "support/tools.h"
#include "tone_fixture.h"

namespace dax {
namespace {

using Tone = ToneTest;

TEST_F(Tone, InvertMirrorsAboutOneHalf) {
  make(4, 1,
       {{0, 0.25f, 1, 0.5f}, {-0.5f, 1.5f, 0.125f, 1}, {0.375f, 0.75f, 0.5f, 0}, {2, 0, 1, 1}});
  std::vector<float> start = pixels();
  cb_invert(nullptr, nullptr);
  EXPECT_EQ(px(0, 0)[0], 1.0f);
  EXPECT_EQ(px(0, 0)[1], 0.75f);
  EXPECT_EQ(px(0, 0)[3], 0.5f);  // alpha stays
  EXPECT_EQ(px(1, 0)[0], 1.5f);
  EXPECT_EQ(px(1, 0)[1], -0.5f);
  EXPECT_EQ(px(2, 0)[3], 0.0f);
  EXPECT_EQ(rec->refreshes, 1);
  EXPECT_EQ(rec->cursor_waits, rec->cursor_defaults);
  n_o_p = 3;  // more bands than rows
  cb_invert(nullptr, nullptr);
  EXPECT_EQ(pixels(), start);  // exact for these values
  // 1 - (1 - v) rounds for v below one half (0.1f comes back as 0.10000002f): one step at most
  make(1, 1, {{0.1f, 0.3f, 0.0001f, 1}});
  cb_invert(nullptr, nullptr);
  cb_invert(nullptr, nullptr);
  EXPECT_NEAR(px(0, 0)[0], 0.1f, 6e-8f);
  EXPECT_NEAR(px(0, 0)[1], 0.3f, 6e-8f);
  EXPECT_NEAR(px(0, 0)[2], 0.0001f, 6e-8f);
}

TEST_F(Tone, BlackAndWhiteModes) {
  struct Case {
    int mode;
    Rgba in;
    float grey;
  } cases[] = {
      {1, {1, 0, 0, 0.5f}, 0.4983f},  // the encoded value of 0.2125 in linear light
      {2, {0, 0, 1, 1}, 0},           // red of pure blue
      {3, {0.2f, 0.6f, 0.9f, 1}, 0.6f},
      {4, {0.2f, 0.6f, 0.9f, 1}, 0.9f},
      {5, {0, 1, 0, 1}, 1.0f / 3},  // the hue of green
  };
  for (const Case& c : cases) {
    make(1, 1, {c.in});
    cb_bw(nullptr, reinterpret_cast<void*>(static_cast<uintptr_t>(c.mode)));
    for (int k = 0; k < 3; k++) EXPECT_NEAR(px(0, 0)[k], c.grey, 1e-4) << "mode " << c.mode;
    EXPECT_EQ(px(0, 0)[3], c.in.a);
  }
}

TEST_F(Tone, SmoothIsTheWeightedRootMeanSquare) {
  // A single 1 among zeros: the divisor counts only the neighbours inside the image.
  make_fn(5, 4, [](int x, int y) { return x == 2 && y == 1 ? 1.0f : 0.0f; });
  cb_smooth(nullptr, nullptr);
  EXPECT_NEAR(px(2, 1)[0], sqrtf(8.0f / 20), 1e-6);  // about 0.632, not a plain mean's 0.4
  EXPECT_NEAR(px(1, 1)[1], sqrtf(2.0f / 20), 1e-6);  // side
  EXPECT_NEAR(px(3, 2)[2], sqrtf(1.0f / 20), 1e-6);  // corner
  EXPECT_NEAR(px(2, 0)[0], sqrtf(2.0f / 16), 1e-6);  // side, on the top edge
  EXPECT_EQ(px(0, 3)[0], 0.0f);
  EXPECT_EQ(px(2, 1)[3], 1.0f);

  make_fn(3, 3, [](int x, int y) { return x == 0 && y == 0 ? 1.0f : 0.0f; });
  cb_smooth(nullptr, nullptr);
  EXPECT_NEAR(px(0, 0)[0], sqrtf(8.0f / 13), 1e-6);
  make_fn(1, 3, [](int, int y) { return y == 1 ? 1.0f : 0.0f; });  // one column: 8 + 2 + 2
  cb_smooth(nullptr, nullptr);
  EXPECT_NEAR(px(0, 1)[0], sqrtf(8.0f / 12), 1e-6);
  make_grey(1, 1, -0.5f);
  cb_smooth(nullptr, nullptr);
  EXPECT_EQ(px(0, 0)[0], 0.5f);  // squares make negative values positive
}

TEST_F(Tone, SmoothStaysInsideTheNeighbourhoodAndKeepsAFlatImage) {
  make_grey(6, 5, 0.37f);
  cb_smooth(nullptr, nullptr);
  for (float v : pixels()) EXPECT_NEAR(v, v == 1.0f ? 1.0f : 0.37f, 1e-6);

  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(0, 1);
  std::vector<Rgba> in;
  for (int i = 0; i < 9 * 7; i++) in.push_back({u(rng), u(rng), u(rng), u(rng)});
  make(9, 7, in);
  std::vector<float> before = pixels();
  for (int parts : {1, 4}) {
    make(9, 7, in);
    n_o_p = parts;
    cb_smooth(nullptr, nullptr);
    for (int y = 0; y < 7; y++)
      for (int x = 0; x < 9; x++)
        for (int c = 0; c < 4; c++) {
          float lo = 2, hi = -1;
          for (int j = -1; j <= 1; j++)
            for (int k = -1; k <= 1; k++) {
              if (x + k < 0 || x + k >= 9 || y + j < 0 || y + j >= 7) continue;
              float v = before[array4(9, y + j, x + k) + c];
              lo = fminf(lo, v), hi = fmaxf(hi, v);
            }
          float v = px(x, y)[c];
          if (c == 3) {
            EXPECT_EQ(v, before[array4(9, y, x) + 3]);
          } else {
            EXPECT_GE(v, lo - 1e-6f);
            EXPECT_LE(v, hi + 1e-6f);
          }
        }
  }
}

TEST_F(Tone, SmoothWithoutWorkSpaceChangesNothing) {
  make_fn(4, 4, [](int x, int) { return x * 0.25f; });
  std::vector<float> start = pixels();
  set_status("Ready");
  memory_available_override = 0;
  cb_smooth(nullptr, nullptr);
  EXPECT_EQ(status_text(), "memory error");
  EXPECT_EQ(pixels(), start);
  EXPECT_EQ(rec->refreshes, 0);
  EXPECT_EQ(rec->cursor_waits, rec->cursor_defaults);
}

TEST_F(Tone, DocumentEnhancementCurve) {
  struct Case {
    float in, out, tol;
  } cases[] = {{0, 0, 1e-8f},  // e^0.5 is rounded to a float: 0 goes to 1e-8         {1, 1, 0},
                               // {1.5f, 1, 0},         {1e30f, 1, 0},
               {0.2f, 0.17525f, 1e-5f},
               {0.5f, 0.46804f, 1e-5f},
               {0.8f, 0.81940f, 1e-5f},
               {0.9f, 0.92667f, 1e-5f}};
  std::vector<Rgba> in;
  for (const Case& c : cases) in.push_back({c.in, c.in, c.in, 0.25f});
  make(static_cast<int>(in.size()), 1, in);
  cb_doc_enh(nullptr, nullptr);
  for (size_t i = 0; i < in.size(); i++) {
    EXPECT_NEAR(px(static_cast<int>(i), 0)[1], cases[i].out, cases[i].tol) << cases[i].in;
    EXPECT_EQ(px(static_cast<int>(i), 0)[3], 0.25f);
  }
  float last = -1;  // the order of tones is kept
  for (int i = 0; i <= 1000; i++) {
    float v = doc_enh_value(i / 1000.0f);
    EXPECT_GE(v, last);
    last = v;
  }
}

TEST_F(Tone, MaximizeBrightnessRange) {
  // Values between 0.2 and 0.6 stretch to 0..1 with hue and saturation kept.
  make(3, 1, {{0.2f, 0.2f, 0.2f, 1}, {0.6f, 0.3f, 0.3f, 0.5f}, {0.2f, 0.4f, 0.1f, 1}});
  cb_min_max(nullptr, nullptr);
  EXPECT_NEAR(px(0, 0)[0], 0.0f, 1e-6);
  EXPECT_NEAR(px(1, 0)[0], 1.0f, 1e-6);
  EXPECT_NEAR(px(1, 0)[1], 0.5f, 1e-6);  // saturation 0.5 kept
  EXPECT_EQ(px(1, 0)[3], 0.5f);
  EXPECT_NEAR(px(2, 0)[1], 0.5f, 1e-6);  // V 0.4 -> 0.5
  EXPECT_NEAR(px(2, 0)[0], 0.25f, 1e-6);
  EXPECT_NEAR(px(2, 0)[2], 0.125f, 1e-6);
  EXPECT_EQ(rec->refreshes, 1);

  // One colour: lo = hi, nothing changes, but the view is still redrawn.
  make(2, 2, std::vector<Rgba>(4, Rgba{0.3f, 0.5f, 0.1f, 1}));
  std::vector<float> start = pixels();
  cb_min_max(nullptr, nullptr);
  EXPECT_EQ(pixels(), start);
  EXPECT_EQ(rec->refreshes, 2);

  // A range that already spans 0 and 1 keeps the colours; bands give the same answer.
  std::vector<Rgba> in = {
      {0, 0, 0, 1}, {1, 0.5f, 0.2f, 1}, {0.3f, 0.6f, 0.9f, 1}, {0.5f, 0.5f, 0.5f, 1}};
  make(2, 2, in);
  start = pixels();
  n_o_p = 3;
  cb_min_max(nullptr, nullptr);
  for (size_t i = 0; i < start.size(); i++) EXPECT_NEAR(pixels()[i], start[i], 1e-6);
}

// Every command of the family on pixels that are NaN, infinite or far out of range: no crash,
// no out-of-bounds index (the sanitizers watch), the size and alpha kept.
TEST_F(Tone, HostileSamplesAreSurvived) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<Rgba> in;
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) {
      float v = (x + y) / 30.0f;
      switch ((x * 7 + y * 3) % 9) {
        case 0:
          in.push_back({nan, v, v, 1});
          break;
        case 1:
          in.push_back({inf, -inf, v, 1});
          break;
        case 2:
          in.push_back({-inf, -inf, -inf, 1});
          break;
        case 3:
          in.push_back({nan, nan, nan, 1});
          break;
        case 4:
          in.push_back({3e38f, v, -2, 1});
          break;
        default:
          in.push_back({v, 1 - v, v * v, 1});
      }
    }
  struct Command {
    const char* name;
    void (*cb)(Fl_Widget*, void*);
    uintptr_t data;
  } commands[] = {
      {"invert", cb_invert, 0},          {"bw rgb", cb_bw, 1},           {"bw hue", cb_bw, 5},
      {"smooth", cb_smooth, 0},          {"doc", cb_doc_enh, 0},         {"min max", cb_min_max, 0},
      {"equalize", cb_mild_equalize, 0}, {"histogram", cb_histogram, 0}, {"edge", cb_edge, 0},
      {"illustration", cb_edge, 1},
  };
  edit_no_window = true;
  testing::internal::CaptureStdout();
  for (const Command& c : commands)
    for (int parts : {1, 3}) {
      n_o_p = parts;
      make(16, 16, in);
      c.cb(nullptr, reinterpret_cast<void*>(c.data));
      EXPECT_EQ(image_xres, 16) << c.name;
      EXPECT_EQ(image_yres, 16) << c.name;
      for (int i = 0; i < 256; i++) EXPECT_EQ(img_content[i * 4 + 3], 1.0f) << c.name;
    }
  testing::internal::GetCapturedStdout();
  unsigned long long bins[40], total = 0;
  make(16, 16, in);
  ASSERT_EQ(get_histogram(bins, 40, total), 0);
  EXPECT_EQ(total, 256u);
}

// The menu entries reach the commands: dax-probe runs them by their paths on a picture it
// opened, against the picture it reads without a command.
TEST(ToneMenu, EntriesRunTheCommands) {
  tools::Scratch dir;
  tools::write_netpbm(dir / "pic.ppm", tools::picture(23, 19, false));
  std::string report;
  testing::internal::CaptureStdout();
  int code = tools::probe({"--image", dir / "plain.png", dir / "pic.ppm"}, &report);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(code, 0) << report;
  tools::Raster pic = tools::read_png(dir / "plain.png");
  ASSERT_EQ(pic.w, 23);
  struct Entry {
    const char* path;
    int changes;  // 1 the picture changes, 0 it stays, -1 either
  } entries[] = {{"Tools/Color/Invert", 1},
                 {"Tools/Color/BW/red", 1},
                 {"Tools/Color/Smooth", 1},
                 {"Tools/Color/Edge", 1},
                 {"Tools/Color/Illustration", 1},
                 {"Tools/Color/Enhance Documents", 1},
                 {"Tools/Color/Enhance Histogram", 1},
                 {"Tools/Color/Maximize Brightness Range", -1},
                 // no window without a display, and the picture stays
                 {"Tools/Show/Histogram", 0}};
  for (const Entry& e : entries) {
    const std::string path = e.path;
    testing::internal::CaptureStdout();  // the commands' console lines
    code = tools::probe({"--command", path, "--image", dir / "out.png", dir / "pic.ppm"}, &report);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(code, 0) << path << ": " << report;
    tools::Raster out = tools::read_png(dir / "out.png");
    ASSERT_EQ(out.w, 23) << path;
    ASSERT_EQ(out.h, 19) << path;
    bool changed = false;
    for (int y = 0; y < 19; y++)
      for (int x = 0; x < 23; x++)
        for (int c = 0; c < 3; c++) {
          double v = out.unit(x, y, c);
          changed = changed || fabs(v - pic.unit(x, y, c)) > 1e-3;
          if (path == "Tools/Color/Invert") {
            EXPECT_NEAR(v, 1 - pic.unit(x, y, c), 1e-4) << x << "," << y;
          } else if (path == "Tools/Color/BW/red") {
            EXPECT_NEAR(v, pic.unit(x, y, 0), 1e-4) << x << "," << y;
          }
        }
    if (e.changes >= 0) {
      EXPECT_EQ(changed, e.changes == 1) << path;
    }
  }
  edit_no_window = false;
}

}  // namespace
}  // namespace dax
