#include "model_io/model_io.h"

namespace dax {

void cb_export_nc(Fl_Widget*, void*) {}

}  // namespace dax
