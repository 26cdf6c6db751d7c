// A mesh read from STL bytes and drawn by the renderer.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include "core/display.h"
#include "core/image.h"
#include "model_io/model_io.h"
#include "render3d/frame.h"
#include "render3d/render3d.h"
#include "render3d/scene.h"
#include "render_support.h"
#include "support/recorder.h"

namespace dax {

TEST(StlRender, CubeIsLitAgainstTheBackground) {
  ScopedRecorder rec;
  fresh_renderer(160, 120);
  auto bytes = binary_stl(cube(10));
  open_bytes(bytes.data(), bytes.size());
  load_stl(0);
  ASSERT_EQ(n_atoms, 36);
  draw_frame();
  if (const char* out = getenv("DAX_RENDER_PPM")) write_ppm(out, width, height);
  auto corner = pixel(2, 2), centre = pixel(80, 60);
  EXPECT_NE(corner, centre);
}

// A flat plate away from the origin (the reader leaves a flat mesh where it is): the fit centres
// it and fills the view with it, whichever side of the origin it lies on.
TEST(StlRender, AFlatPlateOffTheOriginIsCentredAndFillsTheView) {
  ScopedRecorder rec;
  const float cases[][2] = {{150, 100}, {-150, 100}, {50, 10}};  // place and size
  for (const auto& c : cases) {
    const float o = c[0], e = c[1];
    fresh_renderer(160, 120);
    auto bytes = binary_stl({{o, o / 2, 3, o + e, o / 2, 3, o, o / 2 + e, 3},
                             {o + e, o / 2, 3, o + e, o / 2 + e, 3, o, o / 2 + e, 3}});
    open_bytes(bytes.data(), bytes.size());
    load_stl(0);
    ASSERT_EQ(stl_center_x, 0.0f);
    show_3d_coords = 0;  // the axis cross in the corner is no part of the plate
    draw_frame();
    show_3d_coords = 1;
    const auto bg = pixel(0, 0);
    int x0 = width, x1 = -1, y0 = height, y1 = -1;
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++)
        if (pixel(x, y) != bg) {
          x0 = std::min(x0, x), x1 = std::max(x1, x);
          y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    EXPECT_NEAR((x0 + x1) / 2.0, width / 2.0, 3) << o;
    EXPECT_NEAR((y0 + y1) / 2.0, height / 2.0, 3) << o;
    EXPECT_GT(std::max(x1 - x0, y1 - y0), 100) << o;
  }
}

}  // namespace dax

namespace dax {
// Writes the picture of a mesh for a look: DAX_RENDER_STL names an STL file (else a sphere is
// made), DAX_RENDER_PPM the picture written.
TEST(StlRender, DISABLED_WriteSphere) {
  ScopedRecorder rec;
  fresh_renderer(640, 400);
  std::vector<uint8_t> bytes = binary_stl(sphere_mesh(20, 40, 80));
  if (const char* in = getenv("DAX_RENDER_STL")) {
    FILE* f = fopen(in, "rb");
    ASSERT_NE(f, nullptr);
    bytes.clear();
    int ch;
    while ((ch = fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(ch));
    fclose(f);
  }
  open_bytes(bytes.data(), bytes.size());
  load_stl(0);
  draw_frame();
  if (const char* out = getenv("DAX_RENDER_PPM")) write_ppm(out, width, height);
}
}  // namespace dax

#include "render3d/camera.h"
#include "render3d/navigate.h"
#include "render3d/palette.h"
#include "render3d/raster_dispatch.h"
namespace dax {
TEST(StlRender, DISABLED_WritePoints) {
  ScopedRecorder rec;
  fresh_renderer(640, 400);
  InitMolData();
  show_triangles = 0;
  srand(3);
  for (int i = 0; i < 3000; i++) {
    float x = rand() % 2000 / 100.0f - 10, y = rand() % 2000 / 100.0f - 10,
          z = rand() % 2000 / 100.0f - 10;
    AddBall_rgb(6, x, y, z, 200, 120 + i % 100, 80);
    n_atoms++;
  }
  RadMagn = 0.6f;
  RadiusElement();
  AutoZoom(AUTO_PERSP);
  draw_frame();
  if (const char* out = getenv("DAX_RENDER_PPM")) write_ppm(out, width, height);
}
}  // namespace dax

namespace dax {
// An open draws one frame, the one of the view it leaves (the camera, the fit and the reader's own
// steps each ask for one); a view change (keep) too. Seen side by side with the same scene drawn
// again: nothing of the open's intermediate steps shows.
TEST(StlRender, AnOpenDrawsOneFrameOfTheViewItLeaves) {
  ScopedRecorder rec;
  for (int keep : {0, 1, 1}) {
    fresh_renderer(160, 120);
    auto bytes = binary_stl(sphere_mesh(20, 12, 24));
    open_bytes(bytes.data(), bytes.size());
    const int64_t before = frames_drawn;
    load_stl(keep);
    EXPECT_EQ(frames_drawn - before, 1) << keep;
    EXPECT_EQ(frames_held, 0);
    std::vector<float> shown(img_content, img_content + 4 * 160 * 120);
    draw_frame();
    EXPECT_TRUE(std::equal(shown.begin(), shown.end(), img_content)) << keep;
  }
}

// Frames asked for while held are drawn once at the outermost release; none when the error
// screen came up during the hold.
TEST(StlRender, HeldFramesAreDrawnOnceUnlessTheErrorScreenCameUp) {
  ScopedRecorder rec;
  fresh_renderer(80, 60);
  auto bytes = binary_stl(cube(10));
  open_bytes(bytes.data(), bytes.size());
  load_stl(0);
  int64_t n = frames_drawn;
  hold_frames();
  hold_frames();
  PaintNew(0, 0, 0, 0);
  AutoZoom(AUTO_PERSP);
  release_frames();
  EXPECT_EQ(frames_drawn, n);
  release_frames();
  EXPECT_EQ(frames_drawn, n + 1);
  release_frames();  // an unmatched release changes nothing
  EXPECT_EQ(frames_held, 0);
  PaintNew(0, 0, 0, 0);
  EXPECT_EQ(frames_drawn, n + 2);

  n = frames_drawn;
  hold_frames();
  PaintNew(0, 0, 0, 0);
  bluescreen("held");
  release_frames();
  EXPECT_EQ(frames_drawn, n);
  EXPECT_EQ(display_error, 1);
  display_error = 0;
}
}  // namespace dax
