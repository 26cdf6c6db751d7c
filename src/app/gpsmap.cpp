#include "app/gpsmap.h"

// clang-format off
#include <stdio.h>  // before jpeglib.h, which needs FILE
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>
#include <math.h>
#include <setjmp.h>
#include <stdlib.h>
#include <string.h>

#include "app/info_data.h"
#include "core/status.h"
#include "core/terminal.h"
#include "raster/jpeg.h"

namespace dax {

unsigned char* gps_image = nullptr;
unsigned char* earth_gps_data = nullptr;
int gps_zoom_world = 0;
Fl_Window* gps_window = nullptr;
Fl_Box* gps_box = nullptr;
Fl_RGB_Image* gps_img = nullptr;

namespace {

// The library's error exit must not return: it jumps back to the decode, which destroys the
// decompressor.
struct GpsError {
  jpeg_error_mgr pub;
  jmp_buf env;
};

void my_error_exit_gps(j_common_ptr ci) {
  char text[JMSG_LENGTH_MAX];
  (*ci->err->format_message)(ci, text);
  say("error: %s\n", text);
  longjmp(reinterpret_cast<GpsError*>(ci->err)->env, 1);
}

void my_output_gps(j_common_ptr ci) {
  char text[JMSG_LENGTH_MAX];
  (*ci->err->format_message)(ci, text);
  say("error: %s\n", text);
}

void my_warn_msg_gps(j_common_ptr ci, int level) {
  if (level >= 0) return;  // trace messages
  char text[JMSG_LENGTH_MAX];
  (*ci->err->format_message)(ci, text);
  say("n/warning(%d): %s\n", level, text);
}

// The memory source: the whole map is the input; past its end the library gets an end marker.
const JOCTET kFakeEoi[2] = {0xFF, JPEG_EOI};

struct GpsSource {
  jpeg_source_mgr pub;
  const JOCTET* data;
  size_t len;
};

void init_source_gps(j_decompress_ptr ci) {
  GpsSource* s = reinterpret_cast<GpsSource*>(ci->src);
  s->pub.next_input_byte = s->data;
  s->pub.bytes_in_buffer = s->len;
}

boolean fill_input_buffer_gps(j_decompress_ptr ci) {
  WARNMS(ci, JWRN_JPEG_EOF);
  ci->src->next_input_byte = kFakeEoi;
  ci->src->bytes_in_buffer = 2;
  return TRUE;
}

void skip_input_data_gps(j_decompress_ptr ci, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* s = ci->src;
  while (static_cast<size_t>(count) > s->bytes_in_buffer) {
    count -= static_cast<long>(s->bytes_in_buffer);
    (*s->fill_input_buffer)(ci);  // the end marker: nothing more to skip into
    if (s->next_input_byte == kFakeEoi) return;
  }
  s->next_input_byte += count;
  s->bytes_in_buffer -= static_cast<size_t>(count);
}

void term_source_gps(j_decompress_ptr) {}

// The decode proper; returns 0 when every row was read into out.
int decode_rows(jpeg_decompress_struct* ci, GpsError* err, GpsSource* src, unsigned char* out) {
  if (setjmp(err->env)) return 1;  // the error was printed; the caller destroys ci
  jpeg_create_decompress(ci);
  ci->src = &src->pub;
  jpeg_read_header(ci, FALSE);
  if (ci->image_width != kMapW) printf("x %d\n", static_cast<int>(ci->image_width));
  if (ci->image_height != kMapH) printf("y %d\n", static_cast<int>(ci->image_height));
  if (ci->num_components != 3) printf("components %d\n", ci->num_components);
  if (ci->image_width != kMapW || ci->image_height != kMapH || ci->num_components != 3) return 1;
  ci->out_color_space = JCS_YCbCr;  // the samples as stored; the drawing converts them
  jpeg_start_decompress(ci);
  if (ci->output_width != kMapW || ci->output_height != kMapH || ci->output_components != 3)
    return 1;
  JSAMPARRAY row =
      (*ci->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(ci), JPOOL_IMAGE, kMapW * 3, 1);
  while (ci->output_scanline < ci->output_height) {
    JDIMENSION i = ci->output_scanline;
    if (jpeg_read_scanlines(ci, row, 1) != 1) return 1;
    for (int k = 0; k < kMapW * 3; k++) out[static_cast<size_t>(i) * kMapW * 3 + k] = row[0][k];
  }
  jpeg_finish_decompress(ci);
  return 0;
}

// One map sample triple converted to RGB as luminance and colour differences.
void ycc_to_rgb(const unsigned char* s, unsigned char* rgb) {
  float y = s[0] / 255.0f, cb = (s[1] - 128) / 255.0f, cr = (s[2] - 128) / 255.0f;
  float v[3] = {(y + 1.40199f * cr) * 255.0f, (y - 0.344125f * cb - 0.714128f * cr) * 255.0f,
                (y + 1.77204f * cb) * 255.0f};
  for (int c = 0; c < 3; c++) {
    int n = static_cast<int>(v[c]);
    rgb[c] = static_cast<unsigned char>(n < 0 ? 0 : n > 255 ? 255 : n);
  }
}

// Reads a coordinate; false when empty or not finite.
bool coordinate(const char* text, double limit, double* v) {
  if (!text || !*text) return false;
  double d = atof(text);
  if (!isfinite(d)) return false;
  *v = d < -limit ? -limit : d > limit ? limit : d;
  return true;
}

void zoom_cb(Fl_Widget*, void*) {
  zoom_gps_view();
}

void close_cb(Fl_Widget*, void*) {
  cancel_gps_view();
}

}  // namespace

int decode_gps_map(const unsigned char* jpg, unsigned long len, unsigned char** out) {
  *out = nullptr;
  if (!jpg || len == 0) return 1;
  unsigned char* samples = static_cast<unsigned char*>(malloc(kMapBytes));
  if (!samples) {
    printf("n/mem err\n");
    return 1;
  }
  jpeg_decompress_struct ci;
  memset(&ci, 0, sizeof ci);  // a failing create leaves nothing for the destroy to free
  GpsError err;
  ci.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = my_error_exit_gps;
  err.pub.output_message = my_output_gps;
  err.pub.emit_message = my_warn_msg_gps;
  GpsSource src;
  src.pub.init_source = init_source_gps;
  src.pub.fill_input_buffer = fill_input_buffer_gps;
  src.pub.skip_input_data = skip_input_data_gps;
  src.pub.resync_to_restart = jpeg_resync_to_restart;
  src.pub.term_source = term_source_gps;
  src.pub.next_input_byte = nullptr;
  src.pub.bytes_in_buffer = 0;
  src.data = jpg;
  src.len = len;
  int failed = decode_rows(&ci, &err, &src, samples);
  jpeg_destroy_decompress(&ci);
  if (failed) {
    free(samples);
    return 1;
  }
  *out = samples;
  return 0;
}

int init_gps_jpg_map() {
  free(earth_gps_data);
  earth_gps_data = nullptr;
  return decode_gps_map(earth_jpg, earth_jpg_len, &earth_gps_data);
}

int gps_position(const char* latitude, const char* longitude, double* bx, double* by) {
  double lat = 0, lon = 0;
  if (coordinate(latitude, 90, &lat) && coordinate(longitude, 180, &lon)) {
    *bx = lon / 360 + 0.5;
    *by = 0.5 - lat / 180;
    return 1;
  }
  *bx = 0.5;
  *by = 1;
  return 0;
}

int build_gps_map() {
  init_gps_jpg_map();  // without a map every pixel is grey
  unsigned char* img = static_cast<unsigned char*>(malloc(kMapBytes));
  free(gps_image);
  gps_image = img;
  if (!img) {
    printf("n/mem err\n");
    free(earth_gps_data);
    earth_gps_data = nullptr;
    return 1;
  }
  double bx, by;
  gps_position(jpg_latitude, jpg_longitude, &bx, &by);
  const int cx = static_cast<int>(lround(kMapW * bx)), cy = static_cast<int>(lround(kMapH * by));
  const int zoom = gps_zoom_world < 0 ? 0 : gps_zoom_world > 2 ? 2 : gps_zoom_world;
  const int g = 1 << zoom;
  for (int i = 0; i < kMapH; i++) {
    for (int j = 0; j < kMapW; j++) {
      int u = j, t = i;
      if (g > 1) {
        u = (j + cx * g - 341) / g;  // C division: toward zero
        t = (i + cy * g - 170) / g;
      }
      unsigned char* p = img + (static_cast<size_t>(i) * kMapW + j) * 3;
      if (!earth_gps_data || u < 0 || u >= kMapW || t < 0 || t >= kMapH)
        p[0] = p[1] = p[2] = kMapGrey;
      else
        ycc_to_rgb(earth_gps_data + (static_cast<size_t>(t) * kMapW + u) * 3, p);
    }
  }
  for (int k = 0; k < 50; k++) {
    double a = k * 2 * 3.14159265 / 50, r = k % 2 == 0 ? 4.7 : 4.3;
    double x0 = g > 1 ? 341 : kMapW * bx, y0 = g > 1 ? 170.5 : kMapH * by;
    long x = lround(x0 + r * cos(a)), y = lround(y0 + r * sin(a));
    if (x < 0 || x >= kMapW || y < 0 || y >= kMapH) continue;
    unsigned char* p = img + (static_cast<size_t>(y) * kMapW + x) * 3;
    p[0] = 255, p[1] = 235, p[2] = 215;
  }
  free(earth_gps_data);
  earth_gps_data = nullptr;
  return 0;
}

void cb_gps_info() {
  cancel_gps_view();
  gps_zoom_world = 0;
  if (build_gps_map()) return;
  const int bh = btn_hgt(), y = 476 - bh - border_spc();
  gps_window = new Fl_Window(760, 476, "GPS location");
  gps_box = new Fl_Box(10, 10, 740, 456);
  gps_img = new Fl_RGB_Image(gps_image, kMapW, kMapH, 3);
  gps_box->image(gps_img);
  Fl_Button* zoom = new Fl_Button(620 - btn_spc() - border_spc(), y, 70, bh, "Zoom");
  zoom->labelsize(text_sz());
  zoom->callback(zoom_cb);
  Fl_Return_Button* close = new Fl_Return_Button(690 - border_spc(), y, 70, bh, "Close");
  close->labelsize(text_sz());
  close->callback(close_cb);
  gps_window->end();
  gps_window->callback(close_cb);
  gps_window->set_modal();
  gps_window->show();
}

void zoom_gps_view() {
  if (!gps_window) return;
  gps_box->image(nullptr);
  delete gps_img;  // it reads gps_image, which the next map replaces
  gps_img = nullptr;
  gps_zoom_world = (gps_zoom_world + 1) % 3;
  if (build_gps_map() == 0) {
    gps_img = new Fl_RGB_Image(gps_image, kMapW, kMapH, 3);
    gps_box->image(gps_img);
  }
  gps_window->redraw();
}

void cancel_gps_view() {
  if (gps_window) {
    gps_window->hide();
    if (gps_box) gps_box->image(nullptr);
    Fl::delete_widget(gps_window);
  }
  delete gps_img;
  free(gps_image);
  gps_window = nullptr;
  gps_box = nullptr;
  gps_img = nullptr;
  gps_image = nullptr;
}

}  // namespace dax
