// Brightness and contrast of the view.
#pragma once

class Fl_Widget;

namespace dax {

extern int global_brightness_level;  // -20..20; the brightness steps
extern int global_contrast_level;    // -20..20; the contrast steps
extern float brightness;             // offset added by bright_contrast
extern float contrast;               // factor about 0.55 applied by bright_contrast

// Applies the view's brightness and contrast to one colour in place.
void bright_contrast(float* r, float* g, float* b);
void reset_brightness();
void cb_contr(Fl_Widget*, void*);
void cb_Contr(Fl_Widget*, void*);
void cb_bright(Fl_Widget*, void*);
void cb_Bright(Fl_Widget*, void*);

}  // namespace dax
