#include "app/view_change.h"

namespace dax {

// The view chooser and Reload do nothing until the view change is written.
void cb_choice(Fl_Widget*, void*) {}
void cb_reload(Fl_Widget*, void*) {}

}  // namespace dax
