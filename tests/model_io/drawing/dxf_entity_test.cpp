// Colours of the drawing entities.
#include <gtest/gtest.h>

#include "app/file_cmds.h"
#include "render3d/camera.h"
#include "render3d/dxf_entity.h"

namespace dax {

// Each index is checked two ways: a few fixed indices against known colours, and indices 10 to 249
// against autocad_colors scaled from 0..255 to 0..1.
TEST(DxfColours, AciIndexThroughTheSharedPalette) {
  struct Case {
    int index;
    float r, g, b;
  } cases[] = {{1, 1, 0, 0},
               {5, 0, 0, 1},
               {8, 65 / 255.0f, 65 / 255.0f, 65 / 255.0f},
               {250, 51 / 255.0f, 51 / 255.0f, 51 / 255.0f},
               {255, 1, 1, 1}};
  float c[3];
  for (const Case& k : cases) {
    dxf_aci_rgb(k.index, c);
    EXPECT_FLOAT_EQ(c[0], k.r) << k.index;
    EXPECT_FLOAT_EQ(c[1], k.g) << k.index;
    EXPECT_FLOAT_EQ(c[2], k.b) << k.index;
  }
  for (int i = 10; i < 250; i++) {
    dxf_aci_rgb(i, c);
    for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(c[k], autocad_colors[i][k] / 255.0f);
  }
  // Entry 7 follows the background: black on a light one, white on a dark one.
  const float keep = BackGfloat;
  // Entry 7 changes only when set_dxf_color7 runs, so each background change is followed by that
  // call before index 7 is read.
  BackGfloat = 0.8f;
  set_dxf_color7();
  dxf_aci_rgb(7, c);
  EXPECT_EQ(c[0] + c[1] + c[2], 0.0f);
  BackGfloat = 0.1f;
  set_dxf_color7();
  dxf_aci_rgb(7, c);
  EXPECT_EQ(c[0] + c[1] + c[2], 3.0f);
  // Restoring the saved background and recomputing entry 7 keeps later tests from seeing the
  // changed colour.
  BackGfloat = keep;
  set_dxf_color7();
}

}  // namespace dax
