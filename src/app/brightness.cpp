#include "app/brightness.h"

namespace dax {

int global_brightness_level, global_contrast_level;
float brightness;
float contrast = 1.0f;

// Brightness and contrast steps do nothing until they are written.
void bright_contrast(float*, float*, float*) {}
void reset_brightness() {}
void cb_contr(Fl_Widget*, void*) {}
void cb_Contr(Fl_Widget*, void*) {}
void cb_bright(Fl_Widget*, void*) {}
void cb_Bright(Fl_Widget*, void*) {}

}  // namespace dax
