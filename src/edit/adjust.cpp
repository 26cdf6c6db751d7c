// The five adjustment dialogs share one form: a slider, "Update View", "OK" and "Cancel" over an
// undo copy of the image. Each kind differs only in its texts, its slider and its effect.
#include "edit/adjust.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Slider.H>
#include <FL/Fl_Window.H>
#include <math.h>
#include <stdio.h>

#include <memory>

#include "core/display.h"
#include "core/imgops.h"
#include "core/openfile.h"
#include "core/status.h"
#include "core/ui.h"
#include "edit/edit.h"
#include "edit/redeye.h"

namespace dax {

namespace {

// Remembered value meaning that no value has been chosen yet; no slider reaches it.
constexpr double kNothingChosen = 99;

struct DialogKind {
  const char* title;         // window title at opening
  const char* slider_label;  // label under the slider
  double lo, hi, start;      // slider bounds and start value
  int steps;                 // slider values are rounded to 1 / steps
  const char* title_format;  // window title while sliding, with the rounded value
  bool preview_at_open;      // the start value is applied as soon as the window shows
  bool redeye;               // the kept result is computed afresh, without the preview ring
  void (*effect)(double v);  // the image from the undo copy with value v
};

void effect_gamma(double v) {
  gamma_correction(static_cast<float>(v));
}
void effect_sharpen(double v) {
  sharpen_correction(static_cast<float>(v));
}
void effect_overlay(double v) {
  overlay_correction(v);
}
void effect_flatten(double v) {
  flatten_correction(v);
}
// cb_red_eye works in place, so every preview starts from the undo copy.
void effect_redeye(double v) {
  restore_current_img();
  cb_red_eye(static_cast<float>(v), 1);
}

const DialogKind kGamma = {"gamma = 1.0", "gamma",        0.3,   3,     1,
                           100,           "gamma = %.2f", false, false, effect_gamma};
const DialogKind kSharpen = {"sharpen", "sharpen",      0,     0.9,   0,
                             50,        "sharpen %.2f", false, false, effect_sharpen};
const DialogKind kOverlay = {"Overlay", "overlay",      0.1,  0.9,   0.5,
                             50,        "overlay %.2f", true, false, effect_overlay};
const DialogKind kRedeye = {
    "Red eye removal", "red eye removal", 0.1, 0.9, 0.5, 50, "red eye %.2f", true, true,
    effect_redeye};
const DialogKind kFlatten = {"Flatten", "flatten",      0.1,  0.9,   0.5,
                             50,        "flatten %.2f", true, false, effect_flatten};

// The open dialog. Only one can be open: each is modal and the undo copy is a single block.
const DialogKind* kind;                   // the open dialog's kind; open_dialog
Fl_Window* dlg_window;                    // its window, null while none is open; open_dialog
Fl_Slider* slider;                        // its slider; open_dialog
Fl_Check_Button* update_view;             // "Update View"; open_dialog
Fl_Button* ok_button;                     // "OK"; open_dialog
Fl_Button* cancel_button;                 // "Cancel"; open_dialog
double last_value = kNothingChosen;       // value last applied or chosen; apply_value
std::unique_ptr<BusyGuard> holding_busy;  // keeps opens, the slideshow and animation off the image

bool ticked() {
  return !update_view || update_view->value();
}

void apply_value(double v) {
  if (v == last_value) return;
  last_value = v;
  if (!ticked()) return;
  kind->effect(v);
  upd_rgb(0);
}

// Closing: the window and its widgets go, then the undo copy and the hold on the image.
void close_window() {
  if (dlg_window) {
    dlg_window->hide();
    Fl::delete_widget(dlg_window);
  }
  dlg_window = nullptr;
  slider = nullptr;
  update_view = nullptr;
  ok_button = cancel_button = nullptr;
}

void finish() {
  reset_img_backup();
  holding_busy.reset();
}

void ok_dialog() {
  if (kind->redeye) {
    // Whatever the preview shows, the kept result is made once from the untouched image.
    upd_rgb(0);
    ui->flush();
    close_window();
    restore_current_img();
    if (last_value != kNothingChosen) cb_red_eye(static_cast<float>(last_value), 0);
  } else {
    if (!ticked() && last_value != kNothingChosen) {
      kind->effect(last_value);
      upd_rgb(0);
      ui->flush();
    }
    close_window();
  }
  finish();
}

void cancel_dialog() {
  restore_current_img();
  upd_rgb(0);
  ui->flush();
  close_window();
  finish();
}

void cb_slider(Fl_Widget* w, void*) {
  double raw = static_cast<Fl_Slider*>(w)->value();
  double v = lround(kind->steps * raw) * (kind->steps == 100 ? 0.01 : 0.02);
  char title[48];
  snprintf(title, sizeof title, kind->title_format, v);
  dlg_window->copy_label(title);
  apply_value(v);
}

// Ticking or unticking brings the image to the remembered value afresh.
void cb_upd_view(Fl_Widget*, void*) {
  if (last_value == kNothingChosen) return;
  kind->effect(last_value);
  upd_rgb(0);
  ui->flush();
}

void close_dlg(Fl_Widget*, void*) {
  ok_dialog();
}

// Also the window's close box and Escape: the preview is taken back.
void cancel_dlg(Fl_Widget*, void*) {
  cancel_dialog();
}

void open_dialog(const DialogKind& k) {
  if (dlg_window) return;  // one dialog at a time
  std::unique_ptr<BusyGuard> guard(new BusyGuard);
  if (!guard->ok) return;  // a reader or command is running
  if (backup_current_img()) {
    set_status_mem_err();
    return;
  }
  kind = &k;
  last_value = kNothingChosen;
  if (edit_no_window) {
    // No display: the default settings as the OK button keeps them.
    if (k.preview_at_open) apply_value(k.start);
    ok_dialog();
    return;
  }
  holding_busy = std::move(guard);
  const int border = border_spc(), bh = btn_hgt(), ts = text_sz();
  dlg_window = new Fl_Window(630, 135);
  dlg_window->copy_label(k.title);
  dlg_window->set_modal();
  dlg_window->callback(cancel_dlg);
  slider = new Fl_Slider(border, 35, 630 - 2 * border, 28);
  slider->type(FL_HOR_SLIDER);
  slider->label(k.slider_label);
  slider->labelsize(ts);
  slider->bounds(k.lo, k.hi);
  slider->value(k.start);
  slider->callback(cb_slider);
  update_view = new Fl_Check_Button(50, 80, 150, 20, "Update View");
  update_view->labelsize(ts);
  update_view->value(1);
  update_view->tooltip("Update view in main window.");
  update_view->callback(cb_upd_view);
  const int y = 135 - bh - border;
  ok_button = new Fl_Return_Button(560 - border, y, 70, bh, "OK");
  ok_button->labelsize(ts);
  ok_button->callback(close_dlg);
  cancel_button = new Fl_Button(490 - 2 * border, y, 70, bh, "Cancel");
  cancel_button->labelsize(ts);
  cancel_button->callback(cancel_dlg);
  dlg_window->end();
  dlg_window->show();
  if (k.preview_at_open) {
    apply_value(k.start);
    ui->flush();
  }
}

}  // namespace

AdjustWidgets adjust_widgets() {
  return {dlg_window, slider, update_view, ok_button, cancel_button};
}

void cb_gamma_dlg(Fl_Widget*, void*) {
  open_dialog(kGamma);
}
void cb_sharpen_dlg(Fl_Widget*, void*) {
  open_dialog(kSharpen);
}
void cb_overlay_dlg(Fl_Widget*, void*) {
  open_dialog(kOverlay);
}
void cb_redeye_dlg(Fl_Widget*, void*) {
  open_dialog(kRedeye);
}
void cb_flatten_dlg(Fl_Widget*, void*) {
  open_dialog(kFlatten);
}

}  // namespace dax
