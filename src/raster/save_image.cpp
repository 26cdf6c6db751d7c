#include "raster/save_image.h"

namespace dax {

// Not written yet: nothing is saved.
void cb_save_capture_view(Fl_Widget*, void*) {}
void cb_save_16(Fl_Widget*, void*) {}
void cb_save_16_bw(Fl_Widget*, void*) {}
void cb_save_bmp(Fl_Widget*, void*) {}

}  // namespace dax
