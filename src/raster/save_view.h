// Savers of the image as the view shows it at 1:1 (PNG, PBM, JPEG, TGA, BMP, PPM).
#pragma once

class Fl_Widget;

namespace dax {

void cb_save_true(Fl_Widget*, void*);

}  // namespace dax
