#include "edit/redeye.h"

#include <gtest/gtest.h>
#include <math.h>

#include <limits>
#include <vector>

#include "core/content.h"
#include "core/display.h"
#include "core/image.h"
#include "core/settings.h"
#include "core/status.h"
#include "core/zoom.h"
#include "support/recorder.h"
#include "support/view.h"

namespace dax {
namespace {

class RedEye : public ::testing::Test {
 protected:
  ScopedRecorder rec;
  void SetUp() override {
    set_content_other_image(1);
    n_o_p = 3;
  }
  void TearDown() override {
    n_o_p = 1;
    zoom = kZoom11;
    shiftx = shifty = 0;
  }
  // A w x h image of one colour (alpha 0.5) in a vw x vh view at 1:1, centred.
  void make(int w, int h, int vw, int vh, float r, float g, float b) {
    make_view(vw, vh);
    ASSERT_EQ(img_alloc(w, h), 0);
    image_post(w, h, 1);
    zoom = kZoom11;
    shiftx = shifty = 0;
    for (int64_t i = 0; i < static_cast<int64_t>(w) * h; i++) set_pixel_4f(i * 4, r, g, b, 0.5f);
  }
  std::vector<float> pixels() const {
    return std::vector<float>(img_content,
                              img_content + static_cast<size_t>(image_xres) * image_yres * 4);
  }
  float* px(int x, int y) { return img_content + array4(image_xres, y, x); }
};

TEST_F(RedEye, RedDarkensInTheDiscCentredOnTheView) {
  // Whole image in view: the rectangle is the image less its last row and column, the disc has
  // radius max(20 / 2, 10 / 2) / 2 = 5 about (10, 5).
  make(21, 11, 200, 100, 1, 0, 0);
  cb_red_eye(0.5f, 0);
  EXPECT_NEAR(px(10, 5)[0], 0.525f, 1e-6);
  EXPECT_EQ(px(10, 5)[1], 0.0f);
  EXPECT_EQ(px(10, 5)[3], 0.5f);
  EXPECT_NEAR(px(11, 6)[0], 0.525f, 1e-6);  // r2 = 0.08: still the full-strength core
  // Beyond r2 = 0.3 the effect fades linearly and stops at the rim.
  float r3 = px(13, 5)[0], r4 = px(14, 5)[0];  // r2 0.36 and 0.64
  EXPECT_NEAR(r3, 1 - 0.5 * (0.95 * (0.64 / 0.7) + 0.05) * 0.95, 1e-5);
  EXPECT_LT(r3, r4);
  EXPECT_LT(r4, 1.0f);
  EXPECT_EQ(px(15, 5)[0], 1.0f);  // r2 = 1
  EXPECT_EQ(px(0, 0)[0], 1.0f);
  EXPECT_EQ(rec->refreshes, 1);
  // It works in place: a second pass darkens further.
  cb_red_eye(0.5f, 0);
  EXPECT_NEAR(px(10, 5)[0], 0.5f * 0.525f + 0.5f * 0.525f * 0.05f, 1e-6);
}

TEST_F(RedEye, GreysDarkenALittleAndOtherHuesLess) {
  make(21, 21, 200, 100, 0.6f, 0.6f, 0.6f);
  px(10, 9)[0] = 0, px(10, 9)[1] = 1, px(10, 9)[2] = 1;  // cyan keeps its value
  cb_red_eye(1.0f, 0);
  double u = 0.95f * exp(-3.0) + 0.05f;
  EXPECT_NEAR(px(10, 10)[0], 0.6 * (1 - u) + 0.6 * 0.05 * u, 1e-6);
  EXPECT_NEAR(u, 0.0973, 1e-4);
  EXPECT_NEAR(px(10, 9)[1], 1.0f, 1e-5);
  EXPECT_NEAR(px(10, 9)[0], 0.0f, 1e-5);
}

TEST_F(RedEye, TheRingMarksTheDiscAndTheLastRowIsNotVisited) {
  // 41 x 5 in view: rectangle 0..40 x 0..4, radius 10 about (20, 2); the disc passes the
  // rectangle's bottom row 4, which is never visited.
  make(41, 5, 200, 100, 0.2f, 0.2f, 0.8f);
  cb_red_eye(0.5f, 1);
  EXPECT_EQ(px(11, 2)[1], 1.0f);  // r2 = 0.81
  EXPECT_EQ(px(29, 2)[1], 1.0f);
  EXPECT_LT(px(20, 2)[1], 0.2f);
  EXPECT_LT(px(20, 3)[1], 0.2f);
  EXPECT_EQ(px(20, 4)[1], 0.2f);
  EXPECT_EQ(px(20, 4)[2], 0.8f);
  EXPECT_LT(px(20, 0)[1], 0.2f);
}

TEST_F(RedEye, PannedViewsTruncateTowardZero) {
  // 101 x 101 at 1:1 in a 40 x 40 view: ox = -61 / 2 = -30, so x0 = 27, x1 = 73, the disc has
  // radius 11 about (50, 50) (rounding down would put it at 51).
  make(101, 101, 40, 40, 1, 0, 0);
  cb_red_eye(0.5f, 0);
  EXPECT_NEAR(px(50, 50)[0], 0.525f, 1e-6);
  EXPECT_EQ(px(61, 50)[0], 1.0f);
  EXPECT_LT(px(40, 50)[0], 1.0f);
  // Panned right by 13 view pixels the disc moves left by 13; at 2:1 by half as much.
  make(101, 101, 40, 40, 1, 0, 0);
  shiftx = 13;
  cb_red_eye(0.5f, 0);
  EXPECT_NEAR(px(37, 50)[0], 0.525f, 1e-6);
  make(101, 101, 40, 40, 1, 0, 0);
  zoom = 38;  // 2:1
  ASSERT_EQ(zooms[zoom].numerator, 2);
  ASSERT_EQ(zooms[zoom].denominator, 1);
  shiftx = 0;
  cb_red_eye(0.5f, 0);
  // ox = (40 - 202) / 2 = -81; x0 = 81 / 2 - 3 = 37, x1 = 121 / 2 + 3 = 63: radius 6 about 50
  EXPECT_NEAR(px(50, 50)[0], 0.525f, 1e-6);
  EXPECT_EQ(px(56, 50)[0], 1.0f);
  EXPECT_LT(px(55, 50)[0], 1.0f);
}

TEST_F(RedEye, TooSmallAViewChangesNothingAndSaysSo) {
  struct Case {
    int w, h, shift;
  } cases[] = {
      {1, 30, 0},     // one pixel wide
      {30, 1, 0},     // one pixel high
      {3, 3, 0},      // half sizes 1: radius 0
      {30, 30, 200},  // panned so far that the rectangle clamps to one column
  };
  for (const Case& k : cases) {
    make(k.w, k.h, 20, 20, 1, 0, 0);
    shiftx = k.shift;
    std::vector<float> start = pixels();
    int refreshes = rec->refreshes;
    set_status("x");
    cb_red_eye(0.9f, 1);
    EXPECT_EQ(pixels(), start) << k.w << "x" << k.h;
    EXPECT_EQ(rec->refreshes, refreshes);
    EXPECT_EQ(status_text(), "red eye: the viewing area is too small");
    EXPECT_EQ(rec->cursor_waits, rec->cursor_defaults);
  }
}

TEST_F(RedEye, SameResultOnAnyPartCount) {
  make(64, 40, 64, 40, 0.9f, 0.2f, 0.3f);
  for (int i = 0; i < 64 * 40 * 4; i++) img_content[i] = static_cast<float>((i * 37) % 101) / 100;
  std::vector<float> start = pixels();
  n_o_p = 1;
  cb_red_eye(0.7f, 1);
  std::vector<float> one = pixels();
  EXPECT_NE(one, start);
  std::copy(start.begin(), start.end(), img_content);
  n_o_p = 8;
  cb_red_eye(0.7f, 1);
  EXPECT_EQ(pixels(), one);
}

}  // namespace
}  // namespace dax
