#include "render3d/shading.h"

#include <math.h>
#include <stdint.h>

#include "core/brightness.h"
#include "core/util.h"
#include "render3d/bonds.h"
#include "render3d/camera.h"
#include "render3d/dxf_entity.h"
#include "render3d/groups.h"
#include "render3d/palette.h"
#include "render3d/rotate.h"
#include "render3d/scene.h"

namespace dax {

int shade_mode;
float scr_r = 0.4f, scr_g = 0.4f, scr_b = 0.4f;
char shade_view_letter;

namespace {

inline void finish(float L, float S, const float c[3], float* rgb) {
  for (int k = 0; k < 3; k++) {
    float v = L * c[k] + S;
    rgb[k] = v < 0.99f ? v : 0.99f;
  }
}

inline void grey(float v, float* rgb) {
  rgb[0] = rgb[1] = rgb[2] = v;
}

// Light 0 on a surface facing the viewer.
inline void flat_light(float* D, float* S) {
  *D = Kd * light_dr[0][2];
  int n = static_cast<int>(h1024[0][2]);
  *S = n >= 0 && n < kSpecSize ? specTable[n] : specMaxTable;
}

void sphere_light(float dx, float dy, float r, float* D, float* S) {
  const float q = r * r - dx * dx - dy * dy;
  const float nz = q > 0.01f ? sqrtf(q) : 0.1f;
  const float inv = InvSqrt(dx * dx + dy * dy + q);
  float d = 0, s = 0;
  for (int i = 0; i <= more_lights && i < 8; i++) {
    const float C = (dx * light_dr[i][0] + dy * light_dr[i][1] + nz * light_dr[i][2]) * inv;
    if (!(C > 0.01f)) continue;
    d += Kd * C;
    const float mf = (dx * h1024[i][0] + dy * h1024[i][1] + nz * h1024[i][2]) * inv;
    const int m = fabsf(mf) < 1e9f ? static_cast<int>(mf) : -1;
    s += m >= 0 && m < 1024 ? specTable[m] : specMaxTable;
  }
  if (more_lights) d *= scale_lights, s *= scale_lights;
  *D = d, *S = s;
}

// Flat shading of balls smaller than a few window pixels.
void small_radius(float r, float D, float* L, float* S) {
  *L = D + ambientterm;
  if (!(r >= 4.9f)) *S = 0;
  if (r < 3) {
    const float Lf = 0.666f * Kd + ambientterm;
    if (r < 1.2f) {
      *L = Lf;
    } else {
      const float w = (r - 1.2f) / 1.8f;
      *L = w * *L + (1 - w) * Lf;
    }
  }
}

inline uint32_t xorshift(uint32_t x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x;
}

// A bond of the wire style, unlit in the colour of the end the (jittered) sample lies nearer.
void shade_bond(int kb, float x, float y, float* rgb) {
  const bond_entry& b = bond[kb];
  if (b.lo < 0 || b.hi < 0 || b.lo >= n_atoms || b.hi >= n_atoms) return grey(BackGfloat, rgb);
  const float xj = x + (myrand() % 11 - 5) * 0.025f;
  const float yj = y + (myrand() % 11 - 5) * 0.025f;
  int end = b.lo;
  const float dx = at_x[b.hi] - at_x[b.lo], dy = at_yr[b.hi].y - at_yr[b.lo].y;
  const float d2 = dx * dx + dy * dy;
  if (d2 > 0) {
    const float rr = (at_yr[b.lo].rad + at_yr[b.hi].rad) / 2 * b.dir;
    const float px = at_x[b.lo] - dx * rr / d2, py = at_yr[b.lo].y - dy * rr / d2;
    if (!((xj - px) * dx + (yj - py) * dy < d2 / 2)) end = b.hi;
  }
  const atom_view& v = at[end];
  rgb[0] = fminf(v.r * 0.004f, 0.99f);
  rgb[1] = fminf(v.g * 0.004f, 0.99f);
  rgb[2] = fminf(v.b * 0.004f, 0.99f);
}

}  // namespace

void SHADE(int id, float, float x, float y, float* rgb) {
  if (id == 0) return grey(BackGfloat, rgb);
  if (id < 0 && mol_disp == 1) {
    rgb[0] = scr_r, rgb[1] = scr_g, rgb[2] = scr_b;
    return;
  }
  if (id > 0 && shade_mode == 2) return grey(0, rgb);
  const int k = id > 0 ? id - 1 : ~id;
  if (k >= n_atoms) {
    if (!UseStick || k - n_atoms >= n_bonds) return grey(BackGfloat, rgb);
    return shade_bond(k - n_atoms, x, y, rgb);
  }
  float c[3] = {at[k].r * 0.004f, at[k].g * 0.004f, at[k].b * 0.004f};
  bright_contrast(&c[0], &c[1], &c[2]);
  if (shade_view_letter == 'i' && at_col[k] > 0)
    hsv2rgb(k * 0.85 / n_atoms + 0.05, 0.45, 0.85, &c[0], &c[1], &c[2]);
  const float dx = x - at_x[k], dy = y - at_yr[k].y, r = at_yr[k].rad;
  float D, S, L;
  if (shade_mode == 2) {
    flat_light(&D, &S);
    L = D + ambientterm, S = 0;
  } else {
    if (id > 0)
      sphere_light(dx, dy, r, &D, &S);
    else
      flat_light(&D, &S);
    small_radius(r, D, &L, &S);
  }
  finish(L, S, c, rgb);
}

void SHADET(int id, float, float, float* rgb) {
  if (id == 0) {
    rgb[0] = backg_r, rgb[1] = backg_g, rgb[2] = backg_b;
    return;
  }
  const int k = id > 0 ? id - 1 : ~id;
  const int t = k / 3;
  const int T = mesh_triangle_count();
  if (t < 0 || t >= T) {
    rgb[0] = backg_r, rgb[1] = backg_g, rgb[2] = backg_b;
    return;
  }
  if (triangle_mark == t) {
    rgb[0] = CMap_f[startSpec][0], rgb[1] = CMap_f[startSpec][1], rgb[2] = CMap_f[startSpec][2];
    return;
  }
  const tri& tr = gra_triangles[t];
  float c[3] = {tr.r * 0.00390625f, tr.g * 0.00390625f, tr.b * 0.00390625f};
  if (shade_view_letter == 'i' || shade_view_letter == 'R') {
    uint32_t l = static_cast<uint32_t>(t);
    if (shade_view_letter == 'R' && n_atoms > 8) l = xorshift(l) % static_cast<uint32_t>(T);
    hsv2rgb(l * 0.65 / T + 0.05, 0.35, 0.45, &c[0], &c[1], &c[2]);
  }
  bright_contrast(&c[0], &c[1], &c[2]);
  if (shade_mode == 2) {
    if (id > 0) return grey(0, rgb);
    return finish(1, 0, c, rgb);
  }
  const float h = -(RotMat[0][0] * tr.nx + RotMat[0][1] * tr.ny + RotMat[0][2] * tr.nz);
  const float v = -(RotMat[1][0] * tr.nx + RotMat[1][1] * tr.ny + RotMat[1][2] * tr.nz);
  const float z = RotMat[2][0] * tr.nx + RotMat[2][1] * tr.ny + RotMat[2][2] * tr.nz;
  float d = h * light_dr[0][0] + v * light_dr[0][1] + z * light_dr[0][2];
  if (get_charge(3 * t + 1) < 0) d = -d;  // back faces are lit like front faces
  const float dp = d > 0 ? d : 0;
  float A = 0.14f;
  if (v < -0.95f) {
    const float u = (-0.95f - v) / 0.05f;
    A = 0.14f - 0.02f * u * u;
  }
  float S = 0;
  if (dp > 0) {
    float p = d;
    for (int i = 0; i < 7; i++) p *= p;  // d^128
    S = 0.06f * p;
  }
  finish(0.42f * dp + A, S, c, rgb);
}

void SHADEQ(int id, float, float, float* rgb) {
  if (id == 0) return grey(BackGfloat, rgb);
  const int k = id > 0 ? id - 1 : ~id;
  if (k < 0 || k >= n_atoms) return grey(BackGfloat, rgb);
  const float z0 = at_r[3 * k + 2];
  const float a = k + 1 < n_atoms ? at_r[3 * (k + 1) + 2] - z0 : 0;
  const float b = k + zmat_nx < n_atoms && zmat_nx > 0 ? at_r[3 * (k + zmat_nx) + 2] - z0 : 0;
  const float dl = static_cast<float>(zmat_delta);
  const float len = sqrtf(a * a + b * b + dl * dl);
  const float n[3] = {len > 0 ? a / len : 0, len > 0 ? b / len : 0, len > 0 ? dl / len : 1};
  if (id > 0 && shade_mode == 2) return grey(0, rgb);
  float c[3] = {at[k].r * 0.004f, at[k].g * 0.004f, at[k].b * 0.004f};
  bright_contrast(&c[0], &c[1], &c[2]);
  float D, S, L;
  if (shade_mode == 2) {
    flat_light(&D, &S);
    L = D + ambientterm, S = 0;
  } else if (id < 0) {
    flat_light(&D, &S);
    L = fminf(0.9f, D + ambientterm);
  } else {
    float h, e, v;
    do_rotate(n[0], n[1], n[2], &h, &e, &v);
    const float d = fmaxf(0.0f, h * light_dr[0][0] + v * light_dr[0][1] - e * light_dr[0][2]);
    L = fminf(0.9f, Kd * d + ambientterm);
    const float g = -0.7f * (e + v);
    int m = static_cast<int>(1000 * g);
    if (m < 0) m = -m;
    if (m > 1000) m = 1000;
    S = specTable[m];
  }
  const float q = get_charge(id > 0 ? id : -id);
  if (q < 0) {
    L *= 0.6f, S *= 0.6f;
  } else if (q == 0) {
    L *= 0.8f, S *= 0.8f;
  }
  finish(L, S, c, rgb);
}

void SHADE_DXF(int id, float, float, float* rgb) {
  if (id == 0) {
    rgb[0] = backg_r, rgb[1] = backg_g, rgb[2] = backg_b;
    return;
  }
  const int k = id - 1;
  if (id < 0 || k >= n_atoms || k >= static_cast<int>(dxf_entity_list.size())) return grey(0, rgb);
  if (at_col[k] < 0) {
    const bool light = 0.3f * backg_r + 0.5f * backg_g + 0.2f * backg_b > 0.4f;
    rgb[0] = light ? 0.5f : 0.8f, rgb[1] = light ? 0.9f : 1.0f, rgb[2] = light ? 0.3f : 0.5f;
    return;
  }
  int index = ((at_col[k] - 1) % 256 + 256) % 256;
  const dxf_entity_type& en = dxf_entity_list[k];
  if (en.colour == -1 && en.layer >= 0) index = get_group_color(en.layer) & 255;
  float c[3];
  dxf_aci_rgb(index, c);
  bright_contrast(&c[0], &c[1], &c[2]);
  rgb[0] = c[0], rgb[1] = c[1], rgb[2] = c[2];
}

}  // namespace dax
