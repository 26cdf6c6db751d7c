#include "model_io/model_io.h"

namespace dax {

void cb_export_dxf(Fl_Widget*, void*) {}
void cb_export_ply(Fl_Widget*, void*) {}
void cb_export_pts(Fl_Widget*, void*) {}
void cb_export_svg(Fl_Widget*, void*) {}

}  // namespace dax
