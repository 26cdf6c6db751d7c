// Bonds and molecular structure: the bond list (sorted by first point), its insertion, toggling
// and sorting, the bond finder that connects atoms by element-pair distance rules (the atoms sorted
// into cubes of the bond reach, only the occupied cubes kept), the backbone list and the per-atom
// residue codes.
#pragma once

#include <stdint.h>

namespace dax {

// One bond: the lower point number first. dir is the depth component of the bond's unit
// direction, written per frame by the wire-style rasteriser.
struct bond_entry {
  int32_t lo, hi;
  float dir;
};

extern bond_entry* bond;  // the bonds, sorted by lo; AddBond, AddBond_nc, find_bonds
extern int n_bonds;       // bonds stored; the bond builders, InitMolData, rm_bonds
extern int max_bonds;     // capacity of bond (0: no array); AddBond_nc, rm_bonds

extern unsigned char* shapely;  // residue code per point (30 none); set_shapely_i
extern int alloc_shapely, have_shapely;
extern int* backbones;      // points of the backbone list, in reading order; add_backbone
extern int have_backbone;   // entries of backbones (0: no list); add_backbone, free_backbone
extern int alloc_backbone;  // capacity of backbones; add_backbone, free_backbone

// 1 when the bond a-b was added, 0 when refused (a = b, or present; with toggle the present bond
// is removed).
int AddBond(int a, int b, int toggle);
// Stores (lo, hi) without looking for duplicates: appended, or with sorted inserted after the
// last bond whose lo is at most lo.
void AddBond_nc(int lo, int hi, int sorted);
void rm_bonds();
// Sorts bonds [start, end) by first point, then by second.
void sort_bonds(int start, int end);
// Adds the bonds the distance rules find among the points numbered first or higher.
void find_bonds(int first);

int add_backbone(int point);
void free_backbone();
void set_shapely_i(int point, int code);
void set_shapely(int point, const char* name);
void free_shapely();

// Point i is about to be deleted: its bonds go, later point numbers move down by one.
void bonds_delete_point(int i);

}  // namespace dax
