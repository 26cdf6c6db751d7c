#include "app/info.h"

namespace dax {

// The information windows are not written yet.
void cb_help(Fl_Widget*, void*) {}
void cb_licensing(Fl_Widget*, void*) {}
void cb_about(Fl_Widget*, void*) {}
void cb_info(Fl_Widget*, void*) {}

}  // namespace dax
