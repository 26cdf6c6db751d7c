#include "core/image.h"

#include <stdio.h>
#include <stdlib.h>

#include "core/compose.h"
#include "core/content.h"
#include "core/display.h"
#include "core/filebuf.h"
#include "core/filekind.h"
#include "core/font.h"
#include "core/openfile.h"
#include "core/settings.h"
#include "core/status.h"
#include "core/ui.h"
#include "core/zoom.h"
#include "platform/memory.h"

namespace dax {

float* img_content;
int image_xres, image_yres;
int64_t img_allocated = -1;
uint64_t img_block_id;
unsigned char contentview;
int display_error;

static bool side_ok(int v) {
  return v >= 1 && v <= 90000;
}

static int alloc_image(int w, int h, bool lazy) {
  if (!side_ok(w) || !side_ok(h)) return 1;
  int64_t n = static_cast<int64_t>(w) * h;
  if (sizeof(void*) * 8 < 64 && n > 0x7fffffff) return 1;
  if (n == img_allocated) return 0;
  // The new block is taken before the old one is let go, so a failure leaves the previous
  // image whole under its own size. A block the machine cannot give is refused before anything
  // is asked of the system.
  if (img_check_memory(w, h, 0)) return 1;
  const uint64_t bytes = static_cast<uint64_t>(n) * 16;
  float* block = static_cast<float*>(lazy ? big_alloc_lazy(bytes) : big_alloc(bytes));
  if (!block) {
    char msg[80];
    snprintf(msg, sizeof msg, "out of memory, image size: %d x %d", w, h);
    bluescreen(msg);
    return 1;
  }
  img_take_block(block, n);
  return 0;
}

void img_take_block(float* block, int64_t n) {
  big_free(img_content);
  img_content = block;
  img_allocated = n;
  img_block_id++;
}

int img_alloc(int w, int h) {
  return alloc_image(w, h, false);
}

int img_alloc_lazy(int w, int h) {
  return alloc_image(w, h, true);
}

int img_check_memory(int w, int h, uint64_t extra) {
  if (w < 1 || h < 1) return 0;
  const int64_t n = static_cast<int64_t>(w) * h;
  const uint64_t bytes = (n == img_allocated ? 0 : static_cast<uint64_t>(n) * 16) + extra;
  if (memory_fits(bytes)) return 0;
  char msg[160];
  snprintf(msg, sizeof msg, "out of memory, image size: %d x %d needs %llu MB, %llu MB free", w, h,
           mega_bytes(bytes), mega_bytes(memory_available()));
  bluescreen(msg);
  return 1;
}

int img_alloc_instead(int w, int h) {
  if (!side_ok(w) || !side_ok(h)) return 1;
  if (static_cast<int64_t>(w) * h == img_allocated) return 0;
  if (img_check_memory(w, h, 0)) return 1;
  img_release();
  return img_alloc(w, h);
}

void img_release() {
  big_release(img_content);
  img_content = nullptr;
  img_allocated = -1;
  img_block_id++;
  image_xres = image_yres = 0;
}

void img_fill(int w, int h) {
  if (w < 0 || h < 0 || !img_content) return;
  int64_t n = static_cast<int64_t>(w) * h;
  if (img_allocated < n) return;
  float* p = img_content;
  for (int64_t i = 0; i < n; i++, p += 4) p[0] = 0.3f, p[1] = 0.35f, p[2] = 0.4f, p[3] = 1.0f;
}

float* malloc_float_xy4(int w, int h) {
  if (w < 0 || h < 0) return nullptr;
  return static_cast<float*>(big_alloc(static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 16));
}

void image_post(int w, int h, char reset) {
  contentview = 1;
  image_xres = w;
  image_yres = h;
  if (reset) {
    zoom = find_best_zoom(w, h, width, height);
    shiftx = shifty = 0;
  }
  if (is_file_extension(openfilename, "E57")) return;
  if (display_error || is_content_sdf() || is_content_render()) {
    set_status("");
    return;
  }
  status_zoom(zoom);
}

void set_pixel_img(unsigned x, unsigned y, float r, float g, float b, float a) {
  if (x >= static_cast<unsigned>(image_xres) || y >= static_cast<unsigned>(image_yres)) return;
  if (!img_content || array4(image_xres, y, x) >= img_allocated * 4) return;
  set_pixel_4f(array4(image_xres, y, x), r, g, b, a);
}

void set_a_pixel_img(int x, int y, float r, float g, float b, float t) {
  if (static_cast<unsigned>(x) >= static_cast<unsigned>(image_xres) ||
      static_cast<unsigned>(y) >= static_cast<unsigned>(image_yres))
    return;
  if (!img_content || array4(image_xres, y, x) >= img_allocated * 4) return;
  float* p = img_content + array4(image_xres, y, x);
  float s = 1.0f - t;
  p[0] = t * p[0] + s * r;
  p[1] = t * p[1] + s * g;
  p[2] = t * p[2] + s * b;
  p[3] = 1.0f;
}

void set_pixel(int x, int y, float r, float g, float b, float a) {
  if (static_cast<unsigned>(x) >= static_cast<unsigned>(width) ||
      static_cast<unsigned>(y) >= static_cast<unsigned>(height) || !fimage)
    return;
  float* p = fimage + array4(width, y, x);
  p[0] = r, p[1] = g, p[2] = b, p[3] = a;
}

static int64_t image_pixels() {
  int64_t n = static_cast<int64_t>(image_xres) * image_yres;
  return img_content && n > 0 && n <= img_allocated ? n : 0;
}

void opaque() {
  int64_t n = image_pixels();
  for (int64_t i = 0; i < n; i++) img_content[i * 4 + 3] = 1.0f;
}

int have_alpha() {
  int64_t n = image_pixels();
  for (int64_t i = 0; i < n; i++)
    if (img_content[i * 4 + 3] < 0.9995f) return 1;
  return 0;
}

// Writes text from the text row first_row on, inside the image: a line ends at a newline and,
// where it would run past the right edge, after its last space that fits there (a word longer than
// a line, a path say, is cut at the edge); lines below the image's last row are left out.
static void print_message_lines(const char* text, int first_row) {
  if (!text) return;
  const int fw = font_wdt[get_font_size()], fh = font_hgt[get_font_size()];
  const int cols = (image_xres - 1 - fw) / (fw + 1);  // cell c (from 1) ends at c*(fw+1)+fw
  const int rows = (image_yres - 1 - fh) / (fh + 2);
  if (cols < 1) return;
  const char* p = text;
  for (int row = first_row; *p && row <= rows; row++) {
    int n = 0;
    while (p[n] && p[n] != '\n' && n < cols) n++;
    int next = n;  // where the next line starts
    if (p[n] && p[n] != '\n') {
      int space = n;
      while (space > 0 && p[space] != ' ') space--;
      if (space > 0) n = space, next = space;
      while (p[next] == ' ') next++;
    }
    for (int i = 0; i < n; i++) print_char_img(i + 1, row, static_cast<unsigned char>(p[i]));
    p += next;
    if (*p == '\n') p++;
  }
}

int bluescreen(const char* text) {
  set_font_size(7);
  display_error = 1;
  int w, h;
  if (width > 2000 && height > 1500) {
    w = width / 2, h = height / 2;
  } else {
    w = width < 500 ? 500 : width;
    h = height < 350 ? 350 : height;
  }
  // A failure here must not open another error screen: the block is taken directly.
  int64_t n = static_cast<int64_t>(w) * h;
  if (n != img_allocated) {
    float* block = static_cast<float*>(big_alloc(static_cast<uint64_t>(n) * 16));
    if (!block) return 1;
    img_take_block(block, n);
  }
  img_fill(w, h);
  image_xres = w;
  image_yres = h;
  image_post(w, h, 1);
  const char* title = "Error";
  for (int i = 0; title[i]; i++) print_char_img(i + 1, 1, static_cast<unsigned char>(title[i]));
  print_message_lines(text, 3);
  upd_rgb(0);
  return 0;
}

void err_unsupported_fileformat() {
  bluescreen("unsupported file format.");
}

void cb_new(Fl_Widget*, void*) {
  if (img_alloc(width, height)) return;
  int64_t n = static_cast<int64_t>(width) * height;
  float* p = img_content;
  for (int64_t i = 0; i < n; i++, p += 4) p[0] = p[1] = p[2] = 0.6308f, p[3] = 1.0f;
  image_xres = width;
  image_yres = height;
  image_post(width, height, 1);
  set_content_other_image(1);
  // The name stays (Save proposes it, Next steps from it), but the window no longer shows it.
  foreign_picture = 1;
  ui->set_title("dax-view");
  upd_rgb(0);
  ui->flush();
  bin_clear();
}

void test_image(int mode) {
  if (img_alloc(width, height)) return;
  if (!fimage) return;
  for (int y = 0; y < height; y++) {
    float t = static_cast<float>(0.1 * (1.0 - static_cast<double>(y) / height));
    float* p = fimage + array4(width, y, 0);
    for (int x = 0; x < width; x++, p += 4) {
      p[0] = 0.4f + t, p[1] = 0.45f + t, p[2] = 0.5f + t, p[3] = 1.0f;
    }
  }
}

}  // namespace dax
