// Frame composition: the view frame `fimage` composed from the current image at a zoom row.
#pragma once

class Fl_Widget;

namespace dax {

extern float* fimage;  // the view frame, width x height RGBA floats; alloc_fimage, realloc_fimage

// The view background: rows get (RBACK + t, GBACK + t, BBACK + t) with t = DBACK * (1 - y/height).
constexpr float RBACK = 0.5411765f;
constexpr float GBACK = 0.5411765f;
constexpr float BBACK = 0.5568628f;
constexpr float DBACK = 0.05f;

// Composes fimage from img_content at the given zoom row.
int image2frame(int row);

// Transparent pixels are composited over: 0 black, 2 white, else the gradient; the groups dialog.
extern unsigned char global_image_bkg;
// Shown channels R, G, B and alpha; the groups dialog, reset to all at every open.
extern unsigned char global_show_rgba[4];
extern int show_protractor;  // the protractor overlay is on; cb_protractor
extern int backg_menu;       // chosen 3-D background preset 0..4; backg_cb

// The background image behind transparent pixels.
int with_backg();
int reallocate_background(int w, int h);
void cb_protractor(Fl_Widget*, void*);
void backg_cb(Fl_Widget*, void* preset);

}  // namespace dax
