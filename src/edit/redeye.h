// Red-eye correction of the part of the image the view shows.
#pragma once

namespace dax {

// Darkens red hues in a disc centred on the visible part of img_content (widened by 3 pixels and
// clamped to the image), full strength (0..1) in its middle, fading toward its rim; R, G and B
// change in place, alpha never. ring non-zero also paints the disc's green preview ring. When the
// visible part is too small to hold a disc nothing changes, the view is not refreshed and the
// status line says so.
void cb_red_eye(float strength, int ring);

}  // namespace dax
