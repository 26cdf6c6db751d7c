// The "info" hover readout and the marks it leaves in a drawn scene, and the Delete command.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "app/input.h"
#include "app/layout.h"
#include "core/content.h"
#include "core/display.h"
#include "core/status.h"
#include "model_io/model_io.h"
#include "render3d/camera.h"
#include "render3d/dxf_entity.h"
#include "render3d/frame.h"
#include "render3d/navigate.h"
#include "render3d/palette.h"
#include "render3d/raster_dispatch.h"
#include "render3d/scene.h"
#include "render_support.h"
#include "support/recorder.h"

namespace dax {
namespace {

struct Hover : ::testing::Test {
  ScopedRecorder rec;
  void SetUp() override {
    fresh_renderer(160, 120);
    current_mouse_mode = 1;
    LastAtom = 0, at_mark = 0, LastTriangle = triangle_mark = -1;
  }
  void TearDown() override {
    current_mouse_mode = 0;
    show_triangles = 0;
    dxf_entity_list.clear();
    clr_render();
    set_content_empty(0);
  }
  // The chooser on the kind's last view ("auto"), which shows the readout.
  static void auto_view() { choice_set(static_cast<int>(strlen(views_current)) - 1); }
  // The first view point whose pick id is id, or (-1, -1).
  static void find_id(int id, int* vx, int* vy, bool mesh = false) {
    *vx = *vy = -1;
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++) {
        int b = mesh ? get_obj_screen(2 * x, 2 * (height - 1 - y))
                     : get_obj_clip_int(2 * x, 2 * (height - 1 - y), 0);
        if (b == id) {
          *vx = x, *vy = y;
          return;
        }
      }
  }
};

TEST_F(Hover, AMeshTriangleIsNamedAndMarked) {
  auto bytes = binary_stl(cube(10, 100, 200, 300));
  open_bytes(bytes.data(), bytes.size());
  load_stl(0);
  ASSERT_TRUE(is_content_stl());
  auto_view();
  draw_frame();
  int id = get_obj_screen(160, 120);  // the view centre
  ASSERT_GT(id, 0);
  ASSERT_EQ((id - 1) % 3, 0);  // triangle t has the id 3t + 1
  const int t = (id - 1) / 3;
  auto before = pixel(80, 60);
  hover_at(80, 60);
  EXPECT_EQ(triangle_mark, t);
  EXPECT_EQ(LastTriangle, t);
  EXPECT_EQ(at_mark, 3 * t);
  EXPECT_EQ(LastAtom, id);
  EXPECT_LT(at_col[3 * t], 0);
  EXPECT_NE(pixel(80, 60), before);  // the marked triangle is drawn in the highlight colour
  char want[300];
  const float* p = at_r + 9 * t;
  snprintf(want, sizeof want,
           "triangle %d:  x %.3f y %.3f z %.3f  |  x %.3f y %.3f z %.3f  |  x %.3f y %.3f z %.3f",
           t + 1, p[0] + stl_center_x, p[1] + stl_center_y, p[2] + stl_center_z,
           p[3] + stl_center_x, p[4] + stl_center_y, p[5] + stl_center_z, p[6] + stl_center_x,
           p[7] + stl_center_y, p[8] + stl_center_z);
  EXPECT_EQ(status_text(), want);
  EXPECT_NE(status_text().find("x 9"), std::string::npos);  // corners with the centre added back
  // The background: the mark goes.
  hover_at(1, 1);
  EXPECT_EQ(status_text(), "");
  EXPECT_EQ(triangle_mark, -1);
  EXPECT_EQ(LastTriangle, -1);
  EXPECT_GT(at_col[3 * t], 0);
  EXPECT_EQ(pixel(80, 60), before);
}

TEST_F(Hover, APointIsMarkedAndTheDeleteCommandRemovesIt) {
  set_content_pdb();
  auto_view();
  InitMolData();
  show_triangles = 0;  // a point scene (the mesh reader sets it)
  for (int i = 0; i < 3; i++) {
    ASSERT_EQ(AddBall(6, 6.0 * (i - 1), 0, 0), 0);
    n_atoms++;
    set_temperature(i, 10.0f + i);
    set_group(i, 1 + i);
  }
  RadiusElement();
  ColorUpdate();
  AutoZoom(AUTO_PERSP);
  draw_frame();
  int vx, vy;
  find_id(2, &vx, &vy);
  ASSERT_GE(vx, 0);
  hover_at(vx, vy);
  EXPECT_EQ(status_text(), "2 (x 0.00 y 0.00 z 0.00)");
  EXPECT_EQ(at_mark, 1);
  EXPECT_EQ(LastAtom, 2);
  EXPECT_EQ(at_col[1], -6);
  hover_at(0, 0);  // the background
  EXPECT_EQ(status_text(), "");
  EXPECT_EQ(at_col[1], 6);
  EXPECT_EQ(LastAtom, 0);
  EXPECT_EQ(at_mark, 0);
  hover_at(vx, vy);
  ASSERT_EQ(at_mark, 1);
  handle_menu(nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(1)));
  EXPECT_EQ(status_text(), "deleted.");
  ASSERT_EQ(n_atoms, 2);
  EXPECT_FLOAT_EQ(at_r[3], 6.0f);  // the third point moved into the gap with its attributes
  EXPECT_EQ(at_col[1], 6);
  EXPECT_FLOAT_EQ(get_temperature(1), 12.0f);
  EXPECT_EQ(get_group(1), 3);
  EXPECT_EQ(at_mark, 0);
  EXPECT_EQ(LastAtom, 0);
  // Nothing draws the deleted point any more.
  find_id(3, &vx, &vy);
  EXPECT_EQ(vx, -1);
}

TEST_F(Hover, LensSurfaceAndElevationReadouts) {
  InitMolData();
  show_triangles = 0;
  for (int i = 0; i < 3; i++) {
    ASSERT_EQ(AddBall(6, 6.0 * (i - 1), 0.25, i == 1 ? -2.6 : 0), 0);
    n_atoms++;
  }
  set_charge(1, 0.125f);
  RadiusElement();
  ColorUpdate();
  AutoZoom(AUTO_PERSP);
  struct Case {
    bool sdf;
    int entry;  // of the kind's views
    const char* text;
  } cases[] = {
      {true, 3, "x 0.00 y 0.25:   mean power = 0.125 Dp"},   // 'P'
      {true, 4, "x 0.00 y 0.25:   astigmatism = 0.125 Dp"},  // 'I'
      {true, 5, "%d / %d (x 0.00 y 0.25 z -2.60)"},          // 'A'
      {false, 3, "0.001 / 0.000: alt = -3 m"},               // rounded away from zero
  };
  for (const Case& c : cases) {
    if (c.sdf) {
      set_sdf();
      choice_sdf = c.entry;
    } else {
      set_content_srtm3();
      zmat_nx = 2;
    }
    choice_set(c.entry);
    draw_frame();
    int vx, vy;
    find_id(2, &vx, &vy);
    ASSERT_GE(vx, 0);
    LastAtom = 0;
    hover_at(vx, vy);
    char want[128];
    snprintf(want, sizeof want, c.text, vx, vy);
    EXPECT_EQ(status_text(), want);
  }
  zmat_nx = 0;
}

// A drawing of three points whose ids are placed by hand (the entity rasteriser is not part of
// these tests): the list holds two entities only.
struct EntityHover : Hover {
  void SetUp() override {
    Hover::SetUp();
    InitMolData();
    show_triangles = 0;
    for (int i = 0; i < 3; i++) {
      ASSERT_EQ(AddBall(3, i, i, 0), 0);
      n_atoms++;
    }
    dxf_entity_type e{};
    e.kind = dxf_line, e.src_line = 2, e.layer = -1, e.colour = 3;
    e.x1 = 1, e.y1 = 2, e.x2 = 3, e.y2 = 4;
    dxf_entity_list.push_back(e);
    e.src_line = 4, e.bulge = 0.5;
    dxf_entity_list.push_back(e);
  }
  // Draws, then leaves only the given ids in the first eye's buffer at view points (10, 10)
  // and (40, 10).
  void place(int first, int second) {
    draw_frame();
    memset(Abuffer, 0, static_cast<size_t>(Axres) * Ayres * sizeof(uint32_t));
    set_obj_int(20, 2 * (height - 1 - 10), 0, first);
    set_obj_int(80, 2 * (height - 1 - 10), 0, second);
  }
};

TEST_F(EntityHover, DrawingReadoutNamesTheEntityAndIgnoresIdsBeyondTheList) {
  set_content_dxf();
  auto_view();
  place(2, 3);
  hover_at(11, 10);  // one pixel off: found by the probe around the pointer
  EXPECT_EQ(status_text(), "L4: [*] col2 (line) 1.000 / 2.000 .. 3.000 / 4.000  bulge 0.50");
  EXPECT_EQ(at_col[1], -3);
  testing::internal::CaptureStdout();
  hover_at(40, 10);  // point 2 has no entity
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "out of range: 2 3\n");
  EXPECT_EQ(status_text(), "");
  EXPECT_EQ(at_col[1], 3);  // no mark outlives the readout
  EXPECT_EQ(at_col[2], 3);
  EXPECT_EQ(LastAtom, 3);
  hover_at(11, 10);
  EXPECT_EQ(at_col[1], -3);
  hover_at(100, 10);  // nothing near: the drawing coordinates, the mark cleared
  EXPECT_EQ(status_text().compare(0, 4, "X = "), 0) << status_text();
  EXPECT_EQ(at_col[1], 3);
  EXPECT_EQ(LastAtom, 0);
}

TEST_F(EntityHover, GcodeReadoutShowsTheSourceLine) {
  const char program[] = "%\nG0 X1 Y2\nG1 X3 Y4 F100\nG1 X5\n";
  open_bytes(program, sizeof program - 1, "part.nc");
  set_content_nc();
  auto_view();
  place(2, 1);
  hover_at(10, 10);
  EXPECT_EQ(status_text(), "4: G1 X5");
  dxf_entity_list[1].src_line = 9;  // beyond the program's lines
  LastAtom = 0;
  hover_at(10, 10);
  EXPECT_EQ(status_text(), "");
  hover_at(40, 10);
  EXPECT_EQ(status_text(), "2: G0 X1 Y2");
}

}  // namespace
}  // namespace dax
