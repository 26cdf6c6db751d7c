#include "model_io/drawing/ps.h"

#include <ctype.h>
#include <ghostscript/iapi.h>
#include <ghostscript/ierrors.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "core/compose.h"
#include "core/display.h"
#include "core/filebuf.h"
#include "core/image.h"
#include "core/terminal.h"
#include "core/wait_pointer.h"
#include "core/zoom.h"
#include "model_io/drawing/gs_lib.h"
#include "model_io/model_io.h"
#include "model_io/scene_setup.h"
#include "platform/isolated.h"
#include "render3d/camera.h"
#include "render3d/colour_schemes.h"
#include "render3d/frame.h"
#include "render3d/groups.h"
#include "render3d/navigate.h"
#include "render3d/palette.h"
#include "render3d/raster_dispatch.h"
#include "render3d/render3d.h"
#include "render3d/scene.h"
#include "render3d/shading.h"

namespace dax {

int ps_time_limit_ms = 10000;
// A page, its fonts and its images fit in a fraction of this.
int ps_memory_limit_mb = 512;
int (*ps_interpreter)(std::string* page) = ps_run_ghostscript;

namespace {

constexpr int kPageW = 792, kPageH = 612;
constexpr int kNoContext = 100;    // the child's status when the interpreter cannot be made
constexpr int kOutOfMemory = 101;  // and when the program was stopped at the memory limit

int GSDLLCALL no_input(void*, char*, int) {
  return 0;
}
// The interpreter's own messages (PostScript's print included) go to the console's error side:
// standard output carries the page.
int GSDLLCALL to_stderr(void*, const char* s, int n) {
  return static_cast<int>(fwrite(s, 1, static_cast<size_t>(n), stderr));
}

// In the viewer: what the interpreter printed, as one of the open's messages.
void said_by_program(const char* text, size_t n) {
  say_text(stderr, text, n);
}

// In the child: the open file's bytes as a program, the page as a PPM on standard output.
int run_program(void*) {
  // The interpreter counts what it allocates against the limit (-K, in KB) and stops the program
  // with a VMerror past it. The process as a whole is bounded too, with room for what the
  // interpreter does not count and for a memory checker's own books in test builds.
  const size_t limit = static_cast<size_t>(ps_memory_limit_mb) << 20;
  bound_child_memory(2 * limit + (size_t(64) << 20));
  char kb[32];
  snprintf(kb, sizeof kb, "-K%zu", limit >> 10);
  void* gs = nullptr;
  if (gsapi_new_instance(&gs, nullptr) < 0) return kNoContext;
  gsapi_set_stdio(gs, no_input, to_stderr, to_stderr);
  gsapi_set_arg_encoding(gs, GS_ARG_ENCODING_UTF8);
  const char* args[] = {
      "dax-view", "-dSAFER", "-dBATCH",   "-dNOPAUSE",       "-dQUIET",
      kb,         "-r72",    "-g792x612", "-sDEVICE=ppmraw", "-sOutputFile=%stdout%"};
  int code = gsapi_init_with_args(gs, sizeof args / sizeof *args, const_cast<char**>(args));
  if (code < 0) {
    gsapi_delete_instance(gs);
    return kNoContext;
  }
  int exit_code = 0;
  gsapi_run_string_begin(gs, 0, &exit_code);
  // The program in pieces below the interpreter's 64 KB string limit.
  constexpr uint64_t kPiece = 60000;
  for (uint64_t at = 0; at < bin_size && code >= 0; at += kPiece) {
    uint64_t n = bin_size - at < kPiece ? bin_size - at : kPiece;
    code = gsapi_run_string_continue(gs, reinterpret_cast<const char*>(bin_content + at),
                                     static_cast<unsigned>(n), 0, &exit_code);
    if (code == gs_error_NeedInput) code = 0;
  }
  if (code >= 0) code = gsapi_run_string_end(gs, 0, &exit_code);
  // Runs any pending showpage and writes the page.
  int end = gsapi_exit(gs);
  gsapi_delete_instance(gs);
  if (code == gs_error_VMerror || end == gs_error_VMerror) return kOutOfMemory;
  return (code < 0 && code != gs_error_Quit) || end < 0 ? 1 : 0;
}

// The pixels of a PPM page that are not white; -1 when the page is not one. The header may carry
// comment lines (the interpreter names itself in one).
long drawn_pixels(const std::string& ppm) {
  size_t at = 0;
  auto field = [&]() {
    for (;;) {
      while (at < ppm.size() && isspace(static_cast<unsigned char>(ppm[at]))) at++;
      if (at < ppm.size() && ppm[at] == '#') {
        while (at < ppm.size() && ppm[at] != '\n') at++;
        continue;
      }
      long v = 0;
      bool any = false;
      while (at < ppm.size() && isdigit(static_cast<unsigned char>(ppm[at])) && v < 100000)
        v = v * 10 + (ppm[at++] - '0'), any = true;
      return any ? v : -1L;
    }
  };
  if (ppm.compare(0, 2, "P6") != 0) return -1;
  at = 2;
  long w = field(), h = field(), maxval = field();
  if (w != kPageW || h != kPageH || maxval != 255) return -1;
  size_t start = at + 1;
  if (ppm.size() < start + 3ull * kPageW * kPageH) return -1;
  long drawn = 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(ppm.data()) + start;
  for (size_t i = 0; i < 3ull * kPageW * kPageH; i += 3)
    drawn += p[i] != 255 || p[i + 1] != 255 || p[i + 2] != 255;
  return drawn;
}

}  // namespace

int ps_run_ghostscript(std::string* page) {
  // The library is loaded here, before the child starts, so a later run finds it loaded.
  if (!gs_available(nullptr)) return ps_no_library;
  // The first page and its header; the pages after it are read and dropped.
  const size_t cap = 3ull * kPageW * kPageH + 4096;
  int r = run_isolated(run_program, nullptr, page, ps_time_limit_ms, cap, said_by_program);
  if (r == isolated_no_child || r == kNoContext) return ps_no_context;
  if (r == 0) return ps_ran;
  if (r == isolated_time_out) return ps_time_out;
  if (r == kOutOfMemory) return ps_out_of_memory;
  return ps_error;
}

int OpenPsFile(char*) {
  say("OpenPsfile \n");
  WaitPointer wait;
  dxf_n_grp = 0;
  SetContent(content_points);
  show_dxf = shade_mode = show_surface = show_triangles = 0;
  set_persp_coord();
  InitMolData();
  FreeAtoms();
  ClearColor();
  free_group();

  say("calling xpost_create() ...\n");
  std::string page;
  int r = ps_interpreter(&page);
  if (r == ps_no_library) {
    std::string missing;
    gs_available(&missing);
    say("ERROR: %s\n", missing.c_str());
    bluescreen(("ERROR: " + missing).c_str());
    return 1;
  }
  if (r == ps_no_context) {
    say("ERROR: unable to create interpreter context\n");
    bluescreen("ERROR: unable to create interpreter context");
    return 1;
  }
  const char* how = r == ps_ran             ? "zero"
                    : r == ps_time_out      ? "time limit"
                    : r == ps_out_of_memory ? "memory limit"
                                            : "error";
  say("executed program. xpost_run returned %s\n", how);
  if (r == ps_time_out || r == ps_out_of_memory) {
    // The view would be the same empty scene as for a program that ran: the error screen says
    // that this one was stopped.
    char said[120];
    if (r == ps_time_out)
      snprintf(said, sizeof said, "PostScript program stopped:\nit ran past the time limit of %d s",
               (ps_time_limit_ms + 999) / 1000);
    else
      snprintf(said, sizeof said,
               "PostScript program stopped:\nit ran past the memory limit of %d MB",
               ps_memory_limit_mb);
    bluescreen(said);
    return 1;
  }
  // One line for the page, which the view does not show.
  long drawn = drawn_pixels(page);
  if (drawn >= 0)
    say("page %d x %d: %ld pixels drawn\n", kPageW, kPageH, drawn);
  else
    say("page %d x %d: none shown\n", kPageW, kPageH);

  flat_drawing_defaults();
  magn_user = 1;
  PaintNew(0, 0, 0, 0);
  image_post(width, height, 1);
  upd_rgb(0);
  set_persp(persp_plot);
  return 0;
}

void ClosePsFile() {}

int ViewPsFile(int, int, int, bool) {
  // A program that was stopped leaves the error screen up, which says why.
  if (display_error && contentview == 1)
    image2frame(zoom);
  else
    do_clear();
  quant_display(uimage, 0);
  return 0;
}

}  // namespace dax
