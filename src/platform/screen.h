// What the program asks of the screen: resolution and colour depth. Needs the display.
#pragma once

namespace dax {

// Horizontal and vertical logical dpi of the screen, as the display reports them.
void screen_dpi_hv(int* h, int* v);

// Bits per pixel of the display's default visual.
int screen_depth();

}  // namespace dax
