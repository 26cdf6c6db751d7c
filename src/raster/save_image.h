// Savers of the stored image (16-bit PNG, grey PNG, 11/11/10-bit BMP) and of the view.
#pragma once

class Fl_Widget;

namespace dax {

void cb_save_capture_view(Fl_Widget*, void*);
void cb_save_16(Fl_Widget*, void*);
void cb_save_16_bw(Fl_Widget*, void*);
void cb_save_bmp(Fl_Widget*, void*);

}  // namespace dax
