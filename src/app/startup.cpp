#include "app/startup.h"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <stdlib.h>
#include <string.h>

#include "app/app_hooks.h"
#include "app/file_cmds.h"
#include "app/first_picture.h"
#include "app/folder.h"
#include "app/layout.h"
#include "app/main_window.h"
#include "app/menus.h"
#include "app/open.h"
#include "app/startfile.h"
#include "app/ui_fltk.h"
#include "core/content.h"
#include "core/display.h"
#include "core/filekind.h"
#include "core/font.h"
#include "core/openfile.h"
#include "core/status.h"
#include "core/terminal.h"
#include "core/ui.h"
#include "core/util.h"
#include "platform/font_warmup.h"
#include "platform/platform.h"
#include "platform/screen.h"
#include "raster/gif.h"
#include "render3d/dxf_entity.h"

namespace dax {

int dpi_from_hv(int h, int v) {
  int d = h == v ? h : (h + v) / 2;
  return d < 48 ? 48 : d > 192 ? 192 : d;
}

int get_screen_dpi() {
  int h, v;
  screen_dpi_hv(&h, &v);
  int d = dpi_from_hv(h, v);
  printf("dpi: %d\n", d);
  return d;
}

void InWinNT() {
  is9xline = 0;
}

void get_localization() {
  g_RTL = 0;
}

void startup_sizes(int dpi) {
  global_screen_dpi = static_cast<float>(dpi);
  global_fontsize = dpi * 11 / 96;
  HM = get_HM(), HS = get_HS(), HT = get_HT(), WB = get_WB(), HH = get_HH(), WW = get_WW();
  if (dpi > 120) set_font_size(get_font_size() + 1);
  if (dpi > 140) set_font_size(get_font_size() + 1);
}

void startup_view_size(int dpi, int sw, int sh) {
  global_max_threads = 8;
  width = static_cast<int>(static_cast<float>(dpi) * 800.0f / 96.0f);
  height = static_cast<int>(static_cast<float>(dpi) * 500.0f / 96.0f);
  screen_w = sw, screen_h = sh;
  if (width >= screen_w - 49) width = screen_w - 50;
  if (height >= screen_h - 49) height = screen_h - 50;
}

void startup_file_values(int w, int h, int sidebar) {
  if (w >= 81 && w <= 7999) width = w;
  if (h >= 81 && h <= 6999) height = h;
  if (sidebar <= 0) width -= 89;
  if (width < 1) width = 1;
  if (height < 1) height = 1;
}

std::string startup_file_path(const std::string& exe) {
  size_t n = exe.size();
  if (n >= 4 && exe.compare(n - 4, 4, ".exe") == 0) return exe.substr(0, n - 4) + ".lua";
  return exe + ".lua";
}

int parse_mt(const char* arg) {
  int c = static_cast<signed char>(arg[3]) - '0';
  return c < 1 ? 1 : c > 8 ? 8 : c;
}

void cb_exit(Fl_Widget*, void*) {
  free(err_lines_r);
  err_lines_r = err_lines_g = err_lines_b = nullptr;
  exit(0);
}

void handle_command_line(int argc, char** argv, FILE* out) {
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    if (strcmpfix(a, "-mt", 3)) {
      global_max_threads = parse_mt(a);
    } else if (strcmpfix(a, "-l", 2)) {
      global_fontsize = 12;
    } else if (strcmpfix(a, "-h", 2)) {
      fprintf(out, "**\n");
      fprintf(out, "** software for viewing various graphics file formats\n");
      fprintf(out, "**   command line usage: dax-view filename\n");
      fprintf(out, "**\n");
    } else {
      size_t n = strlen(a);
      if (n >= sizeof openfilename) {
        fprintf(stderr, "path too long: %s\n", a);
        ui->message("The path is too long to be opened.");
        return;
      }
      memcpy(openfilename, a, n + 1);
      remove_trailing_blanks(openfilename);
      check_file_extensions();
      first_picture_show();
      do_open(1, -1, 1);
      return;
    }
  }
}

int start_viewer() {
  install_app_hooks();
  install_fltk_ui();
  // 1-2: dpi and the sizes that follow from it
  int dpi = get_screen_dpi();
  startup_sizes(dpi);
  // 3
  get_localization();
  // 4-5: the view size on this screen
  startup_view_size(dpi, Fl::w(), Fl::h());
  // 7-8
  InWinNT();
  set_num_proc();
  // 9: the start-up file beside the executable
  std::string exe = exe_path();
  printf("%s\n", exe.c_str());
  int w = -1, h = -1, sidebar = -1, statusbar_value = -1;
  load_lua(startup_file_path(exe).c_str(), &w, &h, &sidebar, &statusbar_value);
  // 10
  startup_file_values(w, h, sidebar);
  first_picture_view_size(width, height);
  // The error-diffusion lines are sized once the view size is known.
  int widest = screen_w > width ? screen_w : width;
  if (alloc_err_lines(widest * 3 + 240)) {
    printf("mem err");
    exit(1);
  }
  // 11: display depth
  int depth = screen_depth();
  col_high = depth == 15 || depth == 16;
  col_palette = depth == 8;
  // 12
  font_warmup_join();  // the bars measure their labels
  init_sidebar(1);
  init_toolbar();
  init_statusbar();
  // 13: the chrome takes the toolkit's button face
  gui_col = Fl::get_color(FL_BACKGROUND_COLOR) & 0xffffff00u;
  if (gui_col == 0) gui_col = FL_BLACK;
  // 14: the view buffers and the widget tree
  if (resize_view_buffers(width, height) || alloc_fimage(width, height)) {
    printf("mem err");
    return 1;
  }
  init_window();
  // 15
  if (statusbar_value == 0) cb_statusbar(nullptr, nullptr);
  if (get_sidebar() != (sidebar < 0 ? 0 : sidebar)) cb_sidebar(nullptr, nullptr);
  // 16
  set_dxf_color7();
  upd_menu_toolbars();
  window->show();
  return 0;
}

// ---- Main loop --------------------------------------------------------------------------------

namespace {

void slideshow_step() {
  cb_next_round(nullptr, nullptr);
}

}  // namespace
LoopHooks loop_hooks = {now_msec, is_content_gif, load_gif, slideshow_step};
namespace {

long long gif_due;  // when the next animation frame is due

}  // namespace

int main_loop_pass() {
  if (busy && (play_gif || dia_show)) {
    // An adjustment dialog holds an undo copy of the image shown: the animation and the slideshow
    // wait until it closes.
    ui->wait(0.1);
    return ui->windows_left();
  }
  if (!play_gif) gif_due = 0;
  // An animation runs only while the open file is a GIF of two or more frames.
  if (play_gif && loop_hooks.gif_frames() < 2) play_gif = 0;
  if (play_gif) {
    long long now = loop_hooks.now();
    if (now < gif_due) {
      ui->wait((gif_due - now) / 1000.0);  // events keep running until the frame is due
      return ui->windows_left();
    }
    current_subimage++;
    if (current_subimage >= n_img) {
      current_subimage = 0;
      play_gif = 0;
    }
    long long t0 = loop_hooks.now();
    {
      SaySpan span(false);  // the frames of an animation share the lines of its open
      if (loop_hooks.load_frame(current_subimage + 1, 0, 0))
        say("error reading %d\n", current_subimage);
    }
    long long t1 = loop_hooks.now();
    char title[kPathMax + 40];
    create_title(title, sizeof title, current_subimage + 1, n_img);
    ui->set_title(title);
    upd_rgb(0);
    long long rest = delay_gif - (t1 - t0);
    gif_due = t1 + (rest > 0 ? rest : 0);
    ui->check();
    return ui->windows_left();
  }
  if (dia_show) {
    if (loop_hooks.now() - dia_time > 4300) {
      loop_hooks.next_file();
      dia_time = loop_hooks.now();
    }
    ui->wait(0.1);
    return ui->windows_left();
  }
  ui->wait(-1);
  return ui->windows_left();
}

void run_main_loop() {
  while (main_loop_pass()) {
  }
}

int app_main(int argc, char** argv) {
  font_warmup_start();
  first_picture_begin(command_line_file(argc, argv));
  if (start_viewer()) {
    font_warmup_join();
    first_picture_end();
    return 1;
  }
  handle_command_line(argc, argv, stdout);
  first_picture_end();
  fflush(stdout);
  run_main_loop();
  free(err_lines_r);
  err_lines_r = err_lines_g = err_lines_b = nullptr;
  return 0;
}

}  // namespace dax
