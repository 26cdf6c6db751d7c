// Navigation of the 3-D view: turning, panning, stepping and zooming, the quaternion steps behind
// them, the preset views and the two fitting routines.
#pragma once

namespace dax {

extern float fog_decay;  // fog density read by the shading; AutoZoom

void trackball_rotate(int dx, int dy);
void trackball_rot_eye(double a);
void trackball_left();
void trackball_right();
void trackball_up();
void trackball_down();

void AutoZoom(float f);
// 1 when the scene fills the view after the fit; the redraw follows.
void new_auto_zoom();

}  // namespace dax
