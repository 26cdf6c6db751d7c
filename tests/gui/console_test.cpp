#include <gtest/gtest.h>  // before FLTK: its X11 headers define None

#include <FL/Fl.H>
#include <FL/Fl_Text_Buffer.H>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/console.h"
#include "app/main_window.h"
#include "gui_support.h"
#include "support/scratch.h"

namespace dax {
namespace {

struct ConsoleGui : ::testing::Test {
  void SetUp() override {
    start_viewer_once();
    if (p_win == nullptr) cb_terminal(nullptr, nullptr);
    if (!p_win->visible()) change_terminal();
    settle();
    // Every test starts on a fresh prompt.
    ASSERT_NE(p_terminal, nullptr);
    console_buff->text("\n> ");
    p_terminal->clear_command();
    p_terminal->insert_position(console_buff->length());
  }
  // The console covers part of the main window, which other tests read back from the screen.
  void TearDown() override {
    if (p_win) p_win->hide();
    settle();
  }
  std::string text() {
    char* t = console_buff->text();
    std::string s = t;
    free(t);
    return s;
  }
  static bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
  }
  // A key press (and its release) as the editor gets it; text is the key's characters.
  int key(int keysym, const char* chars) {
    Fl::e_keysym = keysym;
    Fl::e_text = const_cast<char*>(chars);
    Fl::e_length = static_cast<int>(strlen(chars));
    Fl::e_state = 0;
    int r = p_terminal->handle(FL_KEYBOARD);
    p_terminal->handle(FL_KEYUP);
    Fl::e_text = const_cast<char*>("");
    Fl::e_length = 0;
    return r;
  }
  void type(const std::string& s) {
    for (char c : s) {
      char t[2] = {c, 0};
      key(static_cast<unsigned char>(c), t);
    }
  }
  void enter() {
    testing::internal::CaptureStderr();
    key(FL_Enter, "\r");
    testing::internal::GetCapturedStderr();
  }
};

TEST_F(ConsoleGui, OpensBesideTheMainWindow) {
  EXPECT_STREQ(p_win->label(), "Console");
  EXPECT_EQ(p_win->x(), 10);
  EXPECT_EQ(p_win->w(), 620);
  EXPECT_EQ(p_win->h(), 520);
  EXPECT_EQ(p_terminal->w(), 600);
  EXPECT_EQ(p_terminal->textsize(), 12);
  EXPECT_EQ(p_terminal->textfont(), FL_COURIER);
  // No loop of its own: the menu entry came back with both windows shown.
  EXPECT_TRUE(window->visible());
  EXPECT_EQ(show_terminal, 1);
}

TEST_F(ConsoleGui, TypedLinesRun) {
  type("x = 41 + 1");
  enter();
  type("print(x)");
  enter();
  EXPECT_EQ(text(), "\n> x = 41 + 1\n\n> print(x)\n42\n\n> ");
  EXPECT_STREQ(p_terminal->command(), "");
  EXPECT_EQ(p_terminal->insert_position(), console_buff->length());
}

TEST_F(ConsoleGui, BackSpaceKeepsThePrompt) {
  EXPECT_EQ(key(FL_BackSpace, "\b"), 0);
  EXPECT_EQ(text(), "\n> ");
  type("ab");
  EXPECT_EQ(key(FL_BackSpace, "\b"), 1);
  EXPECT_STREQ(p_terminal->command(), "a");
  EXPECT_EQ(text(), "\n> a");
  // A two-byte character goes whole, on the screen and in the command.
  key(0xe9, "\xc3\xa9");
  EXPECT_STREQ(p_terminal->command(), "a\xc3\xa9");
  key(FL_BackSpace, "\b");
  EXPECT_STREQ(p_terminal->command(), "a");
  EXPECT_EQ(text(), "\n> a");
  key(FL_BackSpace, "\b");
  EXPECT_EQ(key(FL_BackSpace, "\b"), 0);
  EXPECT_EQ(text(), "\n> ");
}

TEST_F(ConsoleGui, ALongLineRunsItsFirst1023Characters) {
  // s = '<1017 a>' is 1023 characters; what follows is not kept.
  type("s = '" + std::string(1017, 'a') + "'" + " .. 'more' error('x')");
  EXPECT_EQ(strlen(p_terminal->command()), 1023u);
  enter();
  type("print(#s)");
  enter();
  EXPECT_TRUE(ends_with(text(), "print(#s)\n1017\n\n> ")) << text();
}

TEST_F(ConsoleGui, ExitHidesAndScriptShowsTheSameConsole) {
  type("kept = 7");
  enter();
  TerminalWindow* before = p_win;
  type("exit");
  enter();
  settle();
  EXPECT_FALSE(p_win->visible());
  EXPECT_EQ(show_terminal, 0);
  EXPECT_TRUE(window->visible());
  cb_terminal(nullptr, nullptr);
  settle();
  EXPECT_EQ(p_win, before);
  EXPECT_TRUE(p_win->visible());
  EXPECT_EQ(show_terminal, 1);
  type("print(kept)");
  enter();
  EXPECT_TRUE(ends_with(text(), "> kept = 7\n\n> exit\n> print(kept)\n7\n\n> ")) << text();
  // "Script" while the console is shown hides it; the close box hides it too.
  cb_terminal(nullptr, nullptr);
  settle();
  EXPECT_FALSE(p_win->visible());
  cb_terminal(nullptr, nullptr);
  settle();
  p_win->do_callback();
  settle();
  EXPECT_FALSE(p_win->visible());
  EXPECT_EQ(show_terminal, 0);
}

// The viewer runs the start-up file beside itself; its print goes to standard output, as no
// console exists yet.
TEST(StartFileGui, TheViewerRunsTheFileBesideIt) {
  ScratchDir dir;
  std::string exe = dir / "dax-view";
  if (link(DAX_VIEW_EXE, exe.c_str()) != 0) {
    std::error_code ec;
    ASSERT_TRUE(std::filesystem::copy_file(DAX_VIEW_EXE, exe, ec)) << ec.message();
    chmod(exe.c_str(), 0755);
  }
  dir.file("dax-view.lua", "print('start-up', getvar('xres'), bit32.band(6, 3)) width = 1000");
  std::string out = viewer_output_until(exe, "command line usage");
  EXPECT_NE(out.find("start-up\t800\t2\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("file not found"), std::string::npos) << out;
}

}  // namespace
}  // namespace dax
