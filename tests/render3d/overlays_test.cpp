// View overlays: the axis cross and its drawing order, the protractor's single blend per pixel,
// writes of tiny views, and the frame-rate text.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "core/compose.h"
#include "core/display.h"
#include "core/font.h"
#include "core/image.h"
#include "render3d/frame.h"
#include "render3d/overlays.h"
#include "render3d/render3d.h"
#include "render3d/rotate.h"
#include "render3d/scene.h"
#include "render_support.h"
#include "support/recorder.h"

namespace dax {

namespace {

struct OverlaysTest : ::testing::Test {
  ScopedRecorder rec;
  void SetUp() override {
    fresh_renderer(80, 60);
    InitMolData();
    persp_plain = 0, stereo_mode = 0, mv_eye = 0;
    draw_frame();  // the frame buffers of the view
    identity();
  }
  static void identity() {
    for (auto& row : RotMat)
      for (float& v : row) v = 0;
    RotMat[0][0] = RotMat[1][1] = RotMat[2][2] = RotMat[3][3] = 1;
  }
  static void fill(uint16_t v) {
    for (int64_t i = 0; i < gimage_values; i++) gimage[i] = v;
  }
  static const uint16_t* px(int col, int row) {
    return gimage + static_cast<int64_t>(row) * use_x24_3 + 3 * col;
  }
};

}  // namespace

TEST_F(OverlaysTest, AxisCrossDotsAndTheirOrder) {
  fill(0);
  draw_axis_cross();
  // Identity: x turns to the left (x part -1), z up-down: axis 0's last dot at column 5.
  EXPECT_EQ(px(5, 20)[0], 4080);
  EXPECT_EQ(px(6, 21)[0], 4080);
  // The axis drawn last owns the shared origin block; depths (d0, d1, d2) choose the order.
  struct Case {
    float d0, d1, d2;
    int last;
  } cases[] = {{0, 1, 2, 0}, {2, 0, 1, 1}, {0, 2, 1, 0}, {1, 2, 0, 2}, {2, 1, 0, 2}};
  for (const Case& c : cases) {
    identity();
    RotMat[2][0] = -c.d0, RotMat[2][1] = -c.d1, RotMat[2][2] = -c.d2;
    fill(0);
    draw_axis_cross();
    for (int ch = 0; ch < 3; ch++)
      EXPECT_EQ(px(20, 20)[ch], ch == c.last ? 4080 : 0) << c.d0 << c.d1 << c.d2;
  }
  // The x axis pointing at the viewer: all its dots on the origin block.
  identity();
  RotMat[0][0] = 0, RotMat[2][0] = -1, RotMat[0][2] = 1, RotMat[2][2] = 0;
  fill(0);
  draw_axis_cross();
  int away = 0;  // red pixels off the origin block
  for (int r = 0; r < 60; r++)
    for (int c = 0; c < 80; c++)
      away += px(c, r)[0] == 4080 && !(c >= 20 && c <= 21 && r >= 20 && r <= 21);
  EXPECT_EQ(away, 0);
}

TEST_F(OverlaysTest, ProtractorBlendsEachPixelOnce) {
  for (auto wh : {std::pair<int, int>{61, 45}, {60, 44}, {7, 5}}) {
    fill(4080);
    draw_protractor(wh.first, wh.second);
    std::set<int> single;  // the red levels of one blend of 4080
    for (int j = 1; j <= 16; j++) single.insert(static_cast<int>(4080 * (1 - j / 16.0f * 0.77f)));
    int blended = 0;
    for (int r = 0; r < wh.second; r++)
      for (int c = 0; c < wh.first; c++) {
        const int R = px(c, r)[0];
        if (R == 4080) continue;
        blended++;
        EXPECT_TRUE(single.count(R)) << c << " " << r << " " << R;
      }
    EXPECT_GT(blended, 0);
  }
}

TEST_F(OverlaysTest, TinyViewsWriteInsideTheFrame) {
  fresh_renderer(6, 4);
  InitMolData();
  draw_frame();
  ASSERT_NE(gimage, nullptr);
  std::vector<uint16_t> before(gimage, gimage + gimage_values);
  draw_axis_cross();  // dots up to column and row 37 of a frame far smaller
  stereo_mode = 3;
  draw_axis_cross();
  stereo_mode = 0;
  draw_protractor(6, 4);
  draw_protractor(200, 150);  // larger than the frame: cut to it
  SUCCEED();
}

TEST_F(OverlaysTest, FrameRateText) {
  image_xres = width, image_yres = height;
  auto shown = [](long long ms) {
    img_fill(width, height);
    draw_frame_rate(ms);
    return std::vector<float>(img_content, img_content + 4 * width * height);
  };
  auto expect = [](const std::string& text) {
    img_fill(width, height);
    const int len = static_cast<int>(text.size());
    const float r = BackGfloat > 0.55f ? 0.02f : 0.8f, g = BackGfloat > 0.55f ? 0.05f : 0.95f,
                b = BackGfloat > 0.55f ? 0.01f : 0.65f;
    for (int i = 0; i < len; i++)
      print_char_img_xy(static_cast<float>(width / 9 + i - len),
                        static_cast<float>((height - 20) / 18), text[i], r, g, b);
    return std::vector<float>(img_content, img_content + 4 * width * height);
  };
  EXPECT_EQ(shown(0), expect("99.00 fps"));
  EXPECT_EQ(shown(5), expect("99.00 fps"));
  EXPECT_EQ(shown(40), expect(" 25.00 fps"));
  EXPECT_EQ(shown(10000), expect("0.100 fps"));
  EXPECT_NE(shown(40), expect("99.00 fps"));
}

}  // namespace dax
