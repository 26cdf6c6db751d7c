#include "model_io/model_io.h"

#include "app/compose.h"
#include "app/display.h"
#include "app/hexview.h"
#include "app/image.h"
#include "render3d/render3d.h"

namespace dax {

// The model formats are not written yet: every entry shows "unsupported file format.".

int max_sdf_surface;
int current_sdf_surface;
int stl_uni_color;
int show_dxf_inch;
float particle_radius = 1.0f;
int sdf_factor = 4;
int sdf_ncol, sdf_nrow;
double loading_time_only;

void load_stl(int) {
  err_unsupported_fileformat();
}
void load_xb(int) {
  err_unsupported_fileformat();
}
void load_off(int) {
  err_unsupported_fileformat();
}
void load_obj(int) {
  err_unsupported_fileformat();
}
void load_pcd(int) {
  err_unsupported_fileformat();
}
void load_pts(int) {
  err_unsupported_fileformat();
}
void load_ptx(int) {
  err_unsupported_fileformat();
}
void load_ply(int) {
  err_unsupported_fileformat();
}
void load_xyz(int) {
  err_unsupported_fileformat();
}
void load_dxf(int) {
  err_unsupported_fileformat();
}
void load_svg(int) {
  err_unsupported_fileformat();
}
void load_ps(int) {
  err_unsupported_fileformat();
}
void load_stp(int) {
  err_unsupported_fileformat();
}
void load_mypdb(int) {
  err_unsupported_fileformat();
}
void load_g3d() {
  err_unsupported_fileformat();
}
void load_nc() {
  err_unsupported_fileformat();
}
void load_iso() {
  err_unsupported_fileformat();
}
void load_sdf() {
  err_unsupported_fileformat();
}
void load_hgt() {
  err_unsupported_fileformat();
}

int load_las(int) {
  err_unsupported_fileformat();
  return 1;
}

int load_e57(int k, int) {
  if (k < 0) return 1;
  err_unsupported_fileformat();
  return 1;
}

void OpenSdfFile(char*, int) {}
void CloseSvgFile() {}
void ClosePsFile() {}

int ViewSvgFile(int, int, int, bool) {
  do_clear();
  quant_display(uimage, 0);
  return 0;
}

int ViewPsFile(int, int, int, bool) {
  do_clear();
  quant_display(uimage, 0);
  return 0;
}

void get_svg_point_of_interest(float* x, float* y) {
  *x = width * 0.5f / magn_user - dispX / (2 * magn_user);
  *y = height * 0.5f / magn_user - dispY / (2 * magn_user);
}

void set_svg_point_of_interest(float, float) {}
void dxf_zoom() {}
void dxf_zoom_auto() {}
void dxf_zoom_1_1() {}

void cb_export_dxf(Fl_Widget*, void*) {}
void cb_export_ply(Fl_Widget*, void*) {}
void cb_export_pts(Fl_Widget*, void*) {}
void cb_export_svg(Fl_Widget*, void*) {}
void cb_export_nc(Fl_Widget*, void*) {}
void cb_reduce_pts(Fl_Widget*, void*) {}

}  // namespace dax
