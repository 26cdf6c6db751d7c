#include "render3d/camera.h"

#include <math.h>
#include <string.h>

#include "core/compose.h"
#include "core/display.h"
#include "core/image.h"
#include "core/ui.h"
#include "render3d/dxf_entity.h"
#include "render3d/frame.h"
#include "render3d/navigate.h"
#include "render3d/palette.h"
#include "render3d/rotate.h"
#include "render3d/scene.h"
#include "render3d/trackball.h"

namespace dax {

float camera_pos = -80.0f;
float magn_user = 2.5f;
float ClipDist = 30.0f;
int dispX, dispY;
float rot_x = 90.0f, rot_y, rot_z;
float Quaternion[4] = {0, 0, 0, 1};
float moveQuaternion[4] = {0, 0, 0, 1};
float RotMat[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
float ViewRange = 2000.0f;

int persp_menu = 2;
int have_persp = 1, persp_plain, have_coords, persp_low, persp_high;
const float auto_persp_default = 1.9f;
float AUTO_PERSP = auto_persp_default;

int stereo_mode;
float stereo_angle = 0.8f;
int toe_in;
unsigned char stereo_by_angle_only;
int show_3d_coords = 1;
int sdf_contours = 1;

int light_theta[8], light_phi[8];
int more_lights;
float scale_lights = 0.6f;
float light_dr[8][3];
float h1024[8][3];
float hx, hy, hz;
int local_light, light_dist = 1000;
float light_rx, light_ry, light_rz;
int light_is_setup;
float Kd = 0.65f;
float ambientterm = 0.2f;

uint16_t gammaTable[kGammaSize];
float fog_float = 0.4f;
float specTable[kSpecSize];
float specMaxTable;
float Ks = 0.2f;
int SpecIndex = 50;
int16_t BackG;
int curr_el_back_3d, curr_el_back;
int FirstTimeInit = 1;

namespace {

// While a load entry holds the frames, the view is shown once when the entry is done.
void redraw_view() {
  PaintNew(0, 0, 0, 0);
  image_post(width, height, 1);
  if (!frames_held) upd_rgb(0);
}

// The 3-D view a drawing took over: the turn, the perspective, the ambient light and the
// background grey (with the preset it came from).
struct HeldView {
  bool held;
  float quat[4], move[4], mat[4][4], rot[3];
  int menu, persp, plain, coords, low, high;
  float auto_persp, ambient;
  float grey, fog_grey, preset_rgb[3];
  int16_t back;
  int preset;
};
HeldView held_view;

}  // namespace

void hold_3d_view() {
  if (held_view.held) return;
  HeldView& h = held_view;
  h.held = true;
  memcpy(h.quat, Quaternion, sizeof h.quat);
  memcpy(h.move, moveQuaternion, sizeof h.move);
  memcpy(h.mat, RotMat, sizeof h.mat);
  h.rot[0] = rot_x, h.rot[1] = rot_y, h.rot[2] = rot_z;
  h.menu = persp_menu, h.persp = have_persp, h.plain = persp_plain, h.coords = have_coords;
  h.low = persp_low, h.high = persp_high;
  h.auto_persp = AUTO_PERSP, h.ambient = ambientterm;
  h.grey = BackGfloat, h.fog_grey = fog_float, h.back = BackG;
  h.preset_rgb[0] = backg_r, h.preset_rgb[1] = backg_g, h.preset_rgb[2] = backg_b;
  h.preset = backg_menu;
}

void resume_3d_view() {
  if (!held_view.held) return;
  const HeldView& h = held_view;
  held_view.held = false;
  memcpy(Quaternion, h.quat, sizeof h.quat);
  memcpy(moveQuaternion, h.move, sizeof h.move);
  memcpy(RotMat, h.mat, sizeof h.mat);
  rot_x = h.rot[0], rot_y = h.rot[1], rot_z = h.rot[2];
  UpdateAngles();
  persp_menu = h.menu, have_persp = h.persp, persp_plain = h.plain, have_coords = h.coords;
  persp_low = h.low, persp_high = h.high;
  AUTO_PERSP = h.auto_persp, ambientterm = h.ambient;
  // A background preset picked while the drawing was shown stays.
  if (backg_menu == h.preset && backg_r == h.preset_rgb[0] && backg_g == h.preset_rgb[1] &&
      backg_b == h.preset_rgb[2]) {
    BackGfloat = h.grey, fog_float = h.fog_grey, BackG = h.back;
    set_dxf_color7();
  }
}

void set_persp(persp_mode m) {
  have_coords = 0;
  persp_menu = m;
  switch (m) {
    case persp_plot:
    case persp_xy:
      have_persp = 0, persp_plain = 1, persp_low = persp_high = 0;
      if (m == persp_plot) have_coords = 1;
      rot_x = 90, rot_y = 0, rot_z = 0;
      UpdateAngles();
      break;
    case persp_low_mode:
    case persp_med:
    case persp_high_mode: {
      have_persp = 1, persp_plain = 0;
      persp_low = m == persp_low_mode;
      persp_high = m == persp_high_mode;
      float f = m == persp_low_mode ? 3.0f : m == persp_med ? 1.0f : 0.8f;
      AUTO_PERSP = f * auto_persp_default;
      AutoZoom(AUTO_PERSP);
      break;
    }
    default:
      have_persp = 0, persp_plain = 0, persp_low = persp_high = 0;
      break;
  }
  redraw_view();
}

void set_persp_off() {
  have_persp = 0, have_coords = 0, persp_plain = 1;
}

void set_persp_coord() {
  have_persp = 0, have_coords = 1, persp_plain = 1;
}

void set_stereo(int v) {
  stereo_mode = v == 1 ? 7 : v == 2 ? 3 : 0;
  redraw_view();
}

void setup_light() {
  for (int i = 0; i <= more_lights && i < 8; i++) {
    if (light_theta[i] > 88) {
      h1024[i][0] = h1024[i][1] = h1024[i][2] = 0;
      continue;
    }
    float t = light_theta[i] * 0.017453292f, p = light_phi[i] * 0.017453292f;
    float d[3] = {sinf(p) * sinf(t), cosf(p) * sinf(t), cosf(t)};
    for (int k = 0; k < 3; k++) light_dr[i][k] = d[k];
    if (local_light) {
      light_rx = d[0] * light_dist, light_ry = d[1] * light_dist, light_rz = d[2] * light_dist;
    }
    float h[3] = {0.5f * d[0], 0.5f * d[1], d[2]};
    float l = sqrtf(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
    hx = h[0] / l, hy = h[1] / l, hz = h[2] / l;
    h1024[i][0] = hx * 1024, h1024[i][1] = hy * 1024, h1024[i][2] = hz * 1024;
  }
  light_is_setup = 1;
}

void setgamma(float g) {
  if (!(g > 0)) g = 1.0f;  // no infinite exponent
  gammaTable[0] = 0;
  for (int i = 1; i < 5000; i++) {
    double v = (i < 4095 ? i : 4095) / 4095.0;
    gammaTable[i] = static_cast<uint16_t>(static_cast<int>(1023 * pow(v, 1.0 / g)));
  }
  for (int i = 5000; i < kGammaSize; i++) gammaTable[i] = 0;
  // The background follows the new table. The grey is kept as it is: converting BackGfloat
  // (v / 256) back through 255 lost one step of the grey on every call.
  SetBackCol(static_cast<int>(256 * BackGfloat + 0.5f));
}

void setspec(float ks, int n) {
  specTable[0] = 0;
  for (int i = 1; i < kSpecSize; i++) specTable[i] = static_cast<float>(ks * pow(i / 1024.0, n));
  specMaxTable = ks * n;
}

void SetBackCol(int v) {
  if (v > 255) v = 255;
  if (v < 0) v = 0;
  BackGfloat = v / 256.0f;
  set_dxf_color7();
  fog_float = BackGfloat;
  BackG = static_cast<int16_t>(BackGfloat * 1020);
}

void ResetView() {
  setgamma(1.7f);
  setspec(Ks, SpecIndex);
  rot_x = 90, rot_y = 0, rot_z = 0;
  UpdateAngles();
  magn_user = 5.5f;
  camera_pos = -100;
  ClipDist = 50;
  fog_offset = 60;
  ViewRange = 2000;
  RadMagn = 1;
  dispX = dispY = 0;
  PaintNew(0, 0, 0, 0);
}

void DoInit() {
  if (!FirstTimeInit) return;
  static const int theta[8] = {30, 40, 70, 60, 45, 70, 15, 60};
  static const int phi[8] = {40, 330, 0, 90, 270, 210, 15, 35};
  for (int i = 0; i < 8; i++) light_theta[i] = theta[i], light_phi[i] = phi[i];
  setgamma(1.7f);
  setspec(Ks, SpecIndex);
  InitColorMap();
  curr_el_back_3d = 0;
  curr_el_back = 86;
  SetBackCol(55);
  rot_x = 90, rot_y = 0, rot_z = 0;
  UpdateAngles();
  trackball_view3();
  FreeAtoms();
  SetContent(content_none);
  isApollonius = 0;
  FirstTimeInit = 0;
}

void old_resize(int w, int h) {
  if (w == 0 || h == 0 || (w == ClientX && h == ClientY)) return;
  if (img_alloc(w, h)) return;  // the old size stays in force
  screen_x = ClientX = width = w;
  screen_y = ClientY = height = h;
  PaintNew(0, 0, 0, 0);
  image_post(width, height, 1);
  upd_rgb(1);
  ui->check();
}

}  // namespace dax
