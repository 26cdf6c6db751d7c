// Shared image routines: mirroring, doubling of rows and columns, grey conversion, the undo copy,
// gamma and the sRGB transfer pair. All of them leave an image whose block is smaller than its size
// alone.
#pragma once

class Fl_Widget;

namespace dax {

extern float* img_backup;  // undo copy of img_content while an adjustment runs; backup_current_img

// Mirror > "at Ver" (left-right) and "at Hor" (top-bottom): whole pixels, alpha included.
void cb_mirror_vert(Fl_Widget*, void*);
void cb_mirror_hor(Fl_Widget*, void*);
void do_mirror_hor();
// Alpha 1 in every pixel, then a refresh.
void cb_opaque(Fl_Widget*, void*);
// 0.3 R + 0.59 G + 0.11 B of a stored pixel (0 outside the image).
float get_bw_fast(int x, int y);
// Grey in place: 2/3/4 take R/G/B, 5 the hue of the linear colour, others the luminance.
void do_bw(unsigned long long mode);
// Width or height doubled (best zoom, refreshed); silently nothing when memory runs out.
void multi_columns(int);
void multi_rows(int);
// The undo copy: 0, or 1 when it cannot be made (then img_backup is null). Any earlier copy goes.
int backup_current_img();
// Copies the undo copy back; nothing when there is none or the image has another size.
void restore_current_img();
void reset_img_backup();
// True when the undo copy exists and was made of an image of the current size.
bool backup_fits();
// R, G, B = undo copy ^ e (alpha untouched); nothing without a copy of the current size.
void gamma_correction(float e);
float srgb2lin(float v);
float lin2srgb(float v);
// The transfer pair on R, G, B of every pixel.
void image2lin();
void image2srgb();

}  // namespace dax
