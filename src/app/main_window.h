// The main window: menu bar, tool bar, image area, side bar and status bar, their layout at the
// screen's dpi, the bar toggles, the side-bar states and full screen.
#pragma once

#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>

class Fl_Button;
class Fl_Choice;
class Fl_Pixmap;
class Fl_RGB_Image;
class Fl_Text_Display;
class Fl_Widget;

namespace dax {

class MyBox;

class MyWindow : public Fl_Double_Window {
 public:
  MyWindow(int x, int y, int w, int h, const char* title) : Fl_Double_Window(x, y, w, h, title) {}
  int handle(int event) override;
  // The layout rule: the image area takes what the bars leave of the window.
  void resize(int x, int y, int w, int h) override;
  // A resize made by the program; semaphore_2 = value while it runs.
  int new_size(int x, int y, int w, int h, int value);
};

class MyGroup : public Fl_Group {
 public:
  MyGroup(int x, int y, int w, int h, const char* label = nullptr) : Fl_Group(x, y, w, h, label) {}
  // Arrow keys are left to the main window (they pan) instead of moving the focus.
  int handle(int event) override;
};

// Widgets, built once by init_window and kept while the program runs (null before).
extern MyWindow* window;
extern MyGroup* grp_side;
extern MyGroup* grp_tool;
extern Fl_Text_Display* statusbar;
extern MyBox* p_image_box;
extern Fl_Button *b0, *b1, *b2, *b3, *b4, *b5, *b6, *b_auto, *b_L, *b_R;
extern Fl_Button *b_contr, *b_Contr, *b_bright, *b_Bright;
extern Fl_Choice* mouse_choice;
extern Fl_Button *b_open, *b_first, *b_prev, *b_reload, *b_next, *b_last, *b_hamburger;
extern Fl_Pixmap *turn_left_pixmap, *turn_right_pixmap, *contrast_pixmap, *brightness_pixmap;
extern Fl_Pixmap *open_pixmap, *reload_pixmap;
extern Fl_RGB_Image* fl_temp;  // the image area's picture over uimage; made anew with uimage

void init_window();
void update_geometry();
void init_sidebar(int flag);
void cb_sidebar(Fl_Widget*, void*);
void cb_toolbar(Fl_Widget*, void*);
void cb_statusbar(Fl_Widget*, void*);

void buttons_activate();
void buttons_deactivate();
void buttons_binary();
void buttons_update(int mode);

void FullScreen_on(Fl_Widget*, void*);
void FullScreen_off();

// Makes fl_temp anew over uimage at the view size and shows it in the image area.
void make_view_image();
void do_flush();

}  // namespace dax
