// Names and paths from files in the window's widgets, drawn as they stand: the Layers dialog's
// check buttons, the message box of a file that cannot be opened, the window's title. Each widget
// is drawn offscreen as the window draws it and compared with the same widget drawing the plain
// text with no marks read ('@' symbols, '&' shortcuts).
#include <gtest/gtest.h>  // before FLTK: its X11 headers define None

#include <FL/Fl.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Image_Surface.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/groups_dlg.h"
#include "app/main_window.h"
#include "app/menus.h"
#include "app/ui_fltk.h"
#include "app/view_change.h"
#include "core/content.h"
#include "core/openfile.h"
#include "core/ui.h"
#include "gui_support.h"
#include "render3d/groups.h"
#include "support/scratch.h"
#include "support/tools.h"

namespace dax {
namespace {

// The names of the table: marks of FLTK's labels, a format, and a name longer than a line.
std::vector<std::string> names() {
  const std::string long_name =
      "long@" + std::string(90, 'w') + "&" + std::string(90, 'v') + "@end";
  return {"a@b", "@menu", "x@@y", "A&B", "%s%n", long_name};
}

// A label type that draws its text as typed: no symbols, no shortcut underline.
const Fl_Labeltype kAsTyped = FL_FREE_LABELTYPE;

void draw_as_typed(const Fl_Label* l, int x, int y, int w, int h, Fl_Align align) {
  const char shortcut = fl_draw_shortcut;
  fl_draw_shortcut = 0;
  fl_font(l->font, l->size);
  fl_color(l->color);
  fl_draw(l->value, x, y, w, h, align, l->image, 0);
  fl_draw_shortcut = shortcut;
}

void measure_as_typed(const Fl_Label* l, int& w, int& h) {
  fl_font(l->font, l->size);
  fl_measure(l->value, w, h, 0);
}

// The pixels of w drawn offscreen, on the background colour.
std::vector<unsigned char> drawn(Fl_Widget* w) {
  Fl_Widget* focus = Fl::focus();
  Fl::focus(nullptr);  // no focus box around the label
  std::vector<unsigned char> px;
  {
    Fl_Image_Surface surface(w->w(), w->h());
    surface.set_current();
    fl_color(FL_BACKGROUND_COLOR);
    fl_rectf(0, 0, w->w(), w->h());
    surface.draw(w);
    Fl_RGB_Image* image = surface.image();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(image->data()[0]);
    px.assign(p, p + static_cast<size_t>(image->w()) * image->h() * image->d());
    delete image;
  }
  Fl_Display_Device::display_device()->set_current();
  Fl::focus(focus);
  return px;
}

// Whether w draws its label as text drawn as typed: its own drawing equals the drawing of text
// with no marks read, and that drawing shows something.
::testing::AssertionResult draws_as_typed(Fl_Widget* w, const std::string& text) {
  const std::vector<unsigned char> shown = drawn(w);
  const std::string label = w->label() ? w->label() : "";
  const Fl_Labeltype type = w->labeltype();
  w->copy_label(text.c_str());
  w->labeltype(kAsTyped);
  const std::vector<unsigned char> typed = drawn(w);
  w->copy_label("");
  const std::vector<unsigned char> empty = drawn(w);
  w->copy_label(label.c_str());
  w->labeltype(type);
  if (typed == empty) return ::testing::AssertionFailure() << "the text draws nothing";
  if (shown != typed)
    return ::testing::AssertionFailure()
           << "label \"" << label << "\" does not draw \"" << text << "\"";
  return ::testing::AssertionSuccess();
}

// The title the window manager is given (_NET_WM_NAME).
std::string wm_title(Fl_Window* w) {
  Atom name = XInternAtom(fl_display, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(fl_display, "UTF8_STRING", False);
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(fl_display, fl_xid(w), name, 0, 4096, False, utf8, &type, &format, &n,
                         &after, &data) == Success &&
      data) {
    title.assign(reinterpret_cast<char*>(data), n);
    XFree(data);
  }
  return title;
}

// The message box on the screen: whether it came up, and whether its text draws as expected.
struct MessageBox {
  std::string expected;
  bool up = false;
  ::testing::AssertionResult as_typed = ::testing::AssertionFailure() << "no message box";
};
MessageBox box;

void read_message_box(void*) {
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
    if (w == window || !w->modal()) continue;
    // The text is the longest label of the box (the others are its icon and its button).
    Fl_Widget* text = nullptr;
    for (int i = 0; i < w->children(); i++) {
      Fl_Widget* c = w->child(i);
      if (c->visible() && c->label() && (!text || strlen(c->label()) > strlen(text->label())))
        text = c;
    }
    box.up = true;
    if (text) box.as_typed = draws_as_typed(text, box.expected);
    w->hide();
    return;
  }
  Fl::repeat_timeout(0.05, read_message_box);
}

struct LabelsGui : ::testing::Test {
  ScratchDir scratch;
  void SetUp() override {
    start_viewer_once();
    Fl::set_labeltype(kAsTyped, draw_as_typed, measure_as_typed);
  }
  void TearDown() override {
    Fl::remove_timeout(read_message_box);
    cancel_groups_view();
    cb_close(nullptr, nullptr);
    settle();
  }
};

// A drawing's layers named from the table: each check button shows its layer's name and has no
// shortcut letter.
TEST_F(LabelsGui, LayerNamesShowAsTheyStandInTheLayersDialog) {
  std::string dxf = "0\nSECTION\n2\nENTITIES\n";
  for (size_t i = 0; i < names().size(); i++)
    dxf += "0\nLINE\n8\n" + names()[i] + "\n10\n0\n20\n" + std::to_string(i) + "\n11\n10\n21\n" +
           std::to_string(i + 5) + "\n";
  dxf += "0\nENDSEC\n0\nEOF\n";
  open_in_viewer(scratch.file("plan.dxf", dxf));
  ASSERT_TRUE(is_content_dxf());
  ASSERT_EQ(groups_size(), static_cast<int>(names().size()));
  cb_groups(nullptr, nullptr);
  settle();
  Fl_Window* dlg = groups_window();
  ASSERT_NE(dlg, nullptr);
  std::vector<std::string> seen;
  for (int i = 0; i < dlg->children(); i++) {
    Fl_Check_Button* b = dynamic_cast<Fl_Check_Button*>(dlg->child(i));
    if (!b) continue;
    const int k = static_cast<int>(seen.size());
    char name[kGroupName];
    get_group_name(k, name);
    seen.push_back(name);
    SCOPED_TRACE(name);
    EXPECT_TRUE(draws_as_typed(b, name));
    EXPECT_EQ(Fl_Widget::label_shortcut(b->label()), 0u);
  }
  // Every name of the table is a layer (the long one cut to the stored length).
  ASSERT_EQ(seen.size(), names().size());
  for (const std::string& n : names()) {
    const std::string stored = n.substr(0, kGroupName - 1);
    bool found = false;
    for (const std::string& s : seen) found = found || s == stored;
    EXPECT_TRUE(found) << stored;
  }
}

// Files named from the table in a folder with '@' in its name: the title names each file as it
// stands, and when the file has been moved away, Reload's message box shows the path whole.
TEST_F(LabelsGui, PathsShowAsTheyStandInTheTitleAndTheMessageBox) {
  DAX_NEED_TOOLS("convert");
  const std::string picture = scratch / "orange.png";
  ASSERT_EQ(tools::sh("convert -size 6x4 xc:orange " + picture), "");
  const std::string dir = scratch / "dir@x";
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  for (const std::string& n : names()) {
    const std::string path = dir + "/" + n + ".png";
    SCOPED_TRACE(path);
    ASSERT_EQ(link(picture.c_str(), path.c_str()), 0);
    open_in_viewer(path);
    ASSERT_STREQ(openfilename, path.c_str());
    EXPECT_EQ(wm_title(window), path);
    ASSERT_EQ(unlink(path.c_str()), 0);  // moved away
    Ui* shown = ui;
    install_fltk_ui();
    box = MessageBox();
    box.expected = "error opening file: >" + path + "<\n";
    Fl::add_timeout(0.1, read_message_box);
    const int reload = find_menu_item("Reload");
    ASSERT_GE(reload, 0);
    menubar->picked(&menutable[reload]);
    settle();
    Fl::remove_timeout(read_message_box);
    set_ui(shown);
    EXPECT_TRUE(box.up);
    EXPECT_TRUE(box.as_typed);
  }
}

}  // namespace
}  // namespace dax
