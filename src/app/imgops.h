// Shared image routines: mirroring, doubling of rows and columns, grey conversion, the undo copy,
// gamma and the sRGB transfer pair.
#pragma once

class Fl_Widget;

namespace dax {

extern float* img_backup;  // undo copy of img_content while an adjustment runs; backup_current_img

void cb_mirror_vert(Fl_Widget*, void*);
void cb_mirror_hor(Fl_Widget*, void*);
void do_mirror_hor();
void cb_opaque(Fl_Widget*, void*);
float get_bw_fast(int x, int y);
void do_bw(unsigned long long mode);
void multi_columns(int);
void multi_rows(int);
int backup_current_img();
void restore_current_img();
void reset_img_backup();
void gamma_correction(float e);
float srgb2lin(float v);
float lin2srgb(float v);
void image2lin();
void image2srgb();

}  // namespace dax
