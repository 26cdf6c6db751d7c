// The adjustment dialogs in the window: their form, preview, Cancel, OK and the close box, and
// the hold they keep on the image while they are open.
#include <gtest/gtest.h>  // before FLTK: its X11 headers define None

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Slider.H>
#include <FL/Fl_Window.H>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "app/open.h"
#include "app/probe.h"
#include "core/content.h"
#include "core/display.h"
#include "core/image.h"
#include "core/imgops.h"
#include "core/openfile.h"
#include "core/status.h"
#include "core/zoom.h"
#include "edit/adjust.h"
#include "edit/edit.h"
#include "edit/redeye.h"
#include "gui_support.h"
#include "platform/memory.h"
#include "support/scratch.h"

namespace dax {
namespace {

// Each test starts from a 40 x 30 image of four floats per pixel, filled with (i * 7919) % 1000 /
// 1000, so every value is in [0, 0.999] and neighbours differ; for example, i = 1 gives 0.919.
// Previews are compared exactly against this start.
struct AdjustGui : ::testing::Test {
  // The pixels as SetUp leaves them. Cancel and the close box must bring the image back to exactly
  // these.
  std::vector<float> start;
  void SetUp() override {
    start_viewer_once();
    set_content_other_image(1);
    ASSERT_EQ(img_alloc(40, 30), 0);
    for (int i = 0; i < 40 * 30 * 4; i++)
      img_content[i] = static_cast<float>((i * 7919) % 1000) / 1000.0f;
    image_post(40, 30, 1);
    upd_rgb(0);
    // Taken only after image_post and upd_rgb, so the baseline holds whatever those calls leave in
    // img_content.
    start = pixels();
    settle();
  }
  void TearDown() override {
    // A dialog left open would keep busy set and img_backup held into the next test, so any one
    // still up is cancelled here. The memory override that NoUndoCopyNoDialog forces to 0 goes
    // back to -1.
    AdjustWidgets d = adjust_widgets();
    if (d.cancel) d.cancel->do_callback();
    memory_available_override = -1;
    settle();
  }
  static std::vector<float> pixels() {
    return std::vector<float>(img_content,
                              img_content + static_cast<size_t>(image_xres) * image_yres * 4);
  }
  // The menu callback is called with null widget and data. A null window in the result means the
  // dialog refused to open.
  static AdjustWidgets open(void (*entry)(Fl_Widget*, void*)) {
    entry(nullptr, nullptr);
    settle();
    return adjust_widgets();
  }
  // FLTK's value() does not fire the callback, so the slider's callback is called by hand, as a
  // user's drag would do.
  static void slide(double v) {
    Fl_Slider* s = adjust_widgets().slider;
    s->value(v);
    s->do_callback();
  }
  // The Update View box is flipped, and its callback is fired by hand for the same reason.
  static void toggle() {
    Fl_Check_Button* b = adjust_widgets().update_view;
    b->value(!b->value());
    b->do_callback();
  }
  // What an effect gives on the start image (through its own undo copy).
  std::vector<float> effect_of(void (*effect)()) {
    // The dialog under test may have a preview showing. It is saved here and put back afterwards,
    // so the reference is computed without disturbing it.
    std::vector<float> now = pixels();
    memcpy(img_content, start.data(), start.size() * sizeof(float));
    // The effect is run between taking and dropping an undo copy, the same state in which a dialog
    // applies it.
    EXPECT_EQ(backup_current_img(), 0);
    effect();
    reset_img_backup();
    std::vector<float> r = pixels();
    memcpy(img_content, now.data(), now.size() * sizeof(float));
    return r;
  }
};

TEST_F(AdjustGui, TheFormOfEachDialog) {
  struct Case {
    void (*entry)(Fl_Widget*, void*);
    const char *title, *label;
    double lo, hi, value;
  } cases[] = {
      {cb_gamma_dlg, "gamma = 1.0", "gamma", 0.3, 3, 1},
      {cb_sharpen_dlg, "sharpen", "sharpen", 0, 0.9, 0},
      {cb_overlay_dlg, "Overlay", "overlay", 0.1, 0.9, 0.5},
      {cb_redeye_dlg, "Red eye removal", "red eye removal", 0.1, 0.9, 0.5},
      {cb_flatten_dlg, "Flatten", "flatten", 0.1, 0.9, 0.5},
  };
  // Expected positions follow the application's own spacing; for example, OK sits at 560 - border.
  const int border = border_spc(), bh = btn_hgt();
  for (const Case& k : cases) {
    AdjustWidgets d = open(k.entry);
    ASSERT_NE(d.window, nullptr) << k.title;
    EXPECT_STREQ(d.window->label(), k.title);
    EXPECT_TRUE(d.window->modal());
    EXPECT_TRUE(d.window->shown());
    EXPECT_EQ(d.window->w(), 630);
    EXPECT_EQ(d.window->h(), 135);
    EXPECT_STREQ(d.slider->label(), k.label);
    EXPECT_EQ(d.slider->type(), 1);
    EXPECT_EQ(d.slider->minimum(), k.lo);
    EXPECT_EQ(d.slider->maximum(), k.hi);
    EXPECT_EQ(d.slider->value(), k.value);
    EXPECT_EQ(d.slider->x(), border);
    EXPECT_EQ(d.slider->y(), 35);
    EXPECT_EQ(d.slider->w(), 630 - 2 * border);
    EXPECT_STREQ(d.update_view->label(), "Update View");
    EXPECT_STREQ(d.update_view->tooltip(), "Update view in main window.");
    EXPECT_EQ(d.update_view->value(), 1);
    EXPECT_STREQ(d.ok->label(), "OK");
    EXPECT_EQ(d.ok->x(), 560 - border);
    EXPECT_EQ(d.ok->y(), 135 - bh - border);
    EXPECT_STREQ(d.cancel->label(), "Cancel");
    EXPECT_EQ(d.cancel->x(), 490 - 2 * border);
    // While open, a dialog must hold busy and an undo copy; Cancel must release both and leave the
    // pixels untouched.
    EXPECT_NE(busy, 0);
    EXPECT_NE(img_backup, nullptr);
    d.cancel->do_callback();
    settle();
    EXPECT_EQ(adjust_widgets().window, nullptr);
    EXPECT_EQ(img_backup, nullptr);
    EXPECT_EQ(busy, 0);
    EXPECT_EQ(pixels(), start) << k.title;
  }
}

TEST_F(AdjustGui, GammaPreviewsOkKeepsCancelRestores) {
  AdjustWidgets d = open(cb_gamma_dlg);
  d.ok->do_callback();  // untouched
  EXPECT_EQ(pixels(), start);

  // The reference is computed before the dialog opens, because effect_of rewrites img_content.
  std::vector<float> g2 = effect_of([] { gamma_correction(2.0f); });
  d = open(cb_gamma_dlg);
  slide(1.996);  // rounds to 2.00
  EXPECT_STREQ(d.window->label(), "gamma = 2.00");
  // The title shows 2.00 and the preview equals gamma 2.0 exactly, so the slider value is rounded
  // before it is applied.
  EXPECT_EQ(pixels(), g2);
  slide(0.5);
  slide(2.0);  // back to a value applied before: applied again
  // Had 2.0 been applied on top of the 0.5 preview, the pixels would differ from g2. Each preview
  // therefore starts from the undo copy.
  EXPECT_EQ(pixels(), g2);
  d.cancel->do_callback();
  EXPECT_EQ(pixels(), start);

  d = open(cb_gamma_dlg);
  slide(2.0);
  d.ok->do_callback();
  EXPECT_EQ(pixels(), g2);
  EXPECT_EQ(img_backup, nullptr);
}

TEST_F(AdjustGui, UntickedSlidingChangesOnlyTheTitle) {
  std::vector<float> s = effect_of([] { sharpen_correction(0.4f); });
  AdjustWidgets d = open(cb_sharpen_dlg);
  toggle();  // unticked before any value: nothing happens
  EXPECT_EQ(pixels(), start);
  slide(0.7);
  slide(0.405);  // rounds to 0.40 in steps of 0.02
  EXPECT_STREQ(d.window->label(), "sharpen 0.40");
  EXPECT_EQ(pixels(), start);
  d.ok->do_callback();  // applied once
  EXPECT_EQ(pixels(), s);

  // OK kept the sharpened pixels, so the start is restored by hand before the second round.
  memcpy(img_content, start.data(), start.size() * sizeof(float));
  d = open(cb_sharpen_dlg);
  toggle();
  slide(0.4);
  toggle();  // ticking again brings the preview up to date
  EXPECT_EQ(pixels(), s);
  toggle();  // unticking re-applies the same value
  EXPECT_EQ(pixels(), s);
  d.cancel->do_callback();
  EXPECT_EQ(pixels(), start);
}

TEST_F(AdjustGui, CurvesShowAtOnceAndTheCloseBoxCancels) {
  // Overlay previews at its initial 0.5 as soon as it opens, with no slide needed.
  std::vector<float> o = effect_of([] { overlay_correction(0.5); });
  AdjustWidgets d = open(cb_overlay_dlg);
  EXPECT_EQ(pixels(), o);
  d.window->do_callback();  // the window manager's close box
  settle();
  EXPECT_EQ(adjust_widgets().window, nullptr);
  EXPECT_EQ(pixels(), start);
  EXPECT_EQ(img_backup, nullptr);
  EXPECT_EQ(busy, 0);

  std::vector<float> f = effect_of([] { flatten_correction(0.3); });
  d = open(cb_flatten_dlg);
  slide(0.3);
  EXPECT_STREQ(d.window->label(), "flatten 0.30");
  d.ok->do_callback();
  EXPECT_EQ(pixels(), f);
}

TEST_F(AdjustGui, RedEyeOkNeverKeepsTheRing) {
  std::vector<float> kept = effect_of([] { cb_red_eye(0.7f, 0); });
  std::vector<float> preview = effect_of([] { cb_red_eye(0.7f, 1); });
  // With the second argument 1, red eye gives a different result than with 0. Checking they differ
  // makes the OK comparison meaningful.
  ASSERT_NE(kept, preview);
  AdjustWidgets d = open(cb_redeye_dlg);
  slide(0.7);
  EXPECT_STREQ(d.window->label(), "red eye 0.70");
  EXPECT_EQ(pixels(), preview);
  toggle();
  toggle();  // twice: each application starts from the undo copy
  EXPECT_EQ(pixels(), preview);
  d.ok->do_callback();
  EXPECT_EQ(pixels(), kept);
}

TEST_F(AdjustGui, NoUndoCopyNoDialog) {
  // With no memory reported available, the undo copy cannot be made. The dialog must not open, and
  // busy must not stay set.
  memory_available_override = 0;
  AdjustWidgets d = open(cb_gamma_dlg);
  EXPECT_EQ(d.window, nullptr);
  EXPECT_EQ(status_text(), "Memory error.");
  EXPECT_EQ(busy, 0);
}

TEST_F(AdjustGui, AnOpenDialogKeepsFilesFromReplacingItsImage) {
  ScratchDir scratch;
  std::vector<unsigned char> rgb(64 * 48 * 3, 200);
  std::string path = scratch / "other.png";
  ASSERT_EQ(write_png_rgb8(path.c_str(), rgb.data(), 64, 48), 0);
  // The shown name is kept to check that the open, though it returns 0, changes neither the file
  // name nor the image while the dialog holds it.
  std::string shown = openfilename;
  AdjustWidgets d = open(cb_overlay_dlg);
  std::vector<float> preview = pixels();
  snprintf(openfilename, kPathMax, "%s", path.c_str());
  EXPECT_EQ(do_open(1, 1, 1), 0);
  EXPECT_EQ(openfilename, shown);
  EXPECT_EQ(image_xres, 40);
  EXPECT_EQ(pixels(), preview);
  d.cancel->do_callback();
  EXPECT_EQ(pixels(), start);
}

}  // namespace
}  // namespace dax
