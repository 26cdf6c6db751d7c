// The information, help, licensing and about windows and the orientation and GPS windows they
// lead to, on the screen.
#include <gtest/gtest.h>  // before FLTK: its X11 headers define None

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "app/gpsmap.h"
#include "app/info.h"
#include "app/open.h"
#include "app/orient.h"
#include "core/content.h"
#include "core/display.h"
#include "core/filebuf.h"
#include "core/filekind.h"
#include "core/image.h"
#include "core/openfile.h"
#include "gui_support.h"
#include "raster/jpeg.h"
#include "raster/jpeg_fixture.h"
#include "support/scratch.h"

namespace dax {
namespace {

// The first child of a window (or group) of type T whose label is label.
template <class T>
T* child(Fl_Group* g, const char* label) {
  for (int i = 0; g && i < g->children(); i++) {
    Fl_Widget* w = g->child(i);
    if (T* t = dynamic_cast<T*>(w))
      if (w->label() && strcmp(w->label(), label) == 0) return t;
    if (Fl_Group* sub = w->as_group())
      if (T* t = child<T>(sub, label)) return t;
  }
  return nullptr;
}

// A text buffer's text (the buffer hands out a copy of its own to free).
std::string text_of(Fl_Text_Buffer* b) {
  char* t = b->text();
  std::string s = t;
  free(t);
  return s;
}

struct InfoGui : ::testing::Test {
  ScratchDir scratch;
  void SetUp() override { start_viewer_once(); }
  void TearDown() override {
    cancel_gps_view();
    cancel_rot_view(nullptr, nullptr);
    cancel_info_view(nullptr, nullptr);
    cancel_help_view(nullptr, nullptr);
    cancel_licensing_view(nullptr, nullptr);
    openfilename[0] = 0;
    set_content_empty(1);
    upd_rgb(0);
    settle();
  }
  // A 40 x 30 JPEG with an orientation tag and a GPS position at latitude 0, longitude 0.
  void open_jpeg() {
    testjpeg::Enc e;
    e.w = 40, e.h = 30;
    e.jfif = 0;
    const bool le = true;
    e.markers.push_back(
        {JPEG_APP0 + 1,
         testjpeg::exif_segment(
             le, {testjpeg::short1(le, 0x112, 1)}, {},
             {testjpeg::ascii(1, "N"), testjpeg::rationals(le, 2, {{0, 1}, {0, 1}, {0, 1}}),
              testjpeg::ascii(3, "E"), testjpeg::rationals(le, 4, {{0, 1}, {0, 1}, {0, 1}})})});
    testjpeg::Bytes b = testjpeg::encode(e, testjpeg::pattern(e.w, e.h, 3));
    std::string path = scratch.file("photo.jpg", std::string(b.begin(), b.end()));
    snprintf(openfilename, sizeof openfilename, "%s", path.c_str());
    check_file_extensions();
    do_open(1, 1, 1);
    settle();
    ASSERT_EQ(content, kind_jpeg);
    ASSERT_EQ(jpg_have_orientation, 1);
    ASSERT_STREQ(jpg_latitude, "0.0000");
  }
};

TEST_F(InfoGui, InfoWindowLeadsToOrientationAndGps) {
  open_jpeg();
  cb_info(nullptr, nullptr);
  settle();
  ASSERT_NE(info_window, nullptr);
  EXPECT_TRUE(info_window->shown());
  EXPECT_TRUE(info_window->modal());
  EXPECT_STREQ(info_window->label(), "Info");
  EXPECT_EQ(info_window->w(), 600);
  EXPECT_EQ(text_of(info_msg), info_text_lines());
  ASSERT_NE(info_orientation, nullptr);
  ASSERT_NE(info_gps, nullptr);
  EXPECT_STREQ(info_orientation->label(), "Orientation");

  // Orientation 6 turns the 40 x 30 picture on the screen.
  info_orientation->do_callback();
  settle();
  ASSERT_NE(rot_window, nullptr);
  EXPECT_STREQ(rot_window->label(), "Jpeg Orientation (first row / first column)");
  Fl_Round_Button* one = child<Fl_Round_Button>(rot_window, orientation_labels[0]);
  Fl_Round_Button* six = child<Fl_Round_Button>(rot_window, orientation_labels[5]);
  ASSERT_TRUE(one && six);
  EXPECT_EQ(one->value(), 1);
  EXPECT_STREQ(six->tooltip(), "6\tright side\ttop");
  six->setonly();
  six->do_callback();
  settle();
  EXPECT_EQ(image_xres, 30);
  EXPECT_EQ(image_yres, 40);
  child<Fl_Return_Button>(rot_window, "Close")->do_callback();
  settle();
  EXPECT_EQ(rot_window, nullptr);

  // The GPS map shows the ring in the middle; three zoom steps come back to the start.
  info_gps->do_callback();
  settle();
  ASSERT_NE(gps_window, nullptr);
  EXPECT_STREQ(gps_window->label(), "GPS location");
  ASSERT_NE(gps_image, nullptr);
  std::vector<unsigned char> start(gps_image, gps_image + kMapBytes);
  gps_window->make_current();
  // The 682 x 341 map is centred in the box at (10, 10) of 740 x 456.
  const int ox = 10 + (740 - kMapW) / 2, oy = 10 + (456 - kMapH) / 2;
  std::vector<unsigned char> shot(21 * 21 * 3);
  fl_read_image(shot.data(), ox + 341 - 10, oy + 170 - 10, 21, 21);
  int ring = 0;
  for (size_t i = 0; i < shot.size(); i += 3)
    ring += shot[i] == 255 && shot[i + 1] == 235 && shot[i + 2] == 215;
  EXPECT_GT(ring, 20);
  Fl_Button* zoom = child<Fl_Button>(gps_window, "Zoom");
  ASSERT_NE(zoom, nullptr);
  for (int i = 0; i < 3; i++) {
    zoom->do_callback();
    settle();
    EXPECT_EQ(gps_zoom_world, (i + 1) % 3);
  }
  EXPECT_EQ(memcmp(gps_image, start.data(), kMapBytes), 0);
  child<Fl_Return_Button>(gps_window, "Close")->do_callback();
  settle();
  EXPECT_EQ(gps_window, nullptr);
  EXPECT_EQ(gps_image, nullptr);

  child<Fl_Return_Button>(info_window, "Close")->do_callback();
  settle();
  EXPECT_EQ(info_window, nullptr);
  EXPECT_EQ(info_msg, nullptr);
}

TEST_F(InfoGui, HexViewHasNoJpegButtons) {
  open_jpeg();
  choice_set(find_hex_menu());
  cb_info(nullptr, nullptr);
  settle();
  ASSERT_NE(info_window, nullptr);
  EXPECT_EQ(info_orientation, nullptr);
  EXPECT_EQ(info_gps, nullptr);
  EXPECT_EQ(text_of(info_msg).find("orientation"), std::string::npos);
  // The close box closes as Close does.
  info_window->do_callback();
  settle();
  EXPECT_EQ(info_window, nullptr);
}

TEST_F(InfoGui, HelpLicensingAndAbout) {
  cb_help(nullptr, nullptr);
  settle();
  ASSERT_NE(help_window, nullptr);
  EXPECT_STREQ(help_window->label(), "Help");
  EXPECT_EQ(help_msg->length(), 1594);
  child<Fl_Return_Button>(help_window, "Close")->do_callback();
  settle();
  EXPECT_EQ(help_window, nullptr);

  cb_licensing(nullptr, nullptr);
  settle();
  ASSERT_NE(licensing_window, nullptr);
  EXPECT_STREQ(licensing_window->label(), "Licensing Information");
  EXPECT_EQ(licensing_window->w(), 450);
  EXPECT_EQ(text_of(licensing_msg), licensing_text());
  licensing_window->do_callback();
  settle();
  EXPECT_EQ(licensing_window, nullptr);

  size_t before = gui_messages().size();
  cb_about(nullptr, nullptr);
  ASSERT_EQ(gui_messages().size(), before + 1);
  EXPECT_EQ(gui_messages().back(), about_text());
}

}  // namespace
}  // namespace dax
