#include "app/brightness.h"

namespace dax {

// Brightness and contrast steps do nothing until they are written.
void cb_contr(Fl_Widget*, void*) {}
void cb_Contr(Fl_Widget*, void*) {}
void cb_bright(Fl_Widget*, void*) {}
void cb_Bright(Fl_Widget*, void*) {}

}  // namespace dax
