// The histogram window: what it shows for a picture and that closing it (button or close box)
// leaves the picture alone.
#include <gtest/gtest.h>  // before FLTK: its X11 headers define None

#include <FL/Fl.H>
#include <FL/Fl_Chart.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <string.h>

#include <vector>

#include "core/content.h"
#include "core/display.h"
#include "core/image.h"
#include "core/status.h"
#include "edit/edit.h"
#include "gui_support.h"

namespace dax {
namespace {

Fl_Window* histogram_window() {
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
    if (w->label() && strcmp(w->label(), "Histogram") == 0) return w;
  return nullptr;
}

struct HistogramGui : ::testing::Test {
  void SetUp() override { start_viewer_once(); }
  void TearDown() override {
    if (Fl_Window* w = histogram_window()) w->do_callback();
    settle();
    set_content_empty(1);
    upd_rgb(0);
    settle();
  }
  // A w x h picture whose left `dark` columns are black and the rest grey 0.5.
  void picture(int w, int h, int dark) {
    ASSERT_EQ(img_alloc(w, h), 0);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        float v = x < dark ? 0.0f : 0.5f;
        set_pixel_4f(array4(w, y, x), v, v, v, 1);
      }
    set_content_other_image(1);
    image_post(w, h, 1);
    upd_rgb(0);
    settle();
  }
  std::vector<float> pixels() const {
    return std::vector<float>(img_content,
                              img_content + static_cast<size_t>(image_xres) * image_yres * 4);
  }
  // Columns of the chart area holding green, and the highest green row.
  static void green(Fl_Window* win, std::vector<int>* columns, int* top) {
    std::vector<unsigned char> px(530 * 520 * 3);
    win->make_current();
    fl_read_image(px.data(), 0, 0, 530, 520);
    *top = 520;
    columns->clear();
    for (int x = 20; x < 510; x++) {
      bool any = false;
      for (int y = 20; y < 480; y++) {
        const unsigned char* p = &px[(static_cast<size_t>(y) * 530 + x) * 3];
        if (p[0] < 40 && p[1] > 200 && p[2] < 40) {
          any = true;
          if (y < *top) *top = y;
        }
      }
      if (any) columns->push_back(x);
    }
  }
};

TEST_F(HistogramGui, OneBarPerOccupiedBinScaledToTheFullest) {
  picture(60, 40, 20);  // a third black (bin 0), two thirds grey 0.5 (bin 8)
  std::vector<float> start = pixels();
  cb_histogram(nullptr, nullptr);
  settle();
  Fl_Window* win = histogram_window();
  ASSERT_NE(win, nullptr);
  EXPECT_TRUE(win->modal());
  EXPECT_EQ(win->w(), 530);
  EXPECT_EQ(win->h(), 520);
  ASSERT_EQ(win->children(), 2);
  Fl_Chart* chart = dynamic_cast<Fl_Chart*>(win->child(0));
  ASSERT_NE(chart, nullptr);
  EXPECT_STREQ(chart->label(), "brightness (linear)");
  EXPECT_EQ(chart->size(), 40);
  double lo, hi;
  chart->bounds(&lo, &hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 80);
  EXPECT_EQ(chart->x(), 20);
  EXPECT_EQ(chart->w(), 490);
  Fl_Return_Button* close = dynamic_cast<Fl_Return_Button*>(win->child(1));
  ASSERT_NE(close, nullptr);
  EXPECT_STREQ(close->label(), "Close");
  EXPECT_EQ(close->x(), 450);
  EXPECT_EQ(close->y(), 490);
  EXPECT_EQ(close->w(), 70);
  EXPECT_EQ(close->h(), btn_hgt());

  // Two green bars: bin 0 at half the height of bin 8, which reaches the top.
  std::vector<int> cols;
  int top = 0;
  green(win, &cols, &top);
  ASSERT_FALSE(cols.empty());
  int runs = 1;
  for (size_t i = 1; i < cols.size(); i++) runs += cols[i] != cols[i - 1] + 1;
  EXPECT_EQ(runs, 2);
  EXPECT_LT(top, 40);
  EXPECT_LT(cols.front(), 40);          // bin 0 at the left
  EXPECT_GT(cols.back(), 20 + 8 * 12);  // bin 8 further right

  close->do_callback();
  settle();
  EXPECT_EQ(histogram_window(), nullptr);
  EXPECT_EQ(pixels(), start);
}

TEST_F(HistogramGui, CloseBoxClosesAndShowingAgainReplacesTheWindow) {
  picture(10, 10, 0);
  std::vector<float> start = pixels();
  cb_histogram(nullptr, nullptr);
  settle();
  Fl_Window* win = histogram_window();
  ASSERT_NE(win, nullptr);
  win->do_callback();  // what the window manager's close box does
  settle();
  EXPECT_EQ(histogram_window(), nullptr);
  cb_histogram(nullptr, nullptr);
  cb_histogram(nullptr, nullptr);
  settle();
  int shown = 0;
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
    shown += w->label() && strcmp(w->label(), "Histogram") == 0;
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(pixels(), start);
}

}  // namespace
}  // namespace dax
