// The import dispatcher and the load entries.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "render3d/render_support.h"
#include "core/display.h"
#include "core/image.h"
#include "core/status.h"
#include "model_io/import.h"
#include "model_io/model_io.h"
#include "render3d/camera.h"
#include "render3d/dxf_entity.h"
#include "render3d/frame.h"
#include "render3d/raster_dispatch.h"
#include "render3d/scene.h"
#include "support/recorder.h"

namespace dax {

namespace {
struct ImportTest : ::testing::Test {
  ScopedRecorder rec;
  void SetUp() override {
    fresh_renderer(40, 30);
    display_error = 0;
  }
  static void open_text(const std::string& s) { open_bytes(s.data(), s.size()); }
};
}  // namespace

TEST_F(ImportTest, StlEntryRefusesShortFiles) {
  std::vector<uint8_t> b(89, 0);
  open_bytes(b.data(), b.size());
  load_stl(0);
  EXPECT_EQ(display_error, 1);
  display_error = 0;
  b.push_back(0);
  open_bytes(b.data(), b.size());
  load_stl(0);
  EXPECT_EQ(display_error, 0);
  EXPECT_EQ(show_triangles, 1);  // the importer ran
  EXPECT_EQ(image_xres, 40);
  EXPECT_EQ(image_yres, 30);
}

TEST_F(ImportTest, KeepViewRestoresTheCamera) {
  auto b = binary_stl(cube(5));
  open_bytes(b.data(), b.size());
  load_stl(0);
  ClipDist = 0.7f, camera_pos = -33, magn_user = 4.25f, dispX = 14, dispY = -6;
  load_stl(1);
  EXPECT_EQ(ClipDist, 0.7f);
  EXPECT_EQ(camera_pos, -33.0f);
  EXPECT_EQ(magn_user, 4.25f);
  EXPECT_EQ(dispX, 14);
  EXPECT_EQ(dispY, -6);
  load_stl(0);
  EXPECT_EQ(magn_user != 4.25f || dispX != 14, true);  // a fresh load fits the camera
}

TEST_F(ImportTest, HeaderRefusals) {
  open_text("plyXXXXXXXXXXXXXXXXXXXX format");
  load_ply(0);
  EXPECT_EQ(display_error, 1);  // "format" starts beyond offset 15
  display_error = 0;
  open_text("short STEP");
  load_stp(0);
  EXPECT_EQ(display_error, 0);  // under 30 bytes: nothing shown
  open_text("not a step file at all, certainly more than thirty bytes");
  load_stp(0);
  EXPECT_EQ(display_error, 1);
  display_error = 0;
  open_text("OFX and more than twenty-one bytes");
  load_off(0);
  EXPECT_EQ(display_error, 1);
  display_error = 0;
  uint32_t xb[6] = {4, 32, 12, 20000001, 0, 0};
  open_bytes(xb, sizeof xb);
  load_xb(0);
  EXPECT_EQ(display_error, 1);
  display_error = 0;
  open_text("LASX and forty-eight bytes or more of anything else here");
  EXPECT_EQ(load_las(0), 1);
  EXPECT_EQ(display_error, 1);
  display_error = 0;
  std::string gz = "\x1f\x8b plus enough bytes for a lens surface file";
  open_text(gz);
  load_sdf();
  EXPECT_EQ(display_error, 1);
}

TEST_F(ImportTest, SdfEntryTakesTheSurfaceMarkWithinTheFirst51Offsets) {
  // The error screen of a file that is not a lens surface, to compare with.
  bluescreen("sdf: not a surface definition file");
  const int64_t n = static_cast<int64_t>(image_xres) * image_yres * 4;
  std::vector<float> refused(img_content, img_content + n);
  auto shown = [&] { return std::vector<float>(img_content, img_content + n); };
  for (int offset : {0, 50, 51}) {
    display_error = 0;
    open_text(std::string(static_cast<size_t>(offset), ' ') + "surfmt=1;R;F;4;4;10;10\n");
    load_sdf();
    // Within the first 51 offsets the file goes to the lens-surface reader.
    EXPECT_EQ(display_error, offset > 50 ? 1 : 0) << offset;
    if (offset > 50) {
      EXPECT_TRUE(shown() == refused) << offset;
    }
  }
}

TEST_F(ImportTest, E57Entries) {
  const std::string damaged = "ASTM-E57 and some more bytes to reach forty-eight bytes in all.";
  open_bytes(damaged.data(), damaged.size(), "scan.e57");
  EXPECT_EQ(load_e57(-1, 0), 1);  // a file that cannot be read: the cloud only
  std::vector<float> before(img_content, img_content + 4);
  EXPECT_EQ(load_e57(1, 0), 1);
  EXPECT_EQ(std::vector<float>(img_content, img_content + 4), before);
  open_text("not an e57 file, but long enough to pass the size test....");
  EXPECT_EQ(load_e57(0, 0), 1);
  EXPECT_EQ(load_e57(-1, 0), 0);  // no .e57 name: nothing to show
}

TEST_F(ImportTest, ModesSetTheProjectionAndTheTrackball) {
  have_persp = 0;
  AUTO_PERSP = 5.7f;
  old_render(nullptr, render_sdf);
  EXPECT_EQ(have_persp, 0);
  EXPECT_EQ(AUTO_PERSP, 5.7f);
  EXPECT_EQ(toe_in, 1);
  old_render(nullptr, render_las);
  EXPECT_EQ(have_persp, 0);  // perspective off before the LAS importer
  EXPECT_EQ(UseTrackball, 1);
  EXPECT_EQ(toe_in, 0);
  old_render(nullptr, render_g3d);
  EXPECT_EQ(have_persp, 1);
  EXPECT_EQ(AUTO_PERSP, 1.9f);
  EXPECT_EQ(UseTrackball, 0);
  EXPECT_EQ(toe_in, 1);
  EXPECT_EQ(old_render(nullptr, 20), 0);
  EXPECT_EQ(old_render(nullptr, -1), 0);
  auto b = binary_stl(cube(5));
  open_bytes(b.data(), b.size());
  EXPECT_EQ(old_render(nullptr, render_stl), 0);
  EXPECT_EQ(ClientX, width);
  EXPECT_EQ(screen_y, height);
}

TEST_F(ImportTest, DxfEntityRecord) {
  dxf_entity_type e{};
  EXPECT_EQ(offsetof(dxf_entity_type, y2), 3 * sizeof(double));
  EXPECT_LT(offsetof(dxf_entity_type, thickness), offsetof(dxf_entity_type, src_line));
  EXPECT_LT(offsetof(dxf_entity_type, colour), offsetof(dxf_entity_type, kind));
  EXPECT_LT(offsetof(dxf_entity_type, valid), offsetof(dxf_entity_type, mirrored));
  e.kind = dxf_first_vertex;
  EXPECT_EQ(e.kind, 15u);
}

}  // namespace dax
