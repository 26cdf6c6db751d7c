// A PostScript program that is stopped (time limit, memory limit) leaves the error screen: the
// window shows it with the reason, as the headless driver does, and keeps it through a redraw; a
// program that runs shows the empty view.
#include <gtest/gtest.h>  // before FLTK: its X11 headers define None

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <stdio.h>

#include <string>
#include <vector>

#include "app/input.h"
#include "app/main_window.h"
#include "app/open.h"
#include "core/content.h"
#include "core/display.h"
#include "core/image.h"
#include "core/openfile.h"
#include "gui_support.h"
#include "model_io/drawing/ps.h"
#include "support/scratch.h"

namespace dax {
namespace {

struct PsWindow : ::testing::Test {
  ScratchDir scratch;
  void SetUp() override { start_viewer_once(); }
  void TearDown() override {
    ps_time_limit_ms = 10000;
    ps_memory_limit_mb = 512;
    openfilename[0] = 0;
    display_error = 0;
    set_content_empty(1);
    upd_rgb(0);
    settle();
  }
  std::string program(const std::string& name, const std::string& text) {
    std::string path = scratch / name;
    FILE* f = fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f) fputs(text.c_str(), f), fclose(f);
    return path;
  }
  // Pixels of the error screen's text colour where its message stands (third text row, at 1:1).
  static int message_ink() {
    auto px = read_window(p_image_box->x() + 13, p_image_box->y() + 73, 400, 22);
    int ink = 0;
    for (size_t i = 0; i < px.size(); i += 3)
      if (px[i] > 180 && px[i + 1] > 220 && px[i + 2] > 130 && px[i + 2] < 150) ink++;
    return ink;
  }
};

TEST_F(PsWindow, AStoppedProgramShowsWhyInTheWindow) {
  ps_time_limit_ms = 1000;
  ps_memory_limit_mb = 64;
  const struct {
    const char* name;
    const char* text;
    bool stopped;
  } cases[] = {
      {"runs.ps", "%!PS\n0 0 1 setrgbcolor 100 100 200 150 rectfill showpage\n", false},
      {"endless.ps", "%!PS\n{} loop\n", true},
      {"greedy.ps", "%!PS\n{1000000 array} loop\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open_in_viewer(program(c.name, c.text));
    ASSERT_EQ(content, kind_ps);
    EXPECT_EQ(display_error, c.stopped ? 1 : 0);
    for (int drawn = 0; drawn < 2; drawn++) {
      if (c.stopped) {
        EXPECT_GT(message_ink(), 200);
      } else {
        EXPECT_EQ(message_ink(), 0);
      }
      upd_rgb(1);  // drawn again, as after a resize
      settle();
    }
  }
}

}  // namespace
}  // namespace dax
