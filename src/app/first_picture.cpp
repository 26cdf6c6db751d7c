#include "app/first_picture.h"

#include <FL/Fl.H>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "core/compose.h"
#include "core/content.h"
#include "core/display.h"
#include "core/filebuf.h"
#include "core/filekind.h"
#include "core/openfile.h"
#include "core/util.h"
#include "core/zoom.h"
#include "platform/platform.h"
#include "raster/jpeg_reduced.h"

namespace dax {

namespace {

// What the decoding thread and the start-up share; the mutex guards all of it.
struct Shared {
  std::mutex m;
  std::condition_variable cv;
  bool have_size = false;  // the view's size below is known
  bool given_up = false;   // the start-up no longer wants the copy
  int vw = 0, vh = 0;
  std::string path;
  ReducedPicture pic;
  bool ok = false;  // pic holds the copy
};

Shared* shared;         // set by first_picture_begin until first_picture_show or first_picture_end
std::thread* worker;    // the decoding thread
ReducedPicture* shown;  // the copy on screen, from first_picture_show until first_picture_end

bool jpeg_name(const std::string& path) {
  char e[10];
  get_extension(path.c_str(), e);
  for (const char* n : {"JPG", "JPEG", "JFIF", "JPS"})
    if (strcmp(e, n) == 0) return true;
  return false;
}

bool read_file(const std::string& path, std::vector<unsigned char>* bytes) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 4 ||
      static_cast<uint64_t>(st.st_size) >= kMaxFileSize)
    return false;
  FILE* fp = dax_fopen(path.c_str(), "rb");
  if (!fp) return false;
  bool ok = true;
  try {
    bytes->resize(static_cast<size_t>(st.st_size));
  } catch (...) {
    ok = false;
  }
  ok = ok && fread(bytes->data(), 1, bytes->size(), fp) == bytes->size();
  fclose(fp);
  return ok;
}

void decode_copy(Shared* s) {
  std::vector<unsigned char> bytes;
  if (!jpeg_name(s->path) || !read_file(s->path, &bytes)) return;
  auto view_size = [s](int* w, int* h) {
    std::unique_lock<std::mutex> lock(s->m);
    s->cv.wait(lock, [s] { return s->have_size || s->given_up; });
    *w = s->vw, *h = s->vh;
    return !s->given_up;
  };
  ReducedPicture pic;
  bool ok = false;
  try {
    ok = jpeg_decode_reduced(bytes.data(), bytes.size(), view_size, &pic);
  } catch (...) {
    ok = false;
  }
  std::lock_guard<std::mutex> lock(s->m);
  s->pic = std::move(pic);
  s->ok = ok;
}

// The chooser entries that show the file undecoded (bytes, text, none) or as an index.
bool shown_decoded() {
  char c = view_letter();
  return c != 'B' && c != 'T' && c != 'E' && !view_is_indx_col();
}

void backdrop_rows() {
  if (!uimage || width < 1 || height < 1) return;
  unsigned char* p = uimage;
  for (int y = 0; y < height; y++) {
    const float t = DBACK * (1.0f - static_cast<float>(y) / static_cast<float>(height));
    const unsigned char c[3] = {static_cast<unsigned char>((RBACK + t) * 255.0f + 0.5f),
                                static_cast<unsigned char>((GBACK + t) * 255.0f + 0.5f),
                                static_cast<unsigned char>((BBACK + t) * 255.0f + 0.5f)};
    for (int x = 0; x < width; x++, p += 3) p[0] = c[0], p[1] = c[1], p[2] = c[2];
  }
}

}  // namespace

const char* command_line_file(int argc, char** argv) {
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    if (!strcmpfix(a, "-mt", 3) && !strcmpfix(a, "-l", 2) && !strcmpfix(a, "-h", 2)) return a;
  }
  return nullptr;
}

void first_picture_begin(const char* path) {
  first_picture_end();
  if (!path) return;
  size_t n = strlen(path);
  if (n == 0 || n >= sizeof openfilename) return;
  std::vector<char> name(path, path + n + 1);
  remove_trailing_blanks(name.data());
  // The zoom factors are built on first use: here, before the thread reads them.
  int m, r, z;
  zoom2magn(kZoom11, &m, &r, &z);
  shared = new Shared;
  shared->path = name.data();
  worker = new std::thread;
  if (!start_thread(worker, [s = shared] { decode_copy(s); })) {
    delete worker;
    delete shared;
    shared = nullptr;
    worker = nullptr;
  }
}

void first_picture_view_size(int w, int h) {
  if (!shared) return;
  std::lock_guard<std::mutex> lock(shared->m);
  shared->vw = w, shared->vh = h;
  shared->have_size = true;
  shared->cv.notify_all();
}

int first_picture_pending() {
  return shared || shown;
}

int first_picture_show() {
  if (!shared) return 0;
  const bool wanted =
      shared->path == openfilename && extension[ext_jpeg] && shown_decoded() && uimage;
  if (!wanted) {
    first_picture_end();
    return 0;
  }
  worker->join();
  delete worker;
  worker = nullptr;
  int fw = 0, fh = 0;
  if (shared->ok) reduced_fit_size(shared->pic.full_w, shared->pic.full_h, width, height, &fw, &fh);
  if (fw < 1 || fh < 1) {
    first_picture_end();
    return 0;
  }
  shown = new ReducedPicture(std::move(shared->pic));
  delete shared;
  shared = nullptr;
  first_picture_redraw();
  if (window) {
    window->wait_for_expose();
    Fl::flush();
  }
  return 1;
}

void first_picture_redraw() {
  // Before the copy shows, the window has not been drawn: the open or the copy fills the view.
  if (!shown) return;
  backdrop_rows();
  if (uimage) {
    int fw = 0, fh = 0;
    reduced_fit_size(shown->full_w, shown->full_h, width, height, &fw, &fh);
    if (fw >= 1 && fh >= 1 && fw <= width && fh <= height) {
      const int x0 = (width - fw) / 2, y0 = (height - fh) / 2;
      reduced_resample(*shown, fw, fh, uimage + (static_cast<int64_t>(y0) * width + x0) * 3,
                       static_cast<int64_t>(width) * 3);
    }
  }
  make_view_image();
}

void first_picture_end() {
  delete shown;
  shown = nullptr;
  if (!shared) return;
  // Start-up skipped the empty view for the copy that did not come: the background stands in.
  backdrop_rows();
  {
    std::lock_guard<std::mutex> lock(shared->m);
    shared->given_up = true;
    shared->cv.notify_all();
  }
  if (worker) {
    worker->join();
    delete worker;
    worker = nullptr;
  }
  delete shared;
  shared = nullptr;
}

}  // namespace dax
