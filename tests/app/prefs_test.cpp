#include "app/prefs.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "app/open.h"
#include "core/colorspace.h"
#include "core/content.h"
#include "core/filebuf.h"
#include "core/filekind.h"
#include "core/font.h"
#include "core/image.h"
#include "core/openfile.h"
#include "model_io/model_io.h"
#include "raster/jpeg.h"
#include "render3d/render3d.h"
#include "render3d/scene.h"
#include "support/open_file.h"
#include "support/recorder.h"
#include "support/scratch.h"
#include "support/view.h"

namespace dax {
namespace {

TEST(PrefsText, QualityIsTruncatedAndClampedInDouble) {
  struct Case {
    const char* text;
    int quality;
  } cases[] = {{"150", 100},  {"-5", 1},    {"75.9", 75}, {"abc", 1}, {"", 1},        {"0.5", 1},
               {"1e20", 100}, {"-1e20", 1}, {"inf", 100}, {"nan", 1}, {"100.9", 100}, {"1", 1}};
  for (const Case& c : cases) EXPECT_EQ(quality_from_text(c.text), c.quality) << c.text;
  EXPECT_EQ(quality_from_text(nullptr), 1);
}

TEST(PrefsText, RadiusIsClampedTo02And8) {
  struct Case {
    const char* text;
    float radius;
  } cases[] = {{"9", 8.0f},    {"0.05", 0.2f}, {"2.5", 2.5f}, {"x", 0.2f},   {"nan", 0.2f},
               {"1e20", 8.0f}, {"-inf", 0.2f}, {"8", 8.0f},   {"0.2", 0.2f}, {"-3", 0.2f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(radius_from_text(c.text), c.radius) << c.text;
}

// The settings as a test leaves them, and a state that differs from them in every control.
class PrefsApply : public ::testing::Test {
 protected:
  ScopedRecorder rec;
  ScratchDir scratch;

  void SetUp() override {
    make_view(120, 80);
    set_font_size(4);
    bin_clear();
    openfilename[0] = 0;
    set_content_empty(0);
    jpg_qual = 80;
    rgb_mode = rgb_mode_back = 0;
    print_min_border = 0;
    show_3d_coords = show_3d_axes = 1;
    stl_uni_color = 0;
    show_dxf_inch = 0;
    sdf_contours = 1;
    particle_radius = 1.0f;
    stereo_by_angle_only = 0;
  }
  void TearDown() override {
    rgb_mode = rgb_mode_back = 0;
    show_3d_coords = show_3d_axes = 1;
    show_dxf_inch = 0;
    stl_uni_color = 0;
    sdf_contours = 1;
    stereo_by_angle_only = 0;
    particle_radius = 1.0f;
    print_min_border = 0;
    jpg_qual = 80;
    bin_clear();
    openfilename[0] = 0;
    set_content_empty(0);
  }

  static PrefsState all_changed() {
    PrefsState s;
    s.quality = "50";
    s.rgb = "standard";
    s.min_border = 1;
    s.axes = 0;
    s.stl_uni = 1;
    s.inch = 1;
    s.contours = 0;
    s.radius = "3";
    s.toe_in = 1;
    return s;
  }

  void open(const std::string& path) { ASSERT_TRUE(open_file(path)); }

  // A 4 x 3 grey picture.
  void open_picture() {
    std::string ppm = "P6\n4 3\n255\n" + std::string(4 * 3 * 3, '\x80');
    open(scratch.file("grey.ppm", ppm));
    ASSERT_TRUE(is_content_image());
  }

  void open_stl() {
    open(scratch.file("tri.stl",
                      "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\n"
                      "vertex 0 1 0\nendloop\nendfacet\nendsolid t\n"));
    ASSERT_TRUE(is_content_stl());
  }
};

TEST_F(PrefsApply, EachTypeAppliesOnlyItsOwnSteps) {
  // Which settings each dialog type changes: quality, border, axes, inch, contours, radius, toe-in.
  struct Case {
    int type;
    bool quality, border, axes, inch, contours, radius, toe_in;
  } cases[] = {
      {0, false, false, false, false, false, false, false},
      {1, true, true, false, false, false, false, false},
      {2, true, true, true, false, true, false, true},
      {3, true, true, true, false, false, true, true},
      {4, true, true, false, true, false, false, true},
      {5, true, true, true, false, false, false, true},
  };
  for (const Case& c : cases) {
    SetUp();
    options_begin(c.type);
    options_apply(all_changed());
    EXPECT_EQ(jpg_qual, c.quality ? 50 : 80) << c.type;
    EXPECT_EQ(print_min_border, c.border ? 1 : 0) << c.type;
    EXPECT_EQ(show_3d_coords, c.axes ? 0 : 1) << c.type;
    EXPECT_EQ(show_3d_axes, show_3d_coords) << c.type;
    EXPECT_EQ(show_dxf_inch, c.inch ? 1 : 0) << c.type;
    EXPECT_EQ(sdf_contours, c.contours ? 0 : 1) << c.type;
    EXPECT_FLOAT_EQ(particle_radius, c.radius ? 3.0f : 1.0f) << c.type;
    EXPECT_EQ(stereo_by_angle_only, c.toe_in ? 1 : 0) << c.type;
    EXPECT_EQ(stl_uni_color, 0) << c.type << ": no STL is open";
  }
}

TEST_F(PrefsApply, StlUniColourOnlyWithStlContent) {
  open_stl();
  options_begin(3);
  options_apply(all_changed());
  EXPECT_EQ(stl_uni_color, 1);
  stl_uni_color = 0;
  options_begin(2);  // another type with STL content offers no such box
  options_apply(all_changed());
  EXPECT_EQ(stl_uni_color, 0);
}

TEST_F(PrefsApply, AdvancedTwiceAppliesOnceAndStandardWhileStandardDoesNothing) {
  open_picture();
  PrefsState s;
  s.quality = "80";
  s.rgb = "standard";
  options_begin(1);
  int flushes = rec->flushes;
  options_apply(s);
  EXPECT_EQ(rec->flushes, flushes) << "standard while standard";
  s.rgb = "advanced";
  options_apply(s);
  EXPECT_EQ(rgb_mode, 1);
  EXPECT_EQ(rgb_mode_back, 1);
  EXPECT_EQ(rec->flushes, flushes + 1);
  options_apply(s);
  EXPECT_EQ(rec->flushes, flushes + 1) << "advanced twice";
  s.rgb = "typed text";  // anything but "advanced" is the standard mode
  options_apply(s);
  EXPECT_EQ(rgb_mode, 0);
  EXPECT_EQ(rgb_mode_back, 0);
}

TEST_F(PrefsApply, AdvancedWithoutAPictureIsNotClaimed) {
  // With no pixel image the colour-space command does nothing; the dialog must not show the
  // advanced mode afterwards, or choosing it later with a picture open would never apply it.
  PrefsState s;
  s.rgb = "advanced";
  options_begin(0);
  options_apply(s);
  EXPECT_EQ(rgb_mode, 0);
  EXPECT_EQ(rgb_mode_back, 0);
  open_picture();
  options_begin(1);
  s.quality = "80";
  options_apply(s);
  EXPECT_EQ(rgb_mode, 1);
  EXPECT_EQ(rgb_mode_back, 1);
}

TEST_F(PrefsApply, AxesRedrawComparesWithTheLastAppliedSetting) {
  open_stl();
  PrefsState s = all_changed();
  s.quality = "80";
  options_begin(3);
  int refreshes = rec->refreshes;
  options_apply(s);  // axes 1 -> 0: drawn again
  EXPECT_EQ(show_3d_axes, 0);
  EXPECT_GT(rec->refreshes, refreshes);
  refreshes = rec->refreshes;
  options_apply(s);  // unchanged: nothing drawn
  EXPECT_EQ(rec->refreshes, refreshes);
  // Something else set the axes back on: the dialog still compares with what it applied.
  show_3d_coords = 1;
  options_apply(s);
  EXPECT_EQ(rec->refreshes, refreshes);
  EXPECT_EQ(show_3d_coords, 0);
}

TEST_F(PrefsApply, SwitchingInchRefitsTheDrawing) {
  open(scratch.file("line.dxf",
                    "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n10\n21\n5\n"
                    "0\nENDSEC\n0\nEOF\n"));
  ASSERT_TRUE(is_content_dxf());
  float fitted = magn_user;
  int fitted_x = dispX, fitted_y = dispY;
  PrefsState s = all_changed();
  s.inch = 0;  // as it stands: no refit
  options_begin(4);
  magn_user = fitted * 3, dispX += 40, dispY -= 30;
  options_apply(s);
  EXPECT_FLOAT_EQ(magn_user, fitted * 3);
  s.inch = 1;
  options_apply(s);
  EXPECT_EQ(show_dxf_inch, 1);
  EXPECT_FLOAT_EQ(magn_user, fitted * 25.4f);  // fitted again, to the drawing in inches
  EXPECT_EQ(dispX, fitted_x);
  EXPECT_EQ(dispY, fitted_y);
}

}  // namespace
}  // namespace dax
