#include "raster/save_view.h"

namespace dax {

// Not written yet: nothing is saved.
void cb_save_true(Fl_Widget*, void*) {}

}  // namespace dax
