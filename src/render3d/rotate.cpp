#include "render3d/rotate.h"

#include <math.h>

#include <atomic>

#include "app/startup.h"
#include "platform/platform.h"
#include "render3d/camera.h"
#include "render3d/frame.h"
#include "render3d/raster_dispatch.h"
#include "render3d/scene.h"

namespace dax {

thread_part params[8];
float sa, ca = 1, sb, cb = 1, sg, cg = 1;
int fog_method = 1;
float fog_start = 20, fog_delta = 10, fog_offset = 60;

static std::atomic<unsigned int> rnd_next{1};

void run_parts(int n, int eye, int (*fn)(thread_part*)) {
  if (n < 1) n = 1;
  if (n > 8) n = 8;
  for (int i = 0; i < n; i++) params[i] = thread_part{i, n, eye};
  if (n == 1) {
    fn(&params[0]);
    return;
  }
  split_work(n, [fn](int i) { fn(&params[i]); });
}

void UpdateAngles() {
  sa = sinf(rot_x * 0.017453292f), ca = cosf(rot_x * 0.017453292f);
  sb = sinf(rot_y * 0.017453292f), cb = cosf(rot_y * 0.017453292f);
  sg = sinf(rot_z * 0.017453292f), cg = cosf(rot_z * 0.017453292f);
}

int get_n_rotation() {
  int n = n_atoms <= 1000000 ? 4 : 1;
  if (n > global_max_threads) n = global_max_threads;
  return n < 1 ? 1 : n;
}

static float eye_shift() {
  return (!toe_in && !stereo_by_angle_only && mv_eye != 0) ? mv_eye * eye_dist : 0.0f;
}

int rotation_mult_thread(thread_part* p) {
  const int p0 = static_cast<int>(part_begin(p->part, p->count, n_atoms));
  const int p1 = static_cast<int>(part_begin(p->part + 1, p->count, n_atoms));
  if (persp_plain) {
    const float a = sa, b = ca, s = sg, c = cg;
    for (int i = p0; i < p1; i++) {
      const float* r = at_r + 3 * i;
      float e = c * r[1] - s * r[0];
      at[i].x = c * r[0] + s * r[1];
      at[i].y = b * e - a * r[2];
      at[i].z = a * e + b * r[2];
    }
    return 0;
  }
  const float s = eye_shift();
  const float m00 = RotMat[0][0], m01 = RotMat[0][1], m02 = RotMat[0][2];
  const float m10 = RotMat[1][0], m11 = RotMat[1][1], m12 = RotMat[1][2];
  const float m20 = RotMat[2][0], m21 = RotMat[2][1], m22 = RotMat[2][2];
  for (int i = p0; i < p1; i++) {
    const float x = at_r[3 * i], y = at_r[3 * i + 1], z = at_r[3 * i + 2];
    at[i].x = -(m00 * x + m01 * y + m02 * z) + s;
    at[i].y = -(m20 * x + m21 * y + m22 * z);
    at[i].z = -(m10 * x + m11 * y + m12 * z);
  }
  return 0;
}

void rotation_mt() {
  if (persp_plain) {
    rot_x = 90, rot_y = 0, rot_z = 0;
    UpdateAngles();
    trackball_view2();
  }
  if (n_atoms <= 0 || !at) return;
  run_parts(get_n_rotation(), params[0].eye, rotation_mult_thread);
}

void do_rotate(float x, float y, float z, float* sx, float* depth, float* sz) {
  if (persp_plain) {
    const float a = sinf(90 * 0.017453292f), b = cosf(90 * 0.017453292f);
    float e = y;  // rot_z 0: cg = 1, sg = 0
    *sx = x;
    *depth = b * e - a * z;
    *sz = a * e + b * z;
    return;
  }
  *sx = -(RotMat[0][0] * x + RotMat[0][1] * y + RotMat[0][2] * z) + eye_shift();
  *depth = -(RotMat[2][0] * x + RotMat[2][1] * y + RotMat[2][2] * z);
  *sz = -(RotMat[1][0] * x + RotMat[1][1] * y + RotMat[1][2] * z);
}

int mesh_triangle_count() {
  long long t = static_cast<long long>(gra_triangles.size());
  long long limit = n_atoms / 3;
  return static_cast<int>(t < limit ? t : limit);
}

namespace {

// Depths at or behind the camera (and non-finite ones) are never divided by.
constexpr float kNearest = 1e-6f;

void project_mesh_points(int p0, int p1) {
  const float nm = new_magn, cam = camera_pos, clip = ClipDist;
  const bool persp = have_persp != 0;
  for (int i = p0; i < p1; i++) {
    const atom_view& v = at[i];
    float d = persp ? v.y - cam : -cam;
    float r = d < clip ? 0.0f : 1.0f;
    if (!(d > kNearest)) {
      at_x[i] = 10000.5f;
      at_yr[i] = screen_yr{10000.5f, 0.0f};
      continue;
    }
    float k = nm / d;
    float ax = v.x * k, ay = v.z * k;
    if (!(fabsf(ax) <= 100000.0f)) {
      r = 0;
      if (!std::isfinite(ax)) ax = 0;
    } else {
      ax += 10000.5f;
    }
    if (!(fabsf(ay) <= 100000.0f)) {
      r = 0;
      if (!std::isfinite(ay)) ay = 0;
    } else {
      ay += 10000.5f;
    }
    at_x[i] = ax;
    at_yr[i] = screen_yr{ay, r};
  }
}

void project_points(int p0, int p1) {
  const float nm = new_magn, cam = camera_pos, clip = ClipDist;
  const bool persp = have_persp != 0;
  const bool fog = fog_method >= 2;
  const float far_cut = fog_start + fog_delta - fog_offset;
  for (int i = p0; i < p1; i++) {
    const atom_view& v = at[i];
    float d = persp ? v.y - cam : -cam;
    at_yr[i].rad = 0;
    if (fog && v.y > far_cut) continue;
    if (d < clip - v.rad || !(d > kNearest)) continue;
    float k = 0.5f * nm / d;
    float ax = v.x * k;
    at_x[i] = ax;
    if (!(fabsf(ax) <= 100000.0f)) continue;
    float ay = v.z * k;
    at_yr[i].y = ay;
    float r = v.rad * k;
    if (!(fabsf(ay) <= 100000.0f) || !std::isfinite(r)) continue;
    at_yr[i].rad = r;
  }
}

}  // namespace

int create_screen_coords(thread_part* p) {
  if (show_triangles || show_surface) {
    if (show_triangles && !show_surface) {
      const int T = mesh_triangle_count();
      const int t0 = static_cast<int>(part_begin(p->part, p->count, T));
      const int t1 = static_cast<int>(part_begin(p->part + 1, p->count, T));
      project_mesh_points(3 * t0, 3 * t1);
      for (int t = t0; t < t1; t++)
        if (at_yr[3 * t + 1].rad == 0 || at_yr[3 * t + 2].rad == 0) at_yr[3 * t].rad = 0;
    } else {
      project_mesh_points(static_cast<int>(part_begin(p->part, p->count, n_atoms)),
                          static_cast<int>(part_begin(p->part + 1, p->count, n_atoms)));
    }
    return 0;
  }
  project_points(static_cast<int>(part_begin(p->part, p->count, n_atoms)),
                 static_cast<int>(part_begin(p->part + 1, p->count, n_atoms)));
  return 0;
}

unsigned int rnd_step() {
  unsigned int old = rnd_next.load(std::memory_order_relaxed), next;
  do {
    next = old * 1103515245u + 12345u;
  } while (!rnd_next.compare_exchange_weak(old, next, std::memory_order_relaxed));
  return next;
}

int myrand() {
  return static_cast<int>((rnd_step() >> 16) & 0x7fff);
}

float InvSqrt(float x) {
  return 1.0f / sqrtf(x);
}

}  // namespace dax
