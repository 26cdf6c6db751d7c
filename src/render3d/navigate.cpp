#include "render3d/navigate.h"

#include <math.h>
#include <string.h>

#include "core/content.h"
#include "core/display.h"
#include "core/image.h"
#include "render3d/camera.h"
#include "render3d/colour_schemes.h"
#include "render3d/frame.h"
#include "render3d/raster_dispatch.h"
#include "render3d/rotate.h"
#include "render3d/scene.h"
#include "render3d/trackball.h"

namespace dax {

float fog_decay = 0.00001f;

namespace {

constexpr float kPi = 3.14159265358979f;

// While a load entry holds the frames, the view is shown once when the entry is done.
void redraw() {
  PaintNew(0, 0, 0, 0);
  image_post(width, height, 1);
  if (!frames_held) upd_rgb(0);
}

// Quaternion = the view rotation followed by the step; RotMat follows.
void apply_step(const float step[4]) {
  for (int i = 0; i < 4; i++) moveQuaternion[i] = step[i];
  add_quats(Quaternion, moveQuaternion, Quaternion);
  build_rotmatrix(RotMat, Quaternion);
}

void turn_about(float ax, float ay, float az, double degrees) {
  const float axis[3] = {ax, ay, az};
  float q[4];
  axis_to_quat(axis, static_cast<float>(degrees * kPi / 180.0), q);
  apply_step(q);
}

}  // namespace

// ---- Quaternion steps and presets -----------------------------------------------------------

void trackball_rotate(int dx, int dy) {
  float q[4];
  trackball(q, 0, 0, 0.0008f * dx, -0.0008f * dy);
  apply_step(q);
}

void trackball_rot_eye(double a) {
  turn_about(0, 1, 0, a);
}
void trackball_left() {
  turn_about(0, 1, 0, 5);
}
void trackball_right() {
  turn_about(0, 1, 0, -5);
}
void trackball_up() {
  turn_about(1, 0, 0, -5);
}
void trackball_down() {
  turn_about(1, 0, 0, 5);
}
void trackball_turn(float a) {
  turn_about(0, 0, 1, a);
}

void trackball_turn_up() {
  if (!(RotMat[1][2] > 0)) return;
  const float half_turn[4] = {1, 0, 0, 0};
  apply_step(half_turn);
}

void trackball_view3() {
  const float z[3] = {0, 0, 1}, x[3] = {1, 0, 0};
  float q1[4], q2[4];
  axis_to_quat(z, -2.4870942f, q1);
  axis_to_quat(x, 1.0471976f, q2);
  add_quats(q1, q2, Quaternion);
  build_rotmatrix(RotMat, Quaternion);
}

void trackball_view2() {
  const float z[3] = {0, 0, 1};
  axis_to_quat(z, -3.1415927f, Quaternion);
  build_rotmatrix(RotMat, Quaternion);
}

// ---- Mouse and key steps --------------------------------------------------------------------

void srtm3_rotate(int dx, int dy) {
  trackball_rotate(dx, dy);
  rot_z = static_cast<float>(rot_z - 0.15 * dx);
  rot_x = static_cast<float>(rot_x + 0.15 * dy);
  UpdateAngles();
  redraw();
}

void srtm3_move(int dx, int dy) {
  dispX += (dx / 2) * 4;
  dispY -= (dy / 2) * 4;
  UpdateAngles();
  redraw();
}

void srtm3_left() {
  trackball_left();
  rot_z -= 5;
  UpdateAngles();
  PaintNew(0, 0, 0, 0);
  image_post(width, height, 1);
  rot_z += 5;
  UpdateAngles();
  PaintNew(0, 0, 0, 0);
  image_post(width, height, 1);
  upd_rgb(0);
}

void srtm3_right() {
  trackball_right();
  rot_z += 5;
  UpdateAngles();
  PaintNew(0, 0, 0, 0);
  image_post(width, height, 1);
  rot_z -= 5;
  UpdateAngles();
  PaintNew(0, 0, 0, 0);
  image_post(width, height, 1);
  upd_rgb(0);
}

void srtm3_up() {
  trackball_up();
  rot_x += 5;
  UpdateAngles();
  redraw();
}

void srtm3_down() {
  trackball_down();
  rot_x -= 5;
  UpdateAngles();
  redraw();
}

namespace {

int even_change(int disp, double f) {
  double v = disp * f - disp;
  if (!(fabs(v) < 1e9)) return disp;
  long a = lround(v);
  return disp + static_cast<int>(a - a % 2);
}

}  // namespace

void srtm3_zoom(double f) {
  dispX = even_change(dispX, f);
  dispY = even_change(dispY, f);
  magn_user = static_cast<float>(magn_user * f);
  UpdateAngles();
  redraw();
}

// ---- Fitting --------------------------------------------------------------------------------

void AutoZoom(float f) {
  float xlo = 9999, xhi = -9999;
  double ylo = 9e9, yhi = -9e9;
  if (content_render == content_points) {
    UpdateAngles();
    rotation_mt();
    new_magn = use_x * magn_user;
    for (int i = 0; i < n_atoms; i++) {
      const atom_view& p = at[i];
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.rad)) continue;
      if (p.x - p.rad < xlo) xlo = p.x - p.rad;
      if (p.x + p.rad > xhi) xhi = p.x + p.rad;
      if (p.y < ylo) ylo = p.y;
      if (p.y > yhi) yhi = p.y;
    }
    float e = xhi - xlo > 100 ? xhi - xlo : 100;
    float a = f * e;
    camera_pos = xlo - a;
    float clip = 0.2f * a;
    if (camera_pos + 0.2f * a > ylo) clip = static_cast<float>((a - xlo + ylo) * 0.2);
    if (camera_pos > ylo) camera_pos = static_cast<float>(ylo - 10);
    ClipDist = clip > 1 ? 1 : clip;

    double X0 = 9999, X1 = -9999, Y0 = 9999, Y1 = -9999;
    for (int i = 0; i < n_atoms; i++) {
      const atom_view& p = at[i];
      double d = static_cast<double>(p.y) - camera_pos;
      if (!(d > 1e-6)) continue;  // at or behind the camera
      double k = new_magn / d;
      double px = p.x * k, pz = p.z * k, rr = p.rad * k;
      if (!(fabs(px) < 1e9 && fabs(pz) < 1e9 && fabs(rr) < 1e9)) continue;
      double sx = static_cast<int>(px - 0.5) + dispX, sy = static_cast<int>(pz - 0.5) + dispY;
      if (sx - rr < X0) X0 = sx - rr;
      if (sx + rr > X1) X1 = sx + rr;
      if (sy - rr < Y0) Y0 = sy - rr;
      if (sy + rr > Y1) Y1 = sy + rr;
    }
    dispX -= 2 * static_cast<int>((X1 + X0) * 0.25);
    dispY -= 2 * static_cast<int>((Y1 + Y0) * 0.25);
    double m = fmin(0.85 * width / (X1 + 1 - X0), 0.85 * height / (Y1 + 1 - Y0));
    int mi = fabs(m) < 1e6 ? static_cast<int>(m) : 0;
    dispX *= mi;
    dispY *= mi;
  }
  magn_user = 2.7f;
  if (dispX % 2) dispX += 1;
  if (dispY % 2) dispY += 1;
  float o = 10 - (camera_pos + ClipDist);
  if (yhi > ylo) {
    fog_delta = static_cast<float>(2 * (yhi - ylo));
    fog_decay = static_cast<float>(fmin(0.08 / (yhi - ylo), 0.0001));
    fog_start = static_cast<float>(ylo + o);
  } else {
    fog_decay = 0.0001f;
    fog_delta = 10;
    fog_start = 110 - (camera_pos + ClipDist);
  }
  fog_offset = o;
  new_auto_zoom();
  fog_decay = 0.00001f;
  setup_light();
}

namespace {

// Projected positions per unit of the projection scale t: a point lies t x (x / d) across and
// t x (z / d) up from the view centre in double-size pixels, d its distance from the camera.
struct ScreenSpread {
  int count = 0;                              // points in front of the camera
  double u0 = 0, u1 = 0, v0 = 0, v1 = 0;      // the points' centres
  int iu0 = 0, iu1 = 0, iv0 = 0, iv1 = 0;     // the points that give them
  double ru0 = 0, ru1 = 0, rv0 = 0, rv1 = 0;  // the drawn extent, radii included
};

// Distance of a point from the camera along the view axis; 0 when it is not in front.
inline double depth_of(const atom_view& p) {
  const double d = have_persp ? static_cast<double>(p.y) - camera_pos : -camera_pos;
  return d > 1e-6 ? d : 0;
}

// One pass over the rotated points.
ScreenSpread measure_spread(bool balls) {
  ScreenSpread s;
  double u0 = INFINITY, u1 = -INFINITY, v0 = INFINITY, v1 = -INFINITY;
  double r0 = INFINITY, r1 = -INFINITY, q0 = INFINITY, q1 = -INFINITY;
  for (int i = 0; i < n_atoms; i++) {
    const atom_view& p = at[i];
    const double d = depth_of(p);
    if (d == 0) continue;
    const double u = p.x / d, v = p.z / d;
    const double r = balls && p.rad > 0 ? p.rad / d : 0;
    if (!(fabs(u) < 1e300 && fabs(v) < 1e300 && r < 1e300)) continue;
    s.count++;
    if (u < u0) u0 = u, s.iu0 = i;
    if (u > u1) u1 = u, s.iu1 = i;
    if (v < v0) v0 = v, s.iv0 = i;
    if (v > v1) v1 = v, s.iv1 = i;
    r0 = fmin(r0, u - r), r1 = fmax(r1, u + r);
    q0 = fmin(q0, v - r), q1 = fmax(q1, v + r);
  }
  if (s.count) {
    s.u0 = u0, s.u1 = u1, s.v0 = v0, s.v1 = v1;
    s.ru0 = r0, s.ru1 = r1, s.rv0 = q0, s.rv1 = q1;
  }
  return s;
}

struct Fit {
  double t;  // projection scale (new_magn)
  int dx, dy;
  bool scaled;  // t was set by the fit
};

// The screen column (or row) of point i at scale t, with the offset 10000; false when it lies
// beyond any screen.
bool offset_position(int i, bool across, double t, int* out) {
  const atom_view& p = at[i];
  const double d = depth_of(p);
  const double v = (across ? p.x : p.z) * (t / d) + 10000.5;
  if (!(fabs(v) < 1e9)) return false;
  *out = static_cast<int>(v);
  return true;
}

// The classic fit: twice, centre the box of the projected points and scale it to 5/3 of the
// view. The box's corners come from the points that span it.
bool classic_fit(const ScreenSpread& s, int W, int H, Fit* f) {
  for (int pass = 0; pass < 2; pass++) {
    int X0, X1, Y0, Y1;
    if (!offset_position(s.iu0, true, f->t, &X0) || !offset_position(s.iu1, true, f->t, &X1) ||
        !offset_position(s.iv0, false, f->t, &Y0) || !offset_position(s.iv1, false, f->t, &Y1))
      return false;
    f->dx -= 2 * ((X1 + 2 * f->dx - 20000 + X0) / 4);
    f->dy -= 2 * ((Y1 + 2 * f->dy - 20000 + Y0) / 4);
    const double sc = fmax(static_cast<double>(X1 - X0) / W, static_cast<double>(Y1 - Y0) / H);
    if (sc > 0) {
      f->t = f->t * 1.6666666666666667 / sc;
      f->scaled = true;
    }
  }
  return true;
}

// Farthest a projected point may lie from the view centre, in double-size pixels: the triangle
// scan tables hold columns up to 32500 either side, and the renderer drops points beyond 100000.
constexpr double kReach = 30000;

double reach_of(const ScreenSpread& s) {
  return fmax(fmax(fabs(s.ru0), fabs(s.ru1)), fmax(fabs(s.rv0), fabs(s.rv1)));
}

// The drawn box at fit f, in double-size pixels from the view centre, lies in the view and
// within the renderer's reach.
bool fit_frames(const ScreenSpread& s, const Fit& f, int W, int H) {
  const double k = f.t;
  if (!(k * reach_of(s) <= kReach)) return false;
  return k * s.ru0 + f.dx >= 1 - W && k * s.ru1 + f.dx <= W - 1 && k * s.rv0 + f.dy >= 1 - H &&
         k * s.rv1 + f.dy <= H - 1;
}

inline int even_pan(double v) {
  return 2 * static_cast<int>(lround(v / 2));
}

// The fit computed from the spread itself: the box of the centres at 5/3 of the view (the drawn
// box when the centres coincide), smaller when the scene lies so far off the view axis that the
// renderer could not reach it, and centred as it is drawn.
Fit direct_fit(const ScreenSpread& s, double t, int W, int H) {
  Fit f{t, 0, 0, false};
  const double centres = fmax((s.u1 - s.u0) / W, (s.v1 - s.v0) / H);
  const double drawn = fmax((s.ru1 - s.ru0) / W, (s.rv1 - s.rv0) / H);
  const double sc = fmax(centres, drawn);
  if (sc > 0) f.t = 1.6666666666666667 / sc, f.scaled = true;
  const double far = reach_of(s);
  if (f.t * far > kReach) f.t = kReach / far, f.scaled = true;
  f.dx = -even_pan(f.t * (s.ru0 + s.ru1) / 2);
  f.dy = -even_pan(f.t * (s.rv0 + s.rv1) / 2);
  return f;
}

}  // namespace

void new_auto_zoom() {
  UpdateAngles();
  const int W = width, H = height;
  if (n_atoms > 0 && W > 0 && H > 0) {
    // One pass over the points; both fits below work from what it measured (the box of a
    // projection scales with t, so its corners at another scale come from the same points).
    const ScreenSpread s = measure_spread(!(show_triangles || show_surface));
    const double t = W * static_cast<double>(magn_user);
    Fit f{t, dispX, dispY, false};
    bool done = s.count > 0;
    if (done && n_atoms > 2) done = classic_fit(s, W, H, &f);
    // One or two points, and points at one place, keep the size they have: there is no spread
    // to fit.
    const bool spread = n_atoms > 2 && (s.u1 > s.u0 || s.v1 > s.v0);
    if (s.count > 0 && !show_dxf && spread) {
      // The classic fit centres the box at the scale of its last step but one and then scales
      // once more, so a small scene far off the view axis can end beside the view. It stands
      // wherever the picture it gives is in view, within reach and not much smaller than the
      // direct fit's.
      const Fit d = direct_fit(s, t, W, H);
      if (!done || !fit_frames(s, f, W, H) || f.t < 0.5 * d.t) f = d, done = true;
    }
    if (done) {
      new_magn = static_cast<float>(f.t);
      dispX = f.dx;
      dispY = f.dy;
      if (f.scaled) magn_user = static_cast<float>(f.t / W);
    }
  }
  redraw();
}

void set_zmat_color() {
  char letter = view_of(views_sdf, choice_sdf);
  colSelection = letter == 'P' ? 411 : letter == 'I' ? 412 : 54;
  ColorUpdate();
  PaintNew(0, 0, 0, 0);
}

}  // namespace dax
