#include <gtest/gtest.h>  // before FLTK: its X11 headers define None

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Text_Display.H>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "app/input.h"
#include "app/layout.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "app/ui_fltk.h"
#include "core/content.h"
#include "core/display.h"
#include "core/image.h"
#include "core/status.h"
#include "gui_support.h"

namespace dax {
namespace {

struct Window : ::testing::Test {
  void SetUp() override { start_viewer_once(); }
};

TEST_F(Window, StandsAsLaidOutAt96Dpi) {
  EXPECT_STREQ(window->label(), "dax-view");
  EXPECT_EQ(static_cast<int>(global_screen_dpi), 96);
  EXPECT_EQ(HM, 20);
  EXPECT_EQ(HT, 26);
  EXPECT_EQ(HS, 21);
  EXPECT_EQ(HH, 8);
  EXPECT_EQ(WW, 8);
  // No start-up file: the side bar starts hidden and the view keeps the window's width.
  EXPECT_FALSE(have_sidebar);
  EXPECT_EQ(width, 800);
  EXPECT_EQ(height, 500);
  EXPECT_EQ(window->w(), WW + width + WB);
  EXPECT_EQ(window->h(), HM + HH + height + HS + HT);
  EXPECT_EQ(window->x(), 10);
  EXPECT_EQ(p_image_box->x(), WW / 2);
  EXPECT_EQ(p_image_box->y(), HM + HT + HH / 2);
  EXPECT_EQ(p_image_box->w(), width);
  EXPECT_EQ(p_image_box->h(), height);
  EXPECT_EQ(statusbar->y(), HM + HH + height + HT);
  EXPECT_EQ(b_open->y(), HM + 3);
  EXPECT_EQ(b_open->w(), 24);
  EXPECT_STREQ(b_hamburger->label(), "...");
  EXPECT_STREQ(b_first->tooltip(), "first file");
}

TEST_F(Window, BarsGiveTheirRoomToTheImageArea) {
  int ww = window->w(), wh = window->h();
  int w0 = width, h0 = height;
  cb_sidebar(nullptr, nullptr);
  EXPECT_TRUE(have_sidebar);
  EXPECT_EQ(width, w0 - get_WB());
  EXPECT_EQ(grp_side->x(), WW + width);
  cb_toolbar(nullptr, nullptr);
  EXPECT_EQ(height, h0 + HT);
  cb_statusbar(nullptr, nullptr);
  EXPECT_EQ(height, h0 + HT + HS);
  EXPECT_FALSE(statusbar->visible());
  EXPECT_EQ(window->w(), ww);
  EXPECT_EQ(window->h(), wh);
  EXPECT_EQ(p_image_box->y(), HM + HH / 2);
  cb_statusbar(nullptr, nullptr);
  cb_toolbar(nullptr, nullptr);
  cb_sidebar(nullptr, nullptr);
  EXPECT_EQ(width, w0);
  EXPECT_EQ(height, h0);
  EXPECT_TRUE(statusbar->visible());
}

TEST_F(Window, SideBarStates) {
  Fl_Widget* all[] = {b0,  b1,  b2,      b3,      b4,       b5,       b6,     b_auto,
                      b_L, b_R, b_contr, b_Contr, b_bright, b_Bright, choice, mouse_choice};
  for (Fl_Widget* w : all) EXPECT_FALSE(w->active()) << w->label();  // side bar hidden
  cb_sidebar(nullptr, nullptr);
  for (Fl_Widget* w : all) EXPECT_TRUE(w->active());
  choice_val = 1;  // the hex view
  buttons_update(-1);
  for (Fl_Widget* w : {static_cast<Fl_Widget*>(b0), static_cast<Fl_Widget*>(b1),
                       static_cast<Fl_Widget*>(b2), static_cast<Fl_Widget*>(choice),
                       static_cast<Fl_Widget*>(mouse_choice), static_cast<Fl_Widget*>(b_prev),
                       static_cast<Fl_Widget*>(b_next), static_cast<Fl_Widget*>(b_reload)})
    EXPECT_TRUE(w->active());
  for (Fl_Widget* w : {static_cast<Fl_Widget*>(b3), static_cast<Fl_Widget*>(b_auto),
                       static_cast<Fl_Widget*>(b_L), static_cast<Fl_Widget*>(b_Bright)})
    EXPECT_FALSE(w->active());
  choice_val = 2;
  cb_sidebar(nullptr, nullptr);
}

TEST_F(Window, ShowsTheViewGradientOnScreen) {
  upd_rgb(0);
  settle();
  auto top = read_window(p_image_box->x() + 10, p_image_box->y(), 1, 1);
  auto bottom = read_window(p_image_box->x() + 10, p_image_box->y() + height - 1, 1, 1);
  EXPECT_EQ(top[0], uimage[30]);
  EXPECT_EQ(top[2], uimage[32]);
  EXPECT_NEAR(top[0], 151, 1);  // the empty view: grey, 0.05 lighter at the top
  EXPECT_NEAR(bottom[0], 138, 1);
  EXPECT_GT(top[2], top[0]);
}

TEST_F(Window, TheErrorScreenShowsItsMessage) {
  set_content_other_image(1);
  ASSERT_EQ(bluescreen("unsupported file format."), 0);
  settle();
  // The image fills the view at 1:1: the top-left glyph cells are on screen where they are drawn.
  auto px = read_window(p_image_box->x() + 13, p_image_box->y() + 25, 60, 22);
  int ink = 0;
  for (size_t i = 0; i < px.size(); i += 3)
    if (px[i] > 180 && px[i + 1] > 220 && px[i + 2] > 130 && px[i + 2] < 150) ink++;
  EXPECT_GT(ink, 50);
  auto back = read_window(p_image_box->x() + 400, p_image_box->y() + 300, 1, 1);
  EXPECT_NEAR(back[0], 77, 1);  // the default colour 0.3, 0.35, 0.4
  EXPECT_NEAR(back[2], 102, 1);
  set_content_empty(0);
  display_error = 0;
  upd_rgb(0);
}

TEST_F(Window, ASameSizeResizeRecomposesWithoutReallocating) {
  unsigned char* u = uimage;
  set_status("before");
  memset(uimage, 3, 30);
  window->resize(window->x(), window->y(), window->w(), window->h());
  EXPECT_EQ(uimage, u);
  EXPECT_EQ(status_text(), "before");
  EXPECT_NE(uimage[0], 3);
  window->resize(window->x(), window->y(), window->w() + 10, window->h() + 4);
  EXPECT_EQ(status_text(), "810 x 504");
  window->resize(window->x(), window->y(), window->w() - 10, window->h() - 4);
}

TEST_F(Window, FullScreenAndBack) {
  int w0 = width, h0 = height, ww = window->w(), wh = window->h();
  FullScreen_on(nullptr, nullptr);
  settle();
  EXPECT_EQ(have_fullscreen(), 1);
  EXPECT_EQ(width, screen_w);
  EXPECT_EQ(height, screen_h);
  EXPECT_FALSE(statusbar->visible());
  EXPECT_EQ(p_image_box->w(), width);
  EXPECT_EQ(critical_path, 0);
  FullScreen_on(nullptr, nullptr);  // a second time does nothing
  EXPECT_EQ(width, screen_w);
  FullScreen_off();
  settle();
  EXPECT_EQ(have_fullscreen(), 0);
  EXPECT_EQ(width, w0);
  EXPECT_EQ(height, h0);
  EXPECT_EQ(window->w(), ww);
  EXPECT_EQ(window->h(), wh);
  EXPECT_TRUE(statusbar->visible());  // it was shown before
  // Hidden before: it stays hidden afterwards.
  cb_statusbar(nullptr, nullptr);
  FullScreen_on(nullptr, nullptr);
  FullScreen_off();
  settle();
  EXPECT_FALSE(statusbar->visible());
  cb_statusbar(nullptr, nullptr);
  EXPECT_TRUE(statusbar->visible());
}

TEST_F(Window, KeysReachTheMainWindow) {
  cb_sidebar(nullptr, nullptr);
  mouse_choice->take_focus();
  Fl::e_keysym = FL_Left;
  EXPECT_EQ(grp_side->handle(FL_KEYDOWN), 0);  // the group does not move the focus
  Fl::e_keysym = FL_Escape;
  EXPECT_EQ(window->handle(FL_KEYDOWN), 1);  // Escape never closes the main window
  settle();
  EXPECT_TRUE(window->shown());
  cb_sidebar(nullptr, nullptr);
}

// Answers the question box with one of four gestures once it is up.
static int gesture;
static void answer_question(void*) {
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
    if (w == window) continue;
    switch (gesture) {
      case 0:  // Enter
        Fl::e_keysym = FL_Enter;
        Fl::e_text = const_cast<char*>("\r");
        Fl::e_length = 1;
        Fl::handle(FL_KEYBOARD, w);
        return;
      case 1:  // Escape
        Fl::e_keysym = FL_Escape;
        Fl::e_text = const_cast<char*>("\033");
        Fl::e_length = 1;
        Fl::handle(FL_KEYBOARD, w);
        return;
      case 2:  // the close box
        w->do_callback();
        return;
      default:  // a click on Yes
        for (int i = 0; i < w->children(); i++)
          if (w->child(i)->label() && strcmp(w->child(i)->label(), "Yes") == 0)
            w->child(i)->do_callback();
        return;
    }
  }
  Fl::repeat_timeout(0.05, answer_question);
}

TEST_F(Window, OverwriteQuestionDefaultsToNo) {
  for (gesture = 0; gesture < 4; gesture++) {
    Fl::add_timeout(0.1, answer_question);
    EXPECT_EQ(fltk_yesno("file exists, overwrite?"), gesture == 3 ? 0 : 1) << "gesture " << gesture;
  }
}

TEST(Program, UsageLinesAndStartupReport) {
  std::string out =
      viewer_output_until(DAX_VIEW_EXE, "**   command line usage: dax-view filename\n**\n");
  EXPECT_NE(out.find("dpi: 96\n"), std::string::npos) << out;
  EXPECT_NE(out.find(std::string(DAX_VIEW_EXE) + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("**\n** software for viewing various graphics file formats\n"
                     "**   command line usage: dax-view filename\n**\n"),
            std::string::npos)
      << out;
}

// Run by ctest under a second Xvfb at 144 dpi.
TEST(Screen144, SizesScaleWithTheDpi) {
  start_viewer_once();
  EXPECT_EQ(static_cast<int>(global_screen_dpi), 144);
  EXPECT_EQ(HM, 30);
  EXPECT_EQ(HT, 39);
  EXPECT_EQ(HS, 31);
  EXPECT_EQ(get_WB(), 133);
  EXPECT_EQ(HH, 12);
  EXPECT_EQ(btn_hgt(), 33);
  EXPECT_EQ(b_open->w(), 36);
  EXPECT_EQ(window->w(), WW + width + WB);
  EXPECT_EQ(window->h(), HM + HH + height + HS + HT);
  EXPECT_EQ(height, 750);
}

// Run by ctest under a second Xvfb with 16 bits a pixel.
TEST(ScreenDepth16, QuantisesToThirtyTwoLevels) {
  start_viewer_once();
  EXPECT_EQ(col_high, 1);
  upd_rgb(0);
  for (int i = 0; i < width * 3; i++) ASSERT_EQ(uimage[i] % 8, 0) << i;
}

}  // namespace
}  // namespace dax
