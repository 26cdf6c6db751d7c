#include "app/info.h"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "app/gpsmap.h"
#include "app/groups_dlg.h"
#include "app/hexview.h"
#include "app/info_data.h"
#include "app/orient.h"
#include "core/content.h"
#include "core/filebuf.h"
#include "core/openfile.h"
#include "core/settings.h"
#include "core/status.h"
#include "core/ui.h"
#include "core/util.h"
#include "model_io/model_io.h"
#include "raster/jpeg.h"
#include "render3d/frame.h"
#include "render3d/scene.h"

namespace dax {

Fl_Window* info_window = nullptr;
Fl_Text_Display* info_text = nullptr;
Fl_Text_Buffer* info_msg = nullptr;
Fl_Button* info_orientation = nullptr;
Fl_Button* info_gps = nullptr;
Fl_Window* help_window = nullptr;
Fl_Text_Buffer* help_msg = nullptr;
Fl_Window* licensing_window = nullptr;
Fl_Text_Buffer* licensing_msg = nullptr;

const char help_text[] =
    "Software for viewing graphics files, \n"
    "\n"
    "supported raster image formats:\n"
    "\n"
    "  bmp - windows bitmap family\n"
    "  cin - cineon (in part)\n"
    "  cur - windows cursor format\n"
    "  exr - openexr\n"
    "  fits - flexible image transport system\n"
    "  gif - compuserve graphics interchange format\n"
    "  hdr - radiance hdr\n"
    "  ico - windows icon\n"
    "  j2k - jpeg2000\n"
    "  jpg - jpeg with 8 and 12 bit\n"
    "  mpg - mpeg-1 (single frames)\n"
    "  mpo - multiple picture object\n"
    "  pbm - portable bitmap\n"
    "  pcx - pcx\n"
    "  pfm - portable floatmap image format\n"
    "  ppm - portable pixmap image format\n"
    "  png - portable network graphics\n"
    "  raw - some native camera formats\n"
    "  rgb - sgi format\n"
    "  sun - sun raster format\n"
    "  tga - truevision targa format\n"
    "  tif - tiff / tagged image file format\n"
    "  webp - google webp format\n"
    "  xbm - X BitMap\n"
    "  xpm - X PixMap\n"
    "\n"
    "supported 2d vector formats:\n"
    "\n"
    "  dxf - drawing exchange format\n"
    "  nc  - numerical control (g-code)\n"
    "  svg - scalable vector graphics\n"
    "  ttf - truetype font\n"
    "\n"
    "supported 3d formats:\n"
    "\n"
    "  dem - srtm30 satellite data\n"
    "  g3d - gom surface files\n"
    "  hgt - srtm1/srtm3 satellite data\n"
    "  obj - wavefront 3d geometry format\n"
    "  off - object file format\n"
    "  ply - stanford triangle format\n"
    "  sdf - vca surface definition file\n"
    "  stl - stereo lithography files\n"
    "\n"
    "supported particle formats:\n"
    "\n"
    "  e57 - astm laser scanning data\n"
    "  las - asprs lidar\n"
    "  laz - compressed las\n"
    "  mol - mdl molecular file format\n"
    "  pdb - protein database file\n"
    "  pcd - point cloud data\n"
    "  ply - stanford format for point cloud\n"
    "  pts - laser scan data\n"
    "  ptx - laser scan data (no transformation support)\n"
    "  sdf - mdl molecular structure definition file\n"
    "  xyz - molecular data file";

namespace {

// A size given at 96 dpi, at the screen's dpi.
int at_dpi(int v) {
  return static_cast<int>(v * global_screen_dpi / 96.0f);
}

void append(std::string* s, const char* format, ...) __attribute__((format(printf, 2, 3)));
void append(std::string* s, const char* format, ...) {
  char line[512];
  va_list ap;
  va_start(ap, format);
  vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  *s += line;
}

std::string grouped(unsigned long long v) {
  char digits[32];
  int2format_str(v, digits);
  return digits;
}

// Takes a window away once its callback has returned: its text display lets go of its buffer
// first, so the buffer can go at once.
void drop_window(Fl_Window** win, Fl_Text_Display* display, Fl_Text_Buffer** buf) {
  if (display) display->buffer(nullptr);
  if (*win) {
    (*win)->hide();
    Fl::delete_widget(*win);
    *win = nullptr;
  }
  delete *buf;
  *buf = nullptr;
}

// The first text display among a window's children.
Fl_Text_Display* display_of(Fl_Window* w) {
  if (!w) return nullptr;
  for (int i = 0; i < w->children(); i++) {
    Fl_Text_Display* d = dynamic_cast<Fl_Text_Display*>(w->child(i));
    if (d) return d;
  }
  return nullptr;
}

// A modal window of w x h titled title with a text display of buf at (x, y) of dw x dh.
Fl_Window* text_window(int w, int h, const char* title, Fl_Text_Buffer* buf, int x, int y, int dw,
                       int dh, int font_size, Fl_Text_Display** display) {
  Fl_Window* win = new Fl_Window(w, h, title);
  Fl_Text_Display* d = new Fl_Text_Display(x, y, dw, dh);
  d->textfont(FL_HELVETICA);
  d->textsize(font_size);
  d->buffer(buf);
  if (display) *display = d;
  return win;
}

// The libraries the program links, each with the words of its credit and the names of its
// licence texts in the embedded table.
struct Credit {
  const char* topic;
  const char* work;
  const char* texts[4];
};

const Credit kCredits[] = {
    {"JPEG support", "libjpeg-turbo and the work of the Independent JPEG Group", {"libjpeg-turbo"}},
    {"12-bit JPEG support", "the DICOM toolkit DCMTK of OFFIS e.V.", {"dcmtk"}},
    {"PNG support", "libpng", {"libpng"}},
    {"PNG writing", "lodepng", {"lodepng"}},
    {"TIFF support", "libtiff", {"libtiff"}},
    {"colour management", "Little CMS 2", {"lcms2"}},
    {"OpenEXR support", "the OpenEXR and Imath libraries", {"openexr", "imath"}},
    {"JPEG 2000 support", "OpenJPEG", {"openjpeg"}},
    {"WebP support", "libwebp", {"libwebp"}},
    {"JPEG XL support", "libjxl", {"libjxl"}},
    {"raw support", "LibRaw", {"libraw"}},
    {"TrueType support",
     "the work of the FreeType Team; portions of this software are copyright The FreeType "
     "Project (www.freetype.org), all rights reserved",
     {"freetype"}},
    {"MPEG-1 support", "libmpeg2", {"libmpeg2"}},
    {"ZIP support", "minizip and zlib", {"minizip", "zlib"}},
    {"SVG drawing", "the cairo graphics library", {"cairo"}},
    {"PostScript support", "Ghostscript", {"ghostscript"}},
    {"XML support", "Xerces-C++ of the Apache Software Foundation", {"xerces-c"}},
    {"Lua scripting", "Lua 5.3 and LuaBitOp", {"lua", "lua-bitop"}},
    {"desktop services", "GLib and GIO", {"glib"}},
    {"X11 support",
     "the X.Org libraries Xlib, Xext, SM and ICE",
     {"libx11", "libxext", "libsm", "libice"}},
    {"built-in font", "the DejaVu fonts, based on Bitstream Vera", {"dejavu-fonts"}},
    {"stroke font",
     "the Hershey Fonts, originally created by Dr. A. V. Hershey while working at the U. S. "
     "National Bureau of Standards",
     {"hershey-fonts"}},
};

const EmbeddedFile* find_licence(const char* name) {
  for (int i = 0; i < licence_file_count; i++)
    if (strcmp(licence_files[i].name, name) == 0) return &licence_files[i];
  return nullptr;
}

void append_licence(std::string* s, const char* name) {
  const EmbeddedFile* f = find_licence(name);
  if (!f) return;
  append(s, "=== %s ===\n\n", name);
  s->append(reinterpret_cast<const char*>(f->data), f->size);
  *s += "\n\n\n";
}

// The about text is kept scrambled in the program: every byte is turned by a key of its own
// that always has its top bit set, so no scrambled ASCII byte is 0.
constexpr unsigned char about_key(size_t i) {
  return static_cast<unsigned char>(0x80 | ((i * 37 + 11) & 0x7F));
}

template <size_t N>
struct Scrambled {
  unsigned char b[N];
};

template <size_t N>
constexpr Scrambled<N> scramble(const char (&text)[N]) {
  Scrambled<N> s{};
  for (size_t i = 0; i + 1 < N; i++)
    s.b[i] = static_cast<unsigned char>(static_cast<unsigned char>(text[i]) ^ about_key(i));
  return s;
}

template <size_t N>
std::string unscramble(const Scrambled<N>& s) {
  std::string t;
  for (size_t i = 0; i + 1 < N; i++) t += static_cast<char>(s.b[i] ^ about_key(i));
  return t;
}

void orientation_cb(Fl_Widget*, void*) {
  cb_jpeg_orientation();
}

void gps_cb(Fl_Widget*, void*) {
  cb_gps_info();
}

constexpr auto kAbout1 = scramble("dax-view");
constexpr auto kAbout2 =
    scramble("a fast viewer for pictures, 3-D models,\n  point clouds, molecules and drawings.");
constexpr auto kAbout3 = scramble("\n\n  Help > Licensing names the work it is built on.");

}  // namespace

std::string info_text_lines() {
  std::string s = "binary size: " + grouped(bin_size);
  if (is_content_nc()) append(&s, "\nnumber of lines: %d", text_lines());
  if (global_ctrlz_state == 3)
    append(&s, "\nloading time: %.3f(%.3f) sec", loading_time, loading_time_only);
  append(&s, "\nscreen dpi: %d", static_cast<int>(global_screen_dpi));
  if (view_is_hex()) return s;
  if (is_content_pdb()) {
    s += "\natoms: " + grouped(static_cast<unsigned long long>(n_atoms > 0 ? n_atoms : 0));
  } else if (is_content_e57() || is_content_pts() || is_content_las()) {
    s += "\npoints: " + grouped(static_cast<unsigned long long>(n_atoms > 0 ? n_atoms : 0));
  } else if (is_content_stl() || is_content_ply() || is_content_xb() || is_content_off()) {
    s += "\ntriangles: " + grouped(static_cast<unsigned long long>(n_atoms > 0 ? n_atoms / 3 : 0));
  } else if (is_content_sdf()) {
    int f = sdf_factor >= 1 ? sdf_factor : 1;  // a grid is never refined by less than 1
    append(&s, "\nknots: %d x %d (h=%.2f)", (sdf_ncol - 1) / f + 1, (sdf_nrow - 1) / f + 1,
           f * zmat_delta);
  } else if (is_content_jpeg()) {
    append(&s, "\ntitle: %s", jpg_title);
    append(&s, "\nmake: %s", jpg_manufacturer);
    append(&s, "\nmodel: %s", jpg_model);
    append(&s, "\ndate file: %s", jpg_date_file);
    append(&s, "\ndate original: %s", jpg_date_orig);
    append(&s, "\nsoftw: %s", jpg_soft);
    append(&s, "\ngps longitude: %s", jpg_longitude);
    append(&s, "\ngps latitude: %s", jpg_latitude);
    if (jpg_have_orientation)
      append(&s, "\norientation: %d", jpg_orientation);
    else
      s += "\norientation:";
  }
  return s;
}

int info_has_jpeg_buttons() {
  return is_content_jpeg() && !view_is_hex();
}

int parse_build_date(const char* date, int* yy, int* mm, int* dd) {
  static const char months[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  if (!date || strlen(date) != 11 || date[3] != ' ' || date[6] != ' ') return 0;
  int m = 0;
  while (m < 12 && strncmp(months + 3 * m, date, 3) != 0) m++;
  int d = 0, y = 0;
  if (m == 12 || sscanf(date + 4, "%2d %4d", &d, &y) != 2 || d < 1 || d > 31) return 0;
  *yy = y % 100;
  *mm = m + 1;
  *dd = d;
  return 1;
}

std::string licensing_text() {
  int yy = 0, mm = 0, dd = 0;
  parse_build_date(__DATE__, &yy, &mm, &dd);
  std::string s;
  append(&s, "=== This software build: %02d%02d%02d ===\n\n", yy, mm, dd);
  append(&s,
         " * GUI: this software is based in part on the work of the FLTK project "
         "(https://www.fltk.org), version %d.%d.%d.\n",
         FL_MAJOR_VERSION, FL_MINOR_VERSION, FL_PATCH_VERSION);
  if (global_ctrlz_state == 3) append(&s, " * compiler: %s\n", __VERSION__);
  for (const Credit& c : kCredits)
    append(&s, " * %s: this software is based in part on the work of %s.\n", c.topic, c.work);
  s += " * world map: NASA Visible Earth (Blue Marble), public domain.\n\n\n";
  append_licence(&s, "fltk");
  for (const Credit& c : kCredits)
    for (const char* name : c.texts)
      if (name) append_licence(&s, name);
  for (const char* common : {"LGPL-2", "LGPL-2.1", "GPL-2", "Apache-2.0"})
    append_licence(&s, common);
  return s;
}

std::string about_text() {
  int yy = 0, mm = 0, dd = 0;
  parse_build_date(__DATE__, &yy, &mm, &dd);
  char version[32];
  snprintf(version, sizeof version, "%02d/%d\n  ", yy, mm);
  return unscramble(kAbout1) + "   ver " + version + unscramble(kAbout2) + unscramble(kAbout3);
}

void cancel_info_view(Fl_Widget*, void*) {
  drop_window(&info_window, info_text, &info_msg);
  info_text = nullptr;
  info_orientation = info_gps = nullptr;
}

void cancel_help_view(Fl_Widget*, void*) {
  drop_window(&help_window, display_of(help_window), &help_msg);
}

void cancel_licensing_view(Fl_Widget*, void*) {
  drop_window(&licensing_window, display_of(licensing_window), &licensing_msg);
}

void cb_info(Fl_Widget*, void*) {
  cancel_info_view(nullptr, nullptr);
  info_msg = new Fl_Text_Buffer();
  info_msg->text(info_text_lines().c_str());
  const int h = 300, bh = btn_hgt(), y = h - bh - border_spc();
  info_window =
      text_window(600, h, "Info", info_msg, 15, 15, 570, h - at_dpi(60), text_sz(), &info_text);
  if (info_has_jpeg_buttons()) {
    info_orientation = new Fl_Button(390 - 2 * btn_spc() - border_spc(), y, 70, bh, "Orientation");
    info_orientation->labelsize(text_sz());
    info_orientation->callback(orientation_cb);
    info_gps = new Fl_Button(460 - btn_spc() - border_spc(), y, 70, bh, "GPS");
    info_gps->labelsize(text_sz());
    info_gps->callback(gps_cb);
  }
  Fl_Return_Button* close = new Fl_Return_Button(530 - border_spc(), y, 70, bh, "Close");
  close->labelsize(text_sz());
  close->callback(cancel_info_view);
  info_window->end();
  info_window->callback(cancel_info_view);
  info_window->set_modal();
  info_window->show();
}

void cb_help(Fl_Widget*, void*) {
  cancel_help_view(nullptr, nullptr);
  help_msg = new Fl_Text_Buffer();
  help_msg->text(help_text);
  const int bh = btn_hgt();
  help_window =
      text_window(450, 490, "Help", help_msg, 20, 20, 410, 490 - at_dpi(60), at_dpi(12), nullptr);
  Fl_Return_Button* close = new Fl_Return_Button(368, 478 - bh, 70, bh, "Close");
  close->labelsize(text_sz());
  close->callback(cancel_help_view);
  help_window->end();
  help_window->callback(cancel_help_view);
  help_window->set_modal();
  help_window->show();
}

void cb_licensing(Fl_Widget*, void*) {
  cancel_licensing_view(nullptr, nullptr);
  licensing_msg = new Fl_Text_Buffer();
  licensing_msg->text(licensing_text().c_str());
  const int w = at_dpi(450), h = at_dpi(410), bh = btn_hgt();
  licensing_window = text_window(w, h, "Licensing Information", licensing_msg, 20, 20,
                                 w - at_dpi(40), h - at_dpi(60), at_dpi(12), nullptr);
  Fl_Return_Button* close = new Fl_Return_Button(w - at_dpi(12) - at_dpi(70), h - at_dpi(12) - bh,
                                                 at_dpi(70), bh, "Close");
  close->labelsize(text_sz());
  close->callback(cancel_licensing_view);
  licensing_window->end();
  licensing_window->callback(cancel_licensing_view);
  licensing_window->set_modal();
  licensing_window->show();
}

void cb_about(Fl_Widget*, void*) {
  deactivate_aux();
  std::string text = about_text();
  fl_message_font(FL_HELVETICA, at_dpi(12));
  ui->message(text.c_str());
}

}  // namespace dax
