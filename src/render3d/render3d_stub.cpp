#include "render3d/render3d.h"

namespace dax {

// The renderer is not written yet: the scene stays empty and drawing does nothing.

int colSelection = 54;
float backg_r = 0.394f, backg_g = 0.394f, backg_b = 0.4f;
float BackGfloat = 0.4f;
int dispX, dispY;
float magn_user = 1.0f;
float rot_x, rot_y, rot_z;
float RotMat[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
float ClipDist;
float camera_pos = -100.0f;
float new_magn = 1.0f;
int xcenter, ycenter;
int have_persp = 1, persp_plain, have_coords, persp_low, persp_high;
int stereo_mode;
int show_3d_coords = 1;
int sdf_contours = 1;
unsigned char stereo_by_angle_only;
uint32_t* Abuffer;
uint32_t* A2buffer;
int Axres;
int n_atoms;
int16_t* at_col;
float* at_r;
float stl_scale = 1.0f, stl_center_x, stl_center_y, stl_center_z;
int zmat_nx;
double zmat_delta;
int triangle_mark = -1;
int show_dxf;
char (*grp_nam)[64];
unsigned char* grp_show;
int* grp_sort;
int n_groups;

int PaintNew(int, int, int, int) {
  return 0;
}
void old_resize(int, int) {}
void clr_render() {
  n_atoms = 0;
}
int AllocMoreAtoms(int) {
  return 1;
}
void ColorUpdate() {}
void set_zmat_color() {}
void SetBackCol(int grey) {
  BackGfloat = grey / 256.0f;
}
void UpdateAngles() {}
void srtm3_move(int, int) {}
void srtm3_rotate(int, int) {}
void srtm3_left() {}
void srtm3_right() {}
void srtm3_up() {}
void srtm3_down() {}
void srtm3_zoom(double) {}
void new_auto_zoom() {}
void trackball_turn(float) {}
void trackball_view2() {}
void trackball_view3() {}
void trackball_turn_up() {}
void set_persp(persp_mode) {}
void set_persp_off() {}
void set_stereo(int v) {
  stereo_mode = v == 2 ? 3 : v == 1 ? 7 : 0;
}
int get_obj_clip_int(int, int, int) {
  return 0;
}
int get_obj_screen(int, int) {
  return 0;
}
float get_charge(int) {
  return 0.0f;
}
int groups_size() {
  return n_groups;
}

}  // namespace dax
