#include "app/prefs.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Float_Input.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input_Choice.H>
#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <cmath>

#include "core/colorspace.h"
#include "core/content.h"
#include "core/display.h"
#include "core/image.h"
#include "core/settings.h"
#include "core/status.h"
#include "core/ui.h"
#include "model_io/model_io.h"
#include "raster/jpeg.h"
#include "render3d/render3d.h"
#include "render3d/scene.h"

namespace dax {

int rgb_mode_back;
int print_min_border;
int show_3d_axes = 1;

namespace {

// The open dialog and its type.
int options_type;
Fl_Window* view_window;
// The settings the redraws compare with, noted as the dialog opened.
int save_contour, save_inch;
// The "stl uni color" box is offered (type 3 with STL content).
bool offers_stl_uni;

// The controls; null when the layout has none.
Fl_Int_Input* jpg_compr_input;
Fl_Input_Choice* rgb_input;
Fl_Check_Button* print_min_border_input;
Fl_Check_Button* show_coordinates_input;
Fl_Check_Button* stl_uni_color_input;
Fl_Check_Button* dxf_inch_input;
Fl_Check_Button* contour_input;
Fl_Float_Input* e57_radius_input;
Fl_Check_Button* stereo_by_angle_only_input;

// strtod reads what atof reads; not-a-number counts as text that does not parse.
double number_of(const char* text) {
  double v = text ? strtod(text, nullptr) : 0.0;
  return std::isnan(v) ? 0.0 : v;
}

// The scene drawn again in full, then shown (the axes setting changed).
void redraw_render_content() {
  if (!is_content_render()) return;
  PaintNew(0, 0, 0, 0);
  image_post(width, height, 1);
  upd_rgb(1);
  ui->check();
}

int scaled(double v) {
  return static_cast<int>(v * global_screen_dpi / 96.0);
}

void clear_controls() {
  jpg_compr_input = nullptr;
  rgb_input = nullptr;
  print_min_border_input = nullptr;
  show_coordinates_input = nullptr;
  stl_uni_color_input = nullptr;
  dxf_inch_input = nullptr;
  contour_input = nullptr;
  e57_radius_input = nullptr;
  stereo_by_angle_only_input = nullptr;
}

void destroy_dialog() {
  if (view_window) {
    view_window->hide();
    Fl::delete_widget(view_window);
  }
  view_window = nullptr;
  clear_controls();
}

int state_of(Fl_Check_Button* b) {
  return b && b->value() ? 1 : 0;
}

// The state of the controls that exist; the others read as their settings stand.
PrefsState read_controls() {
  PrefsState s;
  s.quality = jpg_compr_input ? jpg_compr_input->value() : "";
  s.rgb = rgb_input ? rgb_input->value() : "standard";
  s.min_border = state_of(print_min_border_input);
  s.axes = show_coordinates_input ? state_of(show_coordinates_input) : show_3d_coords;
  s.stl_uni = stl_uni_color_input ? state_of(stl_uni_color_input) : stl_uni_color;
  s.inch = dxf_inch_input ? state_of(dxf_inch_input) : show_dxf_inch;
  s.contours = contour_input ? state_of(contour_input) : sdf_contours;
  s.radius = e57_radius_input ? e57_radius_input->value() : "";
  s.toe_in =
      stereo_by_angle_only_input ? state_of(stereo_by_angle_only_input) : stereo_by_angle_only;
  return s;
}

void apply_and_close() {
  options_apply(read_controls());
  destroy_dialog();
}

void cb_close(Fl_Widget*, void*) {
  apply_and_close();
}
void cb_cancel(Fl_Widget*, void*) {
  cancel_options_view();
}

Fl_Check_Button* check_button(int x, int y, int w, const char* label, int value, const char* tip) {
  Fl_Check_Button* b = new Fl_Check_Button(x, y, w, 20, label);
  b->labelsize(text_sz());
  b->value(value ? 1 : 0);
  b->tooltip(tip);
  return b;
}

// The three controls the image layouts share: quality, colour space and border.
void quality_input() {
  jpg_compr_input = new Fl_Int_Input(170, 35, 100, 20, "Jpeg Quality (1..100): ");
  jpg_compr_input->labelsize(text_sz());
  jpg_compr_input->textsize(text_sz());
  char text[32];
  snprintf(text, sizeof text, "%d", jpg_qual);
  jpg_compr_input->value(text);
}

void colour_space_input() {
  rgb_input = new Fl_Input_Choice(170, 60, 100, 20, "RGB Space: ");
  rgb_input->labelsize(text_sz());
  rgb_input->textsize(text_sz());
  rgb_input->add("standard");
  rgb_input->add("advanced");
  rgb_input->value(rgb_mode_back ? 1 : 0);
}

void border_input() {
  print_min_border_input = check_button(170, 85, 180, "Min. Border", print_min_border,
                                        "Print images with minimum border.");
}

Fl_Group* framed_group(int x, int y, int w, int h, const char* label) {
  Fl_Group* g = new Fl_Group(x, y, w, h, label);
  g->box(FL_ENGRAVED_FRAME);
  g->labelfont(6);
  g->labelsize(text_sz());
  return g;
}

void buttons(int cancel_x, int close_x, int y, int w, Fl_Callback* close) {
  Fl_Button* cancel = new Fl_Button(cancel_x, y, w, btn_hgt(), "Cancel");
  cancel->labelsize(text_sz());
  cancel->callback(cb_cancel);
  Fl_Return_Button* ok = new Fl_Return_Button(close_x, y, w, btn_hgt(), "Close");
  ok->labelsize(text_sz());
  ok->callback(close);
}

void build_empty_layout(Fl_Window* win) {
  colour_space_input();
  int b = scaled(70);
  int y = win->h() - btn_hgt() - border_spc();
  buttons(win->w() - 2 * b - border_spc() - btn_spc(), win->w() - b - border_spc(), y, b, cb_close);
}

void build_image_layout() {
  quality_input();
  colour_space_input();
  border_input();
  buttons(194, 274, 127, 70, cb_close);
}

void build_full_layout(int type) {
  Fl_Group* image = framed_group(26, 26, 315, 90, "Image Options");
  quality_input();
  colour_space_input();
  border_input();
  image->end();
  Fl_Group* other = framed_group(26, 140, 315, 175, "Non-Image Options");
  if (type != 4)
    show_coordinates_input = check_button(170, 150, 150, "Show Coordinate Axes", show_3d_coords,
                                          "Show coordinate axes in 3d views.");
  if (offers_stl_uni)
    stl_uni_color_input = check_button(170, 175, 150, "stl uni color", stl_uni_color,
                                       "Ignore attribute colors in stl format.");
  if (type == 4)
    dxf_inch_input = check_button(170, 275, 150, "inch", show_dxf_inch, "Dxf coordinates in inch.");
  if (type == 2)
    contour_input = check_button(170, 200, 150, "Contours", sdf_contours,
                                 "sdf: show contours in xy-coord plot (astig).");
  if (type == 3) {
    e57_radius_input = new Fl_Float_Input(170, 225, 100, 20, "Particle radius factor: ");
    e57_radius_input->labelsize(text_sz());
    e57_radius_input->textsize(text_sz());
    char text[64];
    snprintf(text, sizeof text, "%.1f", static_cast<double>(particle_radius));
    e57_radius_input->value(text);
  }
  stereo_by_angle_only_input =
      check_button(170, 250, 150, "Toe-in", stereo_by_angle_only,
                   "For stereo views use always toe-in / disable parallax.");
  other->end();
  buttons(194, 274, 327, 70, cb_close);
}

}  // namespace

int quality_from_text(const char* text) {
  double v = number_of(text);
  if (v < 1) return 1;  // 0 .. 1 truncate to 0, which reads as 1
  if (v > 100) return 100;
  return static_cast<int>(v);
}

float radius_from_text(const char* text) {
  double v = text ? strtod(text, nullptr) : 0.0;
  if (v > 8) return 8.0f;
  return v > 0.2 ? static_cast<float>(v) : 0.2f;  // not-a-number gives 0.2 too
}

void options_begin(int type) {
  options_type = type;
  save_contour = sdf_contours;
  save_inch = show_dxf_inch;
  offers_stl_uni = type == 3 && is_content_stl();
}

void options_apply(const PrefsState& s) {
  int t = options_type;
  if (t >= 1) jpg_qual = quality_from_text(s.quality);
  // The mode the colour-space command really set is what the dialog shows next time: with no
  // pixel image open the command does nothing, and the dialog must not claim the advanced mode.
  bool advanced = s.rgb && strcmp(s.rgb, "advanced") == 0;
  if (advanced && rgb_mode_back == 0) {
    rgb_adobe_cb();
    rgb_mode_back = rgb_mode;
  } else if (!advanced && rgb_mode_back == 1) {
    rgb_std_cb();
    rgb_mode_back = rgb_mode;
  }
  if (t == 2 || t == 3 || t == 5) {
    show_3d_coords = s.axes ? 1 : 0;
    if (show_3d_coords != show_3d_axes) {
      redraw_render_content();
      show_3d_axes = show_3d_coords;
    }
  }
  if (t == 3 && offers_stl_uni) stl_uni_color = s.stl_uni ? 1 : 0;
  if (t == 4) {
    show_dxf_inch = s.inch ? 1 : 0;
    if (show_dxf_inch != save_inch) {
      dxf_zoom_auto();
      PaintNew(0, 0, 0, 0);
      upd_rgb(0);
    }
  }
  if (t >= 1) print_min_border = s.min_border ? 1 : 0;
  if (t == 2) {
    sdf_contours = s.contours ? 1 : 0;
    if (sdf_contours != save_contour) {
      PaintNew(1, 1, 0, 0);
      upd_rgb(0);
    }
  }
  if (t == 3) particle_radius = radius_from_text(s.radius);
  if (t >= 2) stereo_by_angle_only = s.toe_in ? 1 : 0;
}

void cb_options(Fl_Widget*, void* data) {
  int type = static_cast<int>(reinterpret_cast<fl_intptr_t>(data));
  if (type < 0 || type > 5) type = 0;
  destroy_dialog();
  options_begin(type);
  int w = scaled(362);
  int h = scaled(type == 0 ? 165 : type == 1 ? 175 : 365);
  Fl_Window* win = new Fl_Window(w, h, type == 1 ? "Preferences / Image" : "Preferences");
  view_window = win;
  if (type == 0)
    build_empty_layout(win);
  else if (type == 1)
    build_image_layout();
  else
    build_full_layout(type);
  win->end();
  win->set_modal();
  win->callback(cb_cancel);  // the close box and Escape: nothing is applied
  win->show();
}

void close_options_empty_view() {
  apply_and_close();
}
void close_options_image_view() {
  apply_and_close();
}
void close_options_view() {
  apply_and_close();
}

void cancel_options_view() {
  destroy_dialog();
}

Fl_Window* options_window() {
  return view_window;
}

}  // namespace dax
