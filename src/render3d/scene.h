// The scene store: the points of the 3-D scene in parallel arrays, their optional attributes,
// the mesh triangles, the height-grid description, the scale and centre, and the content kind.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace dax {

// The view record of a point: x horizontal, y the depth (larger is farther), z vertical, the
// view radius, and the display colour.
struct atom_view {
  float x, y, z;
  float rad;
  uint8_t r, g, b;
};

// Projected screen y and radius of a point (radius 0: not drawn).
struct screen_yr {
  float y;
  float rad;
};

// A mesh triangle: unit normal and colour. Triangle t uses points 3t, 3t + 1 and 3t + 2.
struct tri {
  tri() {}  // left unset: open_triangle_slots makes slots that put_triangle fills
  float nx, ny, nz;
  uint8_t r, g, b;
};

enum content_type {
  content_none = 0,
  content_points = 1,
  content_unassigned = 2,
  content_pixels = 3,
  content_text = 4,
  content_binary = 5,
  content_html_old = 6
};

// Point arrays, all with the capacity atoms_allocated; AllocMoreAtoms grows them together.
extern int atoms_allocated;  // capacity of the point arrays; AllocMoreAtoms, FreeAtoms
extern int n_atoms;          // points stored; the importers, Add3Ball, FreeAtoms
extern int stl_uni_color;    // one colour for all STL triangles; the Preferences
extern float* at_r;          // model coordinates, 3 floats a point; the writers
extern atom_view* at;        // view records; rotation, radius modes, colour schemes
extern float* at_x;          // projected screen x; projection
extern screen_yr* at_yr;     // projected screen y and radius; projection
extern float* at_rad;        // own radius as loaded; the writers
extern int16_t* at_col;      // colour index, negative while selected; the writers, selection

// Optional attributes: each created on its first meaningful value, grown on its own.
extern float* charge;  // per-point scalar; set_charge, the rasterisers' areas, the analyses
extern int alloc_charge, have_charges;
extern float* temperature;  // B-factors; set_temperature
extern int alloc_temperature, have_temperature;
extern uint16_t* usercol;  // user colour index; set_usercol
extern int alloc_usercol, have_usercol;
extern uint16_t* group;  // group index; AddBall_rgb_grp, set_group
extern int alloc_groups, have_groups;

extern std::vector<tri> gra_triangles;  // mesh triangles; add_triangle, clr_render

// Content kind and its flags; SetContent.
extern content_type content_render;
extern int is_bin, is_txt, is_html, have_gra2d, html_y_start;
extern int isGlass;  // lens-surface scene; set by its importer after SetContent
extern int isHgt;    // elevation-tile scene; set by its importer after SetContent

// Height grid; check_z_matrix, change_xy and the grid importers.
extern int zmat_nx, zmat_ny;
extern double zmat_delta;
extern int zmat_row_major_order;
// 2 for a recognised grid; the importers store check_z_matrix's result
extern int isXYZ2d;
extern int isXYZ2d_mat;  // 1 while the scene is drawn as a grid of quads; the grid importers

// Scale and centre: a stored point is the model point x stl_scale less the centre.
extern float stl_scale, stl_center_x, stl_center_y, stl_center_z;
// The units of the open file, for the exporters: a stored point is the file's point x
// file_scale less file_center. InitMolData sets 1 and 0, points_postprocess copies the scale and
// centre above, and an importer that scales or centres on its own records what it did.
extern double file_scale, file_center[3];
void record_file_units(double scale, double cx, double cy, double cz);
extern int isApollonius;  // set by a molecule kind; InitMolData clears it

// Test hook: when >= 0, the point arrays' allocator fails once this many more allocations were
// made (0 fails the next one). -1 (the default) never fails on purpose.
extern int scene_fail_alloc_after;

int AllocMoreAtoms(int n);  // 1 on success, 0 on failure
int AddBall(int col, double x, double y, double z);
int AddBall_rgb(int col, float x, float y, float z, unsigned char r, unsigned char g,
                unsigned char b);
int AddBall_rgb_grp(float x, float y, float z, unsigned char r, unsigned char g, unsigned char b,
                    int grp);
int Add3Ball(int col, float x1, float y1, float z1, float x2, float y2, float z2, float x3,
             float y3, float z3);
void add_triangle(double x1, double y1, double z1, double x2, double y2, double z2, double x3,
                  double y3, double z3, double nx, double ny, double nz, unsigned char r,
                  unsigned char g, unsigned char b, int flags);
// Opens n triangle slots after the triangles held, for put_triangle to fill in any order (side by
// side from worker threads): the points and triangles count them at once. The first slot's
// number, or -1 when the point arrays lack the room or a per-point extra needs add_triangle.
int64_t open_triangle_slots(int64_t n);
// Fills slot t with corners c (9 floats) as add_triangle stores a triangle.
void put_triangle(int64_t t, const float* c, unsigned char r, unsigned char g, unsigned char b);
// Fills slot t with corners c (9 doubles) as add_triangle stores a triangle given those doubles:
// the corners as floats, the normal made from the doubles.
void put_triangle_wide(int64_t t, const double* c, unsigned char r, unsigned char g,
                       unsigned char b);

void SetContent(content_type kind);
content_type GetContent();
void InitMolData();
void FreeAtoms();
void zero_center();
void points_postprocess(float* x_min, float* x_max, float* y_min, float* y_max, float* z_min,
                        float* z_max);

void set_charge(int i, float v);
float get_charge(int i);
void set_zero_charge(int i);
void free_charge();
// Makes the charge array cover every point before rasteriser workers store their areas; 0 when
// it cannot be had (the workers then store nothing).
int prepare_charge();
// The workers' store: writes only into an existing array that covers i (never allocates).
inline void put_charge(int i, float v) {
  if (i >= 0 && i < alloc_charge && charge) charge[i] = v;
}

void set_temperature(int i, float v);
float get_temperature(int i);
void free_temperature();
void set_usercol(int i, int v);
int get_usercol(int i);
void set_zero_usercol(int i);
void free_usercol();
void set_zero_group(int i);
void set_group(int i, int grp);
int get_group(int i);
void free_group();

void copy_atom(int dst, int src);
// Removes point i of a point scene: every point array and every per-point attribute moves the
// points after it down by one, its bonds go and the later points' bonds are renumbered, and
// n_atoms drops by one (the capacity stays). Refused (0) for an index outside the points and
// for a mesh, whose triangles name their corners by position; 1 when the point was removed.
int delete_point(int i);

int check_z_matrix();
void change_xy();

// Release hooks of the content kinds 3..6, which hold no storage.
void FreePix();
void FreeTxt();
void FreeBin();
void FreeHtmOld();

}  // namespace dax
