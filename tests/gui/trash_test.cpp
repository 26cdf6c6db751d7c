// Move to Trash in the window: which file it moves after a paste or a screenshot, the question
// the user answers, and the folder steps after the file has gone. The Trash is a scratch one.
#include <gtest/gtest.h>  // before FLTK: its X11 headers define None

#include <FL/Fl.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "app/main_window.h"
#include "app/menus.h"
#include "app/ui_fltk.h"
#include "app/view_change.h"
#include "core/content.h"
#include "core/image.h"
#include "core/openfile.h"
#include "core/status.h"
#include "core/ui.h"
#include "gui_support.h"
#include "support/scratch.h"
#include "support/tools.h"

namespace dax {
namespace {

// What GLib answers for a folder function ("" when GLib cannot be loaded).
std::string glib_dir(const char* fn) {
  void* lib = dlopen("libglib-2.0.so.0", RTLD_NOW);
  if (!lib) return "";
  auto f = reinterpret_cast<const char* (*)()>(dlsym(lib, fn));
  return f && f() ? f() : "";
}

// The home folder GLib sees in this process, and so the Trash it moves files to: a scratch
// folder, shown to GLib before it first reads the environment (it keeps what it read), and kept
// until the process ends. The environment itself is put back.
const std::string& scratch_home() {
  static ScratchDir home;
  static bool set = false;
  if (!set) {
    mkdir((home / "data").c_str(), 0700);
    const char* names[] = {"HOME", "XDG_DATA_HOME"};
    const std::string values[] = {home.path, home / "data"};
    std::string old[2];
    bool had[2];
    for (int i = 0; i < 2; i++) {
      const char* v = getenv(names[i]);
      had[i] = v != nullptr;
      old[i] = v ? v : "";
      setenv(names[i], values[i].c_str(), 1);
    }
    glib_dir("g_get_home_dir");
    glib_dir("g_get_user_data_dir");
    for (int i = 0; i < 2; i++) {
      if (had[i])
        setenv(names[i], old[i].c_str(), 1);
      else
        unsetenv(names[i]);
    }
    set = true;
  }
  return home.path;
}

// The question box: the text the user reads, and Yes or No pressed on it as the user would.
struct Question {
  bool up = false;
  std::string text;
  bool as_typed = false;  // no character of the text drawn as a symbol ("@x" in a label)
  bool yes = false;
};
Question question;

void answer_question(void*) {
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
    if (w == window || !w->label() || strcmp(w->label(), "Question") != 0) continue;
    question.up = true;
    Fl_Widget* t = w->child(0);
    const std::string label = t->label() ? t->label() : "";
    // A label shows "@@" as one '@'.
    for (size_t i = 0; i < label.size(); i++) {
      question.text += label[i];
      if (label[i] == '@' && i + 1 < label.size() && label[i + 1] == '@') i++;
    }
    // Drawn as a label, it takes the room of the plain text.
    fl_font(t->labelfont(), t->labelsize());
    int lw = 0, lh = 0, pw = 0, ph = 0;
    fl_measure(label.c_str(), lw, lh);
    fl_measure(question.text.c_str(), pw, ph, 0);
    question.as_typed = lw == pw && lh == ph;
    const char* press = question.yes ? fl_yes : fl_no;
    for (int i = 1; i < w->children(); i++)
      if (w->child(i)->label() && strcmp(w->child(i)->label(), press) == 0) {
        w->child(i)->do_callback();
        return;
      }
  }
  Fl::repeat_timeout(0.05, answer_question);
}

// Picks the item labelled label in the menu bar as a click would.
void pick(const char* label) {
  int i = find_menu_item(label);
  ASSERT_GE(i, 0) << label;
  menubar->picked(&menutable[i]);
  settle();
}

struct TrashGui : ::testing::Test {
  std::string home;
  ScratchDir dir;
  void SetUp() override {
    DAX_NEED_TOOLS("convert");
    start_viewer_once();
    home = scratch_home();
    // Files go into the scratch Trash, never the user's.
    if (glib_dir("g_get_home_dir") != home || glib_dir("g_get_user_data_dir") != home + "/data")
      GTEST_SKIP() << "GLib read the real home folder before this test";
  }
  void TearDown() override {
    Fl::remove_timeout(answer_question);
    cb_close(nullptr, nullptr);
    settle();
  }
  // A w x h picture made by ImageMagick.
  std::string picture(const std::string& name, int w, int h) {
    std::string path = dir / name;
    EXPECT_EQ(tools::sh("convert -size " + std::to_string(w) + "x" + std::to_string(h) +
                        " gradient:red-blue " + path),
              "");
    return path;
  }
  void open(const std::string& path) {
    open_in_viewer(path);
    ASSERT_STREQ(openfilename, path.c_str());
  }
  // Move to Trash from the menu with the window's own question box, answered yes or no.
  void trash(bool yes) {
    Ui* shown = ui;
    install_fltk_ui();
    question = Question();
    question.yes = yes;
    Fl::add_timeout(0.1, answer_question);
    pick("Move to Trash  ");
    Fl::remove_timeout(answer_question);
    set_ui(shown);
  }
  bool in_trash(const std::string& name) {
    struct stat st;
    return stat((home + "/data/Trash/files/" + name).c_str(), &st) == 0;
  }
  bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
  }
};

// After a paste or a screenshot the window shows a picture of its own: its title no longer names
// the file, and Move to Trash leaves the file where it is. Once the file is shown again the
// question names it.
TEST_F(TrashGui, APasteOrAScreenshotIsNotTheFileToMove) {
  const std::string photo = picture("photo@home.jpg", 30, 20);
  open(photo);
  EXPECT_EQ(window->label(), photo);
  pick("Copy Image");
  for (const char* replace : {"Paste New Image", "Screenshot"}) {
    SCOPED_TRACE(replace);
    pick(replace);
    EXPECT_STREQ(window->label(), "dax-view");
    EXPECT_STREQ(openfilename, photo.c_str());  // Save still proposes its name
    trash(true);
    EXPECT_FALSE(question.up) << question.text;
    EXPECT_EQ(status_text(), "no file shown");
    EXPECT_TRUE(exists(photo));
    pick("Reload");
    EXPECT_EQ(window->label(), photo);
    EXPECT_EQ(image_xres, 30);
  }
  trash(false);
  EXPECT_TRUE(question.up);
  EXPECT_EQ(question.text, "Are you sure to send the file to the Recycle Bin?\n" + photo);
  EXPECT_TRUE(question.as_typed);
  EXPECT_TRUE(exists(photo));
}

// The trashed file's picture stays, and Previous and Next go on from where it stood in the
// folder's order.
TEST_F(TrashGui, PreviousAndNextStepFromTheTrashedFilesPlace) {
  // Natural order: img9, img10, img11, img100.
  const std::string img9 = picture("img9.png", 9, 9), img10 = picture("img10.png", 10, 10),
                    img11 = picture("img11.png", 11, 11), img100 = picture("img100.png", 12, 12);
  open(img10);
  trash(true);
  ASSERT_TRUE(question.up);
  EXPECT_EQ(question.text, "Are you sure to send the file to the Recycle Bin?\n" + img10);
  EXPECT_TRUE(in_trash("img10.png"));
  EXPECT_FALSE(exists(img10));
  EXPECT_EQ(status_text(), "File " + img10 + " has been moved to Recycle Bin.");
  // Still shown, under its name.
  EXPECT_EQ(window->label(), img10);
  EXPECT_TRUE(is_content_image());
  EXPECT_EQ(image_xres, 10);
  pick("Previous");
  EXPECT_STREQ(openfilename, img9.c_str());
  EXPECT_EQ(image_xres, 9);

  open(img11);
  trash(true);
  EXPECT_TRUE(in_trash("img11.png"));
  pick("Next");
  EXPECT_STREQ(openfilename, img100.c_str());
  EXPECT_EQ(image_xres, 12);

  // The last file gone: Next has nowhere to go, and the picture stays.
  trash(true);
  EXPECT_TRUE(in_trash("img100.png"));
  pick("Next");
  EXPECT_EQ(status_text(), "last file in directory");
  EXPECT_STREQ(openfilename, img100.c_str());
  EXPECT_EQ(image_xres, 12);
  pick("Previous");
  EXPECT_STREQ(openfilename, img9.c_str());
}

}  // namespace
}  // namespace dax
