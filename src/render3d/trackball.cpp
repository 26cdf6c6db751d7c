#include "render3d/trackball.h"

#include <math.h>

namespace dax {

namespace {

constexpr float kBallRadius = 0.8f;

// Height of the point (x, y) on a sphere of radius r that turns into a hyperbolic sheet away from
// the centre, so drags outside the ball still turn smoothly.
float sphere_z(float r, float x, float y) {
  float d = sqrtf(x * x + y * y);
  if (d < r * 0.70710678f) return sqrtf(r * r - d * d);
  float t = r / 1.41421356f;
  return t * t / d;
}

void normalise(float q[4]) {
  float l = sqrtf(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  if (l > 0) {
    for (int i = 0; i < 4; i++) q[i] /= l;
  } else {
    q[0] = q[1] = q[2] = 0, q[3] = 1;
  }
}

}  // namespace

void axis_to_quat(const float axis[3], float phi, float q[4]) {
  float l = sqrtf(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  float s = sinf(phi * 0.5f);
  for (int i = 0; i < 3; i++) q[i] = l > 0 ? axis[i] / l * s : 0.0f;
  q[3] = cosf(phi * 0.5f);
}

void trackball(float q[4], float p1x, float p1y, float p2x, float p2y) {
  if (p1x == p2x && p1y == p2y) {
    q[0] = q[1] = q[2] = 0, q[3] = 1;
    return;
  }
  const float p1[3] = {p1x, p1y, sphere_z(kBallRadius, p1x, p1y)};
  const float p2[3] = {p2x, p2y, sphere_z(kBallRadius, p2x, p2y)};
  // The axis is perpendicular to both points; the angle follows from their distance.
  const float axis[3] = {p2[1] * p1[2] - p2[2] * p1[1], p2[2] * p1[0] - p2[0] * p1[2],
                         p2[0] * p1[1] - p2[1] * p1[0]};
  float dx = p1[0] - p2[0], dy = p1[1] - p2[1], dz = p1[2] - p2[2];
  float t = sqrtf(dx * dx + dy * dy + dz * dz) / (2.0f * kBallRadius);
  if (t > 1.0f) t = 1.0f;
  if (t < -1.0f) t = -1.0f;
  axis_to_quat(axis, 2.0f * asinf(t), q);
}

void add_quats(const float q1[4], const float q2[4], float dest[4]) {
  // Vector parts v1, v2 and scalar parts w1, w2: q2 q1 = (w2 v1 + w1 v2 + v2 x v1, w2 w1 - v2.v1).
  float r[4];
  r[0] = q2[3] * q1[0] + q1[3] * q2[0] + (q2[1] * q1[2] - q2[2] * q1[1]);
  r[1] = q2[3] * q1[1] + q1[3] * q2[1] + (q2[2] * q1[0] - q2[0] * q1[2]);
  r[2] = q2[3] * q1[2] + q1[3] * q2[2] + (q2[0] * q1[1] - q2[1] * q1[0]);
  r[3] = q2[3] * q1[3] - (q2[0] * q1[0] + q2[1] * q1[1] + q2[2] * q1[2]);
  normalise(r);
  for (int i = 0; i < 4; i++) dest[i] = r[i];
}

void build_rotmatrix(float m[4][4], const float q[4]) {
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  m[0][0] = 1 - 2 * (y * y + z * z);
  m[0][1] = 2 * (x * y - z * w);
  m[0][2] = 2 * (z * x + y * w);
  m[0][3] = 0;
  m[1][0] = 2 * (x * y + z * w);
  m[1][1] = 1 - 2 * (z * z + x * x);
  m[1][2] = 2 * (y * z - x * w);
  m[1][3] = 0;
  m[2][0] = 2 * (z * x - y * w);
  m[2][1] = 2 * (y * z + x * w);
  m[2][2] = 1 - 2 * (y * y + x * x);
  m[2][3] = 0;
  m[3][0] = m[3][1] = m[3][2] = 0;
  m[3][3] = 1;
}

}  // namespace dax
