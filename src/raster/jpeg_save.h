// Saving the image as JPEG (8-bit colour, grey, 12-bit).
#pragma once

class Fl_Widget;

namespace dax {

void cb_save_jpeg(Fl_Widget*, void*);
void cb_save_jpeg_bw(Fl_Widget*, void*);
void cb_save_jpeg12(Fl_Widget*, void*);

}  // namespace dax
