#include "app/ui_fltk.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>

#include <string>

#include "app/input.h"
#include "app/label_text.h"
#include "app/main_window.h"
#include "core/status.h"
#include "core/ui.h"

namespace dax {

namespace {

struct FltkUi : Ui {
  void set_cursor(bool wait) override {
    if (window) window->cursor(wait ? FL_CURSOR_WAIT : FL_CURSOR_DEFAULT);
  }
  void flush() override { Fl::flush(); }
  int check() override { return Fl::check(); }
  void wait(double seconds) override {
    if (seconds < 0)
      Fl::wait();
    else
      Fl::wait(seconds);
  }
  int windows_left() override { return Fl::first_window() != nullptr; }
  void view_refresh(int full, int uncache) override {
    if (full)
      make_view_image();
    else if (uncache && fl_temp)
      fl_temp->uncache();
    if (p_image_box) p_image_box->redraw();
  }
  void message(const char* text) override {
    fl_message("%s", label_text(text, LabelKind::box).c_str());
  }
  int yesno(const char* question) override { return fltk_yesno(question); }
  void set_title(const char* title) override {
    if (window) window->copy_label(label_text(title, LabelKind::title).c_str());
  }
};

FltkUi fltk_ui;

void yes_cb(Fl_Widget* w, void* v) {
  *static_cast<int*>(v) = 0;
  w->window()->hide();
}

void no_cb(Fl_Widget* w, void* v) {
  *static_cast<int*>(v) = 1;
  w->window()->hide();
}

void close_cb(Fl_Widget* w, void* v) {
  *static_cast<int*>(v) = 1;  // Escape or the close box: No
  w->hide();
}

}  // namespace

void install_fltk_ui() {
  set_ui(&fltk_ui);
}

int fltk_yesno(const char* question) {
  int s = text_sz() > 0 ? text_sz() : 12;
  int bw = s * 6, bh = btn_hgt() > 0 ? btn_hgt() : 22, sp = border_spc() > 0 ? border_spc() : 12;
  // The window takes the width of its question on one line; a question wider than the screen
  // wraps to the screen's width. The label sits 3 pixels inside its box on either side.
  constexpr int kLabelInset = 3;
  // The question names a file: its path shows as it stands.
  const std::string text_shown = label_text(question, LabelKind::box);
  question = text_shown.c_str();
  fl_font(FL_HELVETICA, s);
  int tw = 0, th = 0;
  fl_measure(question, tw, th);
  Fl_Align align = FL_ALIGN_INSIDE | FL_ALIGN_LEFT;
  const int widest = Fl::w() - 4 * sp - 2 * kLabelInset;
  if (widest > 0 && tw > widest) {
    tw = widest;
    th = 0;
    fl_measure(question, tw, th);
    align |= FL_ALIGN_WRAP;
  }
  const int text_w = tw + 2 * kLabelInset, text_h = th > 2 * s ? th : 2 * s;
  int w = 3 * bw;
  if (w < text_w + 2 * sp) w = text_w + 2 * sp;
  const int h = 3 * sp + bh + text_h;
  int answer = 1;
  Fl_Window dlg(w, h, "Question");
  Fl_Box text(sp, sp, w - 2 * sp, text_h, question);
  text.labelfont(FL_HELVETICA);
  text.labelsize(s);
  text.align(align);
  Fl_Button yes(w - 2 * bw - 2 * sp, h - sp - bh, bw, bh, fl_yes);
  yes.labelsize(s);
  yes.callback(yes_cb, &answer);
  Fl_Return_Button no(w - bw - sp, h - sp - bh, bw, bh, fl_no);
  no.labelsize(s);
  no.callback(no_cb, &answer);
  dlg.end();
  dlg.callback(close_cb, &answer);
  dlg.set_modal();
  dlg.show();
  while (dlg.shown()) Fl::wait();
  return answer;
}

}  // namespace dax
