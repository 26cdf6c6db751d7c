// Camera, perspective and stereo modes, lights, tone tables, first-time defaults, navigation.
#include <gtest/gtest.h>
#include <math.h>

#include "core/display.h"
#include "core/image.h"
#include "render3d/camera.h"
#include "render3d/frame.h"
#include "render3d/navigate.h"
#include "render3d/palette.h"
#include "render3d/raster_dispatch.h"
#include "render3d/rotate.h"
#include "render3d/scene.h"
#include "render3d/trackball.h"
#include "render_support.h"
#include "support/recorder.h"
#include "support/view.h"

namespace dax {

namespace {
struct CameraTest : ::testing::Test {
  ScopedRecorder rec;
  void SetUp() override {
    fresh_renderer(64, 48);
    dispX = dispY = 0;
  }
  // A cloud of n points spread over a cube of side 2a, centred on c.
  static void cloud(int n, float a, float cx = 0, float cy = 0, float cz = 0) {
    clr_render();
    InitMolData();
    show_triangles = 0;
    for (int i = 0; i < n; i++) {
      float t = static_cast<float>(i) / (n > 1 ? n - 1 : 1);
      AddBall_rgb(6, cx + a * (2 * t - 1), cy + a * cosf(7 * t), cz + a * sinf(5 * t), 200, 200,
                  200);
      n_atoms++;
    }
    RadiusElement();
  }
};
}  // namespace

TEST_F(CameraTest, PerspectiveModes) {
  rot_x = 10, rot_y = 20, rot_z = 30;
  set_persp(persp_plot);
  EXPECT_EQ(rot_x, 90);
  EXPECT_EQ(rot_y, 0);
  EXPECT_EQ(rot_z, 0);
  EXPECT_EQ(have_coords, 1);
  EXPECT_EQ(persp_plain, 1);
  EXPECT_EQ(have_persp, 0);
  const std::pair<persp_mode, float> factors[] = {
      {persp_med, 1.9f}, {persp_low_mode, 5.7f}, {persp_high_mode, 1.52f}};
  for (auto f : factors) {
    set_persp(f.first);
    EXPECT_NEAR(AUTO_PERSP, f.second, 1e-5);
    EXPECT_EQ(have_persp, 1);
    EXPECT_EQ(persp_plain, 0);
    EXPECT_EQ(magn_user, 2.7f);  // refitted
  }
  EXPECT_EQ(persp_high, 1);
  set_persp(persp_xy);
  EXPECT_EQ(have_coords, 0);
  set_persp_coord();
  EXPECT_EQ(have_coords, 1);
  set_persp(persp_med);
}

TEST_F(CameraTest, StereoMenuValues) {
  const int map[][2] = {{1, 7}, {2, 3}, {0, 0}, {5, 0}};
  for (auto m : map) {
    set_stereo(m[0]);
    EXPECT_EQ(stereo_mode, m[1]);
  }
}

TEST_F(CameraTest, BackgroundGrey) {
  SetBackCol(300);
  EXPECT_EQ(BackGfloat, 255 / 256.0f);
  SetBackCol(-5);
  EXPECT_EQ(BackGfloat, 0.0f);
  SetBackCol(102);
  EXPECT_EQ(BackGfloat, 102 / 256.0f);
  EXPECT_EQ(BackG, static_cast<int>(102 / 256.0f * 1020));
  EXPECT_EQ(fog_float, BackGfloat);
}

TEST_F(CameraTest, SetgammaNeverDriftsTheBackground) {
  for (int grey : {55, 65, 102, 177, 253}) {
    SetBackCol(grey);
    for (int i = 0; i < 5; i++) setgamma(1.7f);
    EXPECT_EQ(BackGfloat, grey / 256.0f) << grey;
  }
}

TEST_F(CameraTest, GammaAndSpecularTables) {
  setgamma(1.0f);
  EXPECT_EQ(gammaTable[0], 0);
  EXPECT_EQ(gammaTable[4080], 1019);
  EXPECT_EQ(gammaTable[4096], 1023);
  EXPECT_EQ(gammaTable[4999], 1023);
  EXPECT_EQ(gammaTable[5007], 0);
  setgamma(0);  // no infinite exponent
  EXPECT_EQ(gammaTable[4095], 1023);
  setspec(0.2f, 50);
  EXPECT_EQ(specTable[0], 0.0f);
  EXPECT_FLOAT_EQ(specTable[1024], 0.2f);
  EXPECT_FLOAT_EQ(specTable[512], static_cast<float>(0.2 * pow(0.5, 50)));
  EXPECT_FLOAT_EQ(specMaxTable, 10.0f);
  setgamma(1.7f);
}

TEST_F(CameraTest, LightsAboveEightyEightDegreesAreOff) {
  more_lights = 1;
  light_theta[0] = 88, light_phi[0] = 0;
  light_theta[1] = 89, light_phi[1] = 0;
  setup_light();
  EXPECT_GT(h1024[0][2], 0);
  EXPECT_EQ(h1024[1][0], 0);
  EXPECT_EQ(h1024[1][2], 0);
  EXPECT_NEAR(light_dr[0][1], sinf(88 * 0.017453292f), 1e-6);
  EXPECT_EQ(light_is_setup, 1);
  more_lights = 0;
  FirstTimeInit = 1;
  DoInit();
}

TEST_F(CameraTest, DoInitActsOnceAndResetViewKeepsTheQuaternion) {
  EXPECT_EQ(FirstTimeInit, 0);
  SetBackCol(100);
  DoInit();
  EXPECT_EQ(BackGfloat, 100 / 256.0f);
  FirstTimeInit = 1;
  DoInit();
  EXPECT_EQ(BackGfloat, 55 / 256.0f);
  EXPECT_EQ(light_theta[7], 60);
  EXPECT_EQ(light_phi[1], 330);
  EXPECT_EQ(curr_el_back, 86);
  trackball_turn(33);
  float q[4] = {Quaternion[0], Quaternion[1], Quaternion[2], Quaternion[3]};
  ResetView();
  EXPECT_EQ(magn_user, 5.5f);
  EXPECT_EQ(camera_pos, -100.0f);
  EXPECT_EQ(ClipDist, 50.0f);
  EXPECT_EQ(fog_offset, 60.0f);
  for (int i = 0; i < 4; i++) EXPECT_EQ(Quaternion[i], q[i]);
}

TEST_F(CameraTest, OldResizeKeepsTheSizeWhenTheImageCannotBeHad) {
  old_resize(64, 48);
  EXPECT_EQ(width, 64);
  old_resize(100000, 48);  // refused by the image allocator
  EXPECT_EQ(width, 64);
  EXPECT_EQ(ClientX, 64);
  make_view(80, 40);  // the window's resize rule sizes the view buffers first
  old_resize(80, 40);
  EXPECT_EQ(width, 80);
  EXPECT_EQ(screen_y, 40);
}

TEST_F(CameraTest, PanAndZoomSteps) {
  dispX = dispY = 0;
  srtm3_move(3, -3);
  EXPECT_EQ(dispX, 4);
  EXPECT_EQ(dispY, 4);
  srtm3_move(1, 1);
  EXPECT_EQ(dispX, 4);
  dispX = 7, dispY = -7;
  float m = magn_user;
  srtm3_zoom(2);
  EXPECT_EQ(dispX, 13);
  EXPECT_EQ(dispY, -13);
  EXPECT_FLOAT_EQ(magn_user, 2 * m);
}

TEST_F(CameraTest, QuaternionSteps) {
  trackball_view3();
  float q[4];
  for (int i = 0; i < 4; i++) q[i] = Quaternion[i];
  srtm3_left();
  srtm3_right();
  for (int i = 0; i < 4; i++) EXPECT_NEAR(Quaternion[i], q[i], 1e-6);
  // The start view: -142.5 degrees about z, then 60 degrees about x.
  const double a = -142.5 * M_PI / 180, b = 60 * M_PI / 180;
  const double rz[3][3] = {{cos(a), -sin(a), 0}, {sin(a), cos(a), 0}, {0, 0, 1}};
  const double rx[3][3] = {{1, 0, 0}, {0, cos(b), -sin(b)}, {0, sin(b), cos(b)}};
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) {
      double v = 0;
      for (int k = 0; k < 3; k++) v += rx[i][k] * rz[k][j];
      EXPECT_NEAR(RotMat[i][j], v, 1e-5) << i << j;
    }
  // Upright views stay; an upside-down one is turned over.
  float m12 = RotMat[1][2];
  ASSERT_LT(m12, 0);
  trackball_turn_up();
  EXPECT_EQ(RotMat[1][2], m12);
  const float x[3] = {1, 0, 0};
  float flip[4];
  axis_to_quat(x, 3.1415927f, flip);
  add_quats(Quaternion, flip, Quaternion);
  build_rotmatrix(RotMat, Quaternion);
  ASSERT_GT(RotMat[1][2], 0);
  trackball_turn_up();
  EXPECT_LT(RotMat[1][2], 0);
  trackball_view2();
  EXPECT_NEAR(RotMat[0][0], -1, 1e-6);
  EXPECT_NEAR(RotMat[2][2], 1, 1e-6);
}

TEST_F(CameraTest, AutoZoomPlacesTheCameraBeforeTheScene) {
  cloud(50, 20);
  AutoZoom(1.9f);
  float ylo = 1e30f, yhi = -1e30f;
  for (int i = 0; i < n_atoms; i++) ylo = fminf(ylo, at[i].y), yhi = fmaxf(yhi, at[i].y);
  EXPECT_LE(camera_pos, ylo - 10 + 1e-3);
  EXPECT_LE(ClipDist, 1.0f);
  EXPECT_EQ(fog_decay, 0.00001f);
  EXPECT_FLOAT_EQ(fog_delta, 2 * (yhi - ylo));
  EXPECT_FLOAT_EQ(fog_offset, 10 - (camera_pos + ClipDist));
  EXPECT_EQ(dispX % 2, 0);
  EXPECT_EQ(dispY % 2, 0);
  // One place: nothing to fit, the magnification stays 2.7.
  cloud(5, 0);
  AutoZoom(1.9f);
  EXPECT_EQ(magn_user, 2.7f);
}

TEST_F(CameraTest, NewAutoZoomCentresASceneLyingOffTheCentre) {
  cloud(40, 5, 60, 0, 40);  // wholly right of and above the centre
  AutoZoom(1.9f);
  new_auto_zoom();  // a second fit settles the scale of the first
  rotation_mt();
  // The projected box is centred within a few double-size pixels.
  double lo = 1e9, hi = -1e9;
  for (int i = 0; i < n_atoms; i++) {
    double k = new_magn / (at[i].y - camera_pos);
    lo = fmin(lo, at[i].x * k), hi = fmax(hi, at[i].x * k);
  }
  EXPECT_NEAR((lo + hi) / 2 + dispX, 0, 4);
  EXPECT_GT(hi - lo, 0.3 * width);  // scaled up to fill the view, not left at its first size
  float m = magn_user;
  cloud(2, 5);
  new_auto_zoom();
  EXPECT_EQ(magn_user, m);
}

}  // namespace dax
