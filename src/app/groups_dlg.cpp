#include "app/groups_dlg.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Window.H>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "app/label_text.h"
#include "app/open.h"
#include "app/reader_table.h"
#include "core/choosers.h"
#include "core/compose.h"
#include "core/content.h"
#include "core/display.h"
#include "core/filebuf.h"
#include "core/filekind.h"
#include "core/image.h"
#include "core/imgops.h"
#include "core/openfile.h"
#include "core/status.h"
#include "core/ui.h"
#include "platform/memory.h"
#include "raster/gif.h"
#include "raster/jpeg.h"
#include "render3d/groups.h"
#include "render3d/render3d.h"

namespace dax {

namespace {

Fl_Window* view_window;                    // the open dialog
bool image_face;                           // the dialog shows the channels of a raster image
int n_buttons;                             // group buttons, or 4 channel buttons
Fl_Check_Button* btns[kMaxGroups];         // the group buttons, or red, green, blue and alpha
Fl_Output* l_file;                         // "Image: ", the background picture's path
Fl_Round_Button *bblack, *bgray, *bwhite;  // the ground radio buttons

// Pixels of img_content that its block holds.
int64_t valid_pixels() {
  int64_t n = static_cast<int64_t>(image_xres) * image_yres;
  return img_content && image_xres > 0 && image_yres > 0 && n <= img_allocated ? n : 0;
}

// The group number at sorted position i, or -1.
int group_at(int i) {
  if (i < 0 || i >= groups_size() || i >= kMaxGroups || !grp_sort || !grp_show) return -1;
  int g = grp_sort[i];
  return g >= 0 && g < kMaxGroups ? g : -1;
}

// The scene drawn again in full and shown. Only a scene is drawn: stale groups of an earlier
// scene must never paint over a raster image.
void redraw_scene() {
  if (is_content_render()) {
    PaintNew(0, 0, 0, 0);
    image_post(width, height, 1);
    upd_rgb(0);
  }
  cursor_default();
}

void set_all_groups(int shown) {
  for (int i = 0; i < n_buttons && !image_face; i++)
    if (btns[i]) btns[i]->value(shown);
  for (int i = 0; i < groups_size(); i++) {
    int g = group_at(i);
    if (g >= 0) grp_show[g] = static_cast<unsigned char>(shown);
  }
  if (view_window) view_window->redraw();
  cursor_wait();
  redraw_scene();
}

// ---- The other file's picture -----------------------------------------------------------------

// The content kinds of raster pictures.
bool raster_kind(int k) {
  return k == kind_image || k == kind_jpeg || k == kind_jxl || k == kind_exr || k == kind_xpm;
}

// Reads path whole into a block of its own; null when it is no regular file, empty, too large
// or cannot be read.
unsigned char* read_whole(const std::string& path, uint64_t* size) {
  struct stat st;
  if (path.empty() || path.size() >= kPathMax || stat(path.c_str(), &st) != 0 ||
      !S_ISREG(st.st_mode) || st.st_size <= 0 || static_cast<uint64_t>(st.st_size) >= kMaxFileSize)
    return nullptr;
  *size = static_cast<uint64_t>(st.st_size);
  FILE* fp = dax_fopen(path.c_str(), "rb");
  if (!fp) return nullptr;
  unsigned char* block = static_cast<unsigned char*>(big_alloc(*size));
  bool ok = block && fread(block, 1, *size, fp) == *size;
  fclose(fp);
  if (!ok) {
    big_free(block);
    return nullptr;
  }
  return block;
}

// Everything the dispatch changes about the open file, apart from the image.
struct OpenFileState {
  unsigned char* bin = nullptr;
  uint64_t size = 0, capacity = 0;
  char name[kPathMax];
  unsigned char flags[kExtensionFlags];
  int kind = 0, pictures = 0, entry = 0;
  int remembered[6] = {};
  int images = 0, subimage = 0, rendered = 0, error_screen = 0;
  char title[64], manufacturer[32], model[32], soft[64], date_file[32], date_orig[32], latitude[32],
      longitude[32];
  int orientation = 0, have_orientation = 0;
  int64_t orientation_pos = -1;
  int gif_play = 0, gif_delay = 0, gif_clear = 0, gif_ax = 1, gif_ay = 1;
  unsigned char show_rgba[4];
};

int* const remembered_entries[6] = {&choice_image, &choice_jpeg, &choice_jxl,
                                    &choice_exr,   &choice_xpm,  &choice_lgo};

void save_state(OpenFileState& s) {
  s.bin = bin_content, s.size = bin_size, s.capacity = bin_capacity;
  memcpy(s.name, openfilename, sizeof s.name);
  memcpy(s.flags, extension, sizeof s.flags);
  s.kind = content;
  s.pictures = is_content_other_image();
  s.entry = choice_value();
  for (int i = 0; i < 6; i++) s.remembered[i] = *remembered_entries[i];
  s.images = n_img, s.subimage = current_subimage, s.rendered = is_rendered;
  s.error_screen = display_error;
  memcpy(s.title, jpg_title, sizeof s.title);
  memcpy(s.manufacturer, jpg_manufacturer, sizeof s.manufacturer);
  memcpy(s.model, jpg_model, sizeof s.model);
  memcpy(s.soft, jpg_soft, sizeof s.soft);
  memcpy(s.date_file, jpg_date_file, sizeof s.date_file);
  memcpy(s.date_orig, jpg_date_orig, sizeof s.date_orig);
  memcpy(s.latitude, jpg_latitude, sizeof s.latitude);
  memcpy(s.longitude, jpg_longitude, sizeof s.longitude);
  s.orientation = jpg_orientation, s.have_orientation = jpg_have_orientation;
  s.orientation_pos = jpg_orientation_pos;
  s.gif_play = play_gif, s.gif_delay = delay_gif, s.gif_clear = clear_background;
  s.gif_ax = gif_aspect_x, s.gif_ay = gif_aspect_y;
  memcpy(s.show_rgba, global_show_rgba, sizeof s.show_rgba);
}

// Enters the saved content kind again (its menu and chooser items).
void enter_saved_kind(const OpenFileState& s) {
  switch (s.kind) {
    case kind_image:
      set_content_other_image(s.pictures);
      break;
    case kind_jpeg:
      set_content_jpeg(1);
      break;
    case kind_jxl:
      set_content_jxl(1);
      break;
    case kind_lgo:
      set_content_lgo(1);
      break;
    case kind_exr:
      set_content_exr();
      break;
    case kind_ttf:
      set_content_ttf();
      break;
    case kind_xpm:
      set_content_xpm();
      break;
    default:
      content = s.kind;
      break;
  }
}

void restore_state(const OpenFileState& s) {
  bin_clear();
  bin_content = s.bin, bin_size = s.size, bin_capacity = s.capacity;
  memcpy(openfilename, s.name, sizeof s.name);
  memcpy(extension, s.flags, sizeof s.flags);
  enter_saved_kind(s);
  for (int i = 0; i < 6; i++) *remembered_entries[i] = s.remembered[i];
  choice_set(s.entry);
  n_img = s.images, current_subimage = s.subimage, is_rendered = s.rendered;
  display_error = s.error_screen;
  memcpy(jpg_title, s.title, sizeof s.title);
  memcpy(jpg_manufacturer, s.manufacturer, sizeof s.manufacturer);
  memcpy(jpg_model, s.model, sizeof s.model);
  memcpy(jpg_soft, s.soft, sizeof s.soft);
  memcpy(jpg_date_file, s.date_file, sizeof s.date_file);
  memcpy(jpg_date_orig, s.date_orig, sizeof s.date_orig);
  memcpy(jpg_latitude, s.latitude, sizeof s.latitude);
  memcpy(jpg_longitude, s.longitude, sizeof s.longitude);
  jpg_orientation = s.orientation, jpg_have_orientation = s.have_orientation;
  jpg_orientation_pos = s.orientation_pos;
  play_gif = s.gif_play, delay_gif = s.gif_delay, clear_background = s.gif_clear;
  gif_aspect_x = s.gif_ax, gif_aspect_y = s.gif_ay;
  memcpy(global_show_rgba, s.show_rgba, sizeof s.show_rgba);
}

// The chooser of the load buttons; "" when nothing was chosen.
std::string choose_file() {
  std::string path;
  int result = run_file_chooser({false, "Choose file", " \t*", nullptr}, &path);
  return result == 0 && !path.empty() && path.size() <= kChosenPathMax ? path : std::string();
}

// Gives the image its earlier pixels back from the undo copy, which is freed; after another
// file was decoded, its earlier size first. 1 when the size cannot be had again.
int put_image_back(int w, int h, bool decoded) {
  int r = 0;
  // The GIF reader keeps the frame count and logical screen of the file it read last: an open
  // GIF counts its own again, or its next frames would be composed on the other file's screen.
  if (decoded && extension[ext_gif] && bin_content) row_of_flag(ext_gif)->count();
  if (decoded) {
    r = img_alloc(w, h);
    if (r == 0) image_post(w, h, 1);
  }
  restore_current_img();
  reset_img_backup();
  return r;
}

void report_unread(const std::string& path) {
  char msg[kPathMax + 32];
  snprintf(msg, sizeof msg, "error reading %s\n", path.c_str());
  set_status(msg);
}

void set_ground(unsigned char g) {
  global_image_bkg = g;
  upd_rgb(0);
  ui->flush();
}

// ---- Building the dialog ----------------------------------------------------------------------

void cb_close_groups(Fl_Widget*, void*) {
  cancel_groups_view();
}

Fl_Button* row_button(int x, int y, const char* label, Fl_Callback* cb) {
  Fl_Button* b = new Fl_Button(x, y, 70, btn_hgt(), label);
  b->labelsize(text_sz());
  b->callback(cb);
  return b;
}

void close_button(int W, int H) {
  Fl_Return_Button* b = new Fl_Return_Button(W - 70 - border_spc(), H - btn_hgt() - border_spc(),
                                             70, btn_hgt(), "Close");
  b->labelsize(text_sz());
  b->callback(cb_close_groups);
}

void build_group_face() {
  int n = groups_size();
  if (n > kMaxGroups) n = kMaxGroups;
  GroupsLayout L = groups_layout(n, text_sz() + 8);
  int r = text_sz() + 8;
  Fl_Window* win = new Fl_Window(L.win_w, L.win_h, groups_title());
  view_window = win;
  n_buttons = n;
  for (int i = 0; i < n; i++) {
    char name[kGroupName];
    get_group_name(i, name);
    name[kGroupName - 1] = 0;
    Fl_Check_Button* b =
        new Fl_Check_Button(L.column_w * (i / L.rows) + 15, r * (i % L.rows) + 15, L.column_w, r);
    b->copy_label(label_text(name, LabelKind::button).c_str());
    b->labelsize(text_sz());
    int g = group_at(i);
    b->value(g >= 0 && grp_show[g] ? 1 : 0);
    b->callback(cb_btn, reinterpret_cast<void*>(static_cast<fl_intptr_t>(i)));
    btns[i] = b;
  }
  int W = L.win_w, H = L.win_h, bs = border_spc(), y = H - btn_hgt() - bs;
  row_button(W - 210 - 3 * bs, y, "All", [](Fl_Widget*, void*) { groups_all(); });
  row_button(W - 140 - 2 * bs, y, "None", [](Fl_Widget*, void*) { groups_none(); });
  close_button(W, H);
}

Fl_Check_Button* channel_button(int x, int y, int w, const char* label, int i) {
  Fl_Check_Button* b = new Fl_Check_Button(x, y, w, btn_hgt(), label);
  b->labelsize(text_sz());
  b->value(global_show_rgba[i] ? 1 : 0);
  b->callback(cb_btn_rgb, reinterpret_cast<void*>(static_cast<fl_intptr_t>(i)));
  return b;
}

Fl_Round_Button* ground_button(int y, const char* label, Fl_Callback* cb, int value) {
  Fl_Round_Button* b = new Fl_Round_Button(20, y, 70, btn_hgt(), label);
  b->type(FL_RADIO_BUTTON);
  b->labelsize(text_sz());
  b->value(global_image_bkg == value ? 1 : 0);
  b->callback(cb);
  return b;
}

void build_image_face() {
  const int W = 400, H = 260, bs = border_spc();
  Fl_Window* win = new Fl_Window(W, H, groups_title());
  view_window = win;
  n_buttons = 4;
  btns[0] = channel_button(15, 35, 50, "red", 0);
  btns[1] = channel_button(135, 35, 50, "green", 1);
  btns[2] = channel_button(255, 35, 50, "blue", 2);
  btns[3] = channel_button(15, 75, 120, "alpha", 3);
  row_button(W - 280 - 4 * bs, 75, "Invert", [](Fl_Widget*, void*) { apply_invert(); });
  row_button(W - 210 - 3 * bs, 75, "Apply", [](Fl_Widget*, void*) { apply_alpha(); });
  row_button(W - 140 - 2 * bs, 75, "Clear", [](Fl_Widget*, void*) { clear_alpha(); });
  row_button(W - 70 - bs, 75, "Load", [](Fl_Widget*, void*) { load_alpha(); });
  Fl_Box* frame = new Fl_Box(10, 125, 380, 80, "Background");
  frame->box(FL_ENGRAVED_FRAME);
  frame->labelfont(6);
  frame->labelsize(text_sz());
  frame->align(FL_ALIGN_TOP | FL_ALIGN_LEFT);
  bblack = ground_button(
      135, "Black", [](Fl_Widget*, void*) { cb_btn_black(); }, 0);
  bgray = ground_button(
      155, "Gray", [](Fl_Widget*, void*) { cb_btn_gray(); }, 1);
  bwhite = ground_button(
      175, "White", [](Fl_Widget*, void*) { cb_btn_white(); }, 2);
  row_button(W - 140 - 3 * bs, 135, "Clear", [](Fl_Widget*, void*) { cb_clear_bkg(); });
  row_button(W - 70 - 2 * bs, 135, "Load", [](Fl_Widget*, void*) { load_bkg(); });
  l_file = new Fl_Output(W - 210 - 4 * bs, 172, 210 + 2 * bs, 20, "Image: ");
  l_file->labelsize(text_sz());
  l_file->textsize(text_sz());
  l_file->value(backg_filename);
  close_button(W, H);
}

}  // namespace

// ---- Layout -----------------------------------------------------------------------------------

GroupsLayout groups_layout(int n, int r) {
  if (n < 0) n = 0;
  int c = (n + 24) / 25;
  if (c < 1) c = 1;  // no groups: one empty column
  GroupsLayout L{c, 25, 190, 400, 25 * r + 80};
  if (c == 1) {
    if (n <= 14) L.win_h = n * r + 80;
  } else if (c == 2) {
    L.rows = (n + 1) / 2;
    L.column_w = 140;
    if (n <= 39) L.win_h = L.rows * r + 80;
  } else if (c == 3) {
    L.column_w = 120;
  } else {
    L.column_w = 50;
    L.win_w = n >= 401 ? 1050 : 850;
  }
  return L;
}

const char* groups_title() {
  if (is_content_dxf()) return "Layers";
  if (is_content_pdb()) return "Chains";
  if (is_content_image()) return "Channels";
  return "Groups";
}

// ---- Groups -----------------------------------------------------------------------------------

void set_group_shown(int i, int shown) {
  int g = group_at(i);
  if (g < 0) return;
  cursor_wait();
  grp_show[g] = shown ? 1 : 0;
  redraw_scene();
}

void cb_btn(Fl_Widget* w, void* data) {
  if (busy) return;
  int i = static_cast<int>(reinterpret_cast<fl_intptr_t>(data));
  set_group_shown(i, static_cast<Fl_Button*>(w)->value());
}

void groups_all() {
  if (busy) return;
  set_all_groups(1);
}

void groups_none() {
  if (busy) return;
  set_all_groups(0);
}

void deactivate_aux() {
  printf("***** deactivate_aux ******\n");
  if (groups_size() < 2) return;
  for (int i = 0; i < groups_size(); i++) {
    char name[kGroupName];
    get_group_name(i, name);
    if (strcmp(name, "aux") == 0) {
      int g = group_at(i);
      if (g >= 0) grp_show[g] = 0;
      break;
    }
  }
  if (busy) return;
  redraw_scene();
}

// ---- Channels and ground ----------------------------------------------------------------------

void cb_btn_rgb(Fl_Widget* w, void* data) {
  int i = static_cast<int>(reinterpret_cast<fl_intptr_t>(data));
  if (i < 0 || i > 3) return;
  cursor_wait();
  global_show_rgba[i] = static_cast<Fl_Button*>(w)->value() ? 1 : 0;
  upd_rgb(0);
  cursor_default();
}

void cb_btn_black() {
  set_ground(0);
}
void cb_btn_gray() {
  set_ground(1);
}
void cb_btn_white() {
  set_ground(2);
}

void invert_alpha_pass() {
  int64_t n = valid_pixels();
  float* p = img_content;
  for (int64_t i = 0; i < n; i++, p += 4) p[3] = 1.0f - p[3];
}

void flatten_alpha_pass(float ground) {
  int64_t n = valid_pixels();
  float* p = img_content;
  for (int64_t i = 0; i < n; i++, p += 4) {
    float a = p[3];
    for (int c = 0; c < 3; c++) p[c] = p[c] * a + (1.0f - a) * ground;
    p[3] = 1.0f;
  }
}

void mask_alpha_pass(const float* mask, int a, int b) {
  if (!valid_pixels()) return;
  for (int y = 0; y < image_yres; y++) {
    float* p = img_content + array4(image_xres, y, 0);
    for (int x = 0; x < image_xres; x++, p += 4)
      p[3] = mask && x < a && y < b ? mask[static_cast<int64_t>(y) * a + x] : 1.0f;
  }
}

void apply_invert() {
  if (busy) return;
  cursor_wait();
  invert_alpha_pass();
  upd_rgb(0);
  cursor_default();
}

void apply_alpha() {
  if (busy) return;
  float ground = global_image_bkg == 0 ? 0.0f : global_image_bkg == 2 ? 1.0f : 0.7f;
  cursor_wait();
  flatten_alpha_pass(ground);
  upd_rgb(0);
  cursor_default();
}

void clear_alpha() {
  if (busy) return;
  cb_opaque(nullptr, nullptr);
  ui->flush();
}

void cb_clear_bkg() {
  if (busy) return;
  reallocate_background(0, 0);
  backg_filename[0] = 0;
  if (l_file) l_file->value("");
  upd_rgb(0);
}

// ---- Loading from another file ----------------------------------------------------------------

int decode_other_raster(const std::string& path) {
  uint64_t size = 0;
  unsigned char* block = read_whole(path, &size);
  if (!block) return 1;
  OpenFileState saved;
  save_state(saved);
  bin_content = block, bin_size = bin_capacity = size;
  snprintf(openfilename, kPathMax, "%s", path.c_str());
  check_file_extensions();
  const ReaderRow* row = row_of_open_file();
  int result = 1;
  if (row && raster_kind(row->content_kind)) {
    is_rendered = 0;
    int r = do_interpret(1, 1);
    result = r == 0 && !display_error && is_content_image() && valid_pixels() ? 0 : 2;
  }
  restore_state(saved);
  return result;
}

void load_bkg() {
  BusyGuard guard;
  if (!guard.ok) return;
  int w = image_xres, h = image_yres;
  if (backup_current_img()) return;
  std::string path = choose_file();
  if (path.empty()) {
    put_image_back(w, h, false);
    upd_rgb(0);
    return;
  }
  cursor_wait();
  int r = decode_other_raster(path);
  if (r) {
    put_image_back(w, h, r == 2);
    report_unread(path);
  } else if (reallocate_background(image_xres, image_yres) == 0) {
    int64_t n = static_cast<int64_t>(image_xres) * image_yres;
    for (int64_t i = 0; i < n; i++)
      for (int c = 0; c < 3; c++) img_background[i * 3 + c] = img_content[i * 4 + c];
    snprintf(backg_filename, sizeof backg_filename, "%s", path.c_str());
    put_image_back(w, h, true);
  } else {
    put_image_back(w, h, true);  // "mem err" was said, and no background picture stays
  }
  if (l_file) l_file->value(backg_filename);
  upd_rgb(0);
  cursor_default();
}

void load_alpha() {
  BusyGuard guard;
  if (!guard.ok) return;
  int w = image_xres, h = image_yres;
  if (backup_current_img()) return;
  std::string path = choose_file();
  if (path.empty()) {
    put_image_back(w, h, false);
    upd_rgb(0);
    return;
  }
  cursor_wait();
  float* mask = nullptr;
  int a = 0, b = 0;
  int r = decode_other_raster(path);
  if (r) {
    report_unread(path);
  } else {
    do_bw(1);
    a = image_xres, b = image_yres;
    uint64_t bytes = static_cast<uint64_t>(a) * b * sizeof(float);
    if (memory_fits(bytes)) mask = static_cast<float*>(malloc(bytes));
    if (mask) {
      for (int64_t i = 0; i < static_cast<int64_t>(a) * b; i++) mask[i] = img_content[i * 4];
    } else {
      printf("mem err\n");
    }
  }
  if (put_image_back(w, h, r != 1) == 0 && mask) mask_alpha_pass(mask, a, b);
  free(mask);
  upd_rgb(0);
  cursor_default();
}

// ---- The dialog -------------------------------------------------------------------------------

void cb_groups(Fl_Widget*, void*) {
  if (busy) return;
  cancel_groups_view();
  image_face = is_content_image() != 0;
  if (image_face) {
    upd_rgb(0);
    ui->flush();
    build_image_face();
  } else {
    build_group_face();
  }
  view_window->end();
  view_window->set_modal();
  view_window->callback(cb_close_groups);
  view_window->show();
}

void cancel_groups_view() {
  if (view_window) {
    view_window->hide();
    Fl::delete_widget(view_window);  // with every button in it
  }
  view_window = nullptr;
  n_buttons = 0;
  for (Fl_Check_Button*& b : btns) b = nullptr;
  l_file = nullptr;
  bblack = bgray = bwhite = nullptr;
}

Fl_Window* groups_window() {
  return view_window;
}

}  // namespace dax
