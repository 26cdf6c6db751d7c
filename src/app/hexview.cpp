#include "app/hexview.h"

#include "app/compose.h"
#include "app/display.h"
#include "app/image.h"

namespace dax {

void do_clear() {
  for (int y = 0; y < height; y++) {
    float t = static_cast<float>(DBACK * (1.0 - static_cast<double>(y) / height));
    float* p = fimage + array4(width, y, 0);
    for (int x = 0; x < width; x++, p += 4) {
      p[0] = RBACK + t, p[1] = GBACK + t, p[2] = BBACK + t, p[3] = 1.0f;
    }
  }
}

// The hex and text views are not written yet: they show the empty background.
void do_hexview() {
  do_clear();
  quant_display(uimage, 0);
}

void do_textview() {
  do_hexview();
}

}  // namespace dax
