// GIF files: frames and the animation the main loop plays.
#pragma once

namespace dax {

// 1 while an animation is armed; set by the GIF reader, cleared by the main loop
extern int play_gif;
extern int delay_gif;  // frame delay in milliseconds; set by every GIF frame decode
// 1 when transparent frame pixels clear the canvas; decided by the GIF reader at frame 1
extern int clear_background;
// Canvas columns (x) and rows (y) one logical pixel covers, 1 or 2; the GIF reader's header read
extern int gif_aspect_x, gif_aspect_y;

// -1 counts the frames; k (from 1) shows frame k composed over the canvas; with arm = 1 only arms
// the animation. Returns 1 for an empty file or a file that is not a GIF, 2 when the canvas cannot
// be had, 999 when the frame cannot be had, else 0 (or the count).
int load_gif(int k, int reset, int arm);

}  // namespace dax
