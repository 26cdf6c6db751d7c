// The deblocking smoother on small synthetic pictures.
#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "raster/jpeg_smooth.h"

namespace dax {
namespace {

// A w x h picture whose working channel holds v (squared values), colour channels 0.
struct Pic {
  int w, h;
  std::vector<float> px;
  Pic(int w_, int h_, float v = 0) : w(w_), h(h_), px(size_t(w_) * h_ * 4, 0.0f) {
    for (int i = 0; i < w * h; i++) px[4 * i + 3] = v;
  }
  float& work(int x, int y) { return px[(size_t(y) * w + x) * 4 + 3]; }
  float out(int x, int y, int c) const { return px[(size_t(y) * w + x) * 4 + c]; }
};

SmoothPass pass8(Pic& p, int c, double r) {
  SmoothPass s{p.px.data(), p.w, p.h, c, 0, 0};
  smooth_strength(r, &s.k0, &s.limit);
  return s;
}

TEST(JpegSmoothTest, StrengthTable) {
  struct Row {
    double r;
    float k0, limit;
    double k0_12;
  } rows[] = {
      {0, 90, 0.4f, 90},      {2.99, 90, 0.4f, 90},  {3, 60, 0.35f, 60},     {4.9, 50, 0.32f, 50},
      {7.5, 40, 0.3f, 40},    {12, 23, 0.3f, 23},    {11.9, 23, 0.3f, 25},   {20, 18, 0.3f, 18},
      {40, 12.5f, 0.25f, 14}, {59, 9.1f, 0.18f, 11}, {79.9, 9, 0.17f, 10.5}, {80, 8.5f, 0.16f, 10},
      {1e9, 8.5f, 0.16f, 10},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.r);
    float k0, limit;
    smooth_strength(row.r, &k0, &limit);
    EXPECT_EQ(k0, row.k0);
    EXPECT_EQ(limit, row.limit);
    EXPECT_EQ(smooth_strength12(row.r), row.k0_12);
  }
}

TEST(JpegSmoothTest, FlatAreaKeepsItsValue) {
  Pic p(7, 5, 0.36f);
  SmoothPass s = pass8(p, 1, 100);
  smooth_comp(s, 0, 1);
  for (int y = 0; y < 5; y++)
    for (int x = 0; x < 7; x++) EXPECT_NEAR(p.out(x, y, 1), 0.6f, 1e-6) << x << "," << y;
  EXPECT_EQ(p.out(3, 2, 0), 0.0f);  // other channels untouched
}

TEST(JpegSmoothTest, EdgesKeptInsideBlendedWhereClose) {
  // k0 8.5, limit 0.16: an inner 1 among zeros differs too much from its smoothed value.
  Pic p(5, 5);
  p.work(2, 2) = 1;
  p.work(0, 2) = 1;
  SmoothPass s = pass8(p, 0, 100);
  ASSERT_EQ(s.k0, 8.5f);
  smooth_comp(s, 0, 1);
  EXPECT_EQ(p.out(2, 2, 0), 1.0f);
  // The first pixel of a row always takes the smoothed value.
  EXPECT_FLOAT_EQ(p.out(0, 2, 0), sqrtf(8.5f / 16.5f));

  // r = 2.5 (k0 90, limit 0.4): close enough to blend.
  Pic q(5, 5);
  q.work(2, 2) = 1;
  SmoothPass s2 = pass8(q, 2, 2.5);
  smooth_comp(s2, 0, 1);
  const float sm = sqrtf(90.0f / 102.0f);
  const float d = 1 - sm;
  const float w = sqrtf((0.4f - d) / 0.4f);
  EXPECT_FLOAT_EQ(q.out(2, 2, 2), static_cast<float>(1.0 * (1.0 - w) + sm * w));

  // The 12-bit variant takes the smoothed value alone.
  Pic t(5, 5);
  t.work(2, 2) = 1;
  SmoothPass12 s12{t.px.data(), 5, 5, 1, smooth_strength12(2.5)};
  smooth_comp12(s12, 0, 1);
  EXPECT_FLOAT_EQ(t.out(2, 2, 1), sqrtf(90.0f / 102.0f));
}

TEST(JpegSmoothTest, EdgeRowsAndColumnsUseTheNeighboursThatExist) {
  // A corner: D = 2 + k0 + 3 (only a row below), S = k0 v + 2 right + 2 down + down-right.
  Pic p(4, 4);
  p.work(0, 0) = 1;
  p.work(1, 0) = 0.25f;
  p.work(0, 1) = 0.5f;
  p.work(1, 1) = 0.75f;
  SmoothPass12 s{p.px.data(), 4, 4, 0, 10};
  smooth_comp12(s, 0, 1);
  EXPECT_FLOAT_EQ(p.out(0, 0, 0), sqrtf((10 * 1 + 2 * 0.25f + 2 * 0.5f + 0.75f) / 15.0f));
  // Last pixel of the top row: k0 v + 2 left + 2 down + down-left.
  EXPECT_FLOAT_EQ(p.out(3, 0, 0), sqrtf(0 / 15.0f));
  // Inner pixel of the top row: D = 4 + k0 + 4.
  EXPECT_FLOAT_EQ(p.out(1, 0, 0), sqrtf((2 * 1 + 10 * 0.25f + 0 + 0.5f + 2 * 0.75f + 0) / 18.0f));
}

TEST(JpegSmoothTest, BandsGiveTheSameResultAsOne) {
  Pic base(23, 17);
  unsigned seed = 5;
  for (int y = 0; y < 17; y++)
    for (int x = 0; x < 23; x++) {
      seed = seed * 1103515245 + 12345;
      base.work(x, y) = (seed >> 16 & 255) / 255.0f;
    }
  for (double r : {2.5, 30.0, 100.0}) {
    Pic one = base;
    SmoothPass s1 = pass8(one, 1, r);
    smooth_comp(s1, 0, 1);
    for (int n : {2, 5, 17}) {
      Pic many = base;
      SmoothPass sn = pass8(many, 1, r);
      for (int k = n - 1; k >= 0; k--) smooth_comp(sn, k, n);
      EXPECT_TRUE(many.px == one.px) << r << " " << n;
    }
  }
}

// The working values as a plane of their own give exactly what channel 3 gives (the plane takes
// the four-at-a-time path inside rows).
TEST(JpegSmoothTest, WorkingPlaneGivesTheSameAsChannel3) {
  unsigned seed = 11;
  for (int w : {4, 9, 30}) {
    Pic base(w, 7);
    for (int y = 0; y < 7; y++)
      for (int x = 0; x < w; x++) {
        seed = seed * 1103515245 + 12345;
        // Mostly close values (blended) with some far ones (kept).
        float v = 0.4f + ((seed >> 16) & 63) / 640.0f + (((seed >> 24) & 7) == 0 ? 0.5f : 0.0f);
        base.work(x, y) = v * v;
      }
    std::vector<float> plane(size_t(w) * 7);
    for (int y = 0; y < 7; y++)
      for (int x = 0; x < w; x++) plane[size_t(y) * w + x] = base.work(x, y);
    for (double r : {2.5, 20.0, 100.0}) {
      Pic a = base, b = base;
      SmoothPass sa = pass8(a, 0, r), sb = pass8(b, 0, r);
      sb.work = plane.data();
      smooth_comp(sa, 0, 1);
      smooth_comp(sb, 0, 1);
      for (int y = 0; y < 7; y++)
        for (int x = 0; x < w; x++)
          ASSERT_EQ(a.out(x, y, 0), b.out(x, y, 0)) << w << " " << r << " " << x << "," << y;
    }
  }
}

// The three channels in one pass, on any number of bands, give exactly what the channel passes
// give (each from the squares of its channel), and leave the alpha alone.
TEST(JpegSmoothTest, OnePassGivesTheChannelPasses) {
  unsigned seed = 7;
  for (int w : {1, 2, 3, 5, 13, 40}) {
    for (int h : {1, 2, 3, 4, 9}) {
      std::vector<float> base(size_t(w) * h * 4);
      for (size_t i = 0; i < base.size(); i++) {
        seed = seed * 1103515245 + 12345;
        const float v = 0.4f + ((seed >> 16) & 63) / 640.0f + (((seed >> 24) & 7) == 0 ? 0.5f : 0);
        base[i] = i % 4 == 3 ? 0.75f : v;
      }
      for (double r : {2.5, 20.0, 100.0}) {
        // The channel passes, the working values in a plane as the reader makes them.
        std::vector<float> want = base;
        std::vector<float> plane(size_t(w) * h);
        for (int c = 0; c < 3; c++) {
          for (size_t i = 0; i < plane.size(); i++) plane[i] = want[4 * i + c] * want[4 * i + c];
          SmoothPass s{want.data(), w, h, c, 0, 0};
          smooth_strength(r, &s.k0, &s.limit);
          s.work = plane.data();
          smooth_comp(s, 0, 1);
        }
        float k0, limit;
        smooth_strength(r, &k0, &limit);
        for (int n : {1, 2, 3, 8, 20}) {
          std::vector<float> got = base;
          ASSERT_TRUE(smooth_rgb(got.data(), w, h, k0, limit, n));
          ASSERT_TRUE(got == want) << w << "x" << h << " r " << r << " bands " << n;
        }
      }
    }
  }
}

TEST(JpegSmoothTest, PlainSquareRoot) {
  Pic p(3, 2, 0.25f);
  p.work(2, 1) = 0.81f;
  SmoothPass s{p.px.data(), 3, 2, 2, 9, 0.2f};
  no_smooth(s);
  EXPECT_EQ(p.out(0, 0, 2), 0.5f);
  EXPECT_FLOAT_EQ(p.out(2, 1, 2), 0.9f);
  SmoothPass12 s12{p.px.data(), 3, 2, 0, 10};
  no_smooth12(s12);
  EXPECT_EQ(p.out(1, 0, 0), 0.5f);
}

}  // namespace
}  // namespace dax
