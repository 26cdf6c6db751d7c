#include "app/console.h"

namespace dax {

// The console is not written yet.
void cb_terminal(Fl_Widget*, void*) {}

}  // namespace dax
