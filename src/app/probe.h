// The headless driver: opens one file through the viewer's open path without a window, writes the
// stored image and the composed view as PNG and reports the reader's result and the load time.
// Tests, benchmarks and the fuzz target call it as a library; dax-probe is its command line.
#pragma once

#include <stdio.h>

#include <string>
#include <vector>

namespace dax {

struct ProbeOptions {
  int view_w = 800, view_h = 500;     // view size (--view WxH)
  std::string image_out;              // img_content as 16-bit RGBA PNG (--image)
  std::string frame_out;              // the composed, quantised view as 8-bit RGB PNG (--frame)
  int page = 0;                       // picture to show, from 1 (--page); 0 leaves the first
  std::vector<std::string> choosers;  // chooser entries picked in order after the page (--chooser)
  std::vector<std::string> commands;  // menu paths run in order before the outputs (--command)
  std::string file;
};

struct ProbeResult {
  int load_result = 0;  // the reader's result (or the page reader's)
  int kind = 0;         // content kind code
  int image_w = 0, image_h = 0;
  int pages = 0;             // n_img
  long long ms = 0;          // load time in milliseconds
  int messages = 0;          // message boxes shown
  std::string message_text;  // their texts, one after the other
  int display_error = 0;     // the error screen shows
  int exit_code = 0;  // 0 opened, 1 error screen or failure message, 2 usage (or unknown --command)
};

// Reads the command line (argv[0] is the program). 0 when it is usable, else 2 with the reason in
// *why.
int probe_parse(int argc, char** argv, ProbeOptions* opt, std::string* why);

// Sets up the view buffers as start-up does (96 dpi, view w x h) and enters the empty kind, as
// the viewer's window does. 0 on success.
int probe_setup(int w, int h);

// Opens opt.file through do_open as the command line does, shows the page, picks the view
// chooser's entries labelled opt.choosers one after the other as the user does (a label the file
// has no view for stops there with a message), runs the menu entries at opt.commands in
// order (a dialog applies its default settings as its OK button would), writes the PNG files and
// fills *res.
// Returns the exit code. The report line goes to out when it is not null. No window: message boxes
// are counted, and everything asked of the user interface is passed on to the seam installed before
// (a test's recorder).
int probe_open(const ProbeOptions& opt, ProbeResult* res, FILE* out);

// Picks the view chooser's entry of that label (none, hex, raw, img, auto, ...) as the user does.
// Returns -1 when the open file's kind has no such view.
int pick_view(const std::string& label);

// The whole driver: parse, set up, open, report. Usage and errors go to err.
int probe_main(int argc, char** argv, FILE* out, FILE* err);

// PNG writers of the stored image (16-bit RGBA, samples clamped to 0..1) and of the view (8-bit
// RGB). 0 on success.
int write_png_rgba16(const char* path, const float* rgba, int w, int h);
int write_png_rgb8(const char* path, const unsigned char* rgb, int w, int h);

}  // namespace dax
