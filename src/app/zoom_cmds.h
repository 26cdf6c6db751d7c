// Zoom, pan and rotation commands of the side bar, keys and menus.
#pragma once

class Fl_Widget;

namespace dax {

void cb_zoom_in(Fl_Widget*, void*);
void cb_zoom_1_1(Fl_Widget*, void*);
void cb_zoom_out(Fl_Widget*, void*);
void cb_left(Fl_Widget*, void*);
void cb_right(Fl_Widget*, void*);
void cb_down(Fl_Widget*, void*);
void cb_up(Fl_Widget*, void*);
void cb_autozoom(Fl_Widget*, void*);
void cb_L(Fl_Widget*, void*);
void cb_R(Fl_Widget*, void*);
void cb_11zoom(Fl_Widget*, void*);
// Data 1 turns the image counter-clockwise, any other value clockwise. Refused while a reader or
// command runs (readers turn their image with rotate_image_90).
void cb_rot90(Fl_Widget*, void*);
// A quarter degree: data 1 counter-clockwise on screen, any other value clockwise.
void cb_rot1(Fl_Widget*, void*);
void cb_no_roll(Fl_Widget*, void*);

// Turns the current image by 90 degrees in place (w x h becomes h x w), alpha included when the
// image has transparency; keeps the zoom row and the pan. 0 on success, 1 when the scratch
// buffer cannot be had ("mem err" on the console; the image stays as it was).
int rotate_image_90(int counter_clockwise);

// The pan after a step: with a = view - scaled, the pan is kept within a/2 - 10 .. 10 - a/2 (the
// image edge comes at most 10 pixels inside the view) when a < -1, and is 0 otherwise.
int pan_clamp(int shift, int view, int scaled);
// The pan after a zoom step: kept within +-((scaled - view) >> 1) when the scaled size exceeds the
// view by more than one pixel, else as it is.
int pan_keep(int shift, int scaled, int view);
// Scaled size of an image side at a row without the addend.
int scaled_side(int side, int row);

// What the scroll commands and keys use of the hex and text views: the first line each shows and
// the line counters, bound to the views' own (tests put stand-ins in their place).
struct TextViewLines {
  int* start_hex_line;    // first 16-byte line of the hex view
  int* start_txt_line;    // first line of the text view
  int (*n_lines)();       // lines of the view that is shown
  int (*screen_lines)();  // whole text rows of the view
  int (*hex_lines)();     // lines of the hex view
  int (*text_lines)();    // lines of the text view
};
extern TextViewLines text_view_lines;

}  // namespace dax
