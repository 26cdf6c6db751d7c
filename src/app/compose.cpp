#include "app/compose.h"

#include "app/display.h"
#include "app/image.h"
#include "app/zoom.h"

namespace dax {

float* fimage;
unsigned char global_image_bkg = 1;
unsigned char global_show_rgba[4] = {1, 1, 1, 1};
int show_protractor;
int backg_menu = 2;

// Not written yet: no background image, the protractor and the presets do nothing.
int with_backg() {
  return 0;
}
int reallocate_background(int, int) {
  return 0;
}
void cb_protractor(Fl_Widget*, void*) {}
void backg_cb(Fl_Widget*, void*) {}

// Until the full composition is written: the image at 1:1, centred and panned, over the view
// background.
int image2frame(int row) {
  view_offsets(kZoom11);
  for (int y = 0; y < height; y++) {
    float t = static_cast<float>(DBACK * (1.0 - static_cast<double>(y) / height));
    int iy = y - yy0 - shifty;
    for (int x = 0; x < width; x++) {
      float* p = fimage + array4(width, y, x);
      int ix = x - xx0 - shiftx;
      if (img_content && ix >= 0 && iy >= 0 && ix < image_xres && iy < image_yres &&
          array4(image_xres, iy, ix) < img_allocated * 4) {
        const float* s = img_content + array4(image_xres, iy, ix);
        p[0] = s[0], p[1] = s[1], p[2] = s[2];
      } else {
        p[0] = RBACK + t, p[1] = GBACK + t, p[2] = BBACK + t;
      }
      p[3] = 1.0f;
    }
  }
  return 0;
}

}  // namespace dax
