// Fitting a new scene into the view: the picture the user gets after the fit.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/display.h"
#include "core/image.h"
#include "model_io/model_io.h"
#include "model_io/molecule/molecule.h"
#include "render3d/camera.h"
#include "render3d/frame.h"
#include "render3d/navigate.h"
#include "render3d/palette.h"
#include "render3d/raster_dispatch.h"
#include "render3d/render3d.h"
#include "render3d/rotate.h"
#include "render3d/scene.h"
#include "render3d/trackball.h"
#include "render_support.h"
#include "support/recorder.h"

namespace dax {

namespace {

constexpr int kW = 160, kH = 120;

struct Box {
  int x0, y0, x1, y1;  // drawn pixels, inclusive; x1 < x0 when nothing is drawn
};

// The box of the pixels that differ from the background, the axis cross left out.
Box drawn_box() {
  show_3d_coords = 0;
  draw_frame();
  show_3d_coords = 1;
  const auto bg = pixel(0, 0);
  Box b{width, height, -1, -1};
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++)
      if (pixel(x, y) != bg) {
        b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x);
        b.y0 = std::min(b.y0, y), b.y1 = std::max(b.y1, y);
      }
  return b;
}

// A square plate of side e in the plane z = cz with its corner at (cx, cy): a flat mesh, which
// the reader leaves where it is.
void load_plate(float e, float cx, float cy, float cz) {
  auto bytes = binary_stl({{cx, cy, cz, cx + e, cy, cz, cx, cy + e, cz},
                           {cx + e, cy, cz, cx + e, cy + e, cz, cx, cy + e, cz}});
  open_bytes(bytes.data(), bytes.size());
  load_stl(0);
}

// n balls spread over a cube of side 2a around c (all at c when a is 0), then the fit.
void load_cloud(int n, float a, float cx, float cy, float cz) {
  InitMolData();
  show_triangles = 0;
  for (int i = 0; i < n; i++) {
    float t = static_cast<float>(i) / (n > 1 ? n - 1 : 1);
    AddBall_rgb(6, cx + a * (2 * t - 1), cy + a * cosf(7 * t), cz + a * sinf(5 * t), 200, 200, 200);
    n_atoms++;
  }
  RadiusElement();
  AutoZoom(AUTO_PERSP);
}

// A flat zig-zag chain of six bonded carbon atoms starting at (cx, cy, 0), read as PDB text.
void load_chain(float cx, float cy) {
  std::string text;
  for (int i = 0; i < 6; i++) {
    char b[100];
    snprintf(b, sizeof b, "ATOM  %5d  C   ALA A   1    %8.3f%8.3f%8.3f  1.00 10.00\n", i + 1,
             cx + 1.25 * i, cy + (i % 2) * 0.8, 0.0);
    text += b;
  }
  text += "REMARK x.pdb";
  ASSERT_EQ(OpenMolFile(1, &text[0], 0), 0);
  ASSERT_EQ(n_atoms, 6);
}

// The oblique start view of a new scene, perspective on and no pan.
void start_view() {
  rot_x = 30, rot_y = 0, rot_z = -37.5f;
  dispX = dispY = 0;
  trackball_view3();
  UpdateAngles();
  set_persp(persp_med);
}

}  // namespace

// Whatever the scene's size and place, the fit leaves all of it in the view at a size the user
// can see: meshes, point clouds and molecules, far off the origin in each direction.
TEST(Fit, TheSceneLiesWhollyInTheViewAtAVisibleSize) {
  ScopedRecorder rec;
  struct Case {
    const char* name;
    char kind;  // 'p' plate, 'c' cloud, 'm' molecule
    float e, x, y, z;
    int n;
  };
  const Case cases[] = {
      {"2-unit plate at x = 1000", 'p', 2, 1000, 0, 0, 0},
      {"2-unit plate at x = -1000", 'p', 2, -1000, 0, 0, 0},
      {"2-unit plate at y = 1000", 'p', 2, 0, 1000, 0, 0},
      {"2-unit plate at z = 1000", 'p', 2, 0, 0, 1000, 0},
      {"2-unit plate at z = -1000", 'p', 2, 0, 0, -1000, 0},
      {"2-unit plate at (1000, 1000)", 'p', 2, 1000, 1000, 0, 0},
      {"100-unit plate at x = 1e5", 'p', 100, 1e5f, 0, 0, 0},
      {"100-unit plate at x = -1e5", 'p', 100, -1e5f, 0, 0, 0},
      {"cloud off the centre", 'c', 5, 60, 0, 40, 40},
      {"small cloud at x = -1000", 'c', 2, -1000, 0, 0, 50},
      {"molecule at the origin", 'm', 0, 0, 0, 0, 0},
      {"molecule at x = -1000", 'm', 0, -1000, 0, 0, 0},
      {"molecule at y = 1000", 'm', 0, 0, 1000, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_renderer(kW, kH);
    start_view();
    if (c.kind == 'p') load_plate(c.e, c.x, c.y, c.z);
    if (c.kind == 'c') load_cloud(c.n, c.e, c.x, c.y, c.z);
    if (c.kind == 'm') load_chain(c.x, c.y);
    const Box b = drawn_box();
    ASSERT_LE(b.x0, b.x1);  // something is drawn
    // Not cut by the view's edges.
    EXPECT_GT(b.x0, 0);
    EXPECT_LT(b.x1, kW - 1);
    EXPECT_GT(b.y0, 0);
    EXPECT_LT(b.y1, kH - 1);
    EXPECT_GE(std::max(b.x1 - b.x0, b.y1 - b.y0), std::min(kW, kH) / 10);
  }
}

// Meshes around the origin keep the framing they always had: the pan, the magnification and the
// projection scale of today's fit.
TEST(Fit, MeshesAroundTheOriginKeepTheirFraming) {
  ScopedRecorder rec;
  struct Case {
    std::vector<Facet> mesh;
    int w, h;
    int dx, dy;
    float magn;
  };
  const Case cases[] = {
      {cube(10), 160, 120, 0, 2, 8.14111233f},
      {sphere_mesh(20, 24, 48), 160, 120, 0, 0, 6.58536577f},
      {cube(10), 1280, 800, -4, 22, 6.80189228f},
      {cube(3, 1, 2, 0.5f), 97, 61, 0, 0, 21.7348137f},
  };
  for (const Case& c : cases) {
    fresh_renderer(c.w, c.h);
    start_view();
    auto bytes = binary_stl(c.mesh);
    open_bytes(bytes.data(), bytes.size());
    load_stl(0);
    EXPECT_EQ(dispX, c.dx);
    EXPECT_EQ(dispY, c.dy);
    EXPECT_EQ(magn_user, c.magn);
  }
}

}  // namespace dax
