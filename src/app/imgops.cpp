#include "app/imgops.h"

namespace dax {

// Not written yet: the image routines leave the image as it is.
float* img_backup;

void cb_mirror_vert(Fl_Widget*, void*) {}
void cb_mirror_hor(Fl_Widget*, void*) {}
void do_mirror_hor() {}
void cb_opaque(Fl_Widget*, void*) {}
float get_bw_fast(int, int) {
  return 0.0f;
}
void do_bw(unsigned long long) {}
void multi_columns(int) {}
void multi_rows(int) {}
int backup_current_img() {
  return 1;
}
void restore_current_img() {}
void reset_img_backup() {}
void gamma_correction(float) {}
float srgb2lin(float v) {
  return v;
}
float lin2srgb(float v) {
  return v;
}
void image2lin() {}
void image2srgb() {}

}  // namespace dax
