// Screen copy, image data in view, and the border commands.
#include <gtest/gtest.h>
#include <stdint.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/compose.h"
#include "core/content.h"
#include "core/display.h"
#include "core/image.h"
#include "core/settings.h"
#include "core/status.h"
#include "core/zoom.h"
#include "edit/edit.h"
#include "platform/memory.h"
#include "support/recorder.h"
#include "support/view.h"

namespace dax {
namespace {

void* data(int v) {
  return reinterpret_cast<void*>(static_cast<intptr_t>(v));
}

class Crop : public ::testing::Test {
 protected:
  ScopedRecorder rec;
  void SetUp() override {
    make_view(40, 30);
    set_content_other_image(1);
  }
  void TearDown() override { memory_available_override = -1; }
  // A w x h image whose pixel (x, y) holds (x, y, x + y, alpha) / 1000.
  void make(int w, int h, float alpha = 1.0f) {
    ASSERT_EQ(img_alloc(w, h), 0);
    image_post(w, h, 1);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++)
        set_pixel_4f(array4(w, y, x), x / 1000.0f, y / 1000.0f, (x + y) / 1000.0f, alpha);
  }
  std::vector<float> pixels() const {
    return std::vector<float>(img_content,
                              img_content + static_cast<size_t>(image_xres) * image_yres * 4);
  }
  const float* px(int x, int y) const { return img_content + array4(image_xres, y, x); }
  // Pixel (x, y) of the result came from pixel (sx, sy) of an image made by make().
  void expect_from(int x, int y, int sx, int sy) {
    EXPECT_EQ(px(x, y)[0], sx / 1000.0f) << x << "," << y;
    EXPECT_EQ(px(x, y)[1], sy / 1000.0f) << x << "," << y;
  }
};

TEST_F(Crop, RemoveBorderNeedsThirtyTwoPixels) {
  make(32, 32);
  cb_crop(nullptr, data(99));
  ASSERT_EQ(image_xres, 30);
  ASSERT_EQ(image_yres, 30);
  EXPECT_EQ(img_allocated, 900);
  expect_from(0, 0, 1, 1);
  expect_from(29, 29, 30, 30);
  EXPECT_EQ(rec->refreshes, 1);
  EXPECT_GE(rec->flushes, 1);

  // Too small (also for "Screen copy"), or an unknown mode: nothing happens.
  for (int mode : {99, 9}) {
    make(31, 100);
    cb_crop(nullptr, data(mode));
    EXPECT_EQ(image_xres, 31) << mode;
  }
  make(40, 40);
  cb_crop(nullptr, data(7));
  EXPECT_EQ(image_xres, 40);
}

TEST_F(Crop, AddBorderThenRemoveIsExact) {
  make(30, 33, 0.5f);
  std::vector<float> before = pixels();
  add_border(nullptr, nullptr);
  ASSERT_EQ(image_xres, 32);
  ASSERT_EQ(image_yres, 35);
  for (auto xy : {std::make_pair(0, 0), {31, 34}, {15, 0}, {0, 17}, {31, 17}, {15, 34}})
    for (int c = 0; c < 4; c++)
      EXPECT_EQ(px(xy.first, xy.second)[c], c < 3 ? 0.25f : 1.0f) << xy.first << "," << xy.second;
  expect_from(1, 1, 0, 0);
  EXPECT_EQ(px(1, 1)[3], 0.5f);
  cb_crop(nullptr, data(99));
  ASSERT_EQ(image_xres, 30);
  ASSERT_EQ(image_yres, 33);
  EXPECT_EQ(pixels(), before);
}

TEST_F(Crop, ExtendRepeatsTheEdgeOpaquely) {
  // 1 x 1: 3 x 3 of the same colour, the frame opaque.
  ASSERT_EQ(img_alloc(1, 1), 0);
  image_post(1, 1, 1);
  set_pixel_4f(0, 0.2f, 0.4f, 0.6f, 0.0f);
  cb_extend(nullptr, nullptr);
  ASSERT_EQ(image_xres, 3);
  ASSERT_EQ(image_yres, 3);
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 3; x++) {
      EXPECT_EQ(px(x, y)[0], 0.2f);
      EXPECT_EQ(px(x, y)[2], 0.6f);
      EXPECT_EQ(px(x, y)[3], x == 1 && y == 1 ? 0.0f : 1.0f);
    }

  // 3 x 2: corners repeat the corners, edges their inner neighbours.
  make(3, 2, 0.0f);
  cb_extend(nullptr, nullptr);
  ASSERT_EQ(image_xres, 5);
  ASSERT_EQ(image_yres, 4);
  const struct {
    int x, y, sx, sy;
  } cases[] = {{0, 0, 0, 0}, {4, 0, 2, 0}, {4, 3, 2, 1}, {0, 3, 0, 1}, {2, 0, 1, 0},
               {4, 1, 2, 0}, {4, 2, 2, 1}, {3, 3, 2, 1}, {0, 2, 0, 1}, {2, 2, 1, 1}};
  for (const auto& c : cases) {
    expect_from(c.x, c.y, c.sx, c.sy);
    EXPECT_EQ(px(c.x, c.y)[3], c.x == 0 || c.y == 0 || c.x == 4 || c.y == 3 ? 1.0f : 0.0f);
  }
}

// The part in view, at the image's resolution: the view spans width * den / num image pixels
// from (w - gw) / 2 less the pan, every division truncated toward zero.
TEST_F(Crop, ImageDataKeepsThePartInView) {
  make_view(800, 500);
  struct Case {
    const char* name;
    int w, h, row, sx, sy;
    int x0, y0, cw, ch;
  } cases[] = {
      {"zoomed out", 1000, 800, 17, 0, 0, 0, 0, 1000, 800},  // row 17: 1/5
      {"2:1", 1000, 800, 38, 0, 0, 300, 275, 400, 250},
      {"2:1 panned right", 1000, 800, 38, 7, 0, 297, 275, 400, 250},   // 7 / 2 = 3
      {"2:1 panned left", 1000, 800, 38, -3, -5, 301, 277, 400, 250},  // -3 / 2 = -1
      {"2:1 near the edge", 1000, 800, 38, -500, 0, 550, 275, 400, 250},
      {"2:1 past the edge", 1000, 800, 38, -1000, 0, 800, 275, 200, 250},
      {"1:2 panned", 3000, 2000, 26, 5, -1, 690, 502, 1600, 1000},
      {"cell view 32", 100, 100, 62, 0, 0, 37, 42, 25, 15},
      {"cell view 40", 100, 100, 63, 0, 0, 40, 44, 20, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make(c.w, c.h);
    zoom = c.row, shiftx = c.sx, shifty = c.sy;
    cb_crop_image(nullptr, nullptr);
    ASSERT_EQ(image_xres, c.cw);
    ASSERT_EQ(image_yres, c.ch);
    expect_from(0, 0, c.x0, c.y0);
    expect_from(c.cw - 1, c.ch - 1, c.x0 + c.cw - 1, c.y0 + c.ch - 1);
  }
}

// A view panned off the image leaves nothing to crop: refused, the image kept.
TEST_F(Crop, ImageDataRefusesAnEmptyRegion) {
  make_view(800, 500);
  for (auto pan : {std::make_pair(-5000, 0), {0, -5000}}) {
    make(1000, 800);
    zoom = 38, shiftx = pan.first, shifty = pan.second;
    std::vector<float> before = pixels();
    const int refreshes = rec->refreshes;
    cb_crop_image(nullptr, nullptr);
    EXPECT_EQ(image_xres, 1000);
    EXPECT_EQ(image_yres, 800);
    EXPECT_EQ(pixels(), before);
    EXPECT_EQ(rec->refreshes, refreshes);
    EXPECT_NE(status_text().find("Nothing to crop"), std::string::npos) << status_text();
    EXPECT_EQ(rec->cursor_waits, rec->cursor_defaults);
  }
}

// The composed view becomes the image: at 1:3 the reduced picture with the background around.
TEST_F(Crop, ScreenCopyTakesTheComposedView) {
  make(96, 64);
  zoom = 22;  // 1:3
  shiftx = shifty = 0;
  upd_rgb(0);
  std::vector<float> frame(fimage, fimage + static_cast<size_t>(width) * height * 4);
  cb_crop(nullptr, data(9));
  ASSERT_EQ(image_xres, 40);
  ASSERT_EQ(image_yres, 30);
  EXPECT_EQ(pixels(), frame);
  EXPECT_NEAR(px(0, 0)[0], RBACK + DBACK, 1e-5);  // the background, not the image
}

TEST_F(Crop, RefusalsLeaveTheImage) {
  struct Case {
    const char* name;
    int w, h;
    std::function<void()> run;
    const char* status;
  } cases[] = {
      {"add border", 300, 300, [] { add_border(nullptr, nullptr); }, "Memory error."},
      {"extend", 300, 300, [] { cb_extend(nullptr, nullptr); }, "Memory error."},
      {"remove border", 300, 300, [] { cb_crop(nullptr, data(99)); }, "Memory error."},
      {"image data", 300, 300, [] { cb_crop_image(nullptr, nullptr); }, "Memory error."},
      {"add border, too large", 89999, 3, [] { add_border(nullptr, nullptr); }, nullptr},
      {"extend, too large", 3, 89999, [] { cb_extend(nullptr, nullptr); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make(c.w, c.h);
    zoom = kZoom11, shiftx = shifty = 0;
    make_view(800, 500);
    std::vector<float> before = pixels();
    big_trim();
    if (c.status) memory_available_override = 0;
    c.run();
    memory_available_override = -1;
    EXPECT_EQ(image_xres, c.w);
    EXPECT_EQ(image_yres, c.h);
    EXPECT_EQ(pixels(), before);
    if (c.status)
      EXPECT_EQ(status_text(), c.status);
    else
      EXPECT_NE(status_text().find("Too large"), std::string::npos) << status_text();
    EXPECT_EQ(rec->cursor_waits, rec->cursor_defaults);
  }
  make_view(40, 30);
}

// NaN and infinite samples are copied as they are; the commands get through them.
TEST_F(Crop, NonFiniteSamplesAreSurvived) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    std::function<void()> run;
    int w, h;  // from 34 x 33
  } cases[] = {
      {"remove border", [] { cb_crop(nullptr, data(99)); }, 32, 31},
      {"add border", [] { add_border(nullptr, nullptr); }, 36, 35},
      {"extend", [] { cb_extend(nullptr, nullptr); }, 36, 35},
      {"image data", [] { cb_crop_image(nullptr, nullptr); }, 34, 30},
      {"screen copy", [] { cb_crop(nullptr, data(9)); }, 40, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(img_alloc(34, 33), 0);
    image_post(34, 33, 1);
    for (int i = 0; i < 34 * 33 * 4; i++)
      img_content[i] = i % 3 == 0 ? nan : i % 3 == 1 ? -inf : inf;
    zoom = kZoom11, shiftx = shifty = 0;
    upd_rgb(0);
    c.run();
    EXPECT_EQ(image_xres, c.w);
    EXPECT_EQ(image_yres, c.h);
  }
}

// Only raster images are cut.
TEST_F(Crop, OtherContentIsLeftAlone) {
  make(40, 40);
  content = kind_stl;  // the kind alone, without what entering it does
  for (auto run : {+[] { cb_crop(nullptr, data(9)); }, +[] { cb_crop(nullptr, data(99)); },
                   +[] { cb_crop_image(nullptr, nullptr); }, +[] { add_border(nullptr, nullptr); },
                   +[] { cb_extend(nullptr, nullptr); }})
    run();
  EXPECT_EQ(image_xres, 40);
  EXPECT_EQ(image_yres, 40);
}

}  // namespace
}  // namespace dax
