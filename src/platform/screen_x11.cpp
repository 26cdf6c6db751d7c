/*
 * Asks FLTK for the screen's dpi, rounded to whole numbers, and X11 for the default visual's
 * depth, 24 without a display.
 */
#include "platform/screen.h"

#include <FL/Fl.H>
#include <FL/x.H>

namespace dax {

void screen_dpi_hv(int* h, int* v) {
  float fh = 96, fv = 96;
  Fl::screen_dpi(fh, fv, 0);
  *h = static_cast<int>(fh + 0.5f);
  *v = static_cast<int>(fv + 0.5f);
}

int screen_depth() {
  fl_open_display();
  if (!fl_display) return 24;
  return DefaultDepth(fl_display, fl_screen);
}

}  // namespace dax
