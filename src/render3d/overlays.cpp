#include "render3d/overlays.h"

namespace dax {

void draw_axis_cross() {}
void draw_protractor(int, int) {}
void draw_plot_ticks() {}
void draw_print_ticks() {}
void draw_frame_rate(long long) {}
void draw_contour_overlay() {}

}  // namespace dax
