#include "edit/edges.h"

#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "edit/tone.h"
#include "tone_fixture.h"

namespace dax {
namespace {

using Edges = ToneTest;

const double kPi = 3.14159265358979323846;

TEST(EdgeMath, AngleDifferenceFoldsIntoZeroToPi) {
  struct Case {
    double a, b, d;
  } cases[] = {{0, 3, 3},      {3, 0, 3}, {-3, 3, 2 * kPi - 6},    {0, kPi, kPi},
               {-kPi, kPi, 0}, {1, 1, 0}, {-2.5, 2.5, 2 * kPi - 5}};
  for (const Case& c : cases) EXPECT_NEAR(d_ang(c.a, c.b), c.d, 1e-12) << c.a << " " << c.b;
}

TEST(EdgeMath, LimitsFromTheTopOfTheHistogram) {
  // 10 x 10 pixels: the target count is just under 20 (20 % of the pixels).
  struct Case {
    std::vector<std::pair<int, unsigned long long>> bins;
    float high, low;
  } cases[] = {
      {{{399, 21}, {0, 79}}, 0.9975f, 0.29925f},   // the top bin alone holds enough
      {{{399, 20}, {398, 1}}, 0.9975f, 0.29925f},  // 20 > 19.99...: still the top bin alone
      {{{399, 19}, {398, 1}}, 0.995f, 0.2985f},
      {{{399, 10}, {300, 11}, {0, 79}}, 0.75f, 0.225f},
      {{{399, 5}, {2, 15}, {1, 80}}, 0.005f, 0.0015f},  // bin 2 is the last one tried
      {{{399, 5}, {2, 14}, {1, 81}}, 0.0025f, 0.00075f},
      {{{1, 100}}, 0.0025f, 0.00075f},
  };
  for (const Case& c : cases) {
    unsigned long long bins[400] = {};
    for (auto& b : c.bins) bins[b.first] = b.second;
    float high = -1, low = -1;
    edge_limits(bins, 10, 10, &high, &low);
    EXPECT_FLOAT_EQ(high, c.high);
    EXPECT_FLOAT_EQ(low, c.low);
  }
  // Four million pixels aim at about 11 %.
  unsigned long long bins[400] = {};
  bins[399] = 450000, bins[0] = 4000000 - 450000;
  float high, low;
  edge_limits(bins, 2000, 2000, &high, &low);
  EXPECT_FLOAT_EQ(high, 0.9975f);
  bins[399] = 430000, bins[0] = 4000000 - 430000;
  edge_limits(bins, 2000, 2000, &high, &low);
  EXPECT_FLOAT_EQ(high, 0.0025f);
}

// A step between dark and light along one of the four axes, 24 x 20.
std::vector<float> step(int w, int h, int dir) {
  std::vector<float> l(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      bool light = dir == 0 ? x >= w / 2 : dir == 2 ? y >= h / 2 : dir == 4 ? x < w / 2 : y < h / 2;
      l[static_cast<size_t>(y) * w + x] = light ? 1.0f : 0.0f;
    }
  return l;
}

TEST_F(Edges, GradientPointsFromDarkToLight) {
  const int w = 24, h = 20;
  struct Case {
    int dir, x, y;  // a pixel next to the step, away from the borders
  } cases[] = {{0, 11, 10}, {2, 12, 9}, {4, 12, 10}, {6, 12, 10}};
  for (const Case& c : cases) {
    std::vector<float> lum = step(w, h, c.dir);
    std::vector<float> mag(lum.size(), -1);
    std::vector<unsigned char> sec(lum.size(), 99);
    ASSERT_EQ(edge_gradients(lum.data(), w, h, mag.data(), sec.data()), 0);
    size_t at = static_cast<size_t>(c.y) * w + c.x;
    EXPECT_EQ(sec[at], c.dir) << "direction " << c.dir;
    EXPECT_GT(mag[at], 0.0f);
    // far from the step along the gradient there is nothing; corners never have a gradient
    size_t far = c.dir == 0 || c.dir == 4 ? static_cast<size_t>(c.y) * w + 2
                                          : static_cast<size_t>(2) * w + c.x;
    EXPECT_EQ(mag[far], 0.0f);
    EXPECT_EQ(mag[0], 0.0f);
    EXPECT_EQ(mag[lum.size() - 1], 0.0f);
  }
}

TEST_F(Edges, GradientDoesNotDependOnThePartCount) {
  const int w = 37, h = 29;
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(0, 1);
  std::vector<float> lum(static_cast<size_t>(w) * h);
  for (float& v : lum) v = u(rng);
  std::vector<float> mag1(lum.size()), magn(lum.size());
  std::vector<unsigned char> sec1(lum.size()), secn(lum.size());
  n_o_p = 1;
  ASSERT_EQ(edge_gradients(lum.data(), w, h, mag1.data(), sec1.data()), 0);
  for (int parts : {2, 5, 8}) {
    n_o_p = parts;
    ASSERT_EQ(edge_gradients(lum.data(), w, h, magn.data(), secn.data()), 0);
    EXPECT_EQ(magn, mag1) << parts;
    EXPECT_EQ(secn, sec1) << parts;
  }
}

TEST_F(Edges, FlatOrTinyImagesHaveNoEdges) {
  for (int side : {1, 2, 9, 20}) {  // 9 and more: the mask window is cut at the borders
    make_grey(side, side, 0.4f);
    std::vector<float> start = pixels();
    testing::internal::CaptureStdout();
    cb_edge(nullptr, nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status_text(), "Error: no edges found!");
    EXPECT_EQ(pixels(), start);
    EXPECT_EQ(rec->cursor_waits, rec->cursor_defaults);
    // the nine lines of the small mask come first, k before j
    EXPECT_EQ(out.substr(0, 28), "p=-1 q=-1 dx = -0.367879\np=0");
    EXPECT_NE(out.find("p=1 q=0 dx = 0.606531\np=-1 q=1 "), std::string::npos);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 9);
  }
}

TEST_F(Edges, WithoutMemoryTheImageStays) {
  make_fn(16, 16, [](int x, int) { return x < 8 ? 0.0f : 1.0f; });
  std::vector<float> start = pixels();
  memory_available_override = 0;
  cb_edge(nullptr, reinterpret_cast<void*>(1));
  EXPECT_EQ(status_text(), "Memory error.");
  EXPECT_EQ(pixels(), start);
  EXPECT_EQ(rec->refreshes, 0);
  EXPECT_EQ(rec->cursor_waits, rec->cursor_defaults);
}

// The map behind an Illustration over a black and white image: 0.35 old + 0.65 v.
std::vector<float> map_of(const std::vector<float>& before, const std::vector<float>& after) {
  std::vector<float> v;
  for (size_t i = 0; i < after.size(); i += 4) v.push_back((after[i] - 0.35f * before[i]) / 0.65f);
  return v;
}

TEST_F(Edges, StepBecomesADarkLineOnWhite) {
  const int w = 24, h = 16;
  auto black_white = [](int x, int) { return x < 12 ? 0.0f : 1.0f; };
  make_fn(w, h, black_white);
  std::vector<float> before = pixels();
  testing::internal::CaptureStdout();
  cb_edge(nullptr, reinterpret_cast<void*>(1));
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("limit="), std::string::npos);
  std::vector<float> after = pixels();
  std::vector<float> v = map_of(before, after);
  // after the thickening only five levels exist
  for (float m : v) {
    bool level = false;
    for (float l : {0.4f, 0.55f, 0.7f, 0.85f, 1.0f}) level = level || fabsf(m - l) < 1e-5f;
    EXPECT_TRUE(level) << m;
  }
  for (int y = 3; y < h - 3; y++) {
    float darkest = 1;
    for (int x = 10; x <= 13; x++) darkest = fminf(darkest, v[static_cast<size_t>(y) * w + x]);
    EXPECT_LE(darkest, 0.55f) << "row " << y;
    EXPECT_NEAR(v[static_cast<size_t>(y) * w + 3], 1.0f, 1e-5f);
    EXPECT_NEAR(v[static_cast<size_t>(y) * w + 20], 1.0f, 1e-5f);
  }
  for (size_t i = 3; i < after.size(); i += 4) EXPECT_EQ(after[i], 1.0f);

  // Edge is the same map passed through the document enhancement.
  make_fn(w, h, black_white);
  testing::internal::CaptureStdout();
  cb_edge(nullptr, nullptr);
  testing::internal::GetCapturedStdout();
  for (size_t i = 0; i < v.size(); i++) {
    EXPECT_NEAR(img_content[i * 4], doc_enh_value(v[i]), 1e-5f);
    EXPECT_EQ(img_content[i * 4 + 2], img_content[i * 4]);
  }
  EXPECT_EQ(rec->cursor_waits, rec->cursor_defaults);
}

TEST_F(Edges, ResultDoesNotDependOnThePartCount) {
  const int w = 41, h = 33;
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
  std::vector<Rgba> in;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      float r = hypotf(x - 20.0f, y - 15.0f);
      float v = (r < 10 ? 0.8f : 0.2f) + noise(rng);
      in.push_back({v, v * 0.5f, 1 - v, 0.75f});
    }
  for (uintptr_t mode : {0, 1}) {
    std::vector<float> first;
    for (int parts : {1, 3, 8}) {
      n_o_p = parts;
      make(w, h, in);
      testing::internal::CaptureStdout();
      cb_edge(nullptr, reinterpret_cast<void*>(mode));
      testing::internal::GetCapturedStdout();
      if (first.empty())
        first = pixels();
      else
        EXPECT_EQ(pixels(), first) << parts << " parts, mode " << mode;
    }
    EXPECT_EQ(first[3], 0.75f);
  }
}

}  // namespace
}  // namespace dax
