#include <gtest/gtest.h>  // before FLTK: its X11 headers define None

#include "gui_support.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/main_window.h"
#include "app/open.h"
#include "app/startup.h"
#include "core/filekind.h"
#include "core/openfile.h"
#include "core/ui.h"
#include "support/open_file.h"

namespace dax {

namespace {

struct GuiTestUi : Ui {
  Ui* real = nullptr;
  std::vector<std::string> messages;
  void set_cursor(bool wait) override { real->set_cursor(wait); }
  void flush() override { real->flush(); }
  int check() override { return real->check(); }
  void wait(double seconds) override { real->wait(seconds); }
  int windows_left() override { return real->windows_left(); }
  void view_refresh(int full, int uncache) override { real->view_refresh(full, uncache); }
  void message(const char* text) override { messages.push_back(text); }
  int yesno(const char* question) override { return 1; }
  void set_title(const char* title) override { real->set_title(title); }
};

GuiTestUi test_ui;

}  // namespace

std::vector<std::string>& gui_messages() {
  return test_ui.messages;
}

void start_viewer_once() {
  static bool started = false;
  if (!started) {
    ASSERT_EQ(start_viewer(), 0);
    test_ui.real = ui;
    set_ui(&test_ui);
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

void open_in_viewer(const std::string& path) {
  // Whatever the file shows, the error screen too: the test looks at the window.
  ASSERT_TRUE(open_file(path, 1, true));
  settle();
}

std::string viewer_output_until(const std::string& exe, const std::string& marker) {
  int fds[2];
  if (pipe(fds) != 0) return "";
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    execl(exe.c_str(), exe.c_str(), "-h", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string out;
  char buf[512];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) {
    out.append(buf, static_cast<size_t>(n));
    if (out.find(marker) != std::string::npos) break;
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  close(fds[0]);
  return out;
}

}  // namespace dax
