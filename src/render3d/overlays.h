// View overlays: the axis cross and the protractor in the frame, the plot ticks and labels and
// the frame rate in the image. Stand-ins until the overlays are written: they draw nothing.
#pragma once

namespace dax {

void draw_axis_cross();
void draw_protractor(int w, int h);
void draw_plot_ticks();
void draw_print_ticks();
void draw_frame_rate(long long msec);
// The contour lines of lens surfaces over the lit frame.
void draw_contour_overlay();

}  // namespace dax
