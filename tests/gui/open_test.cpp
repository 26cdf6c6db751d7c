// Opening files in the window as a new user does: what the title, the status bar, the menu bar
// and the screen show after a cancelled File > Open and after a PNG that does not decode.
#include <gtest/gtest.h>  // before FLTK: its X11 headers define None

#include <FL/Fl.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Window.H>
#include <stdio.h>

#include <string>
#include <vector>

#include "app/file_cmds.h"
#include "app/input.h"
#include "app/main_window.h"
#include "app/menus.h"
#include "app/open.h"
#include "app/probe.h"
#include "core/content.h"
#include "core/display.h"
#include "core/image.h"
#include "core/status.h"
#include "gui_support.h"
#include "support/scratch.h"

namespace dax {
namespace {

std::string chosen;  // what the stand-in chooser answers; empty: the user cancels

int stand_in_chooser(const FileChooserRequest&, std::string* path) {
  if (chosen.empty()) return 1;
  *path = chosen;
  return 0;
}

struct OpenGui : ::testing::Test {
  ScratchDir scratch;
  int (*saved)(const FileChooserRequest&, std::string*) = run_file_chooser;
  void SetUp() override {
    start_viewer_once();
    run_file_chooser = stand_in_chooser;
  }
  void TearDown() override {
    run_file_chooser = saved;
    openfilename[0] = 0;
    display_error = 0;
    set_content_empty(1);
    upd_rgb(0);
    settle();
  }
  // The side bar shown and hidden again: the view is composed anew twice.
  static void toggle_side_bar() {
    cb_sidebar(nullptr, nullptr);
    settle();
    cb_sidebar(nullptr, nullptr);
    settle();
  }
  std::string png(const std::string& name, int w, int h) {
    std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < rgb.size(); i++)
      rgb[i] = static_cast<unsigned char>(i * 2654435761u >> 9);
    std::string path = scratch / name;
    EXPECT_EQ(write_png_rgb8(path.c_str(), rgb.data(), w, h), 0);
    return path;
  }
};

TEST_F(OpenGui, ACancelledOpenShowsTheEmptyWindow) {
  chosen = png("shown.png", 64, 48);
  cb_open_file(nullptr, nullptr);
  settle();
  ASSERT_EQ(window->label(), chosen);
  ASSERT_GE(menubar->find_index("File/Reload"), 0);

  chosen.clear();  // Ctrl+O, then Cancel
  cb_open_file(nullptr, nullptr);
  settle();
  EXPECT_EQ(status_text(), "Ready");
  toggle_side_bar();  // (its resize then shows the view's size on the status line)
  EXPECT_STREQ(window->label(), "dax-view");
  EXPECT_EQ(menubar->find_index("File/Reload"), -1);
  EXPECT_GE(menubar->find_index("File/Open..."), 0);
  // The empty view's grey gradient, not the old file's bytes on the hex view's light ground.
  auto top = read_window(p_image_box->x() + 10, p_image_box->y(), 1, 1);
  auto bottom = read_window(p_image_box->x() + 10, p_image_box->y() + height - 1, 1, 1);
  EXPECT_NEAR(top[0], 151, 1);
  EXPECT_NEAR(bottom[0], 138, 1);
}

TEST_F(OpenGui, APngThatDoesNotDecodeShowsWhy) {
  std::string whole = png("whole.png", 64, 64);
  std::string cut = scratch / "trunc.png";
  FILE* in = fopen(whole.c_str(), "rb");
  FILE* out = fopen(cut.c_str(), "wb");
  ASSERT_TRUE(in && out);
  char head[300];
  ASSERT_EQ(fread(head, 1, sizeof head, in), sizeof head);
  fwrite(head, 1, sizeof head, out);
  fclose(in);
  fclose(out);

  snprintf(openfilename, kPathMax, "%s", cut.c_str());
  do_open(1, -1, 1);
  upd_rgb(1);  // the view drawn again
  settle();
  EXPECT_EQ(window->label(), cut);
  EXPECT_EQ(status_text(), "error reading " + cut + "\n");
  // The error screen at 1:1: the message's glyphs on the third text row, in the error colour.
  auto px = read_window(p_image_box->x() + 13, p_image_box->y() + 73, 200, 22);
  int ink = 0;
  for (size_t i = 0; i < px.size(); i += 3)
    if (px[i] > 180 && px[i + 1] > 220 && px[i + 2] > 130 && px[i + 2] < 150) ink++;
  EXPECT_GT(ink, 200);
}

}  // namespace
}  // namespace dax
