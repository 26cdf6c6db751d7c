#include "app/prefs.h"

namespace dax {

int print_min_border;

// The Preferences dialog is not written yet.
void cb_options(Fl_Widget*, void*) {}

}  // namespace dax
