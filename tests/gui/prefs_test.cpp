// The Preferences dialog in the window: which controls each type shows, and what Close, Cancel
// and the close box do with them.
#include <gtest/gtest.h>  // before FLTK: its X11 headers define None

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Input_Choice.H>
#include <FL/Fl_Window.H>
#include <stdio.h>
#include <string.h>

#include <string>

#include "app/open.h"
#include "app/prefs.h"
#include "core/colorspace.h"
#include "core/content.h"
#include "core/display.h"
#include "core/filekind.h"
#include "core/openfile.h"
#include "gui_support.h"
#include "raster/jpeg.h"
#include "render3d/render3d.h"
#include "support/scratch.h"

namespace dax {
namespace {

// The widget labelled label anywhere inside g, or null.
Fl_Widget* find(Fl_Group* g, const char* label) {
  for (int i = 0; g && i < g->children(); i++) {
    Fl_Widget* w = g->child(i);
    if (w->label() && strcmp(w->label(), label) == 0) return w;
    if (Fl_Group* sub = w->as_group())
      if (Fl_Widget* found = find(sub, label)) return found;
  }
  return nullptr;
}

void* type(int n) {
  return reinterpret_cast<void*>(static_cast<fl_intptr_t>(n));
}

struct PrefsGui : ::testing::Test {
  ScratchDir scratch;
  void SetUp() override {
    start_viewer_once();
    set_content_empty(1);
    jpg_qual = 80;
    rgb_mode = rgb_mode_back = 0;
  }
  void TearDown() override {
    cancel_options_view();
    settle();
    jpg_qual = 80;
    rgb_mode = rgb_mode_back = 0;
    openfilename[0] = 0;
    set_content_empty(1);
    upd_rgb(0);
    settle();
  }
  Fl_Widget* control(const char* label) { return find(options_window(), label); }
  void press(const char* label) {
    Fl_Widget* b = control(label);
    ASSERT_NE(b, nullptr) << label;
    b->do_callback();
    settle();
  }
  void open(const std::string& path) { open_in_viewer(path); }
};

TEST_F(PrefsGui, EachTypeShowsItsControls) {
  const char* labels[] = {"Jpeg Quality (1..100): ",
                          "RGB Space: ",
                          "Min. Border",
                          "Show Coordinate Axes",
                          "stl uni color",
                          "inch",
                          "Contours",
                          "Particle radius factor: ",
                          "Toe-in"};
  struct Case {
    int type;
    const char* title;
    int h;
    const char* shown;  // one letter per label: y shown, n not
  } cases[] = {{0, "Preferences", 165, "nynnnnnnn"}, {1, "Preferences / Image", 175, "yyynnnnnn"},
               {2, "Preferences", 365, "yyyynnyny"}, {3, "Preferences", 365, "yyyynnnyy"},
               {4, "Preferences", 365, "yyynnynny"}, {5, "Preferences", 365, "yyyynnnny"}};
  for (const Case& c : cases) {
    cb_options(nullptr, type(c.type));
    settle();
    Fl_Window* w = options_window();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->modal());
    EXPECT_TRUE(w->shown());
    EXPECT_STREQ(w->label(), c.title);
    EXPECT_EQ(w->w(), 362);
    EXPECT_EQ(w->h(), c.h);
    for (int i = 0; i < 9; i++)
      EXPECT_EQ(control(labels[i]) != nullptr, c.shown[i] == 'y') << c.type << " " << labels[i];
    EXPECT_NE(control("Cancel"), nullptr);
    EXPECT_NE(control("Close"), nullptr);
    cancel_options_view();
  }
}

TEST_F(PrefsGui, StlUniColourOnlyForStlContent) {
  open(scratch.file("tri.stl",
                    "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\n"
                    "vertex 0 1 0\nendloop\nendfacet\nendsolid t\n"));
  cb_options(nullptr, type(3));
  settle();
  EXPECT_NE(control("stl uni color"), nullptr);
  EXPECT_STREQ(static_cast<Fl_Input*>(control("Particle radius factor: "))->value(), "1.0");
}

TEST_F(PrefsGui, CancelAndTheCloseBoxChangeNothingCloseApplies) {
  std::string ppm = "P6\n4 3\n255\n" + std::string(36, '\x80');
  open(scratch.file("grey.ppm", ppm));
  for (int way = 0; way < 2; way++) {
    cb_options(nullptr, type(1));
    settle();
    static_cast<Fl_Input*>(control("Jpeg Quality (1..100): "))->value("1e20");
    static_cast<Fl_Input_Choice*>(control("RGB Space: "))->value("advanced");
    if (way == 0)
      press("Cancel");
    else
      options_window()->do_callback();  // the close box
    settle();
    EXPECT_EQ(options_window(), nullptr);
    EXPECT_EQ(jpg_qual, 80);
    EXPECT_EQ(rgb_mode, 0);
    EXPECT_EQ(rgb_mode_back, 0);
  }
  cb_options(nullptr, type(1));
  settle();
  EXPECT_STREQ(static_cast<Fl_Input*>(control("Jpeg Quality (1..100): "))->value(), "80");
  static_cast<Fl_Input*>(control("Jpeg Quality (1..100): "))->value("1e20");
  static_cast<Fl_Input_Choice*>(control("RGB Space: "))->value("advanced");
  press("Close");
  EXPECT_EQ(options_window(), nullptr);
  EXPECT_EQ(jpg_qual, 100);
  EXPECT_EQ(rgb_mode, 1);
  cb_options(nullptr, type(0));  // the chooser shows what was applied
  settle();
  EXPECT_STREQ(static_cast<Fl_Input_Choice*>(control("RGB Space: "))->value(), "advanced");
  press("Close");
  EXPECT_EQ(rgb_mode, 1);
}

}  // namespace
}  // namespace dax
