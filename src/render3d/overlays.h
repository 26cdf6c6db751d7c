// View overlays: the axis cross and the protractor in the frame, the plot ticks and labels and
// the frame rate in the image. Every write is clipped to its buffer.
#pragma once

namespace dax {

// The "inch" preference of the plot labels (the unit "[in]"); pointed at by the import
// dispatcher, null: no unit.
extern int* plot_unit_inch;

void draw_axis_cross();
void draw_protractor(int w, int h);
void draw_plot_ticks();
void draw_print_ticks();
// The frame rate of a frame that took msec milliseconds.
void draw_frame_rate(long long msec);
// The contour lines of lens surfaces over the lit frame.
void draw_contour_overlay();

}  // namespace dax
