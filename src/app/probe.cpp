#include "app/probe.h"

#include "app/app_hooks.h"

#include <png.h>
#include <setjmp.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <cmath>
#include <vector>

#include "app/menus.h"
#include "app/open.h"
#include "app/reader_table.h"
#include "app/startup.h"
#include "app/view_change.h"
#include "core/content.h"
#include "core/display.h"
#include "core/filekind.h"
#include "core/image.h"
#include "core/status.h"
#include "core/terminal.h"
#include "core/ui.h"
#include "edit/edit.h"
#include "model_io/model_io.h"

namespace dax {

namespace {

// No window: message boxes are counted and kept, and everything is passed on to the seam that was
// installed before (a test's recorder), if any.
struct ProbeUi : Ui {
  Ui* next = nullptr;
  std::vector<std::string> messages;
  void set_cursor(bool wait) override {
    if (next) next->set_cursor(wait);
  }
  void flush() override {
    if (next) next->flush();
  }
  int check() override { return next ? next->check() : 1; }
  void view_refresh(int full, int uncache) override {
    if (next) next->view_refresh(full, uncache);
  }
  void message(const char* text) override {
    messages.push_back(text);
    if (next) next->message(text);
  }
  int yesno(const char* q) override { return next ? next->yesno(q) : 1; }
  void set_title(const char* t) override {
    if (next) next->set_title(t);
  }
};
ProbeUi probe_ui;

bool parse_int(const char* s, int* out) {
  char* end;
  long v = strtol(s, &end, 10);
  if (end == s || *end || v < 1 || v > 100000) return false;
  *out = static_cast<int>(v);
  return true;
}

bool parse_size(const char* s, int* w, int* h) {
  const char* x = strchr(s, 'x');
  if (!x) return false;
  std::string a(s, x);
  return parse_int(a.c_str(), w) && parse_int(x + 1, h);
}

// Shows picture k (from 1) of the open multi-image file as the page keys do. Returns the reader's
// result, or -1 when the file has no such picture.
int show_page(int k) {
  bool multi =
      extension[ext_e57] || extension[ext_tiff] || extension[ext_mpo] || extension[ext_gif];
  if (!multi || n_img < 2) return k == 1 ? 0 : -1;
  if (k > n_img) return -1;
  SaySpan span;
  BusyGuard guard;
  if (!guard.ok) return -1;
  current_subimage = k - 1;
  // The page keys' readers; a GIF's frames are drawn one over the other, so a frame is reached by
  // replaying them from the first.
  const ReaderRow* row = row_of_flag(extension_set());
  if (!row || !row->page) return -1;
  int r = 0;
  for (int i = extension[ext_gif] ? 0 : k - 1; i < k; i++) r = row->page(i, true, nullptr);
  char title[kPathMax + 48];
  create_title(title, sizeof title, k, n_img);
  ui->set_title(title);
  upd_rgb(0);
  return r;
}

struct PngWriter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  FILE* fp = nullptr;
};

// Writes rows made by make_row(y, row) into a PNG of the given depth and colour type. The
// library reports errors by longjmp, so nothing here owns a destructor.
int write_png(const char* path, int w, int h, int depth, int color_type, int channels,
              void (*make_row)(const void* src, int w, int y, png_bytep row), const void* src) {
  if (w < 1 || h < 1 || !src) return 1;
  PngWriter pw;
  pw.fp = fopen(path, "wb");
  if (!pw.fp) return 1;
  pw.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (pw.png) pw.info = png_create_info_struct(pw.png);
  size_t row_bytes = static_cast<size_t>(w) * channels * (depth / 8);
  png_bytep volatile row = static_cast<png_bytep>(malloc(row_bytes));
  int result = 1;
  if (pw.png && pw.info && row) {
    if (setjmp(png_jmpbuf(pw.png)) == 0) {
      png_init_io(pw.png, pw.fp);
      png_set_IHDR(pw.png, pw.info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), depth,
                   color_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                   PNG_FILTER_TYPE_DEFAULT);
      png_set_compression_level(pw.png, 1);
      if (depth == 16) {
        // The stored image of a big photograph is hundreds of megabytes: Huffman coding alone of
        // the rows less the row above is about three times as fast as level 1 with the adaptive
        // filters, for files a few per cent larger.
        png_set_compression_strategy(pw.png, Z_HUFFMAN_ONLY);
        png_set_filter(pw.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
      }
      png_write_info(pw.png, pw.info);
      for (int y = 0; y < h; y++) {
        make_row(src, w, y, row);
        png_write_row(pw.png, row);
      }
      png_write_end(pw.png, pw.info);
      result = 0;
    }
  }
  png_destroy_write_struct(&pw.png, &pw.info);
  free(row);
  if (fclose(pw.fp) != 0) result = 1;
  return result;
}

void rgba16_row(const void* src, int w, int y, png_bytep row) {
  const float* p = static_cast<const float*>(src) + array4(w, y, 0);
  for (int i = 0; i < w * 4; i++) {
    float f = p[i];
    // NaN and values below 0 count as 0, above 1 as 1. The float product rounded half up (exact
    // in double) is what lround gives, at a third of its cost.
    int v = f > 0.0f
                ? (f < 1.0f ? static_cast<int>(static_cast<double>(f * 65535.0f) + 0.5) : 65535)
                : 0;
    row[2 * i] = static_cast<png_byte>(v >> 8);
    row[2 * i + 1] = static_cast<png_byte>(v & 255);
  }
}

void rgb8_row(const void* src, int w, int y, png_bytep row) {
  memcpy(row, static_cast<const unsigned char*>(src) + array3(w, y, 0), static_cast<size_t>(w) * 3);
}

}  // namespace

// Picks the chooser's entry of that label (none, hex, raw, img, auto, ...) as the user does.
// Returns -1 when the open file's kind has no such view.
int pick_view(const std::string& label) {
  for (int e = 0; choices[e].label(); e++) {
    if (label != choices[e].label()) continue;
    choice_set(e);
    cb_choice(nullptr, nullptr);
    return 0;
  }
  return -1;
}

int write_png_rgba16(const char* path, const float* rgba, int w, int h) {
  return write_png(path, w, h, 16, PNG_COLOR_TYPE_RGB_ALPHA, 4, rgba16_row, rgba);
}

int write_png_rgb8(const char* path, const unsigned char* rgb, int w, int h) {
  return write_png(path, w, h, 8, PNG_COLOR_TYPE_RGB, 3, rgb8_row, rgb);
}

int probe_parse(int argc, char** argv, ProbeOptions* opt, std::string* why) {
  *opt = ProbeOptions();
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    bool has_value = i + 1 < argc;
    if (a == "--view" || a == "--image" || a == "--frame" || a == "--page" || a == "--chooser" ||
        a == "--command") {
      if (!has_value) {
        *why = a + " needs a value";
        return 2;
      }
      const char* v = argv[++i];
      if (a == "--view" && !parse_size(v, &opt->view_w, &opt->view_h)) {
        *why = "--view wants WxH";
        return 2;
      }
      if (a == "--page" && !parse_int(v, &opt->page)) {
        *why = "--page wants a number from 1";
        return 2;
      }
      if (a == "--chooser" && !*v) {
        *why = "--chooser wants a view's name";
        return 2;
      }
      if (a == "--command" && !*v) {
        *why = "--command wants a menu path";
        return 2;
      }
      if (a == "--chooser") opt->choosers.push_back(v);
      if (a == "--command") opt->commands.push_back(v);
      if (a == "--image") opt->image_out = v;
      if (a == "--frame") opt->frame_out = v;
    } else if (a.size() > 1 && a[0] == '-' && a != "-") {
      *why = "unknown option " + a;
      return 2;
    } else if (opt->file.empty()) {
      opt->file = a;
    } else {
      *why = "one file only";
      return 2;
    }
  }
  if (opt->file.empty()) {
    *why = "no file given";
    return 2;
  }
  return 0;
}

int probe_setup(int w, int h) {
  install_app_hooks();
  startup_sizes(96);
  startup_view_size(96, 1 << 20, 1 << 20);
  set_num_proc();
  edit_no_window = true;
  if (alloc_err_lines(w * 3 + 240) || alloc_fimage(w, h) || resize_view_buffers(w, h)) return 1;
  set_content_empty(0);
  return 0;
}

int probe_open(const ProbeOptions& opt, ProbeResult* res, FILE* out) {
  *res = ProbeResult();
  Ui* previous = ui;
  probe_ui.next = previous == &probe_ui ? nullptr : previous;
  set_ui(&probe_ui);
  probe_ui.messages.clear();
  double seconds = 0;
  bool failed = false;
  if (opt.file.size() >= sizeof openfilename) {
    ui->message("The path is too long to be opened.");
  } else {
    memcpy(openfilename, opt.file.c_str(), opt.file.size() + 1);
    check_file_extensions();
    seconds = do_open(1, -1, 1);
    failed = status_text() == "Memory error.";
    res->load_result = load_result;
  }
  if (opt.page > 0 && !failed && probe_ui.messages.empty() && !display_error && load_result == 0) {
    int r = show_page(opt.page);
    if (r < 0) {
      char msg[64];
      snprintf(msg, sizeof msg, "no page %d", opt.page);
      ui->message(msg);
    } else {
      res->load_result = r;
    }
  }
  // Also after a reader's failure: the user can still turn to the file's bytes.
  for (const std::string& view : opt.choosers) {
    if (failed || !probe_ui.messages.empty()) break;
    if (pick_view(view) == 0) continue;
    std::string msg = "no view " + view + " for this file; its views:";
    for (int e = 0; choices[e].label(); e++) msg += std::string(" ") + choices[e].label();
    ui->message(msg.c_str());
  }
  // Menu entries run on what opened; a path the open kind's menu does not have is a usage error.
  bool unknown_command = false;
  if (!failed && probe_ui.messages.empty()) {
    for (const std::string& c : opt.commands) {
      if (run_menu_path(c.c_str()) == 0) continue;
      ui->message(("no menu entry " + c + " for this file").c_str());
      unknown_command = true;
      break;
    }
  }
  res->kind = content;
  res->image_w = image_xres;
  res->image_h = image_yres;
  res->pages = n_img;
  res->ms = std::llround(seconds * 1000.0);
  res->display_error = display_error;
  if (!opt.image_out.empty()) {
    // The hex and text views of a file opened first have no stored image: nothing is written.
    int64_t n = static_cast<int64_t>(image_xres) * image_yres;
    if (n >= 1 && n <= img_allocated && img_content &&
        write_png_rgba16(opt.image_out.c_str(), img_content, image_xres, image_yres))
      ui->message("cannot write the image file");
  }
  if (!opt.frame_out.empty() && write_png_rgb8(opt.frame_out.c_str(), uimage, width, height))
    ui->message("cannot write the frame file");
  res->messages = static_cast<int>(probe_ui.messages.size());
  for (const std::string& m : probe_ui.messages) res->message_text += m;
  failed = failed || res->messages > 0 || res->display_error || res->load_result != 0;
  res->exit_code = unknown_command ? 2 : failed ? 1 : 0;
  if (out)
    fprintf(out, "result=%d kind=%d image=%dx%d pages=%d ms=%lld\n", res->load_result, res->kind,
            res->image_w, res->image_h, res->pages, res->ms);
  set_ui(previous);
  return res->exit_code;
}

int probe_main(int argc, char** argv, FILE* out, FILE* err) {
  ProbeOptions opt;
  std::string why;
  if (probe_parse(argc, argv, &opt, &why)) {
    fprintf(err, "dax-probe: %s\n", why.c_str());
    fprintf(err,
            "usage: dax-probe [--view WxH] [--image OUT.png] [--frame OUT.png] [--page K] "
            "[--chooser NAME]... [--command MENU/PATH]... FILE\n");
    return 2;
  }
  if (probe_setup(opt.view_w, opt.view_h)) {
    fprintf(err, "dax-probe: no memory for a view of %d x %d\n", opt.view_w, opt.view_h);
    return 1;
  }
  ProbeResult res;
  int code = probe_open(opt, &res, out);
  // A message may name a file found in a folder listing: it is shown escaped.
  SaySpan span;
  for (const std::string& m : probe_ui.messages)
    say_to(err, "dax-probe: %s%s", m.c_str(), !m.empty() && m.back() == '\n' ? "" : "\n");
  return code;
}

}  // namespace dax
