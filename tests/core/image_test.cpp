#include "core/image.h"

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/compose.h"
#include "core/content.h"
#include "core/display.h"
#include "core/filebuf.h"
#include "core/font.h"
#include "core/openfile.h"
#include "core/status.h"
#include "core/zoom.h"
#include "support/reader_check.h"
#include "support/recorder.h"
#include "support/view.h"

namespace dax {
namespace {

struct Image : ::testing::Test {
  ScopedRecorder rec;
  void SetUp() override {
    make_view(200, 150);
    openfilename[0] = 0;
    display_error = 0;
    set_content_empty(0);
  }
};

TEST_F(Image, AllocationRefusesBadSidesAndReusesEqualCounts) {
  ASSERT_EQ(img_alloc(100, 200), 0);
  float* block = img_content;
  img_content[0] = 0.25f;
  EXPECT_EQ(img_alloc(0, 5), 1);
  EXPECT_EQ(img_alloc(-3, -3), 1);
  EXPECT_EQ(img_alloc(90001, 1), 1);
  EXPECT_EQ(img_content, block);
  EXPECT_EQ(img_allocated, 20000);
  ASSERT_EQ(img_alloc(200, 100), 0);  // same pixel count: same block, same contents
  EXPECT_EQ(img_content, block);
  EXPECT_EQ(img_content[0], 0.25f);
  ASSERT_EQ(img_alloc(90000, 1), 0);
  EXPECT_EQ(img_allocated, 90000);
  EXPECT_TRUE(rec->messages.empty());
}

TEST_F(Image, FillAndWritersStayInsideTheImage) {
  ASSERT_EQ(img_alloc(5, 10), 0);
  img_content[0] = 9.0f;
  img_fill(10, 10);  // more than the block holds: nothing
  EXPECT_EQ(img_content[0], 9.0f);
  img_fill(5, 10);
  EXPECT_FLOAT_EQ(img_content[4 * 49 + 1], 0.35f);
  image_post(5, 10, 0);
  set_pixel_img(static_cast<unsigned>(-1), 0, 1, 1, 1, 1);
  set_pixel_img(5, 0, 1, 1, 1, 1);
  set_a_pixel_img(0, 10, 1, 1, 1, 0);
  for (int i = 0; i < 50; i++) EXPECT_FLOAT_EQ(img_content[i * 4], 0.3f) << i;
  set_pixel_img(4, 9, 0.1f, 0.2f, 0.3f, 0.4f);
  EXPECT_FLOAT_EQ(img_content[array4(5, 9, 4) + 3], 0.4f);
  set_a_pixel_img(0, 0, 1.0f, 1.0f, 1.0f, 0.25f);  // a quarter of the old colour stays
  EXPECT_FLOAT_EQ(img_content[0], 0.25f * 0.3f + 0.75f);
  EXPECT_FLOAT_EQ(img_content[3], 1.0f);
  set_pixel_rgb_clamp(0, 1.7f, -0.2f, 0.5f);
  img_content[3] = 0.5f;
  set_pixel_rgb_clamp(0, 1.7f, -0.2f, 0.5f);
  EXPECT_EQ(img_content[0], 1.0f);
  EXPECT_EQ(img_content[1], 0.0f);
  EXPECT_EQ(img_content[2], 0.5f);
  EXPECT_EQ(img_content[3], 0.5f);
  set_pixel_3b(4, 255, 0, 51);
  EXPECT_FLOAT_EQ(img_content[6], 0.2f);
  set_pixel(-1, 0, 1, 1, 1, 1);
  set_pixel(200, 0, 1, 1, 1, 1);
  set_pixel(199, 149, 0.5f, 0.5f, 0.5f, 1);
  EXPECT_EQ(fimage[array4(200, 149, 199)], 0.5f);
}

TEST_F(Image, AlphaTests) {
  ASSERT_EQ(img_alloc(4, 4), 0);
  image_post(4, 4, 0);
  for (int i = 0; i < 16; i++) set_pixel_4f(i * 4, 0, 0, 0, 0.9996f);
  EXPECT_EQ(have_alpha(), 0);
  img_content[array4(4, 2, 3) + 3] = 0.999f;
  EXPECT_EQ(have_alpha(), 1);
  opaque();
  EXPECT_EQ(have_alpha(), 0);
  EXPECT_EQ(img_content[array4(4, 2, 3) + 3], 1.0f);
}

TEST_F(Image, PostSetsZoomAndStatus) {
  make_view(800, 500);
  ASSERT_EQ(img_alloc(640, 480), 0);
  zoom = 5;
  shiftx = 3;
  image_post(640, 480, 1);
  EXPECT_EQ(zoom, 32);
  EXPECT_EQ(shiftx, 0);
  EXPECT_EQ(contentview, 1);
  EXPECT_EQ(status_text(), "640 x 480  (100%)");
  strcpy(openfilename, "/tmp/scan.E57");
  set_status("kept");
  image_post(640, 480, 1);
  EXPECT_EQ(status_text(), "kept");
}

TEST_F(Image, ErrorScreenSizes) {
  struct Row {
    int vw, vh, w, h;
  } rows[] = {{2001, 1501, 1000, 750},
              {2001, 1500, 2001, 1500},
              {400, 300, 500, 350},
              {600, 300, 600, 350}};
  for (const Row& r : rows) {
    make_view(r.vw, r.vh);
    set_font_size(2);
    set_status("x");
    ASSERT_EQ(bluescreen("unsupported file format."), 0);
    EXPECT_EQ(image_xres, r.w) << r.vw << "x" << r.vh;
    EXPECT_EQ(image_yres, r.h) << r.vw << "x" << r.vh;
    EXPECT_EQ(display_error, 1);
    EXPECT_EQ(get_font_size(), 7);
    EXPECT_EQ(status_text(), "");
  }
  // The background of the error screen is the default colour.
  EXPECT_FLOAT_EQ(img_content[array4(image_xres, image_yres - 1, image_xres - 1) + 2], 0.4f);
}

TEST_F(Image, ErrorScreenWritesInTheBuiltInFont) {
  make_view(640, 400);
  ASSERT_EQ(bluescreen("ab c"), 0);
  auto ink = [](int x, int y) {
    const float* p = img_content + array4(image_xres, y, x);
    return p[0] > 0.7f && p[1] > 0.85f && p[2] > 0.5f && p[2] < 0.6f;
  };
  int minx = 9999, maxx = -1, miny = 9999, maxy = -1, title = 0, text = 0;
  for (int y = 0; y < 72; y++)
    for (int x = 0; x < image_xres; x++)
      if (ink(x, y)) {
        title++;
        minx = std::min(minx, x), maxx = std::max(maxx, x);
        miny = std::min(miny, y), maxy = std::max(maxy, y);
      }
  EXPECT_GT(title, 50);  // "Error": solid one-bit ink in cells 12 x 24 from (13, 25)
  EXPECT_GE(minx, 13);
  EXPECT_LE(maxx, 71);
  EXPECT_GE(miny, 25);
  EXPECT_LE(maxy, 46);
  for (int y = 73; y < 73 + 22; y++)
    for (int x = 13; x < 13 + 4 * 12; x++) text += ink(x, y);
  EXPECT_GT(text, 20);  // the message from (13, 73)
  for (int y = 73; y < 73 + 22; y++)
    for (int x = 13 + 2 * 12; x < 13 + 3 * 12 - 1; x++) EXPECT_FALSE(ink(x, y));  // the blank
}

// A message longer than the screen is wide goes on in the rows below: broken after its last space
// that fits, or at the edge within a word (a path); a newline starts a row of its own.
TEST_F(Image, ErrorScreenKeepsLongMessagesInside) {
  const std::string path = "/home/user/" + std::string(120, 'p') + ".png";
  const struct {
    const char* name;
    std::string text;
    int rows;  // text rows with ink, from the third
  } cases[] = {
      {"one row", "unsupported file format.", 1},
      {"words", "PostScript program stopped: it ran past the memory limit of 512 MB", 2},
      {"path", "error opening file: >" + path + "<\n", 4},
      {"newline", "PostScript program stopped:\nit ran past the time limit of 10 s", 2},
  };
  make_view(800, 500);  // the view at 96 dpi
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(bluescreen(c.text.c_str()), 0);
    EXPECT_EQ(error_screen_cut_ink(), 0);
    const int pitch = font_hgt[get_font_size()] + 2;
    int rows = 0;
    for (int row = 3; row < 12; row++) {
      int ink = 0;
      for (int y = row * pitch + 1; y < (row + 1) * pitch; y++)
        for (int x = 0; x < image_xres; x++) {
          const float* p = img_content + array4(image_xres, y, x);
          ink += p[0] != 0.3f || p[1] != 0.35f || p[2] != 0.4f;
        }
      if (ink) rows = row - 2;
    }
    EXPECT_EQ(rows, c.rows);
  }
  // Words stay whole: the second row of the sentence begins with "MB" at the first cell.
  ASSERT_EQ(bluescreen("PostScript program stopped: it ran past the memory limit of 512 MB"), 0);
  std::vector<float> wrapped(img_content, img_content + size_t(image_xres) * image_yres * 4);
  ASSERT_EQ(bluescreen("PostScript program stopped: it ran past the memory limit of 512\nMB"), 0);
  EXPECT_EQ(memcmp(wrapped.data(), img_content, wrapped.size() * sizeof(float)), 0);
}

TEST_F(Image, NewImageIsGreyAndDropsTheFileBuffer) {
  ASSERT_EQ(bin_resize(100), 0);
  strcpy(openfilename, "/tmp/kept.name");
  cb_new(nullptr, nullptr);
  EXPECT_EQ(image_xres, 200);
  EXPECT_EQ(image_yres, 150);
  EXPECT_FLOAT_EQ(img_content[array4(200, 149, 199) + 1], 0.6308f);
  EXPECT_EQ(content, 1);
  EXPECT_EQ(bin_size, 0u);
  EXPECT_STREQ(openfilename, "/tmp/kept.name");
}

TEST_F(Image, StartupPictureIsABlueGreyGradient) {
  test_image(-1);
  EXPECT_FLOAT_EQ(fimage[0], 0.5f);
  EXPECT_FLOAT_EQ(fimage[2], 0.6f);
  EXPECT_NEAR(fimage[array4(200, 149, 0) + 1], 0.45f + 0.1f / 150, 1e-6);
  EXPECT_EQ(fimage[3], 1.0f);
}

}  // namespace
}  // namespace dax
