// Named groups: the chains of a molecule, the scans of a point cloud, the layers of a drawing.
// A group has a number, a name, a visibility flag and a colour; points carry their group number
// in the scene store's optional group array. The groups window lists the names in sorted order.
#pragma once

namespace dax {

constexpr int kMaxGroups = 800;
constexpr int kGroupName = 64;  // bytes of a stored name, NUL included

extern char (*grp_nam)[kGroupName];        // names, in sorted order after sort_groups; set_grp_id
extern int n_groups;                       // names stored (at most 800); set_grp_id, dxf_add_grp
extern int* grp_sort;                      // sorted position -> group number; sort_groups
extern unsigned char* grp_show;            // visibility per group number; the groups window
extern unsigned char grp_col[kMaxGroups];  // colour index per group number; dxf_add_grp
extern int dxf_n_grp;                      // layers added by the drawing reader; dxf_add_grp

int in_list(const char* name);
int set_grp_id(const char* name);
int get_grp_id(const char* name);
int groups_size();
// Copies the name at sorted position i into dst (64 bytes); "" for a position without a name.
void get_group_name(int i, char* dst);
int get_group_color(int i);
// 1 when the group of point i is shown (group 0 for every point while no group array exists).
int point_shown(int i);
// All shown, no names, identity order, no colours, no layers, and no per-point groups.
void reset_groups();
void sort_groups();
void dxf_add_grp(const char* name, int colour);
void convert_dxf_groups();
// Renumbers the drawing's entity layers and their points' groups to the sorted order.
void sort_dxf(int count, const int* order);

}  // namespace dax
