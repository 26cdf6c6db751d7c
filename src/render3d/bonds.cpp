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

// The bond finder's cell grid; alive inside find_bonds.
struct CellGrid {
  std::vector<int32_t> cells;  // M_xyz heads, then the next point after each point
  int64_t Mx = 0, My = 0, Mz = 0, M_xyz = 0;
  double cut = 0;
  double x_min = 0, y_min = 0, z_min = 0, x_max = 0, y_max = 0, z_max = 0;
};
CellGrid grid;

// Cells at most this many per point (plus a few): a far outlier enlarges the cell edge instead
// of asking for a grid of the whole empty box.
constexpr int64_t kCellsPerPoint = 4;
constexpr int64_t kCellsExtra = 64;

bool finite_point(int i) {
  const float* p = at_r + 3 * static_cast<int64_t>(i);
  return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

int64_t axis_cells(double lo, double hi, double cut) {
  const double n = trunc((hi - lo) / cut);
  if (!(n >= 1)) return 1;
  return n > 1e9 ? 1000000000 : static_cast<int64_t>(n);
}

int64_t cell_index(double v, double lo, double cut, int64_t m) {
  const double t = trunc((v - lo) / cut);
  if (!(t > 0)) return 0;
  return t >= static_cast<double>(m - 1) ? m - 1 : static_cast<int64_t>(t);
}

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
  std::sort(bond + start, bond + end,
            [](const bond_entry& x, const bond_entry& y) { return x.lo < y.lo; });
}

int which_cell(int ix, int iy, int iz) {
  return static_cast<int>(iy + (iz + ix * grid.Mz) * grid.My);
}

int build_list(double d2) {
  CellGrid& g = grid;
  g.cut = sqrt(d2);
  const int64_t n = n_atoms > 0 ? n_atoms : 0;
  bool any = false;
  for (int64_t i = 0; i < n; i++) {
    if (!finite_point(static_cast<int>(i))) continue;
    const float* p = at_r + 3 * i;
    if (!any) {
      g.x_min = g.x_max = p[0], g.y_min = g.y_max = p[1], g.z_min = g.z_max = p[2];
      any = true;
      continue;
    }
    g.x_min = std::min<double>(g.x_min, p[0]), g.x_max = std::max<double>(g.x_max, p[0]);
    g.y_min = std::min<double>(g.y_min, p[1]), g.y_max = std::max<double>(g.y_max, p[1]);
    g.z_min = std::min<double>(g.z_min, p[2]), g.z_max = std::max<double>(g.z_max, p[2]);
  }
  const int64_t cap = kCellsPerPoint * n + kCellsExtra;
  for (;;) {
    g.Mx = axis_cells(g.x_min, g.x_max, g.cut);
    g.My = axis_cells(g.y_min, g.y_max, g.cut);
    g.Mz = axis_cells(g.z_min, g.z_max, g.cut);
    const double total = static_cast<double>(g.Mx) * g.My * g.Mz;
    if (total <= cap) break;
    g.cut *= std::max(1.01, cbrt(total / cap));
  }
  g.M_xyz = g.Mx * g.My * g.Mz;
  try {
    g.cells.assign(static_cast<size_t>(g.M_xyz + n), -1);
  } catch (...) {
    g.cells.clear();
    g.cells.shrink_to_fit();
    return -1;
  }
  for (int64_t i = 0; i < n; i++) {
    if (!finite_point(static_cast<int>(i))) continue;
    const float* p = at_r + 3 * i;
    const int64_t c =
        cell_index(p[1], g.y_min, g.cut, g.My) +
        (cell_index(p[2], g.z_min, g.cut, g.Mz) + cell_index(p[0], g.x_min, g.cut, g.Mx) * g.Mz) *
            g.My;
    g.cells[static_cast<size_t>(g.M_xyz + i)] = g.cells[static_cast<size_t>(c)];
    g.cells[static_cast<size_t>(c)] = static_cast<int32_t>(i);
  }
  return 0;
}

void close_list() {
  grid.cells.clear();
  grid.cells.shrink_to_fit();
  grid.M_xyz = 0;
}

void find_bonds(int first) {
  if (first < 0) first = 0;
  if (build_list(4.7) != 0) return;
  std::vector<std::pair<int32_t, int32_t>> old;
  try {
    old.reserve(static_cast<size_t>(n_bonds));
  } catch (...) {
    close_list();
    return;
  }
  for (int i = 0; i < n_bonds; i++) old.emplace_back(bond[i].lo, bond[i].hi);
  std::sort(old.begin(), old.end());
  const CellGrid& g = grid;
  const int32_t* next = g.cells.data() + g.M_xyz;
  bool appended = false;
  for (int64_t ix = 0; ix < g.Mx; ix++)
    for (int64_t iy = 0; iy < g.My; iy++)
      for (int64_t iz = 0; iz < g.Mz; iz++) {
        const int64_t own = iy + (iz + ix * g.Mz) * g.My;
        for (int32_t o = g.cells[static_cast<size_t>(own)]; o >= 0; o = next[o]) {
          if (o < first) continue;
          const float* po = at_r + 3 * static_cast<int64_t>(o);
          const int go = get_group(o);
          const int eo = abs(at_col[o]);
          for (const auto& s : kStencil) {
            const int64_t jx = ix + s[0], jy = iy + s[1], jz = iz + s[2];
            if (jx < 0 || jy < 0 || jz < 0 || jx >= g.Mx || jy >= g.My || jz >= g.Mz) continue;
            const int64_t c = jy + (jz + jx * g.Mz) * g.My;
            for (int32_t k = g.cells[static_cast<size_t>(c)]; k >= 0; k = next[k]) {
              if (k < first || (c == own && k <= o)) continue;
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
  close_list();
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
