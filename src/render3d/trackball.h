// Unit-quaternion rotations for the virtual trackball. Quaternions are float[4] in the order
// x, y, z, w; matrices are float[4][4] with rows 0..2 holding the rotation.
#pragma once

namespace dax {

// The rotation by phi radians about axis (normalised here).
void axis_to_quat(const float axis[3], float phi, float q[4]);
// The rotation that drags (p1x, p1y) to (p2x, p2y) on a virtual sphere; coordinates in -1..1.
void trackball(float q[4], float p1x, float p1y, float p2x, float p2y);
// dest = q2 x q1: the rotation q1 followed by q2, renormalised. dest may alias q1 or q2.
void add_quats(const float q1[4], const float q2[4], float dest[4]);
// The rotation matrix of q (m x v turns v); row 3 and column 3 are those of the identity.
void build_rotmatrix(float m[4][4], const float q[4]);

}  // namespace dax
