// Rotation of the scene's points into view space, their projection into the double-size raster,
// the worker pattern every split pass of the renderer uses, and small shared routines.
#pragma once

namespace dax {

// The work record of one part of a split pass.
struct thread_part {
  int part;
  int count;
  int eye;
};
extern thread_part params[8];  // the records of the running pass; each pass fills its own

// Runs fn on parts 0..n-1 (n bounded to 1..8): parts 1..n-1 on threads of their own, part 0 on
// the calling thread; returns when all are done. The records get part, count and eye.
void run_parts(int n, int eye, int (*fn)(thread_part*));

// Part p of n over N items: [p N / n, (p + 1) N / n).
inline long long part_begin(int p, int n, long long total) {
  return total * p / n;
}

extern float sa, ca, sb, cb, sg, cg;  // sines and cosines of rot_x, rot_y, rot_z; UpdateAngles

// Far fog of the point projection; AutoZoom sets them.
extern int fog_method;  // 2 or more enables the far cut
extern float fog_start, fog_delta, fog_offset;

void rotation_mt();
int get_n_rotation();
int rotation_mult_thread(thread_part* p);
void do_rotate(float x, float y, float z, float* sx, float* depth, float* sz);
int create_screen_coords(thread_part* p);
// Triangles the mesh passes draw: the list, cut to the points that exist.
int mesh_triangle_count();

int myrand();
// Advances the shared generator state and returns it (the sphere dither reads bit 16).
unsigned int rnd_step();
float InvSqrt(float x);

}  // namespace dax
