#include "edit/edit.h"

namespace dax {

// Resizing, crop and border are not written yet; each does nothing.
void cb_double_img(Fl_Widget*, void*) {}
void cb_bilin_img(Fl_Widget*, void*) {}
void cb_bicubic_img(Fl_Widget*, void*) {}
void cb_half(Fl_Widget*, void*) {}
void cb_crop(Fl_Widget*, void*) {}
void cb_crop_image(Fl_Widget*, void*) {}
void add_border(Fl_Widget*, void*) {}
void cb_extend(Fl_Widget*, void*) {}

}  // namespace dax
