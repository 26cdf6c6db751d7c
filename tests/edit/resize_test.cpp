// Doubling, bilinear and bicubic enlargement and box downscaling of the current image.
#include "edit/resize.h"

#include <FL/Fl_Text_Buffer.H>
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/content.h"
#include "core/image.h"
#include "core/imgops.h"
#include "core/settings.h"
#include "core/status.h"
#include "edit/edit.h"
#include "platform/memory.h"
#include "support/recorder.h"
#include "support/view.h"

namespace dax {
namespace {

void* data(int v) {
  return reinterpret_cast<void*>(static_cast<intptr_t>(v));
}

class Resize : public ::testing::Test {
 protected:
  ScopedRecorder rec;
  void SetUp() override {
    make_view(40, 30);
    set_content_other_image(1);
    n_o_p = 3;  // bands of unequal height
  }
  void TearDown() override {
    n_o_p = 1;
    memory_available_override = -1;
  }
  // A w x h image with pixel (x, y) = fn(x, y) (four channels).
  void make(int w, int h, const std::function<void(int, int, float*)>& fn) {
    ASSERT_EQ(img_alloc(w, h), 0);
    image_post(w, h, 1);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) fn(x, y, img_content + array4(w, y, x));
  }
  std::vector<float> pixels() const {
    return std::vector<float>(img_content,
                              img_content + static_cast<size_t>(image_xres) * image_yres * 4);
  }
  const float* px(int x, int y) const { return img_content + array4(image_xres, y, x); }
};

// A stored value from linear light, and back.
float enc(double v) {
  return lin2srgb(static_cast<float>(v));
}
float lin(float v) {
  return srgb2lin(v);
}

TEST_F(Resize, DoublingRepeatsStoredValues) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float src[3][4] = {
      {-0.5f, 2.0f, 0.25f, 0.5f}, {nan, 1.0f, 0.0f, 1.0f}, {0.1f, 0.2f, 0.3f, 0.4f}};
  make(3, 1, [&](int x, int, float* p) { std::copy(src[x], src[x] + 4, p); });
  cb_double_img(nullptr, nullptr);
  ASSERT_EQ(image_xres, 6);
  ASSERT_EQ(image_yres, 2);
  EXPECT_EQ(img_allocated, 12);
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 6; x++)
      for (int c = 0; c < 4; c++) {
        const float want = src[x / 2][c];
        if (isnan(want))
          EXPECT_TRUE(isnan(px(x, y)[c]));
        else
          EXPECT_EQ(px(x, y)[c], want) << x << "," << y << "," << c;
      }
  EXPECT_EQ(status_text().rfind("6 x 2 ", 0), 0u) << status_text();  // the new size published
  EXPECT_EQ(rec->refreshes, 1);
}

TEST_F(Resize, BilinearDoublingMeansInLinearLight) {
  // 1 x 1 stays 1 x 1.
  make(1, 1, [](int, int, float* p) { p[0] = 0.2f, p[1] = 0.4f, p[2] = 0.6f, p[3] = 1.0f; });
  cb_bilin_img(nullptr, nullptr);
  ASSERT_EQ(image_xres, 1);
  ASSERT_EQ(image_yres, 1);
  EXPECT_NEAR(px(0, 0)[1], 0.4f, 1e-6);

  // 2 x 2 gives 3 x 3: edges the means of two, the centre the mean of four; alpha is averaged
  // as stored; a value above 1 survives.
  const float v[2][2] = {{0.0f, 1.0f}, {0.5f, 2.0f}};
  const float a[2][2] = {{1.0f, 0.0f}, {1.0f, 1.0f}};
  make(2, 2, [&](int x, int y, float* p) { p[0] = p[1] = p[2] = v[y][x], p[3] = a[y][x]; });
  cb_bilin_img(nullptr, nullptr);
  ASSERT_EQ(image_xres, 3);
  ASSERT_EQ(image_yres, 3);
  struct Case {
    int x, y;
    float want, alpha;
  } cases[] = {
      {0, 0, 0.0f, 1.0f},
      {2, 2, 2.0f, 1.0f},
      {1, 0, enc((lin(0.0f) + lin(1.0f)) * 0.5), 0.5f},
      {0, 1, enc((lin(0.0f) + lin(0.5f)) * 0.5), 1.0f},
      {2, 1, enc((lin(1.0f) + lin(2.0f)) * 0.5), 0.5f},
      {1, 1, enc((lin(0.0f) + lin(1.0f) + lin(0.5f) + lin(2.0f)) * 0.25), 0.75f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(px(c.x, c.y)[0], c.want, 2e-6 * (1 + c.want)) << c.x << "," << c.y;
    EXPECT_EQ(px(c.x, c.y)[3], c.alpha) << c.x << "," << c.y;
  }

  // w x 1 gives (2w - 1) x 1.
  make(4, 1, [](int x, int, float* p) { p[0] = p[1] = p[2] = x * 0.25f, p[3] = 1.0f; });
  cb_bilin_img(nullptr, nullptr);
  EXPECT_EQ(image_xres, 7);
  EXPECT_EQ(image_yres, 1);
}

// A plane in linear light is reproduced exactly by the splines (their end slopes continue a
// straight line), so every output pixel is known; the source pixels land on multiples of f.
TEST_F(Resize, BicubicFollowsAPlaneInLinearLight) {
  for (int f : {2, 3, 5}) {
    SCOPED_TRACE(f);
    auto plane = [](double x, double y) { return 0.1 + 0.15 * x + 0.1 * y; };
    make(4, 3, [&](int x, int y, float* p) {
      p[0] = enc(plane(x, y));
      p[1] = enc(plane(3 - x, y));
      p[2] = enc(0.3);
      p[3] = x == 0 ? 0.5f : 1.0f;  // a channel that varies only in the first column
    });
    std::vector<float> src = pixels();
    cb_bicubic_img(nullptr, data(f));
    ASSERT_EQ(image_xres, 3 * f + 1);
    ASSERT_EQ(image_yres, 2 * f + 1);
    for (int l = 0; l < image_yres; l++)
      for (int m = 0; m < image_xres; m++) {
        const double x = static_cast<double>(m) / f, y = static_cast<double>(l) / f;
        EXPECT_NEAR(px(m, l)[0], enc(plane(x, y)), 2e-5) << m << "," << l;
        EXPECT_NEAR(px(m, l)[1], enc(plane(3 - x, y)), 2e-5) << m << "," << l;
        EXPECT_EQ(px(m, l)[2], enc(lin(enc(0.3))));  // a constant channel: filled
        if (m % f == 0 && l % f == 0) {
          for (int c = 0; c < 3; c++)
            EXPECT_NEAR(px(m, l)[c], src[((l / f) * 4 + m / f) * 4 + c], 2e-6);
        }
      }
    EXPECT_EQ(px(f, 0)[3], 1.0f);
    EXPECT_EQ(px(0, f)[3], 0.5f);
    EXPECT_EQ(status_text(), "Ready");
  }
  // User data other than 3, 4 or 5 enlarges by 2.
  make(3, 3, [](int x, int, float* p) { p[0] = p[1] = p[2] = 0.5f, p[3] = x * 0.5f; });
  cb_bicubic_img(nullptr, data(7));
  EXPECT_EQ(image_xres, 5);
}

// A curved surface, where the splines' second derivatives count: a 4 x 4 grid enlarged by 2. The
// expected values are the two spline passes solved exactly (rational arithmetic, each spline's
// equations M[i-1] + 4 M[i] + M[i+1] = 6 (y[i+1] - 2 y[i] + y[i-1]) with the 1.5 / 0.5 end
// slopes), not the program's recurrences. Alpha holds them as they are, red in linear light.
TEST_F(Resize, BicubicFollowsACurvedGrid) {
  const float grid[4][4] = {{0.20f, 0.50f, 0.80f, 0.40f},
                            {0.60f, 0.25f, 0.35f, 0.70f},
                            {0.70f, 0.80f, 0.30f, 0.50f},
                            {0.35f, 0.45f, 0.60f, 0.25f}};
  const double want[7][7] = {
      {0.2000000, 0.3412500, 0.5000000, 0.6937500, 0.8000000, 0.6962500, 0.4000000},
      {0.4356250, 0.2802578, 0.2537500, 0.3718359, 0.5243750, 0.6012266, 0.6181250},
      {0.6000000, 0.3662500, 0.2500000, 0.2562500, 0.3500000, 0.4962500, 0.7000000},
      {0.6968750, 0.6337109, 0.5312500, 0.3720703, 0.2781250, 0.3713672, 0.6343750},
      {0.7000000, 0.8412500, 0.8000000, 0.5437500, 0.3000000, 0.2962500, 0.5000000},
      {0.5831250, 0.7474766, 0.7587500, 0.5957422, 0.4068750, 0.3405703, 0.3756250},
      {0.3500000, 0.3868750, 0.4500000, 0.5531250, 0.6000000, 0.4943750, 0.2500000}};
  make(4, 4, [&](int x, int y, float* p) {
    p[0] = enc(grid[y][x]);
    p[1] = p[2] = 0.5f;
    p[3] = grid[y][x];
  });
  cb_bicubic_img(nullptr, data(2));
  ASSERT_EQ(image_xres, 7);
  ASSERT_EQ(image_yres, 7);
  for (int l = 0; l < 7; l++)
    for (int m = 0; m < 7; m++) {
      EXPECT_NEAR(px(m, l)[3], want[l][m], 1e-6) << m << "," << l;
      EXPECT_NEAR(px(m, l)[0], enc(want[l][m]), 1e-5) << m << "," << l;
    }
}

TEST_F(Resize, BicubicClampsAndKeepsOpaqueAlpha) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A sharp step overshoots; out-of-range, infinite and NaN samples end in 0..1.
  make(6, 5, [&](int x, int y, float* p) {
    p[0] = x < 3 ? 0.0f : 1.0f;
    p[1] = x == 2 && y == 2 ? 3.0f : -1.0f;
    p[2] = x == 4 && y == 1 ? nan : x == 1 ? inf : 0.5f;
    p[3] = 1.0f;
  });
  cb_bicubic_img(nullptr, data(2));
  ASSERT_EQ(image_xres, 11);
  ASSERT_EQ(image_yres, 9);
  for (int l = 0; l < 9; l++)
    for (int m = 0; m < 11; m++) {
      for (int c = 0; c < 3; c++) {
        EXPECT_GE(px(m, l)[c], 0.0f) << m << "," << l << "," << c;
        EXPECT_LE(px(m, l)[c], 1.0f) << m << "," << l << "," << c;
      }
      EXPECT_EQ(px(m, l)[3], 1.0f);
    }
  // NaN and infinite samples stay where they are: the rest of their channel is kept.
  EXPECT_NEAR(px(9, 8)[2], 0.5f, 0.05);
  // The spline through the step dips below 0 before the edge: clamped.
  EXPECT_EQ(px(3, 4)[0], 0.0f);
  EXPECT_NEAR(px(6, 4)[0], 1.0f, 1e-6);
}

// Narrower or lower than 3 pixels: straight lines between the pixels at the asked factor.
TEST_F(Resize, BicubicOfATinyImageIsLinear) {
  make(2, 4, [](int x, int y, float* p) {
    p[0] = enc(x * 0.6), p[1] = enc(y * 0.3), p[2] = 0.5f, p[3] = x ? 1.0f : 0.0f;
  });
  cb_bicubic_img(nullptr, data(3));
  ASSERT_EQ(image_xres, 4);
  ASSERT_EQ(image_yres, 10);
  for (int l = 0; l < 10; l++)
    for (int m = 0; m < 4; m++) {
      EXPECT_NEAR(px(m, l)[0], enc(m * 0.2), 2e-6) << m << "," << l;
      EXPECT_NEAR(px(m, l)[1], enc(l * 0.1), 2e-6) << m << "," << l;
      EXPECT_NEAR(px(m, l)[3], m / 3.0f, 1e-6);
    }
  make(1, 1, [](int, int, float* p) { p[0] = p[1] = p[2] = 0.7f, p[3] = 1.0f; });
  cb_bicubic_img(nullptr, data(5));
  EXPECT_EQ(image_xres, 1);
  EXPECT_NEAR(px(0, 0)[0], 0.7f, 1e-6);
}

TEST_F(Resize, DownscaleAveragesBlocksAndDropsTheRest) {
  // / 3 of 10 x 7: 3 x 2, the last column and row ignored.
  make(10, 7, [](int x, int y, float* p) {
    const float v = x == 9 || y == 6 ? 1000.0f : 0.1f * (x % 3) + 0.01f * y;
    p[0] = p[1] = p[2] = v, p[3] = 1.0f;
  });
  cb_half(nullptr, data(13));
  ASSERT_EQ(image_xres, 3);
  ASSERT_EQ(image_yres, 2);
  EXPECT_NEAR(px(2, 1)[0], 0.1f + 0.04f, 1e-6);  // mean of 0, 0.1, 0.2 plus rows 3..5
  EXPECT_EQ(px(2, 1)[3], 1.0f);

  // / 5 of 4 x 100: nothing changes.
  make(4, 100, [](int x, int y, float* p) { p[0] = p[1] = p[2] = x * y * 0.001f, p[3] = 1.0f; });
  std::vector<float> before = pixels();
  cb_half(nullptr, data(5));
  EXPECT_EQ(image_xres, 4);
  EXPECT_EQ(pixels(), before);

  // A black-and-white checkerboard: the linear mean is 0.5 in linear light, the raw one 0.5.
  // Values outside 0..1 survive the raw mean.
  struct Case {
    int code;
    float want_grey, want_alpha;
  } cases[] = {{2, lin2srgb(0.5f), 0.5f}, {12, 0.5f, 0.5f}};
  for (const Case& c : cases) {
    make(4, 2, [](int x, int y, float* p) {
      p[0] = p[1] = static_cast<float>((x + y) % 2);
      p[2] = x < 2 ? -1.0f : 3.0f;
      p[3] = static_cast<float>((x + y + 1) % 2);
    });
    cb_half(nullptr, data(c.code));
    ASSERT_EQ(image_xres, 2);
    ASSERT_EQ(image_yres, 1);
    EXPECT_NEAR(px(0, 0)[0], c.want_grey, 1e-6) << c.code;
    EXPECT_NEAR(px(0, 0)[0], c.code < 10 ? 0.735f : 0.5f, 1e-3);
    EXPECT_EQ(px(1, 0)[3], c.want_alpha);
    if (c.code >= 10) {
      EXPECT_EQ(px(0, 0)[2], -1.0f);
      EXPECT_EQ(px(1, 0)[2], 3.0f);
    }
  }
}

// Without memory for a smaller block the reduction runs in place in the old one, with the same
// result: no output pixel overwrites a source pixel still to be read.
TEST_F(Resize, DownscaleInPlaceMatchesTheCopy) {
  auto fill = [](int x, int y, float* p) {
    p[0] = static_cast<float>((x * 7 + y * 13) % 17) / 16;
    p[1] = static_cast<float>((x ^ y) & 15) / 15;
    p[2] = x * 0.002f, p[3] = y * 0.002f;
  };
  for (int code : {2, 13}) {
    // The smaller block is over 1 MB, so the refusal reaches it.
    make(770, 772, fill);
    cb_half(nullptr, data(code));
    std::vector<float> copy = pixels();
    const int w = image_xres, h = image_yres;
    make(770, 772, fill);
    const int64_t capacity = img_allocated;
    big_trim();
    memory_available_override = 0;
    cb_half(nullptr, data(code));
    memory_available_override = -1;
    ASSERT_EQ(image_xres, w);
    ASSERT_EQ(image_yres, h);
    EXPECT_EQ(img_allocated, capacity);  // the larger block stays
    EXPECT_EQ(pixels(), copy) << code;
  }
}

// The status line counts a quarter per channel, alpha first; within a fitted channel it steps on
// at each quarter of the rows. A constant channel shows only its start, and the next channel
// still starts at its own quarter.
TEST_F(Resize, BicubicProgressRunsForward) {
  struct Case {
    const char* name;
    bool constant[4];  // red, green, blue, alpha
    std::vector<int> want;
  } cases[] = {
      {"all channels vary",
       {false, false, false, false},
       {0, 6, 12, 18, 25, 31, 37, 43, 50, 56, 62, 68, 75, 81, 87, 93}},
      {"opaque", {false, false, false, true}, {0, 25, 31, 37, 43, 50, 56, 62, 68, 75, 81, 87, 93}},
      {"opaque, green flat", {false, true, false, true}, {0, 25, 31, 37, 43, 50, 75, 81, 87, 93}},
      {"all flat", {true, true, true, true}, {0, 25, 50, 75}},
  };
  static std::vector<std::string> texts;
  auto record = [](int, int, int, int, const char*, void*) { texts.push_back(status_text()); };
  status_line.add_modify_callback(record, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make(9, 9, [&](int x, int y, float* p) {
      for (int k = 0; k < 4; k++) p[k] = c.constant[k] ? 1.0f : ((x * 3 + y * (k + 2)) % 7) / 7.0f;
    });
    texts.clear();
    cb_bicubic_img(nullptr, data(2));
    std::vector<int> shown;
    for (const std::string& t : texts)
      if (t.size() > 2 && t.compare(t.size() - 2, 2, " %") == 0) shown.push_back(atoi(t.c_str()));
    EXPECT_EQ(shown, c.want);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "Ready");
  }
  status_line.remove_modify_callback(record, nullptr);
}

// Refused sizes and refused memory leave the image as it was and say so.
TEST_F(Resize, FailuresLeaveTheImageAndAreReported) {
  struct Case {
    const char* name;
    int w, h;
    std::function<void()> run;
    bool memory;  // refused for memory (else for size)
  } cases[] = {
      {"double", 45001, 2, [] { cb_double_img(nullptr, nullptr); }, false},
      {"bilinear", 3, 45001, [] { cb_bilin_img(nullptr, nullptr); }, false},
      {"bicubic x5", 18002, 3, [] { cb_bicubic_img(nullptr, data(5)); }, false},
      {"tiny bicubic x5", 2, 18002, [] { cb_bicubic_img(nullptr, data(5)); }, false},
      {"double", 300, 300, [] { cb_double_img(nullptr, nullptr); }, true},
      {"bilinear", 300, 300, [] { cb_bilin_img(nullptr, nullptr); }, true},
      {"bicubic", 300, 300, [] { cb_bicubic_img(nullptr, data(2)); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make(c.w, c.h, [](int x, int y, float* p) { p[0] = p[1] = p[2] = (x + y) % 2, p[3] = 1; });
    std::vector<float> before = pixels();
    const int refreshes = rec->refreshes;
    big_trim();
    if (c.memory) memory_available_override = 0;
    c.run();
    memory_available_override = -1;
    EXPECT_EQ(image_xres, c.w);
    EXPECT_EQ(image_yres, c.h);
    EXPECT_EQ(pixels(), before);
    EXPECT_EQ(rec->refreshes, refreshes);
    if (c.memory)
      EXPECT_EQ(status_text(), "Memory error.");
    else
      EXPECT_NE(status_text().find("Too large"), std::string::npos) << status_text();
  }
}

// The bicubic command's work buffers fail after the new image was had: nothing changes.
TEST_F(Resize, BicubicWithoutWorkSpaceKeepsTheImage) {
  make(400, 400, [](int x, int y, float* p) { p[0] = p[1] = p[2] = (x * y) % 7 / 7.0f, p[3] = 1; });
  std::vector<float> before = pixels();
  big_trim();
  big_free(malloc_float_xy4(799, 799));  // kept: the new image comes from the pool
  memory_available_override = 0;         // the column buffer (1.3 MB) is refused
  cb_bicubic_img(nullptr, data(2));
  memory_available_override = -1;
  EXPECT_EQ(image_xres, 400);
  EXPECT_EQ(pixels(), before);
  EXPECT_EQ(status_text(), "Memory error.");
}

// Pictures from floating-point files may hold NaN and infinities: every command gets through
// them with the size it promises.
TEST_F(Resize, NonFiniteSamplesAreSurvived) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    std::function<void()> run;
    int w, h;  // from 7 x 5
  } cases[] = {
      {"double", [] { cb_double_img(nullptr, nullptr); }, 14, 10},
      {"bilinear", [] { cb_bilin_img(nullptr, nullptr); }, 13, 9},
      {"bicubic x3", [] { cb_bicubic_img(nullptr, data(3)); }, 19, 13},
      {"downscale / 2", [] { cb_half(nullptr, data(2)); }, 3, 2},
      {"downscale raw / 3", [] { cb_half(nullptr, data(13)); }, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make(7, 5, [&](int x, int y, float* p) {
      const float v[4] = {nan, inf, -inf, 0.5f};
      for (int k = 0; k < 4; k++) p[k] = v[(x + y + k) % 4];
    });
    c.run();
    EXPECT_EQ(image_xres, c.w);
    EXPECT_EQ(image_yres, c.h);
  }
}

// Only raster images are resized.
TEST_F(Resize, OtherContentIsLeftAlone) {
  for (int kind : {kind_stl, kind_text, kind_svg, kind_empty}) {
    make(40, 40, [](int x, int, float* p) { p[0] = p[1] = p[2] = x * 0.01f, p[3] = 1; });
    content = kind;  // the kind alone, without what entering it does
    cb_double_img(nullptr, nullptr);
    cb_bilin_img(nullptr, nullptr);
    cb_bicubic_img(nullptr, data(2));
    cb_half(nullptr, data(2));
    EXPECT_EQ(image_xres, 40) << kind;
    EXPECT_EQ(image_yres, 40) << kind;
    set_content_other_image(1);
  }
}

}  // namespace
}  // namespace dax
