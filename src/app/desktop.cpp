#include "app/desktop.h"

#include <FL/Fl.H>
#include <FL/Fl_Printer.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Shared_Image.H>
#include <FL/fl_draw.H>
#include <lodepng.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/prefs.h"
#include "core/colorspace.h"
#include "core/compose.h"
#include "core/content.h"
#include "core/display.h"
#include "core/filebuf.h"
#include "core/hooks.h"
#include "core/image.h"
#include "core/openfile.h"
#include "core/status.h"
#include "core/ui.h"
#include "core/zoom.h"
#include "model_io/drawing/svg.h"
#include "platform/desktop.h"
#include "platform/memory.h"
#include "platform/platform.h"
#include "render3d/render3d.h"

namespace dax {

int screenshot_fullscreen = 0;
FILE* print_file = nullptr;
int print_file_format = Fl_Paged_Device::A4;

// ---- Plain rules -------------------------------------------------------------------------------

int print_margin(int P, int Q, int min_border) {
  return min_border ? 0 : std::min(P, Q) / 5;
}

namespace {

// The row of the zoom table that scales by exactly n:d, or -1.
int zoom_row_of(int n, int d) {
  for (int row = 0; row < kZoomRows; row++) {
    const zoom_level& z = zooms[row];
    if (z.numerator == n && z.denominator == d && z.addend == 0) return row;
  }
  return -1;
}

}  // namespace

int print_zoom_row(int W, int H, int P, int Q, int m) {
  const int64_t pw = static_cast<int64_t>(P) - m, ph = static_cast<int64_t>(Q) - m;
  auto fits = [&](int n, int d) {
    return static_cast<int64_t>(W) * n / d <= pw && static_cast<int64_t>(H) * n / d <= ph;
  };
  static const int magnify[] = {20, 18, 16, 14, 12, 10, 9, 8, 7, 6, 5, 4, 3, 2};
  for (int n : magnify) {
    int row = zoom_row_of(n, 1);
    if (row >= 0 && fits(n, 1)) return row;
  }
  if (3 * static_cast<int64_t>(W) <= 2 * pw && 3 * static_cast<int64_t>(H) <= 2 * ph)
    return zoom_row_of(3, 2);
  // 1:1 and then every reduction of the table, largest first; the smallest when none fits.
  int last = kZoom11;
  for (int d = 1; d <= 60; d++) {
    int row = zoom_row_of(1, d);
    if (row < 0) continue;
    last = row;
    if (fits(1, d)) return row;
  }
  return last;
}

void print_placement(int P, int Q, int v, int h, int* left, int* top) {
  *left = v < P ? (P - v) / 2 : 0;
  *top = h < Q ? (Q - h + 1) / 2 : 0;
}

int screenshot_to_file_buffer(const float* img, int w, int h) {
  if (!img || w < 1 || h < 1) return 1;
  const uint64_t n = static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 3 + 40;
  if (bin_resize(n)) return 1;
  memset(bin_content, 0, static_cast<size_t>(n));
  int k = snprintf(reinterpret_cast<char*>(bin_content), 40, "P6\n%d %d\n255\n", w, h);
  unsigned char* o = bin_content + k;
  const uint64_t pixels = static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
  for (uint64_t i = 0; i < pixels; i++, img += 4, o += 3) {
    for (int c = 0; c < 3; c++) {
      float v = img[c];
      v = v > 1 ? 1 : v >= 0 ? v : 0;  // NaN counts as 0
      o[c] = static_cast<unsigned char>(static_cast<int>(v * 255));
    }
  }
  return 0;
}

namespace {

int image_from_pixels(const unsigned char* px, int w, int h, int d, int ld, bool convert_space) {
  if (!px || w < 1 || h < 1 || d < 1 || d > 4) return 1;
  if (ld <= 0) ld = w * d;
  if (img_alloc(w, h)) return 1;
  const bool adobe = convert_space && rgb_mode == 1;
  float* out = img_content;
  // The rows in two halves, the lower one on a worker thread.
  split_work(2, [&](int part) {
    const int y0 = part == 0 ? 0 : h / 2, y1 = part == 0 ? h / 2 : h;
    const float k = 1.0f / 256;
    for (int y = y0; y < y1; y++) {
      const unsigned char* s = px + static_cast<size_t>(y) * ld;
      float* o = out + array4(w, y, 0);
      for (int x = 0; x < w; x++, s += d, o += 4) {
        float r = s[0] * k, g = s[d >= 3 ? 1 : 0] * k, b = s[d >= 3 ? 2 : 0] * k;
        if (adobe) {
          float t[3];
          srgb2adobe_inv(r, g, b, t);
          r = t[0], g = t[1], b = t[2];
        }
        o[0] = r, o[1] = g, o[2] = b, o[3] = 1.0f;
      }
    }
  });
  image_post(w, h, 1);
  set_content_other_image(1);
  // The file's name stays (Save proposes it, the folder steps start from it), but the window
  // shows a picture of its own now.
  foreign_picture = 1;
  ui->set_title("dax-view");
  upd_rgb(1);
  ui->flush();
  return 0;
}

}  // namespace

int image_from_rgb(const unsigned char* px, int w, int h, int d, int ld) {
  return image_from_pixels(px, w, h, d, ld, false);
}

// ---- Screenshot ------------------------------------------------------------------------------

void cb_screenshot(Fl_Widget*, void*) {
  if (busy) return;
  BusyGuard guard;
  screenshot_fullscreen = 1;
  const bool shown = window && window->shown();
  if (shown) {
    window->iconize();
    // Iconifying is asynchronous: give the window manager a moment to take the window away.
    for (int i = 0; i < 5; i++) {
      ui->check();
      sleep_msec(40);
    }
  }
  std::vector<unsigned char> rgb;
  int w = 0, h = 0;
  if (capture_screen(&rgb, &w, &h) == 0 &&
      image_from_pixels(rgb.data(), w, h, 3, w * 3, true) == 0) {
    if (screenshot_to_file_buffer(img_content, w, h)) set_status_mem_err();
  }
  if (shown) window->show();
  ui->flush();
}

void cb_minimize(Fl_Widget*, void*) {
  if (window) window->iconize();
}

// ---- Clipboard -------------------------------------------------------------------------------

namespace {

// Puts w x h RGB bytes on the desktop clipboard. The bytes are taken.
void offer_picture(std::vector<unsigned char>&& rgb, int w, int h) {
  auto pic = std::make_shared<ClipboardPicture>();
  pic->w = w, pic->h = h;
  unsigned char* png = nullptr;
  size_t png_size = 0;
  if (lodepng_encode24(&png, &png_size, rgb.data(), static_cast<unsigned>(w),
                       static_cast<unsigned>(h)) == 0 &&
      png) {
    pic->png.assign(png, png + png_size);
  }
  free(png);
  try {
    pic->bmp = bmp_of_rgb(rgb.data(), w, h);
  } catch (const std::bad_alloc&) {
    pic->bmp.clear();
  }
  pic->rgb = std::move(rgb);
  clipboard_offer_picture(pic);
}

// Bytes for an RGB picture of w x h, or false ("mem error: temp_buffer" on the console).
bool rgb_buffer(std::vector<unsigned char>* buf, int w, int h) {
  const uint64_t n = static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 3;
  try {
    if (w < 1 || h < 1 || !memory_fits(n)) throw std::bad_alloc();
    buf->assign(static_cast<size_t>(n), 0);
  } catch (const std::bad_alloc&) {
    printf("mem error: temp_buffer\n");
    fflush(stdout);
    return false;
  }
  return true;
}

// Seconds a paste waits for another program's picture before it says there is none (the
// toolkit sends no event when the clipboard holds no picture it can decode).
constexpr double kPasteWait = 5.0;

void paste_gave_nothing(void*) {
  set_status("no clipboard data");
}

// Receives the clipboard's picture when it arrives after Fl::paste.
struct PasteReceiver : Fl_Widget {
  PasteReceiver() : Fl_Widget(0, 0, 0, 0) {}
  void draw() override {}
  int handle(int event) override {
    if (event != FL_PASTE || Fl::event_clipboard_type() != Fl::clipboard_image) return 0;
    Fl_RGB_Image* im = static_cast<Fl_RGB_Image*>(Fl::event_clipboard());
    if (!im) return 0;
    Fl::remove_timeout(paste_gave_nothing);
    // Taking the event takes the picture: it is ours to delete.
    if (!busy && im->array && im->w() > 0 && im->h() > 0 && im->d() >= 1 && im->d() <= 4) {
      BusyGuard guard;
      image_from_pixels(im->array, im->w(), im->h(), im->d(), im->ld(), false);
    }
    delete im;
    return 1;
  }
};

PasteReceiver* paste_receiver() {
  static PasteReceiver* r = nullptr;
  if (!r) {
    Fl_Group* current = Fl_Group::current();
    Fl_Group::current(nullptr);  // a receiver of events only, in no window
    r = new PasteReceiver;
    Fl_Group::current(current);
    fl_register_images();  // the clipboard's PNG and BMP data are decoded by the image library
  }
  return r;
}

}  // namespace

void cb_copyclipboard(Fl_Widget*, void*) {
  if (busy) return;
  BusyGuard guard;
  if (!is_content_image()) {
    set_status("no image loaded");
    return;
  }
  cursor_wait();
  const int w = image_xres, h = image_yres;
  std::vector<unsigned char> rgb;
  if (rgb_buffer(&rgb, w, h)) {
    int r = compose_image_1_1(rgb.data());
    if (r == 0)
      offer_picture(std::move(rgb), w, h);
    else if (r == 2)
      printf("mem error: uimage\n");
    else
      set_status_mem_err();
  }
  cursor_default();
}

void cb_copyclipboard_view(Fl_Widget*, void*) {
  if (!uimage || width < 1 || height < 1) return;
  cursor_wait();
  std::vector<unsigned char> rgb;
  if (rgb_buffer(&rgb, width, height)) {
    memcpy(rgb.data(), uimage, rgb.size());
    offer_picture(std::move(rgb), width, height);
  }
  cursor_default();
}

void cb_pasteclipboard(Fl_Widget*, void*) {
  if (busy) return;
  cursor_wait();
  // The picture this program put there is taken as it is; the clipboard is never emptied.
  std::shared_ptr<const ClipboardPicture> own = clipboard_own_picture();
  if (own) {
    BusyGuard guard;
    image_from_pixels(own->rgb.data(), own->w, own->h, 3, own->w * 3, false);
  } else if (!window || !window->shown() || clipboard_holder() != 3) {
    set_status("no clipboard data");
  } else {
    // Another program's picture arrives later, as an FL_PASTE event to the receiver.
    Fl::remove_timeout(paste_gave_nothing);
    Fl::add_timeout(kPasteWait, paste_gave_nothing);
    Fl::paste(*paste_receiver(), 1, Fl::clipboard_image);
  }
  cursor_default();
}

// ---- Printing --------------------------------------------------------------------------------

namespace {

// The print job's device: the system printer or the PostScript file of the tests.
struct PrintJob {
  Fl_Printer* printer = nullptr;
  Fl_PostScript_File_Device* file = nullptr;
  Fl_Paged_Device* device() const {
    if (printer) return printer;
    return file;
  }
  ~PrintJob() {
    delete printer;
    delete file;
  }
};

// Opens the print job: the print dialog, or the PostScript file of the tests. false when the
// user cancelled or nothing could be opened.
bool open_print_job(PrintJob* job) {
  if (print_file) {
    FILE* f = print_file;
    print_file = nullptr;  // one job; the device closes the file at its end
    job->file = new Fl_PostScript_File_Device;
    if (job->file->start_job(f, 1, static_cast<Fl_Paged_Device::Page_Format>(print_file_format)) ==
        0)
      return true;
    fclose(f);
    return false;
  }
  job->printer = new Fl_Printer;
  return job->printer->start_job(1) == 0;
}

// The page of P x Q device pixels on the device; true when it was printed.
bool print_page(Fl_Paged_Device* dev, const unsigned char* page, int P, int Q) {
  dev->set_current();
  bool started = dev->start_page() == 0;
  if (!started) {
    Fl_Display_Device::display_device()->set_current();
    return false;
  }
  dev->scale(72.0f / kPrintDpi, 72.0f / kPrintDpi);
  fl_draw_image(page, 0, 0, P, Q, 3, 0);
  int r = dev->end_page();
  Fl_Display_Device::display_device()->set_current();
  if (r) {
    printf("EndPage returned error.\n");
    printf("    error code = %d\n", r);
    return false;
  }
  return true;
}

// The drawing fitted to a w x h frame, centred: the pan of the screen's view would shift it
// off the page at the page's magnification.
int draw_svg_page(int w, int h, int m) {
  const int pan_x = dispX, pan_y = dispY;
  if (svg_width > 0 && svg_height > 0) {
    double mag = std::min(static_cast<double>(w) / svg_width, static_cast<double>(h) / svg_height);
    dispX = static_cast<int>(lround(w - svg_width * mag));
    dispY = static_cast<int>(lround(h - svg_height * mag));
  }
  int r = upper.svg_view(w, h, m, false);
  dispX = pan_x, dispY = pan_y;
  return r;
}

// Composes and prints the content on a P x Q page; the view is put back before it returns.
bool compose_and_print(Fl_Paged_Device* dev, int P, int Q) {
  const int m = print_margin(P, Q, print_min_border);
  const int view_w = width, view_h = height;
  const bool render = is_content_render(), svg = is_content_svg();
  int row = kZoom11, v, h;
  bool printed = false;
  std::vector<unsigned char> page, picture;
  auto restore = [&]() {
    width = view_w, height = view_h;
    if (render) {
      if (img_alloc(view_w, view_h) == 0) upper.paint_scene(0, 0, 0, 0);
      image2frame(zoom);
    }
  };
  if (render || svg) {
    // Drawn anew at the size of the page, less half the margin.
    v = P - m / 2, h = Q - m / 2;
    if (render) {
      width = v, height = h;
      if (img_alloc(v, h) || upper.paint_scene(0, 0, 0, 1)) {
        set_status("out of memory");
        sleep_msec(200);
        restore();
        return false;
      }
    }
  } else {
    row = print_zoom_row(image_xres, image_yres, P, Q, m);
    v = std::max(1, zoom_scaled(image_xres, row));
    h = std::max(1, zoom_scaled(image_yres, row));
  }
  const uint64_t page_bytes = static_cast<uint64_t>(P) * static_cast<uint64_t>(Q) * 3;
  const uint64_t picture_bytes = static_cast<uint64_t>(v) * static_cast<uint64_t>(h) * 3;
  try {
    if (!memory_fits(page_bytes)) throw std::bad_alloc();
    page.assign(static_cast<size_t>(page_bytes), 255);
  } catch (const std::bad_alloc&) {
    set_status("memory error");
    sleep_msec(200);
    restore();
    return false;
  }
  try {
    if (!memory_fits(picture_bytes)) throw std::bad_alloc();
    picture.resize(static_cast<size_t>(picture_bytes));
  } catch (const std::bad_alloc&) {
    set_status_mem_err();
    sleep_msec(400);
    restore();
    return false;
  }
  int r =
      svg ? compose_view_at(v, h, kZoom11, picture.data(), [&]() { return draw_svg_page(v, h, m); })
          : compose_view_at(v, h, row, picture.data());
  if (r) {
    if (r == 2)
      printf("mem err\n");
    else
      set_status_mem_err();
    sleep_msec(200);
    restore();
    return false;
  }
  int left, top;
  print_placement(P, Q, v, h, &left, &top);
  // A picture larger than the page keeps its left and bottom parts.
  const int cw = std::min(v, P - left), ch = std::min(h, Q - top), skip = h - ch;
  for (int y = 0; y < ch; y++)
    memcpy(&page[(static_cast<size_t>(top + y) * P + left) * 3],
           &picture[static_cast<size_t>(y + skip) * v * 3], static_cast<size_t>(cw) * 3);
  printed = print_page(dev, page.data(), P, Q);
  if (!printed) set_status("printing err");
  restore();
  return printed;
}

}  // namespace

void cb_print(Fl_Widget*, void*) {
  if (busy) return;
  BusyGuard guard;
  if (is_content_hex() || is_content_text()) {
    set_status("no graphics");
    return;
  }
  if (is_content_render() && image_xres > image_yres)
    set_status("Note: landscape mode recommended.");
  PrintJob job;
  if (!open_print_job(&job)) {
    set_status("printing cancelled.");
    return;
  }
  Fl_Paged_Device* dev = job.device();
  // Only the page is drawn on the printer: the window redraws on the screen meanwhile.
  Fl_Display_Device::display_device()->set_current();
  set_status("printing...");
  ui->check();
  cursor_wait();
  int pw = 0, ph = 0;
  dev->printable_rect(&pw, &ph);
  const int64_t P = static_cast<int64_t>(pw) * kPrintDpi / 72,
                Q = static_cast<int64_t>(ph) * kPrintDpi / 72;
  bool printed = false;
  if (P < 1 || Q < 1 || P > 30000 || Q > 30000)
    set_status("printing error: no printer device context!");
  else
    printed = compose_and_print(dev, static_cast<int>(P), static_cast<int>(Q));
  dev->set_current();
  dev->end_job();
  Fl_Display_Device::display_device()->set_current();
  upd_rgb(0);
  cursor_default();
  set_status(printed ? "" : "printing error.");
}

// ---- Trash -----------------------------------------------------------------------------------

void cb_trash(Fl_Widget*, void*) {
  if (busy || !openfilename[0]) return;
  // After a paste, a screenshot or New Image the name is still the file's, but the user no longer
  // sees that file: it is not moved.
  if (foreign_picture) {
    set_status("no file shown");
    return;
  }
  const std::string path = openfilename;  // whole, however long
  const std::string question = "Are you sure to send the file to the Recycle Bin?\n" + path;
  if (ui->yesno(question.c_str()) != 0) return;
  std::string why;
  int r = trash_file(path.c_str(), &why);
  if (r) {
    printf("error! (%d)\n", r);
    fflush(stdout);
  } else {
    // The picture stays, under its name: Previous and Next step from the place the file had in
    // its folder.
    set_status(("File " + path + " has been moved to Recycle Bin.").c_str());
  }
  leave_loading();
}

}  // namespace dax
