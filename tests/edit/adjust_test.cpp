#include "edit/adjust.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <limits>
#include <vector>

#include "core/content.h"
#include "core/display.h"
#include "core/image.h"
#include "core/imgops.h"
#include "core/openfile.h"
#include "core/settings.h"
#include "core/status.h"
#include "core/zoom.h"
#include "edit/edit.h"
#include "edit/redeye.h"
#include "platform/memory.h"
#include "support/recorder.h"
#include "support/view.h"

namespace dax {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

class Adjust : public ::testing::Test {
 protected:
  ScopedRecorder rec;
  void SetUp() override {
    make_view(64, 48);
    set_content_other_image(1);
    n_o_p = 4;
  }
  void TearDown() override {
    reset_img_backup();
    edit_no_window = false;
    memory_available_override = -1;
    n_o_p = 1;
  }
  // A w x h image of pseudo-random colours in 0..1 with alpha varying by pixel.
  void make(int w, int h, unsigned seed = 1) {
    ASSERT_EQ(img_alloc(w, h), 0);
    image_post(w, h, 1);
    unsigned s = seed;
    for (int64_t i = 0; i < static_cast<int64_t>(w) * h * 4; i++) {
      s = s * 1664525u + 1013904223u;
      img_content[i] = (s >> 8) / 16777216.0f;
    }
  }
  void fill(float r, float g, float b) {
    for (int64_t i = 0; i < static_cast<int64_t>(image_xres) * image_yres; i++)
      set_pixel_4f(i * 4, r, g, b, 0.5f);
  }
  std::vector<float> pixels() const {
    return std::vector<float>(img_content,
                              img_content + static_cast<size_t>(image_xres) * image_yres * 4);
  }
  float* px(int x, int y) { return img_content + array4(image_xres, y, x); }
};

// Curve values of one channel: the undo copy holds b, the effect writes the result.
struct CurveCase {
  void (*effect)(double);
  double c;
  float b, want;
};

TEST_F(Adjust, OverlayAndFlattenCurves) {
  auto overlay = [](double c) { overlay_correction(c); };
  auto flatten = [](double c) { flatten_correction(c); };
  const CurveCase cases[] = {
      {overlay, 0.5, 0.25f, 0.125f}, {overlay, 0.5, 0.75f, 0.875f}, {overlay, 0.5, 0.5f, 0.5f},
      {overlay, 0.2, 0.1f, 0.05f},   {overlay, 0.5, 0.0f, 0.0f},    {overlay, 0.5, 1.0f, 1.0f},
      {overlay, 0.5, 1.5f, 0.5f},    {overlay, 0.5, kNaN, 0.0f},    {flatten, 0.5, 0.125f, 0.25f},
      {flatten, 0.5, 0.875f, 0.75f}, {flatten, 0.5, 0.5f, 0.5f},    {flatten, 0.8, 0.2f, 0.4f},
      {flatten, 0.5, -0.1f, 0.0f},   {flatten, 0.5, 1.2f, 0.0f},    {flatten, 0.5, kNaN, 0.0f},
      {flatten, 0.5, -kInf, 0.0f},   {flatten, 0.5, kInf, 0.0f},
  };
  make(1, 1);
  for (const CurveCase& k : cases) {
    set_pixel_4f(0, k.b, k.b, k.b, 0.25f);
    ASSERT_EQ(backup_current_img(), 0);
    set_pixel_4f(0, 9, 9, 9, 0.75f);  // what was there before the effect does not count
    k.effect(k.c);
    for (int ch = 0; ch < 3; ch++) EXPECT_NEAR(px(0, 0)[ch], k.want, 1e-6) << k.b << " c " << k.c;
    EXPECT_EQ(px(0, 0)[3], 0.75f);
  }
}

TEST_F(Adjust, FlattenUndoesOverlay) {
  make(16, 16);
  ASSERT_EQ(backup_current_img(), 0);
  std::vector<float> start = pixels();
  overlay_correction(0.4);
  ASSERT_EQ(backup_current_img(), 0);
  flatten_correction(0.4);
  std::vector<float> back = pixels();
  // Near 0 and 1 the stored square keeps only the square root's worth of precision.
  for (size_t i = 0; i < back.size(); i++) EXPECT_NEAR(back[i], start[i], 5e-4) << i;
}

// The weighted mean taken directly over the clipped 5 x 5 neighbourhood.
double direct_mean(const std::vector<float>& b, int w, int h, int x, int y, int ch) {
  double sum = 0, weight = 0;
  for (int dy = -2; dy <= 2; dy++)
    for (int dx = -2; dx <= 2; dx++) {
      int xx = x + dx, yy = y + dy;
      if (xx < 0 || yy < 0 || xx >= w || yy >= h) continue;
      double wt = (abs(dy) + 1) * (abs(dx) + 1);
      sum += wt * b[(static_cast<size_t>(yy) * w + xx) * 4 + ch];
      weight += wt;
    }
  return sum / weight;
}

TEST_F(Adjust, SharpenMatchesTheWeightedMeanAtEverySize) {
  // Narrow images clip both sides at once; 300 wide crosses a tile of column sums.
  const int sizes[][2] = {{1, 1}, {1, 7}, {2, 2}, {3, 5}, {4, 4}, {9, 6}, {300, 5}};
  for (const auto& size : sizes) {
    int w = size[0], h = size[1];
    make(w, h, 7);
    std::vector<float> b = pixels();
    ASSERT_EQ(backup_current_img(), 0);
    for (float c : {0.0f, 0.3f, 0.9f}) {
      sharpen_correction(c);
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
          for (int ch = 0; ch < 3; ch++) {
            double bb = b[(static_cast<size_t>(y) * w + x) * 4 + ch];
            double want = (bb - c * direct_mean(b, w, h, x, y, ch)) / (1 - c);
            want = want < 0 ? 0 : want > 1 ? 1 : want;
            ASSERT_NEAR(px(x, y)[ch], want, 2e-5) << w << "x" << h << " at " << x << "," << y;
          }
      for (int64_t i = 3; i < static_cast<int64_t>(w) * h * 4; i += 4)
        ASSERT_EQ(img_content[i], b[i]);  // alpha
    }
  }
}

TEST_F(Adjust, SharpenKeepsFlatImagesAndIsTheSameOnAnyBandCount) {
  make(23, 17);
  fill(0.3f, 0.7f, 0.123f);
  std::vector<float> flat = pixels();
  ASSERT_EQ(backup_current_img(), 0);
  for (float c : {0.02f, 0.5f, 0.9f}) {
    sharpen_correction(c);
    EXPECT_EQ(pixels(), flat) << c;
  }
  make(37, 29, 3);
  ASSERT_EQ(backup_current_img(), 0);
  n_o_p = 1;
  sharpen_correction(0.6f);
  std::vector<float> one = pixels();
  n_o_p = 8;
  sharpen_correction(0.6f);
  EXPECT_EQ(pixels(), one);
  // A bright dot on black: its own value rises, its neighbours fall to 0.
  make(5, 5);
  fill(0, 0, 0);
  set_pixel_4f(array4(5, 2, 2), 0.1f, 0.1f, 0.1f, 1.0f);
  ASSERT_EQ(backup_current_img(), 0);
  sharpen_correction(0.5f);
  EXPECT_NEAR(px(2, 2)[0], 0.2 - 0.1 / 121, 1e-6);  // all 25 neighbours weigh 121
  EXPECT_EQ(px(1, 2)[0], 0.0f);
}

TEST_F(Adjust, EffectsNeedAnUndoCopyOfTheCurrentSize) {
  make(6, 4);
  std::vector<float> start = pixels();
  sharpen_correction(0.5f);
  overlay_correction(0.3);
  flatten_correction(0.3);
  EXPECT_EQ(pixels(), start);
  ASSERT_EQ(backup_current_img(), 0);
  image_xres = 4, image_yres = 6;  // another image of the same block size took its place
  sharpen_correction(0.5f);
  overlay_correction(0.3);
  flatten_correction(0.3);
  image_xres = 6, image_yres = 4;
  EXPECT_EQ(pixels(), start);
}

TEST_F(Adjust, NonFiniteSamplesSurviveEveryEffect) {
  make(12, 9);
  *px(3, 3) = kNaN;
  px(7, 5)[1] = kInf;
  px(8, 1)[2] = -kInf;
  px(2, 7)[0] = 1e30f;
  ASSERT_EQ(backup_current_img(), 0);
  for (auto effect : {+[] { sharpen_correction(0.9f); }, +[] { overlay_correction(0.5); },
                      +[] { flatten_correction(0.5); }, +[] { gamma_correction(2.2f); },
                      +[] {
                        restore_current_img();
                        cb_red_eye(0.9f, 1);
                      }}) {
    effect();
    EXPECT_TRUE(isnan(*px(3, 3)) || (*px(3, 3) >= 0 && *px(3, 3) <= 1));
    EXPECT_FALSE(isnan(px(11, 8)[0]));  // far from every hostile sample
  }
}

// Menu entries without a display keep what OK keeps with the default settings.
TEST_F(Adjust, WithoutAWindowTheDialogsKeepTheirDefaults) {
  edit_no_window = true;
  make(20, 14);
  std::vector<float> start = pixels();
  auto expect_kept = [&](void (*entry)(Fl_Widget*, void*), void (*reference)()) {
    memcpy(img_content, start.data(), start.size() * sizeof(float));
    ASSERT_EQ(backup_current_img(), 0);
    reference();
    std::vector<float> want = pixels();
    memcpy(img_content, start.data(), start.size() * sizeof(float));
    reset_img_backup();
    entry(nullptr, nullptr);
    EXPECT_EQ(pixels(), want);
    EXPECT_EQ(img_backup, nullptr);
    EXPECT_EQ(busy, 0);
    EXPECT_EQ(adjust_widgets().window, nullptr);
  };
  expect_kept(cb_gamma_dlg, [] {});
  expect_kept(cb_sharpen_dlg, [] {});
  expect_kept(cb_overlay_dlg, [] { overlay_correction(0.5); });
  expect_kept(cb_flatten_dlg, [] { flatten_correction(0.5); });
  expect_kept(cb_redeye_dlg, [] { cb_red_eye(0.5f, 0); });
  EXPECT_NE(pixels(), start);
}

TEST_F(Adjust, NoUndoCopyNoDialog) {
  edit_no_window = true;
  make(20, 14);
  std::vector<float> start = pixels();
  memory_available_override = 0;
  for (auto entry : {cb_gamma_dlg, cb_sharpen_dlg, cb_overlay_dlg, cb_redeye_dlg, cb_flatten_dlg}) {
    set_status("x");
    entry(nullptr, nullptr);
    EXPECT_EQ(status_text(), "Memory error.");
    EXPECT_EQ(img_backup, nullptr);
    EXPECT_EQ(busy, 0);
  }
  EXPECT_EQ(pixels(), start);
  // A running reader or command keeps the dialogs shut.
  memory_available_override = -1;
  {
    BusyGuard running;
    cb_overlay_dlg(nullptr, nullptr);
  }
  EXPECT_EQ(pixels(), start);
  EXPECT_EQ(img_backup, nullptr);
}

}  // namespace
}  // namespace dax
