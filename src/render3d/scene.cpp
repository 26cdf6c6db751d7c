#include "render3d/scene.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "platform/memory.h"
#include "render3d/bonds.h"
#include "render3d/camera.h"
#include "render3d/groups.h"
#include "render3d/palette.h"
#include "render3d/surface_analysis.h"

namespace dax {

int atoms_allocated;
int n_atoms;
int stl_uni_color;
float* at_r;
atom_view* at;
float* at_x;
screen_yr* at_yr;
float* at_rad;
int16_t* at_col;

float* charge;
int alloc_charge, have_charges;
float* temperature;
int alloc_temperature, have_temperature;
uint16_t* usercol;
int alloc_usercol, have_usercol;
uint16_t* group;
int alloc_groups, have_groups;

std::vector<tri> gra_triangles;

content_type content_render = content_none;
int is_bin, is_txt, is_html, have_gra2d, html_y_start;
int isGlass, isHgt;

int zmat_nx, zmat_ny;
double zmat_delta;
int zmat_row_major_order;
int isXYZ2d, isXYZ2d_mat;

float stl_scale = 1.0f, stl_center_x, stl_center_y, stl_center_z;
double file_scale = 1, file_center[3];
int isApollonius;

int scene_fail_alloc_after = -1;

namespace {

bool mol_data_initialised;  // InitMolData ran once (its first call moves the camera)

// ---- The six point arrays -------------------------------------------------------------------

void* scene_malloc(size_t bytes) {
  if (scene_fail_alloc_after == 0) return nullptr;
  if (scene_fail_alloc_after > 0) scene_fail_alloc_after--;
  return big_alloc(bytes ? bytes : 1);
}

// One set of the six arrays.
struct PointArrays {
  float* r = nullptr;
  atom_view* v = nullptr;
  float* x = nullptr;
  screen_yr* yr = nullptr;
  float* rad = nullptr;
  int16_t* col = nullptr;

  void release() {
    big_free(r), big_free(v), big_free(x), big_free(yr), big_free(rad), big_free(col);
    *this = PointArrays();
  }
  // All six for n points, or none (false).
  bool make(size_t n) {
    r = static_cast<float*>(scene_malloc(n * 3 * sizeof(float)));
    v = static_cast<atom_view*>(scene_malloc(n * sizeof(atom_view)));
    x = static_cast<float*>(scene_malloc(n * sizeof(float)));
    yr = static_cast<screen_yr*>(scene_malloc(n * sizeof(screen_yr)));
    rad = static_cast<float*>(scene_malloc(n * sizeof(float)));
    col = static_cast<int16_t*>(scene_malloc(n * sizeof(int16_t)));
    if (r && v && x && yr && rad && col) return true;
    release();
    return false;
  }
};

PointArrays current() {
  PointArrays p;
  p.r = at_r, p.v = at, p.x = at_x, p.yr = at_yr, p.rad = at_rad, p.col = at_col;
  return p;
}

void commit(const PointArrays& p, int capacity) {
  at_r = p.r, at = p.v, at_x = p.x, at_yr = p.yr, at_rad = p.rad, at_col = p.col;
  atoms_allocated = capacity;
}

// Moves the stored points into arrays of the new capacity; all or nothing.
int resize_points(int capacity) {
  PointArrays fresh;
  if (!fresh.make(static_cast<size_t>(capacity))) return 0;
  size_t keep = static_cast<size_t>(n_atoms < capacity ? n_atoms : capacity);
  if (keep) {
    memcpy(fresh.r, at_r, keep * 3 * sizeof(float));
    memcpy(fresh.v, at, keep * sizeof(atom_view));
    memcpy(fresh.x, at_x, keep * sizeof(float));
    memcpy(fresh.yr, at_yr, keep * sizeof(screen_yr));
    memcpy(fresh.rad, at_rad, keep * sizeof(float));
    memcpy(fresh.col, at_col, keep * sizeof(int16_t));
  }
  PointArrays old = current();
  old.release();
  commit(fresh, capacity);
  return 1;
}

}  // namespace

int AllocMoreAtoms(int n) {
  if (atoms_allocated == 0 || !at_r) {
    int capacity = n > 0 ? n : 8192;
    PointArrays fresh;
    if (!fresh.make(static_cast<size_t>(capacity))) {
      commit(PointArrays(), 0);
      return 0;
    }
    commit(fresh, capacity);
    return 1;
  }
  if (n > 0) {
    if (n_atoms == 0) {
      PointArrays old = current();
      old.release();
      commit(PointArrays(), 0);
      PointArrays fresh;
      if (!fresh.make(static_cast<size_t>(n))) return 0;
      commit(fresh, n);
      return 1;
    }
    if (!resize_points(n)) return 0;
    // A capacity below the count cuts the count: no point may lie beyond the arrays.
    if (n_atoms > n) n_atoms = n;
    return 1;
  }
  if (n_atoms == 0) return 1;
  int64_t cap = atoms_allocated;
  int64_t grown = cap <= 99999 ? cap * 3 : cap + cap / 5;
  if (grown > 0x7fffffff / 4) grown = 0x7fffffff / 4;
  if (grown <= cap) return 0;
  return resize_points(static_cast<int>(grown));
}

namespace {

int ensure_slot() {
  if (n_atoms < atoms_allocated && at_r) return 0;
  return AllocMoreAtoms(0) && n_atoms < atoms_allocated ? 0 : 1;
}

}  // namespace

int AddBall(int col, double x, double y, double z) {
  if (ensure_slot()) return 1;
  int i = n_atoms;
  at[i] = atom_view{};
  at_x[i] = 0;
  at_yr[i] = screen_yr{0, 0};
  at_rad[i] = 0;
  at_col[i] = static_cast<int16_t>(col);
  at_r[3 * i] = static_cast<float>(x);
  at_r[3 * i + 1] = static_cast<float>(y);
  at_r[3 * i + 2] = static_cast<float>(z);
  set_zero_group(i);
  if (content_render == content_points) {
    at_rad[i] = GetRad(col);
    set_zero_charge(i);
  }
  return 0;
}

int AddBall_rgb(int col, float x, float y, float z, unsigned char r, unsigned char g,
                unsigned char b) {
  if (AddBall(col, x, y, z)) return 1;
  at[n_atoms].r = r, at[n_atoms].g = g, at[n_atoms].b = b;
  return 0;
}

int AddBall_rgb_grp(float x, float y, float z, unsigned char r, unsigned char g, unsigned char b,
                    int grp) {
  if (ensure_slot()) return 1;
  int i = n_atoms;
  at[i] = atom_view{};
  at[i].r = r, at[i].g = g, at[i].b = b;
  at_x[i] = 0;
  at_yr[i] = screen_yr{0, 0};
  at_col[i] = 6;
  at_r[3 * i] = x, at_r[3 * i + 1] = y, at_r[3 * i + 2] = z;
  at_rad[i] = GetRad(6);
  if (grp < 0) grp = 0;  // group numbers stay within the group table
  if (grp >= kMaxGroups) grp = kMaxGroups - 1;
  if (!group) {
    if (grp == 0) return 0;
    int first = n_atoms + 2;
    group = static_cast<uint16_t*>(calloc(static_cast<size_t>(first), sizeof(uint16_t)));
    if (!group) return 1;
    alloc_groups = first;
    have_groups = 1;
  }
  if (i >= alloc_groups) {
    int64_t want = static_cast<int64_t>(alloc_groups) + 800;
    if (want < atoms_allocated) want = atoms_allocated;
    if (want < static_cast<int64_t>(i) + 400) want = static_cast<int64_t>(i) + 400;
    void* p = realloc(group, static_cast<size_t>(want) * sizeof(uint16_t));
    if (!p) return 1;
    group = static_cast<uint16_t*>(p);
    memset(group + alloc_groups, 0, static_cast<size_t>(want - alloc_groups) * sizeof(uint16_t));
    alloc_groups = static_cast<int>(want);
  }
  group[i] = static_cast<uint16_t>(grp);
  return 0;
}

int Add3Ball(int col, float x1, float y1, float z1, float x2, float y2, float z2, float x3,
             float y3, float z3) {
  int before = n_atoms;
  const float c[3][3] = {{x1, y1, z1}, {x2, y2, z2}, {x3, y3, z3}};
  for (int k = 0; k < 3; k++) {
    if (AddBall(col, c[k][0], c[k][1], c[k][2])) {
      n_atoms = before;
      return 1;
    }
    n_atoms++;
  }
  return 0;
}

namespace {

// A mesh point as add_triangle stores it when the arrays have room and no per-point extras.
inline void store_point(int i, const float* p, float rad) {
  at[i] = atom_view{};
  at_x[i] = 0;
  at_yr[i] = screen_yr{0, 0};
  at_rad[i] = rad;
  at_col[i] = 1;
  at_r[3 * i] = p[0], at_r[3 * i + 1] = p[1], at_r[3 * i + 2] = p[2];
}

// The triangle record of corners d (9 doubles): its unit normal, made from the doubles the reader
// gives (not from their float copies), and its colour. add_triangle and put_triangle_wide both
// make it so, and a mesh read either way gets the same normals whatever the compiler keeps in
// registers.
inline tri make_tri_wide(const double* d, unsigned char r, unsigned char g, unsigned char b) {
  double ax = d[3] - d[0], ay = d[4] - d[1], az = d[5] - d[2];
  double bx = d[6] - d[0], by = d[7] - d[1], bz = d[8] - d[2];
  double nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
  double len2 = nx * nx + ny * ny + nz * nz;
  if (len2 > 0) {
    double l = sqrt(len2);
    nx /= l, ny /= l, nz /= l;
  }
  tri t;
  t.nx = static_cast<float>(nx), t.ny = static_cast<float>(ny), t.nz = static_cast<float>(nz);
  if (stl_uni_color)
    t.r = 100, t.g = 150, t.b = 200;
  else
    t.r = r, t.g = g, t.b = b;
  return t;
}

// The triangle record of corners f (9 floats), their normal made in double.
inline tri make_tri(const float* f, unsigned char r, unsigned char g, unsigned char b) {
  double d[9];
  for (int k = 0; k < 9; k++) d[k] = f[k];
  return make_tri_wide(d, r, g, b);
}

float slot_rad;  // the radius put_triangle stores; open_triangle_slots

}  // namespace

void add_triangle(double x1, double y1, double z1, double x2, double y2, double z2, double x3,
                  double y3, double z3, double, double, double, unsigned char r, unsigned char g,
                  unsigned char b, int) {
  float f[9] = {static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(z1),
                static_cast<float>(x2), static_cast<float>(y2), static_cast<float>(z2),
                static_cast<float>(x3), static_cast<float>(y3), static_cast<float>(z3)};
  if (n_atoms <= atoms_allocated - 3 && at_r && !group && !charge) {
    // Room for the three points and no per-point extras: stored as Add3Ball stores them.
    const float rad = content_render == content_points ? GetRad(1) : 0.0f;
    for (int k = 0; k < 3; k++) store_point(n_atoms + k, f + 3 * k, rad);
    n_atoms += 3;
  } else if (Add3Ball(1, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8])) {
    return;
  }
  try {
    const double d[9] = {x1, y1, z1, x2, y2, z2, x3, y3, z3};
    gra_triangles.push_back(make_tri_wide(d, r, g, b));
  } catch (...) {
    n_atoms -= 3;  // keep points and triangles in step
  }
}

int64_t open_triangle_slots(int64_t n) {
  const int64_t first = static_cast<int64_t>(gra_triangles.size());
  if (n < 0 || !at_r || group || charge || static_cast<int64_t>(n_atoms) != 3 * first ||
      3 * (first + n) > atoms_allocated)
    return -1;
  try {
    gra_triangles.resize(static_cast<size_t>(first + n));
  } catch (...) {
    return -1;
  }
  // The slots are written side by side: their pages come in at once, not one fault each.
  if (n > 0)
    big_prefault(&gra_triangles[static_cast<size_t>(first)],
                 static_cast<uint64_t>(n) * sizeof(tri));
  slot_rad = content_render == content_points ? GetRad(1) : 0.0f;
  n_atoms = static_cast<int>(3 * (first + n));
  return first;
}

void put_triangle(int64_t t, const float* c, unsigned char r, unsigned char g, unsigned char b) {
  const int i = static_cast<int>(3 * t);
  for (int k = 0; k < 3; k++) store_point(i + k, c + 3 * k, slot_rad);
  gra_triangles[static_cast<size_t>(t)] = make_tri(c, r, g, b);
}

void put_triangle_wide(int64_t t, const double* c, unsigned char r, unsigned char g,
                       unsigned char b) {
  float f[9];
  for (int k = 0; k < 9; k++) f[k] = static_cast<float>(c[k]);
  const int i = static_cast<int>(3 * t);
  for (int k = 0; k < 3; k++) store_point(i + k, f + 3 * k, slot_rad);
  gra_triangles[static_cast<size_t>(t)] = make_tri_wide(c, r, g, b);
}

// ---- Content kind and scene lifecycle -------------------------------------------------------

void FreePix() {}
void FreeTxt() {}
void FreeBin() {}
void FreeHtmOld() {}

void SetContent(content_type kind) {
  if (kind != content_render) {
    switch (content_render) {
      case content_points:
        FreeAtoms();
        break;
      case content_pixels:
        FreePix();
        break;
      case content_text:
        FreeTxt();
        break;
      case content_binary:
        FreeBin();
        break;
      case content_html_old:
        FreeHtmOld();
        break;
      default:
        break;
    }
    html_y_start = 0;
  }
  content_render = kind;
  is_bin = kind == content_binary;
  is_txt = kind == content_text;
  is_html = kind == content_html_old;
  have_gra2d = kind >= content_pixels && kind <= content_html_old;
  isGlass = 0;
  isHgt = 0;
}

content_type GetContent() {
  return content_render;
}

void FreeAtoms() {
  forget_surface_analysis();  // it describes the points being freed
  if (atoms_allocated == 0) return;
  rm_bonds();
  free_group();
  free_shapely();
  free_temperature();
  free_usercol();
  free_backbone();
  free_charge();
  PointArrays old = current();
  old.release();
  commit(PointArrays(), 0);
  n_atoms = 0;
}

void InitMolData() {
  stl_scale = 1.0f;
  zero_center();
  record_file_units(1, 0, 0, 0);
  if (atoms_allocated) FreeAtoms();
  reset_groups();  // a new scene starts without the names of the last one
  ClearColor();
  SetContent(content_points);
  isApollonius = 0;
  n_bonds = 0;
  n_atoms = 0;
  if (!mol_data_initialised) {
    camera_pos = -100.0f;
    mol_data_initialised = true;
  }
  AllocMoreAtoms(0);
}

void record_file_units(double scale, double cx, double cy, double cz) {
  file_scale = scale;
  file_center[0] = cx, file_center[1] = cy, file_center[2] = cz;
}

void zero_center() {
  stl_center_x = stl_center_y = stl_center_z = 0;
}

void points_postprocess(float* x_min, float* x_max, float* y_min, float* y_max, float* z_min,
                        float* z_max) {
  if (n_atoms <= 0) return;
  if (*x_max > *x_min && *y_max > *y_min && *z_max > *z_min) {
    stl_center_x = (*x_min + *x_max) * 0.5f;
    stl_center_y = (*y_min + *y_max) * 0.5f;
    stl_center_z = (*z_min + *z_max) * 0.5f;
  }
  stl_center_x *= stl_scale;
  stl_center_y *= stl_scale;
  stl_center_z *= stl_scale;
  const float s = stl_scale, cx = stl_center_x, cy = stl_center_y, cz = stl_center_z;
  record_file_units(s, cx, cy, cz);
  for (int i = 0; i < n_atoms; i++) {
    float* p = at_r + 3 * i;
    p[0] = p[0] * s - cx;
    p[1] = p[1] * s - cy;
    p[2] = p[2] * s - cz;
  }
}

// ---- Optional attributes --------------------------------------------------------------------

namespace {

// Grows *arr (capacity *alloc) to at least want entries, new entries zero. false when it fails.
template <typename T>
bool grow_zeroed(T** arr, int* alloc, int64_t want) {
  if (want > 0x7fffffff) return false;
  void* p = realloc(*arr, static_cast<size_t>(want) * sizeof(T));
  if (!p) return false;
  *arr = static_cast<T*>(p);
  memset(*arr + *alloc, 0, static_cast<size_t>(want - *alloc) * sizeof(T));
  *alloc = static_cast<int>(want);
  return true;
}

}  // namespace

void set_charge(int i, float v) {
  if (i < 0 || i >= n_atoms) return;
  if (!charge) {
    if (v == 0) return;
    charge = static_cast<float*>(calloc(static_cast<size_t>(n_atoms), sizeof(float)));
    if (!charge) return;
    alloc_charge = n_atoms;
    have_charges = 1;
  }
  if (i >= alloc_charge) {
    int64_t want = static_cast<int64_t>(alloc_charge) + 128;
    if (want <= i) want = static_cast<int64_t>(i) + 128;
    if (!grow_zeroed(&charge, &alloc_charge, want)) return;
  }
  charge[i] = v;
}

float get_charge(int i) {
  return charge && i >= 0 && i < alloc_charge ? charge[i] : 0.0f;
}

void set_zero_charge(int i) {
  set_charge(i, 0);
}

void free_charge() {
  free(charge);
  charge = nullptr;
  alloc_charge = have_charges = 0;
}

int prepare_charge() {
  if (n_atoms <= 0) return 1;
  if (!charge) {
    charge = static_cast<float*>(calloc(static_cast<size_t>(n_atoms), sizeof(float)));
    if (!charge) return 0;
    alloc_charge = n_atoms;
    have_charges = 1;
    // The rasteriser's parts store into it all over: its pages come in at once.
    big_prefault(charge, static_cast<uint64_t>(n_atoms) * sizeof(float));
    return 1;
  }
  if (alloc_charge < n_atoms) return grow_zeroed(&charge, &alloc_charge, n_atoms) ? 1 : 0;
  return 1;
}

void set_temperature(int i, float v) {
  if (i < 0) return;
  if (!temperature) {
    if (!(v > 0)) return;
    int64_t first = i < n_atoms ? n_atoms : static_cast<int64_t>(i) + 2;
    if (first > 0x7fffffff) return;
    temperature = static_cast<float*>(calloc(static_cast<size_t>(first), sizeof(float)));
    if (!temperature) return;
    alloc_temperature = static_cast<int>(first);
    have_temperature = 1;
  }
  if (i >= alloc_temperature) {
    int64_t want = static_cast<int64_t>(alloc_temperature) + 4096;
    if (want <= i) want = static_cast<int64_t>(i) + 100;
    if (!grow_zeroed(&temperature, &alloc_temperature, want)) return;
  }
  temperature[i] = v;
}

float get_temperature(int i) {
  return temperature && i >= 0 && i < alloc_temperature ? temperature[i] : 0.0f;
}

void free_temperature() {
  free(temperature);
  temperature = nullptr;
  alloc_temperature = have_temperature = 0;
}

void set_usercol(int i, int v) {
  if (i < 0) return;
  if (!usercol) {
    int64_t first = i < n_atoms ? n_atoms : static_cast<int64_t>(i) + 2;
    if (first > 0x7fffffff) return;
    usercol = static_cast<uint16_t*>(calloc(static_cast<size_t>(first), sizeof(uint16_t)));
    if (!usercol) return;
    alloc_usercol = static_cast<int>(first);
    have_usercol = 1;
  }
  if (i >= alloc_usercol) {
    int64_t want = static_cast<int64_t>(alloc_usercol) + 4096;
    if (want <= i) want = static_cast<int64_t>(i) + 1;
    if (!grow_zeroed(&usercol, &alloc_usercol, want)) return;
  }
  usercol[i] = static_cast<uint16_t>(v);
}

int get_usercol(int i) {
  return usercol && i >= 0 && i < alloc_usercol ? usercol[i] : 0;
}

void set_zero_usercol(int i) {
  if (usercol) set_usercol(i, 0);
}

void free_usercol() {
  free(usercol);
  usercol = nullptr;
  alloc_usercol = have_usercol = 0;
}

void set_zero_group(int i) {
  if (group && i >= 0 && i < alloc_groups) group[i] = 0;
}

void set_group(int i, int grp) {
  if (i < 0) return;
  if (grp < 0) grp = 0;  // group numbers stay within the group table
  if (grp >= kMaxGroups) grp = kMaxGroups - 1;
  if (!group) {
    if (grp == 0) return;
    int64_t first = i < n_atoms ? n_atoms : static_cast<int64_t>(i) + 2;
    if (first > 0x7fffffff) return;
    group = static_cast<uint16_t*>(calloc(static_cast<size_t>(first), sizeof(uint16_t)));
    if (!group) return;
    alloc_groups = static_cast<int>(first);
    have_groups = 1;
  }
  if (i >= alloc_groups) {
    int64_t want = static_cast<int64_t>(alloc_groups) + 800;
    if (want < atoms_allocated) want = atoms_allocated;
    if (want < static_cast<int64_t>(i) + 400) want = static_cast<int64_t>(i) + 400;
    if (!grow_zeroed(&group, &alloc_groups, want)) return;
  }
  group[i] = static_cast<uint16_t>(grp);
}

int get_group(int i) {
  return group && i >= 0 && i < alloc_groups ? group[i] : 0;
}

void free_group() {
  if (!group) return;
  free(group);
  group = nullptr;
  alloc_groups = have_groups = 0;
  n_groups = 0;
}

void copy_atom(int dst, int src) {
  at[dst] = at[src];
  memcpy(at_r + 3 * dst, at_r + 3 * src, 3 * sizeof(float));
  at_col[dst] = at_col[src];
  at_rad[dst] = at_rad[src];
  set_group(dst, get_group(src));
  set_temperature(dst, get_temperature(src));
  if (usercol) set_usercol(dst, get_usercol(src));
  set_charge(dst, get_charge(src));
}

namespace {

// Moves entries i + 1 .. alloc - 1 of an attribute array down by one; the freed last entry
// takes the default.
template <typename T>
void close_gap(T* arr, int alloc, int i, T empty) {
  if (!arr || i >= alloc) return;
  memmove(arr + i, arr + i + 1, static_cast<size_t>(alloc - i - 1) * sizeof(T));
  arr[alloc - 1] = empty;
}

}  // namespace

int delete_point(int i) {
  if (i < 0 || i >= n_atoms || !gra_triangles.empty()) return 0;
  bonds_delete_point(i);
  const size_t after = static_cast<size_t>(n_atoms - i - 1);
  memmove(at_r + 3 * i, at_r + 3 * (i + 1), after * 3 * sizeof(float));
  memmove(at + i, at + i + 1, after * sizeof(atom_view));
  memmove(at_x + i, at_x + i + 1, after * sizeof(float));
  memmove(at_yr + i, at_yr + i + 1, after * sizeof(screen_yr));
  memmove(at_rad + i, at_rad + i + 1, after * sizeof(float));
  memmove(at_col + i, at_col + i + 1, after * sizeof(int16_t));
  close_gap(charge, alloc_charge, i, 0.0f);
  close_gap(temperature, alloc_temperature, i, 0.0f);
  close_gap(usercol, alloc_usercol, i, static_cast<uint16_t>(0));
  close_gap(group, alloc_groups, i, static_cast<uint16_t>(0));
  n_atoms--;
  return 1;
}

// ---- Regular grids --------------------------------------------------------------------------

int check_z_matrix() {
  if (n_atoms <= 0) return 0;
  if (n_atoms == 1) return 1;
  zmat_nx = zmat_ny = 0;
  float xmin = at_r[0], xmax = at_r[0], ymin = at_r[1], ymax = at_r[1];
  for (int i = 1; i < n_atoms; i++) {
    float x = at_r[3 * i], y = at_r[3 * i + 1];
    if (x < xmin) xmin = x;
    if (x > xmax) xmax = x;
    if (y < ymin) ymin = y;
    if (y > ymax) ymax = y;
  }
  if (!std::isfinite(xmin) || !std::isfinite(xmax) || !std::isfinite(ymin) || !std::isfinite(ymax))
    return 0;
  int j = n_atoms <= 200 ? 1 : 10;
  double dx = fabs(static_cast<double>(at_r[0]) - at_r[3 * j]) / j;
  double dy = fabs(static_cast<double>(at_r[1]) - at_r[3 * j + 1]) / j;
  if (dx == 0) {
    if (dy == 0) return 0;
    zmat_row_major_order = 0;
    zmat_delta = dy;
  } else {
    if (dy != 0) return 0;
    zmat_row_major_order = 1;
    zmat_delta = dx;
  }
  const double d = zmat_delta;
  for (int i = 0; i < n_atoms; i++) {
    double u = (at_r[3 * i] - xmin) / d, v = (at_r[3 * i + 1] - ymin) / d;
    if (fabs(u - trunc(u + 0.5)) > 0.3 || fabs(v - trunc(v + 0.5)) > 0.3) return 0;
  }
  double nx = trunc((static_cast<double>(xmax) - xmin + d) / d + 0.5);
  double ny = trunc((static_cast<double>(ymax) - ymin + d) / d + 0.5);
  if (nx > 1e9 || ny > 1e9) return 0;
  zmat_nx = static_cast<int>(nx);
  zmat_ny = static_cast<int>(ny);
  if (static_cast<int64_t>(zmat_nx) * zmat_ny == n_atoms) return 2;
  if (static_cast<int64_t>(zmat_nx) * zmat_nx == n_atoms) {
    zmat_ny = zmat_nx;
    return 2;
  }
  return 0;
}

void change_xy() {
  int64_t n = static_cast<int64_t>(zmat_nx) * zmat_ny;
  if (zmat_nx <= 0 || zmat_ny <= 0 || n > n_atoms) return;
  size_t bytes = static_cast<size_t>(n) * sizeof(double);
  double* tx = static_cast<double*>(malloc(bytes));
  double* ty = static_cast<double*>(malloc(bytes));
  double* tz = static_cast<double*>(malloc(bytes));
  if (!tx || !ty || !tz) {
    free(tx), free(ty), free(tz);
    return;
  }
  // The storage is rows of zmat_nx points; the transposed storage is rows of zmat_ny points,
  // and the names are exchanged, so a second call restores the first order.
  const int nx = zmat_nx, ny = zmat_ny;
  for (int iy = 0; iy < ny; iy++)
    for (int ix = 0; ix < nx; ix++) {
      const int64_t from = static_cast<int64_t>(iy) * nx + ix;
      const int64_t to = static_cast<int64_t>(ix) * ny + iy;
      tx[to] = at_r[3 * from], ty[to] = at_r[3 * from + 1], tz[to] = at_r[3 * from + 2];
    }
  for (int64_t i = 0; i < n; i++) {
    at_r[3 * i] = static_cast<float>(tx[i]);
    at_r[3 * i + 1] = static_cast<float>(ty[i]);
    at_r[3 * i + 2] = static_cast<float>(tz[i]);
  }
  free(tx), free(ty), free(tz);
  zmat_row_major_order = !zmat_row_major_order;
  zmat_nx = ny;
  zmat_ny = nx;
}

}  // namespace dax
