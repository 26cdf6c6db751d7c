#include "app/main_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Pixmap.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Text_Display.H>
#include <math.h>
#include <stdio.h>

#include "app/file_cmds.h"
#include "app/first_picture.h"
#include "app/folder.h"
#include "app/icons.h"
#include "app/input.h"
#include "app/layout.h"
#include "app/menus.h"
#include "app/startup.h"
#include "app/view_change.h"
#include "app/zoom_cmds.h"
#include "core/brightness.h"
#include "core/content.h"
#include "core/display.h"
#include "core/image.h"
#include "core/status.h"
#include "model_io/model_io.h"
#include "render3d/render3d.h"

namespace dax {

MyWindow* window;
MyGroup* grp_side;
MyGroup* grp_tool;
Fl_Text_Display* statusbar;
MyBox* p_image_box;
Fl_Button *b0, *b1, *b2, *b3, *b4, *b5, *b6, *b_auto, *b_L, *b_R;
Fl_Button *b_contr, *b_Contr, *b_bright, *b_Bright;
Fl_Choice* mouse_choice;
Fl_Button *b_open, *b_first, *b_prev, *b_reload, *b_next, *b_last, *b_hamburger;
Fl_Pixmap *turn_left_pixmap, *turn_right_pixmap, *contrast_pixmap, *brightness_pixmap;
Fl_Pixmap *open_pixmap, *reload_pixmap;
Fl_RGB_Image* fl_temp;

namespace {

Fl_Menu_Item choices_mouse[] = {{"std"}, {"info"}, {nullptr}};

int dpi() {
  return static_cast<int>(global_screen_dpi);
}

// ---- Building -------------------------------------------------------------------------------

Fl_Button* side_button(int x, int y, int w, int h, const char* label, Fl_Callback* cb,
                       const char* tip) {
  Fl_Button* b = new Fl_Button(x, y, w, h, label);
  b->labelsize(text_sz());
  b->callback(cb);
  if (tip) b->tooltip(tip);
  return b;
}

Fl_Button* picture_button(int x, int y, int w, int h, Fl_Pixmap* pic, Fl_Callback* cb,
                          const char* tip) {
  Fl_Button* b = new Fl_Button(x, y, w, h);
  b->image(pic);
  b->labelsize(1);
  b->callback(cb);
  if (tip) b->tooltip(tip);
  return b;
}

void picture_box(int x, int y, int w, int h, Fl_Pixmap* pic) {
  Fl_Box* b = new Fl_Box(x, y, w, h);
  b->image(pic);
  b->labelsize(1);
}

}  // namespace

void make_view_image() {
  delete fl_temp;
  fl_temp = uimage ? new Fl_RGB_Image(uimage, width, height, 3) : nullptr;
  if (p_image_box) {
    p_image_box->image(fl_temp);
    p_image_box->redraw();
  }
}

void init_window() {
  int d = dpi(), q = d / 4, bh = btn_hgt(), t = d * 27 / 96;
  WB = d * 89 / 96;
  int a = WW + width;
  window = new MyWindow(10, 10, WW + width + WB, HM + HH + height + HS + HT, "dax-view");
  window->color(static_cast<Fl_Color>(gui_col));

  turn_right_pixmap = new Fl_Pixmap(turn_right_xpm);
  turn_left_pixmap = new Fl_Pixmap(turn_left_xpm);
  brightness_pixmap = new Fl_Pixmap(brightness_xpm);
  contrast_pixmap = new Fl_Pixmap(contrast_xpm);
  open_pixmap = new Fl_Pixmap(open_xpm);
  reload_pixmap = new Fl_Pixmap(reload_xpm);

  grp_side = new MyGroup(a, HT, WB, HH + height + HS);
  b1 = side_button(a, d * 138 / 96, q, q, "+", cb_zoom_in, "zoom in");
  b0 = side_button(a + d * 29 / 96, d * 138 / 96, q, q, "1:1", cb_zoom_1_1, nullptr);
  b2 = side_button(a + d * 58 / 96, d * 138 / 96, q, q, "-", cb_zoom_out, "zoom out");
  b3 = side_button(a, d * 82 / 96, q, q, "@#-1<", cb_left, nullptr);
  b4 = side_button(a + d * 58 / 96, d * 82 / 96, q, q, "@#-1$<", cb_right, nullptr);
  b5 = side_button(a + d * 29 / 96, d * 55 / 96, q, q, "@#-1%2<", cb_down, nullptr);
  b6 = side_button(a + d * 29 / 96, d * 109 / 96, q, q, "@#-18<", cb_up, nullptr);
  b_auto = side_button(a + d * 29 / 96, d * 82 / 96, q, q, "A", cb_autozoom, nullptr);
  b_L = picture_button(a + d * 12 / 96, d * 206 / 96, q, q, turn_left_pixmap, cb_L, "rotate left");
  b_R =
      picture_button(a + d * 48 / 96, d * 206 / 96, q, q, turn_right_pixmap, cb_R, "rotate right");
  b_contr = side_button(a + d * 8 / 96, d * 242 / 96, bh, bh, "-", cb_contr, "decrease contrast");
  picture_box(a + d * 30 / 96, d * 242 / 96, q, q, contrast_pixmap);
  b_Contr = side_button(a + d * 56 / 96, d * 242 / 96, bh, bh, "+", cb_Contr, "increase contrast");
  b_bright =
      side_button(a + d * 8 / 96, d * 272 / 96, bh, bh, "-", cb_bright, "decrease brightness");
  picture_box(a + d * 30 / 96, d * 272 / 96, q, q, brightness_pixmap);
  b_Bright =
      side_button(a + d * 56 / 96, d * 272 / 96, bh, bh, "+", cb_Bright, "increase brightness");
  choice = new Fl_Choice(a + d * 8 / 96, d * 172 / 96, d * 76 / 96, bh, " ");
  choice->textsize(text_sz());
  set_content_empty(0);
  choice->callback(cb_choice);
  mouse_choice = new Fl_Choice(a + d * 8 / 96, d * 320 / 96, d * 76 / 96, bh);
  mouse_choice->textsize(text_sz());
  mouse_choice->menu(choices_mouse);
  mouse_choice->value(0);
  mouse_choice->callback(mouse_cb);
  current_mouse_mode = 0;
  grp_side->end();
  grp_side->resizable(nullptr);

  grp_tool = new MyGroup(0, HM, WB + width, HT);
  int y = HM + 3;
  b_open = picture_button(3, y, q, q, open_pixmap, cb_open_file, "open file");
  b_first = side_button(3 + t, y, q, q, "@#-1$>|", cb_first, "first file");
  b_prev = side_button(3 + 2 * t, y, q, q, "@#-1$->", cb_prev, "prev. file");
  b_reload = picture_button(3 + 3 * t, y, q, q, reload_pixmap, cb_reload, "reload");
  b_next = side_button(3 + 4 * t, y, q, q, "@#-1->", cb_next, "next file");
  b_last = side_button(3 + 5 * t, y, q, q, "@#-1>|", cb_last, "last file");
  b_hamburger =
      side_button(WW + width - q - d * 4 / 96 - 80, y, q, q, "...", cb_sidebar, "sidebar");
  for (Fl_Button* b : {b_open, b_first, b_prev, b_reload, b_next, b_last, b_hamburger})
    b->clear_visible_focus();
  grp_tool->end();
  grp_tool->resizable(nullptr);

  mainmenu_empty(0);
  menubar = new Fl_Menu_Bar(0, 0, WW + width + WB, HM);
  menubar->menu(menutable);
  menubar->callback(menubar_cb);
  menubar->textsize(d / 8);

  statusbar = new Fl_Text_Display(0, HM + HH + height + HT, WW + width + WB, HS);
  statusbar->textsize(d / 8);
  statusbar->color(FL_BACKGROUND_COLOR);
  statusbar->textcolor(FL_BLACK);
  statusbar->scrollbar_width(0);
  statusbar->box(FL_DOWN_BOX);
  statusbar->buffer(&status_line);
  set_status("Ready");

  p_image_box = new MyBox(WW / 2, HM + HT + HH / 2, width, height);
  window->resizable(p_image_box);

  // A file given at start-up replaces the empty view before the window is drawn.
  if (!first_picture_pending()) {
    test_image(-1);
    quant_display(uimage, 0);
  }
  make_view_image();
  window->end();
}

// ---- Events and the layout rule ---------------------------------------------------------------

int MyWindow::handle(int event) {
  switch (event) {
    case FL_DRAG:
      return 0;
    case FL_FOCUS:
    case FL_UNFOCUS:
      return 1;
    case FL_KEYDOWN:
      return handle_key_down(Fl::event_key());
    default:
      return Fl_Window::handle(event);
  }
}

int MyGroup::handle(int event) {
  if (event == FL_KEYDOWN || event == FL_SHORTCUT) {
    int k = Fl::event_key();
    if (k == FL_Left || k == FL_Up || k == FL_Right || k == FL_Down) return 0;
  }
  return Fl_Group::handle(event);
}

namespace {

// The view composed anew, or while a file named at start-up waits for its open (which composes
// it), its background and first picture.
void refresh_view() {
  if (first_picture_pending())
    first_picture_redraw();
  else
    upd_rgb(1);
}

void place_image_box() {
  if (p_image_box)
    p_image_box->resize(WW / 2, HM + (g_have_toolbar ? HT : 0) + HH / 2, width, height);
}

void place_hamburger() {
  if (!b_hamburger) return;
  int x = WW + width + (have_sidebar ? WB : 0);
  x += g_have_toolbar ? -SCAL(30) : SCAL(30) - SCAL(28);
  b_hamburger->resize(x, HM + 3, SCAL(24), SCAL(24));
}

}  // namespace

void MyWindow::resize(int x, int y, int w, int h) {
  if (semaphore_1) return;
  semaphore_1 = 1;
  Fl_Double_Window::resize(x, y, w, h);
  semaphore_1 = 0;

  int w0 = width, h0 = height, nw, nh;
  if (fullscreen_mode) {
    nw = w, nh = h;  // full screen: the image area is the whole window
  } else {
    view_size_for_window(w, h, &nw, &nh);
  }
  if (nw < 1) nw = 1;
  if (nh < 1) nh = 1;
  bool changed = nw != width || nh != height;
  if (changed) {
    if (resize_view_buffers(nw, nh)) {
      changed = false;  // the old size and buffers stay
      set_status("Memory error.");
    } else {
      make_view_image();
    }
  }
  if (changed && g_have_statusbar) {
    char buf[64];
    snprintf(buf, sizeof buf, "%d x %d", width, height);
    set_status(buf);
  }
  if (fullscreen_mode) {
    if (p_image_box) p_image_box->resize(0, 0, width, height);
  } else {
    place_image_box();
  }
  if (is_content_render()) {
    if (changed) {
      dispX += 2 * (static_cast<int>(lround(dispX * static_cast<double>(width) / w0 - dispX)) / 2);
      dispY += 2 * (static_cast<int>(lround(dispY * static_cast<double>(height) / h0 - dispY)) / 2);
    }
    old_resize(width, height);
  }
  refresh_view();
  if (!fullscreen_mode) place_hamburger();
}

int MyWindow::new_size(int x, int y, int w, int h, int value) {
  semaphore_2 = value;
  resize(x, y, w, h);  // the layout runs now, not when the X server confirms the new size
  semaphore_2 = 0;
  return 0;
}

// ---- Bars -------------------------------------------------------------------------------------

void update_geometry() {
  int d = dpi();
  if (!have_sidebar) buttons_activate();
  WB = have_sidebar ? d * 89 / 96 : 0;
  refresh_view();
  if (window) window->resize(window->x(), window->y(), window->w(), window->h());
  place_image_box();
  buttons_update(-1);
  int wb = have_sidebar ? WB : 0;
  if (grp_tool) {
    if (g_have_toolbar)
      grp_tool->resize(0, HM, width + wb, HT);
    else
      grp_tool->resize(0, HM + HH / 2, wb, 0);
  }
  if (grp_side)
    grp_side->resize(WW + width, g_have_toolbar ? HT : 0, d * 89 / 96, HH + height + HS);
  place_hamburger();
  if (p_image_box) p_image_box->redraw();
  if (grp_tool) grp_tool->redraw();
  if (window) window->redraw();
  if (grp_side) grp_side->redraw();
  do_wait();
}

void cb_sidebar(Fl_Widget*, void*) {
  have_sidebar = !have_sidebar;
  update_geometry();
  upd_menu_toolbars();
}

void init_sidebar(int flag) {
  have_sidebar = 1;
  sidebar_right = 1;
  if (!flag) cb_sidebar(nullptr, nullptr);
}

void cb_toolbar(Fl_Widget*, void*) {
  g_have_toolbar = !g_have_toolbar;
  update_geometry();
}

void cb_statusbar(Fl_Widget*, void*) {
  g_have_statusbar = !g_have_statusbar;
  if (statusbar) {
    if (g_have_statusbar)
      statusbar->show();
    else
      statusbar->hide();
  }
  update_geometry();
}

// ---- Side-bar states --------------------------------------------------------------------------

namespace {

Fl_Widget* const* side_widgets(int* n) {
  static Fl_Widget* list[16];
  Fl_Widget* all[16] = {b0,  b1,  b2,      b3,      b4,       b5,       b6,     b_auto,
                        b_L, b_R, b_contr, b_Contr, b_bright, b_Bright, choice, mouse_choice};
  for (int i = 0; i < 16; i++) list[i] = all[i];
  *n = 16;
  return list;
}

}  // namespace

void buttons_activate() {
  int n;
  Fl_Widget* const* list = side_widgets(&n);
  for (int i = 0; i < n; i++)
    if (list[i]) list[i]->activate();
  if (mouse_choice) mouse_choice->take_focus();
}

void buttons_deactivate() {
  int n;
  Fl_Widget* const* list = side_widgets(&n);
  for (int i = 0; i < n; i++)
    if (list[i]) list[i]->deactivate();
}

void buttons_binary() {
  for (Fl_Widget* w :
       {static_cast<Fl_Widget*>(b3), static_cast<Fl_Widget*>(b4), static_cast<Fl_Widget*>(b5),
        static_cast<Fl_Widget*>(b6), static_cast<Fl_Widget*>(b_auto), static_cast<Fl_Widget*>(b_L),
        static_cast<Fl_Widget*>(b_R), static_cast<Fl_Widget*>(b_contr),
        static_cast<Fl_Widget*>(b_Contr), static_cast<Fl_Widget*>(b_bright),
        static_cast<Fl_Widget*>(b_Bright)})
    if (w) w->deactivate();
  for (Fl_Widget* w : {static_cast<Fl_Widget*>(b_prev), static_cast<Fl_Widget*>(b_next),
                       static_cast<Fl_Widget*>(b_reload), static_cast<Fl_Widget*>(choice),
                       static_cast<Fl_Widget*>(mouse_choice)})
    if (w) w->activate();
  if (mouse_choice) mouse_choice->take_focus();
}

void buttons_update(int mode) {
  if (mode == 1) return buttons_activate();
  if (mode == 0 || !have_sidebar) return buttons_deactivate();
  buttons_activate();
  if (view_of(views_current, choice_val) == 'B') buttons_binary();
}

// ---- Full screen ------------------------------------------------------------------------------

void FullScreen_on(Fl_Widget*, void*) {
  if (fullscreen_mode || !window) return;
  save_xres = width, save_yres = height;
  save_xpos = window->x(), save_ypos = window->y();
  save_statusbar = g_have_statusbar;
  critical_path = 1;
  if (resize_view_buffers(screen_w, screen_h)) {
    printf("fullscreen: mem err (uimage)\n");
    critical_path = 0;  // stay windowed as before
    return;
  }
  if (g_have_statusbar) cb_statusbar(nullptr, nullptr);
  make_view_image();
  fullscreen_mode = 1;
  semaphore_2 = 1;
  window->fullscreen();
  window->resize(0, 0, screen_w, screen_h);
  semaphore_2 = 0;
  if (menubar) menubar->hide();
  if (grp_tool) grp_tool->hide();
  if (grp_side) grp_side->hide();
  if (show_dxf) dxf_zoom();
  critical_path = 0;
  upd_rgb(1);
}

void FullScreen_off() {
  if (!fullscreen_mode || !window) return;
  if (save_statusbar && !g_have_statusbar) {
    g_have_statusbar = 1;
    if (statusbar) statusbar->show();
  }
  critical_path = 1;
  if (resize_view_buffers(save_xres, save_yres)) printf("mem error\n");
  critical_path = 0;
  make_view_image();
  fullscreen_mode = 0;
  if (menubar) menubar->show();
  if (grp_tool) grp_tool->show();
  if (grp_side) grp_side->show();
  int w = WW + width + WB;
  int h = HM + (g_have_toolbar ? HT : 0) + HH + height + (g_have_statusbar ? HS : 0);
  window->fullscreen_off(save_xpos, save_ypos, w, h);
  window->new_size(save_xpos, save_ypos, w, h, 2);
  if (show_dxf) dxf_zoom();
  update_geometry();
}

void do_flush() {
  Fl::flush();
}

}  // namespace dax
