#include "render3d/bonds.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "render3d/scene.h"

namespace dax {

bond_entry* bond;
int n_bonds;
int max_bonds;
unsigned char* shapely;
int alloc_shapely, have_shapely;
int* backbones;
int have_backbone;
int alloc_backbone;

namespace {

constexpr int kFirstBonds = 2048;
constexpr int kBondGrowth = 8192;
constexpr int kBackboneBlock = 400;
constexpr int kNoResidue = 30;

bool finite_point(int i) {
  const float* p = at_r + 3 * static_cast<int64_t>(i);
  return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// The bond finder's cells: cubes of the bond reach, only the occupied ones, found through a hash
// of their coordinates; alive inside find_bonds. However far apart the atoms lie, each meets only
// the atoms of its own and its 26 neighbouring cells.
struct Cells {
  struct Cell {
    int64_t x, y, z;
    int32_t begin, end;  // its points: order[begin .. end)
  };
  std::vector<Cell> cells;
  std::vector<int32_t> table;  // open addressing: cell number + 1, 0 empty
  std::vector<int32_t> order;  // the points, cell after cell, ascending within a cell
  uint64_t mask = 0;
  double cut = 0;

  static uint64_t hash(int64_t x, int64_t y, int64_t z) {
    uint64_t h = static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<uint64_t>(y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
    h ^= static_cast<uint64_t>(z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
    return h ^ (h >> 29);
  }
  // The cell of coordinate v along one axis. Beyond 2^40 a float's neighbours lie farther apart
  // than any bond, so the value itself names the cell there.
  int64_t axis(float v) const {
    if (fabsf(v) < 1099511627776.0f) return static_cast<int64_t>(floor(v / cut));
    int32_t bits;
    memcpy(&bits, &v, sizeof bits);
    const int64_t far = (int64_t{1} << 42) + (bits & 0x7fffffff);
    return v < 0 ? -far : far;
  }
  // The number of the cell (x, y, z), or -1 when it holds no point.
  int32_t find(int64_t x, int64_t y, int64_t z) const {
    for (uint64_t s = hash(x, y, z) & mask;; s = (s + 1) & mask) {
      const int32_t c = table[s] - 1;
      if (c < 0) return -1;
      const Cell& e = cells[static_cast<size_t>(c)];
      if (e.x == x && e.y == y && e.z == z) return c;
    }
  }
  // The cell (x, y, z), made when it is new.
  int32_t add(int64_t x, int64_t y, int64_t z) {
    uint64_t s = hash(x, y, z) & mask;
    for (;; s = (s + 1) & mask) {
      const int32_t c = table[s] - 1;
      if (c < 0) break;
      const Cell& e = cells[static_cast<size_t>(c)];
      if (e.x == x && e.y == y && e.z == z) return c;
    }
    cells.push_back(Cell{x, y, z, 0, 0});
    table[s] = static_cast<int32_t>(cells.size());
    return static_cast<int32_t>(cells.size() - 1);
  }

  // Sorts the finite points numbered first or higher into their cells of edge cut. false when
  // the memory cannot be had.
  bool build(int first, double edge) {
    cut = edge;
    const int n = n_atoms;
    const int64_t count = n > first ? int64_t{n} - first : 0;
    try {
      uint64_t size = 16;
      while (size < 2 * static_cast<uint64_t>(count)) size *= 2;
      table.assign(static_cast<size_t>(size), 0);
      mask = size - 1;
      cells.clear();
      cells.reserve(static_cast<size_t>(count));
      std::vector<int32_t> cell_of(static_cast<size_t>(count), -1);
      for (int i = first; i < n; i++) {
        if (!finite_point(i)) continue;
        const float* p = at_r + 3 * static_cast<int64_t>(i);
        const int32_t c = add(axis(p[0]), axis(p[1]), axis(p[2]));
        cell_of[static_cast<size_t>(i - first)] = c;
        cells[static_cast<size_t>(c)].end++;
      }
      int32_t at = 0;
      for (Cell& c : cells) {
        const int32_t k = c.end;
        c.begin = c.end = at;
        at += k;
      }
      order.assign(static_cast<size_t>(at), 0);
      for (int i = first; i < n; i++) {
        const int32_t c = cell_of[static_cast<size_t>(i - first)];
        if (c >= 0) order[static_cast<size_t>(cells[static_cast<size_t>(c)].end++)] = i;
      }
    } catch (...) {
      clear();
      return false;
    }
    return true;
  }
  void clear() {
    std::vector<Cell>().swap(cells);
    std::vector<int32_t>().swap(table);
    std::vector<int32_t>().swap(order);
  }
};

bool grow_bonds() {
  const int64_t want = max_bonds == 0 ? kFirstBonds : int64_t{max_bonds} + kBondGrowth;
  if (want > 0x7fffffff / static_cast<int64_t>(sizeof(bond_entry))) return false;
  void* p = realloc(bond, static_cast<size_t>(want) * sizeof(bond_entry));
  if (!p) return false;
  bond = static_cast<bond_entry*>(p);
  max_bonds = static_cast<int>(want);
  return true;
}

// Index of the first bond whose lo is not below lo (the list is sorted by lo).
int first_of(int lo) {
  const bond_entry* e = std::lower_bound(bond, bond + n_bonds, lo,
                                         [](const bond_entry& b, int v) { return b.lo < v; });
  return static_cast<int>(e - bond);
}

bool store_bond(int lo, int hi, int sorted) {
  if (n_bonds >= max_bonds && !grow_bonds()) return false;
  int at_pos = n_bonds;
  if (sorted && n_bonds > 0) {
    // After the last bond whose lo is at most lo.
    const bond_entry* e = std::upper_bound(bond, bond + n_bonds, lo,
                                           [](int v, const bond_entry& b) { return v < b.lo; });
    at_pos = static_cast<int>(e - bond);
    memmove(bond + at_pos + 1, bond + at_pos,
            static_cast<size_t>(n_bonds - at_pos) * sizeof(bond_entry));
  }
  bond[at_pos] = bond_entry{lo, hi, 0.0f};
  n_bonds++;
  return true;
}

// The element-pair rules on the squared distance of two atoms of elements ea and eb.
bool bonded(int ea, int eb, double d2) {
  if (!(d2 > 0.2 && d2 <= 4.7)) return false;
  if (ea == 1 && eb == 1) return d2 <= 1.2;
  if (d2 < 2.56) return true;
  if (ea == 16 || eb == 16 || ea == 17 || eb == 17) return true;
  if (d2 <= 3.8 && (ea == 7 || eb == 7 || ea == 23 || eb == 23)) return true;
  if (ea == 1 || eb == 1) return d2 <= 3.0;
  return d2 <= 3.4;
}

// The 14 cells of the half shell: each neighbouring pair of cells is visited once.
constexpr int kStencil[14][3] = {{0, 0, 0},   {1, 0, 0},    {1, 1, 0},   {0, 1, 0},  {-1, 1, 0},
                                 {0, 0, -1},  {1, 0, -1},   {1, 1, -1},  {0, 1, -1}, {-1, 1, -1},
                                 {-1, 0, -1}, {-1, -1, -1}, {0, -1, -1}, {1, -1, -1}};

const char kResidues[28][4] = {"ALA", "GLY", "LEU", "SER", "VAL", "THR", "LYS", "ASP", "ILE", "ASN",
                               "GLU", "PRO", "ARG", "PHE", "GLN", "TYR", "HIS", "CYS", "MET", "TRP",
                               "ASX", "GLX", "PCA", "HYP", "  A", "  C", "  G", "  T"};

}  // namespace

int AddBond(int a, int b, int toggle) {
  if (a == b) return 0;
  const int lo = a < b ? a : b, hi = a < b ? b : a;
  for (int i = first_of(lo); i < n_bonds && bond[i].lo == lo; i++) {
    if (bond[i].hi != hi) continue;
    if (toggle) {
      memmove(bond + i, bond + i + 1, static_cast<size_t>(n_bonds - i - 1) * sizeof(bond_entry));
      n_bonds--;
    }
    return 0;
  }
  return store_bond(lo, hi, 1) ? 1 : 0;
}

void AddBond_nc(int lo, int hi, int sorted) {
  store_bond(lo, hi, sorted);
}

void rm_bonds() {
  n_bonds = 0;
  free(bond);
  bond = nullptr;
  max_bonds = 0;
}

void sort_bonds(int start, int end) {
  if (start < 0) start = 0;
  if (end > n_bonds) end = n_bonds;
  if (!bond || end - start < 2) return;
  std::sort(bond + start, bond + end, [](const bond_entry& x, const bond_entry& y) {
    return x.lo < y.lo || (x.lo == y.lo && x.hi < y.hi);
  });
}

void find_bonds(int first) {
  if (first < 0) first = 0;
  Cells g;
  if (!g.build(first, sqrt(4.7))) return;
  std::vector<std::pair<int32_t, int32_t>> old;
  try {
    old.reserve(static_cast<size_t>(n_bonds));
  } catch (...) {
    return;
  }
  for (int i = 0; i < n_bonds; i++) old.emplace_back(bond[i].lo, bond[i].hi);
  std::sort(old.begin(), old.end());
  bool appended = false;
  const int32_t* order = g.order.data();
  for (size_t own = 0; own < g.cells.size(); own++) {
    const Cells::Cell& co = g.cells[own];
    // The occupied cells of the half shell, looked up once for all points of the cell.
    int32_t near[14];
    int n_near = 0;
    for (const auto& s : kStencil) {
      const int32_t c = s[0] == 0 && s[1] == 0 && s[2] == 0
                            ? static_cast<int32_t>(own)
                            : g.find(co.x + s[0], co.y + s[1], co.z + s[2]);
      if (c >= 0) near[n_near++] = c;
    }
    for (int32_t a = co.begin; a < co.end; a++) {
      const int32_t o = order[a];
      const float* po = at_r + 3 * static_cast<int64_t>(o);
      const int go = get_group(o);
      const int eo = abs(at_col[o]);
      for (int m = 0; m < n_near; m++) {
        const int32_t c = near[m];
        const Cells::Cell& ck = g.cells[static_cast<size_t>(c)];
        for (int32_t b = c == static_cast<int32_t>(own) ? a + 1 : ck.begin; b < ck.end; b++) {
          const int32_t k = order[b];
          const int ek = abs(at_col[k]);
          if (eo > 17 && ek > 17) continue;
          if (get_group(k) != go) continue;
          const float* pk = at_r + 3 * static_cast<int64_t>(k);
          const double dx = static_cast<double>(po[0]) - pk[0];
          const double dy = static_cast<double>(po[1]) - pk[1];
          const double dz = static_cast<double>(po[2]) - pk[2];
          if (!bonded(eo, ek, dx * dx + dy * dy + dz * dz)) continue;
          const int lo = o < k ? o : k, hi = o < k ? k : o;
          if (std::binary_search(old.begin(), old.end(), std::make_pair(lo, hi))) continue;
          if (store_bond(lo, hi, 0)) appended = true;
        }
      }
    }
  }
  if (appended && n_bonds > 0) sort_bonds(0, n_bonds);
}

int add_backbone(int point) {
  if (have_backbone >= alloc_backbone) {
    const int64_t want = int64_t{alloc_backbone} + kBackboneBlock;
    if (want > 0x7fffffff / static_cast<int64_t>(sizeof(int))) return -1;
    void* p = realloc(backbones, static_cast<size_t>(want) * sizeof(int));
    if (!p) return -1;
    backbones = static_cast<int*>(p);
    alloc_backbone = static_cast<int>(want);
  }
  backbones[have_backbone] = point;
  return have_backbone++;
}

void free_backbone() {
  free(backbones);
  backbones = nullptr;
  have_backbone = alloc_backbone = 0;
}

void set_shapely_i(int point, int code) {
  if (point < 0) return;
  if (!shapely) {
    if (code == kNoResidue) return;
    const int64_t size = point < n_atoms ? n_atoms : int64_t{point} + 2;
    unsigned char* p = static_cast<unsigned char*>(malloc(static_cast<size_t>(size)));
    if (!p) return;
    memset(p, kNoResidue, static_cast<size_t>(size));
    shapely = p;
    alloc_shapely = static_cast<int>(size);
    have_shapely = 1;
  }
  if (point >= alloc_shapely) {
    int64_t size = int64_t{alloc_shapely} + 8192;
    if (size <= point) size = int64_t{point} + 100;
    if (size > 0x7fffffff) return;
    void* p = realloc(shapely, static_cast<size_t>(size));
    if (!p) return;
    shapely = static_cast<unsigned char*>(p);
    memset(shapely + alloc_shapely, kNoResidue, static_cast<size_t>(size - alloc_shapely));
    alloc_shapely = static_cast<int>(size);
  }
  shapely[point] = static_cast<unsigned char>(code);
}

void set_shapely(int point, const char* name) {
  int code = kNoResidue;
  for (int c = 0; c < 28; c++)
    if (strncmp(name, kResidues[c], 3) == 0) {
      code = c;
      break;
    }
  if (code == kNoResidue && !shapely) return;
  set_shapely_i(point, code);
}

void free_shapely() {
  free(shapely);
  shapely = nullptr;
  alloc_shapely = have_shapely = 0;
}

void bonds_delete_point(int i) {
  int w = 0;
  for (int r = 0; r < n_bonds; r++) {
    bond_entry e = bond[r];
    if (e.lo == i || e.hi == i) continue;
    if (e.lo > i) e.lo--;
    if (e.hi > i) e.hi--;
    bond[w++] = e;
  }
  n_bonds = w;
  w = 0;
  for (int r = 0; r < have_backbone; r++) {
    const int p = backbones[r];
    if (p != i) backbones[w++] = p > i ? p - 1 : p;
  }
  have_backbone = w;
  if (shapely && i < alloc_shapely) {
    memmove(shapely + i, shapely + i + 1, static_cast<size_t>(alloc_shapely - i - 1));
    shapely[alloc_shapely - 1] = kNoResidue;
  }
}

}  // namespace dax
