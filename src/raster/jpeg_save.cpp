#include "raster/jpeg_save.h"

namespace dax {

// Not written yet: nothing is saved.
void cb_save_jpeg(Fl_Widget*, void*) {}
void cb_save_jpeg_bw(Fl_Widget*, void*) {}
void cb_save_jpeg12(Fl_Widget*, void*) {}

}  // namespace dax
