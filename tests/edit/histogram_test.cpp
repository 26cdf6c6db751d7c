#include "edit/histogram.h"

#include <gtest/gtest.h>
#include <math.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/util.h"
#include "tone_fixture.h"

namespace dax {
namespace {

using Histogram = ToneTest;

TEST_F(Histogram, CountsLinearBrightnessWithTheEndsClamped) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    Rgba px;
    int bin;
  } cases[] = {
      {{0, 0, 0, 1}, 0},
      {{1, 1, 1, 1}, 39},
      {{2, 5, 2, 1}, 39},
      {{0.5f, 0.5f, 0.5f, 1}, 8},  // linear 0.214
      {{0.33f, 0.33f, 0.33f, 0}, 3},
      {{1, 0, 0, 1}, 2},  // 0.3 encoded is 0.073 linear
      {{-1, -1, -1, 1}, 0},
      {{nan, 0.5f, 0.5f, 1}, 0},
      {{-inf, 0, 0, 1}, 0},
      {{inf, 0, 0, 1}, 39},
      {{inf, -inf, 0, 1}, 0},
      {{0.999f, 0.999f, 0.999f, 1}, 39},
  };
  std::vector<Rgba> in;
  for (const Case& c : cases) in.push_back(c.px);
  for (int parts : {1, 3, 5}) {  // 5 parts over 2 rows: some bands are empty
    n_o_p = parts;
    make(6, 2, in);
    unsigned long long bins[40], total = 0;
    ASSERT_EQ(get_histogram(bins, 40, total), 0);
    EXPECT_EQ(total, in.size());
    std::vector<unsigned long long> want(40, 0);
    for (const Case& c : cases) want[c.bin]++;
    EXPECT_EQ(std::vector<unsigned long long>(bins, bins + 40), want) << parts << " parts";
  }
  unsigned long long one[1], total = 0;  // a single bin takes everything
  ASSERT_EQ(get_histogram(one, 1, total), 0);
  EXPECT_EQ(one[0], in.size());
}

// Brightness right at the bin edges (every float step within 300 of each) and spread at random:
// the counts are those of the transfer function applied to each pixel.
TEST_F(Histogram, CountsAgreeWithTheTransferFunctionAtEveryEdge) {
  std::vector<Rgba> in;
  for (int k = 1; k < 40; k++) {
    float edge = lin2srgb(k / 40.0f);
    float v = edge;
    for (int i = 0; i < 300; i++) v = nextafterf(v, 0.0f);
    for (int i = 0; i < 600; i++, v = nextafterf(v, 2.0f)) in.push_back({v, v, v, 1});
  }
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-0.1f, 1.3f);
  while (in.size() % 97) in.push_back({u(rng), u(rng), u(rng), 1});
  for (int i = 0; i < 97 * 50; i++) in.push_back({u(rng), u(rng), u(rng), 1});
  std::vector<unsigned long long> want(40, 0);
  for (const Rgba& p : in) {
    float bw = static_cast<float>(0.3 * p.r + 0.59 * p.g + 0.11 * p.b);
    float f = srgb2lin(bw) * 40;
    want[f > 0 ? (f >= 39 ? 39 : static_cast<int>(f)) : 0]++;
  }
  make(97, static_cast<int>(in.size() / 97), in);
  n_o_p = 4;
  unsigned long long bins[40], total = 0;
  ASSERT_EQ(get_histogram(bins, 40, total), 0);
  EXPECT_EQ(std::vector<unsigned long long>(bins, bins + 40), want);
}

TEST_F(Histogram, NoWorkingTableLeavesTheBinsAlone) {
  make_grey(3, 3, 0.5f);
  unsigned long long bins[40], total = 77;
  for (auto& b : bins) b = 12345;
  memory_available_override = 0;
  EXPECT_EQ(get_histogram(bins, 40, total), 1);
  for (auto b : bins) EXPECT_EQ(b, 12345u);
  EXPECT_EQ(total, 77u);

  std::vector<float> start = pixels();
  set_status("");
  cb_mild_equalize(nullptr, nullptr);
  EXPECT_EQ(status_text(), "Memory error.");
  EXPECT_EQ(pixels(), start);
  EXPECT_EQ(rec->cursor_waits, rec->cursor_defaults);
  memory_available_override = -1;
  EXPECT_EQ(get_histogram(bins, 0, total), 1);
}

// The enhancement on images whose stretch is the identity (one pixel at 0 and one at 1 hold 1 %
// of the fullest bin each), so the median walk and the power show directly.
TEST_F(Histogram, EnhancementPowerFollowsTheMedian) {
  struct Case {
    float grey;
    int n_grey;
    const char* console;
    double power;
  } cases[] = {
      {0.5f, 98,
       "median (lin): 0.19\nmedian (srgb): 0.47\ntarget median (srgb): 0.74\n"
       "dgamma = 0.64\ncorrecting with power = 0.800\n",
       0.800473},
      // a power between 0.6 and 0.7 is used as it is
      {0.33f, 98,
       "median (lin): 0.07\nmedian (srgb): 0.28\ntarget median (srgb): 0.74\n"
       "dgamma = 0.38\ncorrecting with power = 0.620\n",
       0.620119},
      // half black, half white: the median walk ends at once, the power 0.48 becomes 0.7
      {0.0f, 0,
       "median (lin): 0.03\nmedian (srgb): 0.17\ntarget median (srgb): 0.74\n"
       "dgamma = 0.23\ncorrecting with power = 0.700\n",
       0.7},
  };
  for (const Case& c : cases) {
    std::vector<Rgba> in(static_cast<size_t>(c.n_grey), Rgba{c.grey, c.grey, c.grey, 0.5f});
    int ends = c.n_grey ? 1 : 50;
    for (int i = 0; i < ends; i++) in.push_back({0, 0, 0, 1}), in.push_back({1, 1, 1, 1});
    make(10, 10, in);
    testing::internal::CaptureStdout();
    cb_mild_equalize(nullptr, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.console);
    float stretched = lin2srgb(srgb2lin(c.grey));
    EXPECT_NEAR(px(0, 0)[0], pow(stretched, c.power), 2e-5) << c.grey;
    EXPECT_EQ(px(0, 0)[3], c.n_grey ? 0.5f : 1.0f);
    EXPECT_NEAR(px(9, 9)[2], 1.0f, 1e-6);
    EXPECT_EQ(px(8, 9)[1], 0.0f);
  }
}

TEST_F(Histogram, EnhancementStretchesOneLevelInsideItsBin) {
  // Grey 0.5 is linear 0.214 in bin 8: the stretch maps L to 40 L - 8, then the median of the
  // result (bin 22) asks for a power of 1.016.
  make_grey(4, 3, 0.5f);
  n_o_p = 2;
  testing::internal::CaptureStdout();
  cb_mild_equalize(nullptr, nullptr);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("correcting with power = 1.016\n"), std::string::npos) << out;
  float stretched = lin2srgb(40 * srgb2lin(0.5f) - 8);
  for (int c = 0; c < 3; c++) EXPECT_NEAR(px(3, 2)[c], pow(stretched, 1.016430), 2e-5);
  EXPECT_NEAR(px(3, 2)[0], 0.77134f, 1e-4);
  EXPECT_EQ(rec->refreshes, 1);
  EXPECT_EQ(rec->checks, 1);
}

// The stretch keeps hue and saturation; the power then acts on each channel, so the channel
// ratios of all pixels change alike (g / r becomes 0.5^power and b / r its square).
TEST_F(Histogram, EnhancementTreatsEveryPixelAlike) {
  std::vector<Rgba> in;
  for (int i = 0; i < 20; i++) in.push_back({0.6f * i / 19, 0.3f * i / 19, 0.15f * i / 19, 1});
  make(5, 4, in);
  testing::internal::CaptureStdout();
  cb_mild_equalize(nullptr, nullptr);
  testing::internal::GetCapturedStdout();
  float ratio = img_content[19 * 4 + 1] / img_content[19 * 4];
  EXPECT_GT(ratio, 0.5f);
  EXPECT_LT(ratio, 1.0f);
  for (int i = 1; i < 20; i++) {
    const float* p = img_content + i * 4;
    EXPECT_NEAR(p[1] / p[0], ratio, 1e-3) << i;
    EXPECT_NEAR(p[2] / p[0], ratio * ratio, 1e-3) << i;
  }
  EXPECT_NEAR(img_content[19 * 4], 1.0f, 1e-5);  // the brightest pixel reaches the top
}

TEST_F(Histogram, WindowIsNotShownWithoutADisplay) {
  make_grey(3, 3, 0.5f);
  std::vector<float> start = pixels();
  edit_no_window = true;
  cb_histogram(nullptr, nullptr);
  EXPECT_EQ(pixels(), start);
  EXPECT_EQ(rec->cursor_waits, 0);
}

}  // namespace
}  // namespace dax
