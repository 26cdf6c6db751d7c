#include <gtest/gtest.h>  // before FLTK: its X11 headers define None

#include "gui_support.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include "app/main_window.h"
#include "app/startup.h"

namespace dax {

void start_viewer_once() {
  static bool started = false;
  if (!started) {
    ASSERT_EQ(start_viewer(), 0);
    started = true;
  }
  settle();
}

void settle() {
  for (int i = 0; i < 20; i++) {
    Fl::check();
    Fl::wait(0.01);
  }
  Fl::flush();
}

std::vector<unsigned char> read_window(int x, int y, int w, int h) {
  std::vector<unsigned char> px(static_cast<size_t>(w) * h * 3);
  window->make_current();
  fl_read_image(px.data(), x, y, w, h);
  return px;
}

}  // namespace dax
