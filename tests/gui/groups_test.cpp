// The groups, channels and background dialog in the window: the layers of a drawing shown and
// hidden, and the channel face of a picture.
#include <gtest/gtest.h>  // before FLTK: its X11 headers define None

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Window.H>
#include <stdio.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "app/groups_dlg.h"
#include "app/open.h"
#include "core/choosers.h"
#include "core/compose.h"
#include "core/content.h"
#include "core/display.h"
#include "core/filekind.h"
#include "core/image.h"
#include "core/openfile.h"
#include "gui_support.h"
#include "render3d/groups.h"
#include "support/scratch.h"

namespace dax {
namespace {

Fl_Widget* find(Fl_Group* g, const char* label) {
  for (int i = 0; g && i < g->children(); i++) {
    Fl_Widget* w = g->child(i);
    if (w->label() && strcmp(w->label(), label) == 0) return w;
  }
  return nullptr;
}

int stand_in_chooser(const FileChooserRequest&, std::string*) {
  return 1;  // the user cancels
}

// Distinct colours of the stored image.
size_t colours() {
  std::set<std::vector<float>> seen;
  for (int64_t i = 0; i < static_cast<int64_t>(image_xres) * image_yres; i++)
    seen.insert({img_content[i * 4], img_content[i * 4 + 1], img_content[i * 4 + 2]});
  return seen.size();
}

struct GroupsGui : ::testing::Test {
  ScratchDir scratch;
  int (*saved)(const FileChooserRequest&, std::string*) = run_file_chooser;
  void SetUp() override {
    start_viewer_once();
    run_file_chooser = stand_in_chooser;
  }
  void TearDown() override {
    cancel_groups_view();
    run_file_chooser = saved;
    for (unsigned char& c : global_show_rgba) c = 1;
    global_image_bkg = 1;
    openfilename[0] = 0;
    set_content_empty(1);
    upd_rgb(0);
    settle();
  }
  Fl_Widget* control(const char* label) { return find(groups_window(), label); }
  void press(const char* label, int value = -1) {
    Fl_Widget* b = control(label);
    ASSERT_NE(b, nullptr) << label;
    if (value >= 0) static_cast<Fl_Button*>(b)->value(value);
    b->do_callback();
    settle();
  }
  void open(const std::string& path) { open_in_viewer(path); }
};

TEST_F(GroupsGui, LayersShowAndHideTheDrawing) {
  std::string dxf = "0\nSECTION\n2\nENTITIES\n";
  const char* layers[] = {"walls", "doors"};
  for (int i = 0; i < 2; i++)
    dxf += std::string("0\nLINE\n8\n") + layers[i] + "\n10\n0\n20\n" + std::to_string(i * 5) +
           "\n11\n10\n21\n" + std::to_string(10 - i * 5) + "\n";
  dxf += "0\nENDSEC\n0\nEOF\n";
  open(scratch.file("plan.dxf", dxf));
  ASSERT_TRUE(is_content_dxf());
  ASSERT_EQ(groups_size(), 2);
  size_t drawn = colours();
  cb_groups(nullptr, nullptr);
  settle();
  Fl_Window* w = groups_window();
  ASSERT_NE(w, nullptr);
  EXPECT_STREQ(w->label(), "Layers");
  EXPECT_TRUE(w->modal());
  EXPECT_EQ(w->w(), 400);
  EXPECT_NE(control("walls"), nullptr);
  EXPECT_NE(control("doors"), nullptr);
  press("None");
  EXPECT_EQ(static_cast<Fl_Button*>(control("walls"))->value(), 0);
  EXPECT_LT(colours(), drawn);
  size_t empty = colours();
  press("All");
  EXPECT_EQ(colours(), drawn);
  press("doors", 0);  // one layer hidden: less is drawn, more than nothing
  size_t one = colours();
  EXPECT_LE(one, drawn);
  EXPECT_GE(one, empty);
  for (int i = 0; i < groups_size(); i++) {
    char name[kGroupName];
    get_group_name(i, name);
    EXPECT_EQ(grp_show[grp_sort[i]], strcmp(name, "doors") != 0) << name;
  }
  press("Close");
  EXPECT_EQ(groups_window(), nullptr);
}

TEST_F(GroupsGui, ChannelFaceOfAPicture) {
  std::string ppm = "P6\n4 3\n255\n";
  for (int i = 0; i < 12; i++) ppm += "\xc0\x40\x20";
  open(scratch.file("red.ppm", ppm));
  std::vector<float> before(img_content, img_content + 48);
  cb_groups(nullptr, nullptr);
  settle();
  Fl_Window* w = groups_window();
  ASSERT_NE(w, nullptr);
  EXPECT_STREQ(w->label(), "Channels");
  EXPECT_EQ(w->w(), 400);
  EXPECT_EQ(w->h(), 260);
  for (const char* l : {"red", "green", "blue", "alpha", "Invert", "Apply", "Clear", "Load",
                        "Background", "Black", "Gray", "White", "Image: ", "Close"})
    EXPECT_NE(control(l), nullptr) << l;
  EXPECT_EQ(static_cast<Fl_Button*>(control("Gray"))->value(), 1);
  press("red", 0);
  EXPECT_EQ(global_show_rgba[0], 0);
  press("White", 1);
  EXPECT_EQ(global_image_bkg, 2);
  // Load, then Cancel in the chooser: the picture stays as it was.
  static_cast<Fl_Button*>(find(w, "Load"))->do_callback();
  settle();
  EXPECT_EQ(std::vector<float>(img_content, img_content + 48), before);
  EXPECT_EQ(std::string(openfilename), scratch / "red.ppm");
  press("Close");
  EXPECT_EQ(groups_window(), nullptr);
}

}  // namespace
}  // namespace dax
