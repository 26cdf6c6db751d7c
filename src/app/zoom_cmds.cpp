#include "app/zoom_cmds.h"

namespace dax {

// The zoom, pan and turn commands do nothing until they are written.
void cb_zoom_in(Fl_Widget*, void*) {}
void cb_zoom_1_1(Fl_Widget*, void*) {}
void cb_zoom_out(Fl_Widget*, void*) {}
void cb_left(Fl_Widget*, void*) {}
void cb_right(Fl_Widget*, void*) {}
void cb_down(Fl_Widget*, void*) {}
void cb_up(Fl_Widget*, void*) {}
void cb_autozoom(Fl_Widget*, void*) {}
void cb_L(Fl_Widget*, void*) {}
void cb_R(Fl_Widget*, void*) {}
void cb_11zoom(Fl_Widget*, void*) {}
void cb_rot90(Fl_Widget*, void*) {}
void cb_rot1(Fl_Widget*, void*) {}
void cb_no_roll(Fl_Widget*, void*) {}

}  // namespace dax
