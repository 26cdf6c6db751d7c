#include <gtest/gtest.h>  // before FLTK: its X11 headers define None

#include <FL/Fl.H>
#include <FL/Fl_PostScript.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <lodepng.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/desktop.h"
#include "app/input.h"
#include "app/main_window.h"
#include "app/open.h"
#include "app/prefs.h"
#include "app/ui_fltk.h"
#include "app/view_change.h"
#include "core/compose.h"
#include "core/content.h"
#include "core/display.h"
#include "core/filebuf.h"
#include "core/image.h"
#include "core/openfile.h"
#include "core/status.h"
#include "core/ui.h"
#include "core/zoom.h"
#include "gui_support.h"
#include "platform/desktop.h"
#include "platform/platform.h"
#include "support/scratch.h"
#include "support/tools.h"

namespace dax {
namespace {

struct Desktop : ::testing::Test {
  ScratchDir dir;
  void SetUp() override { start_viewer_once(); }
};

// Starts a command line through sh; its process id.
pid_t spawn(const std::string& command) {
  pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// Runs a command line while the viewer keeps answering the X server (the command may ask this
// program for the clipboard). Its exit status, or -1 when it took longer than 20 s.
int run_answering(const std::string& command) {
  pid_t pid = spawn(command);
  for (int i = 0; i < 2000; i++) {
    int st = 0;
    if (waitpid(pid, &st, WNOHANG) == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    Fl::wait(0.01);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

// Events for up to 10 s until done() holds.
bool pump_until(const std::function<bool()>& done) {
  for (int i = 0; i < 1000 && !done(); i++) Fl::wait(0.01);
  return done();
}

// A w x h picture with distinct bytes, shown as the current image.
std::vector<unsigned char> show_pattern(int w, int h, int seed) {
  std::vector<unsigned char> px(static_cast<size_t>(w) * h * 3);
  for (size_t i = 0; i < px.size(); i++) px[i] = static_cast<unsigned char>(i * 37 + seed * 11);
  EXPECT_EQ(image_from_rgb(px.data(), w, h, 3, 0), 0);
  settle();
  return px;
}

// The current image at 1:1 as the view composes it.
std::vector<unsigned char> composed() {
  std::vector<unsigned char> v(static_cast<size_t>(image_xres) * image_yres * 3);
  EXPECT_EQ(compose_image_1_1(v.data()), 0);
  return v;
}

std::vector<unsigned char> bytes_of(const tools::Raster& r) {
  return std::vector<unsigned char>(r.v.begin(), r.v.end());
}

TEST_F(Desktop, ScreenshotOfTheWholeScreenBecomesTheImage) {
  show_pattern(64, 48, 1);
  // What the screen shows inside the image area, before the capture replaces the view.
  const int bx = p_image_box->x() + 5, by = p_image_box->y() + 5;
  std::vector<unsigned char> seen = read_window(bx, by, 20, 10);
  cb_screenshot(nullptr, nullptr);
  settle();
  int sw = 0, sh = 0;
  ASSERT_EQ(screen_size(&sw, &sh), 0);
  EXPECT_EQ(sw, 1600);
  EXPECT_EQ(image_xres, sw);
  EXPECT_EQ(image_yres, sh);
  EXPECT_TRUE(is_content_image());
  EXPECT_EQ(screenshot_fullscreen, 1);
  EXPECT_TRUE(window->shown());
  // The pixels of the screen at the window's place, each byte / 256.
  for (int y = 0; y < 10; y++)
    for (int x = 0; x < 20; x++)
      for (int c = 0; c < 3; c++) {
        float v = img_content[array4(sw, window->y() + by + y, window->x() + bx + x) + c];
        ASSERT_EQ(static_cast<int>(v * 256), seen[(static_cast<size_t>(y) * 20 + x) * 3 + c])
            << x << "," << y;
      }
  // The file buffer: a PPM of the capture, zeros after its pixels.
  ASSERT_EQ(bin_size, static_cast<uint64_t>(sw) * sh * 3 + 40);
  std::string head = "P6\n" + std::to_string(sw) + " " + std::to_string(sh) + "\n255\n";
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bin_content), head.size()), head);
  for (uint64_t i = bin_size - (40 - head.size()); i < bin_size; i++) ASSERT_EQ(bin_content[i], 0);
}

TEST_F(Desktop, CopyImageReachesOtherProgramsAsPngAndBmp) {
  DAX_NEED_TOOLS("xclip");
  show_pattern(7, 5, 2);
  std::vector<unsigned char> want = composed();
  cb_copyclipboard(nullptr, nullptr);
  ASSERT_EQ(run_answering("xclip -selection clipboard -t TARGETS -o > " + dir / "targets"), 0);
  std::string targets = tools::slurp(dir / "targets");
  EXPECT_NE(targets.find("image/png"), std::string::npos) << targets;
  EXPECT_NE(targets.find("image/bmp"), std::string::npos) << targets;
  ASSERT_EQ(run_answering("xclip -selection clipboard -t image/png -o > " + dir / "c.png"), 0);
  tools::Raster r = tools::read_png(dir / "c.png");
  ASSERT_EQ(r.w, 7);
  ASSERT_EQ(r.h, 5);
  ASSERT_EQ(r.n, 3);
  EXPECT_EQ(bytes_of(r), want);

  // A picture larger than one request goes in increments.
  show_pattern(700, 500, 3);
  want = composed();
  cb_copyclipboard(nullptr, nullptr);
  ASSERT_EQ(run_answering("xclip -selection clipboard -t image/bmp -o > " + dir / "c.bmp"), 0);
  std::vector<unsigned char> bmp = bmp_of_rgb(want.data(), 700, 500);
  ASSERT_GT(bmp.size(), 300000u);
  EXPECT_TRUE(tools::slurp(dir / "c.bmp") == std::string(bmp.begin(), bmp.end()));
  ASSERT_EQ(run_answering("xclip -selection clipboard -t image/png -o > " + dir / "big.png"), 0);
  EXPECT_EQ(bytes_of(tools::read_png(dir / "big.png")), want);
}

TEST_F(Desktop, PasteTakesAnotherProgramsPictureAndLeavesTheClipboard) {
  DAX_NEED_TOOLS("xclip");
  const int w = 6, h = 4;
  std::vector<unsigned char> px(w * h * 3);
  for (size_t i = 0; i < px.size(); i++) px[i] = static_cast<unsigned char>(255 - i * 9);
  ASSERT_EQ(lodepng_encode24_file((dir / "p.png").c_str(), px.data(), w, h), 0u);
  show_pattern(9, 9, 4);
  pid_t xclip = spawn("exec xclip -quiet -selection clipboard -t image/png -i " + dir / "p.png");
  ASSERT_TRUE(pump_until([] { return clipboard_holder() == 3; }));
  cb_pasteclipboard(nullptr, nullptr);
  ASSERT_TRUE(pump_until([] { return image_xres == 6; }));
  EXPECT_EQ(image_yres, h);
  EXPECT_TRUE(is_content_image());
  for (int i = 0; i < w * h; i++)
    for (int c = 0; c < 3; c++) ASSERT_FLOAT_EQ(img_content[i * 4 + c], px[i * 3 + c] / 256.0f);
  // The other program still holds its picture.
  EXPECT_EQ(clipboard_holder(), 3);
  kill(xclip, SIGTERM);
  waitpid(xclip, nullptr, 0);
}

TEST_F(Desktop, PasteOfOwnPictureAndOfNoPicture) {
  std::vector<unsigned char> px = show_pattern(5, 3, 5);
  std::vector<unsigned char> want = composed();
  cb_copyclipboard(nullptr, nullptr);
  show_pattern(8, 8, 6);
  cb_pasteclipboard(nullptr, nullptr);
  ASSERT_EQ(image_xres, 5);
  for (size_t i = 0; i < want.size(); i++)
    ASSERT_FLOAT_EQ(img_content[i / 3 * 4 + i % 3], want[i] / 256.0f);
  // Pasting again gives the same: the clipboard was not emptied.
  show_pattern(8, 8, 6);
  cb_pasteclipboard(nullptr, nullptr);
  EXPECT_EQ(image_xres, 5);

  // Nobody holds the clipboard, or it holds text: the image stays.
  show_pattern(8, 8, 7);
  XSetSelectionOwner(fl_display, XInternAtom(fl_display, "CLIPBOARD", False), 0L, fl_event_time);
  ASSERT_EQ(clipboard_holder(), 0);
  set_status("");
  cb_pasteclipboard(nullptr, nullptr);
  EXPECT_EQ(status_text(), "no clipboard data");
  EXPECT_EQ(image_xres, 8);
  Fl::copy("text", 4, 1);
  ASSERT_EQ(clipboard_holder(), 2);
  set_status("");
  cb_pasteclipboard(nullptr, nullptr);
  EXPECT_EQ(status_text(), "no clipboard data");
  EXPECT_EQ(image_xres, 8);
}

TEST_F(Desktop, CopyScreenViewCopiesWhatTheViewShows) {
  DAX_NEED_TOOLS("xclip");
  show_pattern(30, 20, 8);
  set_content_hex();  // whatever the view shows
  std::vector<unsigned char> view(uimage, uimage + static_cast<size_t>(width) * height * 3);
  cb_copyclipboard_view(nullptr, nullptr);
  ASSERT_EQ(run_answering("xclip -selection clipboard -t image/png -o > " + dir / "v.png"), 0);
  tools::Raster r = tools::read_png(dir / "v.png");
  EXPECT_EQ(r.w, width);
  EXPECT_EQ(r.h, height);
  std::vector<unsigned char> got = bytes_of(r);
  ASSERT_EQ(got.size(), view.size());
  size_t diff = 0, first = 0;
  for (size_t i = 0; i < got.size(); i++)
    if (got[i] != view[i] && !diff++) first = i;
  EXPECT_EQ(diff, 0u) << first << " " << int(got[first]) << " " << int(view[first]);
  set_content_other_image(1);
}

// The printable area of an A6 PostScript page in device pixels.
void a6_page(int* P, int* Q) {
  Fl_PostScript_File_Device dev;
  FILE* f = tmpfile();
  ASSERT_EQ(dev.start_job(f, 1, Fl_Paged_Device::A6), 0);
  int pw = 0, ph = 0;
  dev.printable_rect(&pw, &ph);
  dev.end_job();
  Fl_Display_Device::display_device()->set_current();
  *P = pw * kPrintDpi / 72, *Q = ph * kPrintDpi / 72;
}

TEST_F(Desktop, PrintsThePictureAtTheChosenScaleToPostScript) {
  DAX_NEED_TOOLS("gs");
  int P = 0, Q = 0;
  a6_page(&P, &Q);
  ASSERT_GT(P, 500);
  // A dark 100 x 100 picture.
  std::vector<unsigned char> px(100 * 100 * 3, 20);
  ASSERT_EQ(image_from_rgb(px.data(), 100, 100, 3, 0), 0);
  settle();
  const int view_w = width, z = zoom;
  for (int border : {0, 1}) {
    print_min_border = border;
    const int m = print_margin(P, Q, border);
    const int n = zooms[print_zoom_row(100, 100, P, Q, m)].numerator;
    ASSERT_GE(n, 2);
    std::string ps = dir / ("page" + std::to_string(border) + ".ps");
    print_file = fopen(ps.c_str(), "w");
    print_file_format = Fl_Paged_Device::A6;
    cb_print(nullptr, nullptr);
    EXPECT_EQ(print_file, nullptr);
    EXPECT_EQ(status_text(), "");
    EXPECT_EQ(width, view_w);
    EXPECT_EQ(zoom, z);
    std::string ppm = dir / "page.ppm";
    ASSERT_EQ(tools::sh("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r" +
                        std::to_string(kPrintDpi) + " -sOutputFile=" + ppm + " " + ps),
              "");
    tools::Raster page = tools::read_netpbm(ppm);
    ASSERT_FALSE(page.empty());
    // The dark square: its size is the picture's at n:1, centred on the page.
    int x0 = page.w, x1 = -1, y0 = page.h, y1 = -1;
    for (int y = 0; y < page.h; y++)
      for (int x = 0; x < page.w; x++)
        if (page.at(x, y, 0) < 128) {
          x0 = std::min(x0, x), x1 = std::max(x1, x);
          y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    EXPECT_NEAR(x1 - x0 + 1, 100 * n, 2) << "border " << border;
    EXPECT_NEAR(y1 - y0 + 1, 100 * n, 2) << "border " << border;
    EXPECT_NEAR((x0 + x1) / 2.0, page.w / 2.0, page.w / 10.0);
    EXPECT_NEAR((y0 + y1) / 2.0, page.h / 2.0, page.h / 10.0);
  }
  print_min_border = 0;
}

TEST_F(Desktop, PrintsScenesAndDrawingsAtThePageSize) {
  DAX_NEED_TOOLS("gs");
  for (const char* name : {"/off/geomview_cube.off", "/svg/folder-symbolic.svg"}) {
    snprintf(openfilename, kPathMax, "%s%s", DAX_CORPUS, name);
    do_open(1, -1, 1);
    settle();
    const int kind = content, view_w = width, view_h = height;
    const int w = image_xres, h = image_yres;
    std::vector<unsigned char> view(uimage, uimage + static_cast<size_t>(width) * height * 3);
    std::string ps = dir / "scene.ps";
    print_file = fopen(ps.c_str(), "w");
    print_file_format = Fl_Paged_Device::A8;  // small: the scene is drawn at the page's size
    cb_print(nullptr, nullptr);
    settle();
    EXPECT_EQ(status_text(), "") << name;
    // The view is drawn at its own size again.
    EXPECT_EQ(content, kind);
    EXPECT_EQ(width, view_w);
    EXPECT_EQ(height, view_h);
    EXPECT_EQ(image_xres, w);
    EXPECT_EQ(image_yres, h);
    EXPECT_TRUE(std::vector<unsigned char>(uimage, uimage + view.size()) == view) << name;
    // Something was drawn on the page.
    std::string ppm = dir / "scene.ppm";
    ASSERT_EQ(tools::sh("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r72 -sOutputFile=" + ppm +
                        " " + ps),
              "");
    tools::Raster page = tools::read_netpbm(ppm);
    ASSERT_FALSE(page.empty());
    // Something dark was drawn, around the middle of the page (whatever the screen's pan).
    int x0 = page.w, x1 = -1, y0 = page.h, y1 = -1;
    for (int y = 0; y < page.h; y++)
      for (int x = 0; x < page.w; x++)
        if (page.at(x, y, 0) < 100) {
          x0 = std::min(x0, x), x1 = std::max(x1, x);
          y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    ASSERT_GE(x1, 0) << name;
    EXPECT_NEAR((x0 + x1) / 2.0, page.w / 2.0, page.w / 10.0) << name;
    EXPECT_NEAR((y0 + y1) / 2.0, page.h / 2.0, page.h / 10.0) << name;
  }
  cb_close(nullptr, nullptr);
}

// What a question box showed, seen from inside it while it is up; it is then answered with
// Escape ("No").
struct QuestionSeen {
  bool up = false;
  std::string text;
  bool fits = false;  // the whole text inside its box, the box inside the window, above the buttons
  bool on_screen = false;
};
QuestionSeen question_seen;

void look_at_question(void*) {
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
    if (w == window || !w->label() || strcmp(w->label(), "Question") != 0) continue;
    QuestionSeen& q = question_seen;
    q.up = true;
    Fl_Widget* t = w->child(0);
    q.text = t->label() ? t->label() : "";
    fl_font(t->labelfont(), t->labelsize());
    // Measured as the label is drawn: 3 pixels in from either side, wrapped to the rest when it
    // wraps.
    const int room = t->w() - 6;
    int tw = (t->align() & FL_ALIGN_WRAP) ? room : 0, th = 0;
    fl_measure(q.text.c_str(), tw, th);
    q.fits = tw <= room && th <= t->h() && t->x() >= 0 && t->x() + t->w() <= w->w();
    for (int i = 1; i < w->children(); i++) {
      Fl_Widget* b = w->child(i);
      q.fits = q.fits && b->y() >= t->y() + t->h() && b->x() + b->w() <= w->w() &&
               b->y() + b->h() <= w->h();
    }
    q.on_screen = w->w() <= Fl::w() && w->h() <= Fl::h();
    Fl::e_keysym = FL_Escape;
    Fl::e_text = const_cast<char*>("\033");
    Fl::e_length = 1;
    Fl::handle(FL_KEYBOARD, w);
    return;
  }
  Fl::repeat_timeout(0.05, look_at_question);
}

// Every question box is as wide as its question: the Trash question, the overwrite question and
// one longer than the screen is wide, which wraps.
TEST_F(Desktop, QuestionBoxesShowTheirWholeText) {
  std::string long_question;
  while (long_question.size() < 600) long_question += "Are you sure to send the file away? ";
  for (const std::string& asked : {std::string("Are you sure to send the file to the Recycle Bin?"),
                                   std::string("file exists, overwrite?"), long_question}) {
    SCOPED_TRACE(asked.substr(0, 40));
    question_seen = QuestionSeen();
    Fl::add_timeout(0.1, look_at_question);
    EXPECT_EQ(fltk_yesno(asked.c_str()), 1);
    EXPECT_TRUE(question_seen.up);
    EXPECT_EQ(question_seen.text, asked);
    EXPECT_TRUE(question_seen.fits);
    EXPECT_TRUE(question_seen.on_screen);
  }
}

// Move to Trash with the viewer's own question box: the user reads the whole question, and No
// keeps the file.
TEST_F(Desktop, MoveToTrashAsksTheWholeQuestion) {
  const std::string path = dir.file("keep.txt", "kept");
  open_in_viewer(path);
  Ui* shown = ui;
  install_fltk_ui();
  question_seen = QuestionSeen();
  Fl::add_timeout(0.1, look_at_question);
  cb_trash(nullptr, nullptr);
  set_ui(shown);
  EXPECT_TRUE(question_seen.up);
  EXPECT_EQ(question_seen.text, "Are you sure to send the file to the Recycle Bin?\n" + path);
  EXPECT_TRUE(question_seen.fits);
  EXPECT_EQ(tools::slurp(path), "kept");
  cb_close(nullptr, nullptr);
}

TEST_F(Desktop, CancellingThePrintDialogChangesNothing) {
  show_pattern(10, 10, 9);
  const int view_w = width, z = zoom;
  // The dialog is closed as soon as it shows.
  Fl::add_timeout(0.5, [](void*) {
    Fl_Window* dialog = nullptr;
    for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
      if (w != window && w->modal()) dialog = w;
    if (dialog) dialog->hide();
  });
  set_status("x");
  cb_print(nullptr, nullptr);
  EXPECT_EQ(status_text(), "printing cancelled.");
  EXPECT_EQ(width, view_w);
  EXPECT_EQ(zoom, z);
  EXPECT_EQ(image_xres, 10);
}

}  // namespace
}  // namespace dax
