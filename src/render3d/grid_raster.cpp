#include "render3d/grid_raster.h"

#include <math.h>
#include <stdint.h>

#include <algorithm>
#include <new>
#include <vector>

#include "render3d/frame.h"
#include "render3d/raster_dispatch.h"
#include "render3d/render3d.h"
#include "render3d/rotate.h"
#include "render3d/scene.h"
#include "render3d/surface_analysis.h"
#include "render3d/triangles.h"

namespace dax {

int quad_lists_refused;

namespace {

constexpr int kEdgeFillRows = 1600;  // cells up to this height are filled between their edges
constexpr int kRowBlock = 128;       // grid points of a row measured together for the bands

// The rows (in offset coordinates) that the drawable points of each block of a grid row reach,
// measured once a frame before the bands are drawn: a band passes over the cells of a block
// pair that cannot reach it. Block b of row r covers points b * kRowBlock to (b + 1) * kRowBlock
// of the row, the last included (the cells' right corners).
struct RowBlockSpan {
  int lo, hi;  // lo > hi when no point of the block is drawn
};
struct QuadRows {
  std::vector<RowBlockSpan> span;  // ny x blocks
  int nx = 0, ny = 0, blocks = 0;
  bool active = false;  // set for the bands of the frame being drawn
};
QuadRows quad_rows;

// The cells' signed areas of the frame being drawn. Each cell the frame draws has one writer,
// the band that holds the cell's first row inside the buffer, and gets the value one part
// drawing the whole frame stores: its own area, except that a cell seen edge-on (area exactly
// 0) past column 0 takes the value stored for the cell drawn before it, which may lie in another
// band. The bands list those cells (their first corners); finish_quads gives them their values
// once every band is done.
struct QuadAreas {
  bool open = false;  // between measure_quads and finish_quads
  int nx = 0, ny = 0;
  int lo_y = 0, hi_y = 0;       // the buffer's rows in offset coordinates, [lo_y, hi_y)
  std::vector<int> carried[8];  // per band, in the order the cells are visited
  bool lost[8] = {};            // a band could not list a cell
};
QuadAreas quad_areas;

// Whether the frame draws cell p (first corner p): all four corners drawn and a buffer row
// reached.
bool cell_drawn(int64_t p) {
  const int64_t q[4] = {p, p + 1, p + quad_areas.nx, p + quad_areas.nx + 1};
  int ymin = 0x7fffffff, ymax = -0x7fffffff;
  for (int64_t k : q) {
    if (at_yr[k].rad == 0) return false;
    const int y = static_cast<int>(at_yr[k].y);
    ymin = y < ymin ? y : ymin;
    ymax = y > ymax ? y : ymax;
  }
  return ymin < quad_areas.hi_y && ymax >= quad_areas.lo_y;
}

inline float cell_area(int64_t p) {
  const int64_t p01 = p + quad_areas.nx;
  const float x0 = at_x[p], y0 = at_yr[p].y;
  return (at_x[p + 1] - x0) * (at_yr[p01].y - y0) - (at_yr[p + 1].y - y0) * (at_x[p01] - x0);
}

// The value of every cell the frame draws, visited in order on the calling thread: what the
// listed cells get when a band could not list them all.
void store_all_areas(float* areas, int64_t areas_n) {
  const int nx = quad_areas.nx;
  float last = 0;
  for (int64_t p = 0; p < static_cast<int64_t>(quad_areas.ny - 1) * nx; p++) {
    const int c = static_cast<int>(p % nx);
    if (c == nx - 1 || !cell_drawn(p)) continue;
    float a = cell_area(p);
    if (c >= 1 && a == 0) a = last;
    if (p + 1 < areas_n) areas[p + 1] = a;
    last = a;
  }
}

int measure_quad_rows(thread_part* p) {
  const int nx = quad_rows.nx, ny = quad_rows.ny, blocks = quad_rows.blocks;
  const int r0 = static_cast<int>(part_begin(p->part, p->count, ny));
  const int r1 = static_cast<int>(part_begin(p->part + 1, p->count, ny));
  for (int r = r0; r < r1; r++) {
    const int64_t row = static_cast<int64_t>(r) * nx;
    for (int b = 0; b < blocks; b++) {
      const int c0 = b * kRowBlock;
      const int c1 = c0 + kRowBlock < nx - 1 ? c0 + kRowBlock : nx - 1;
      int lo = 0x7fffffff, hi = -0x7fffffff;
      for (int c = c0; c <= c1; c++) {
        const screen_yr& q = at_yr[row + c];
        if (q.rad == 0) continue;
        const int y = static_cast<int>(q.y);
        lo = y < lo ? y : lo;
        hi = y > hi ? y : hi;
      }
      quad_rows.span[static_cast<size_t>(r) * blocks + b] = RowBlockSpan{lo, hi};
    }
  }
  return 0;
}

struct QuadTarget {
  uint32_t* A;
  float* D;
  int pitch, start, end, cols;
};

// Writes the pixel when it is nearer than what the buffer holds.
inline void put(const QuadTarget& tg, int row, int col, float depth, uint32_t id) {
  const int64_t idx = static_cast<int64_t>(row) * tg.pitch + col;
  if (tg.D[idx] > depth) tg.D[idx] = depth, tg.A[idx] = id;
}

struct Cell {
  int X[4], Y[4];  // corners p00, p10, p01, p11 in offset coordinates
  float d[4];      // their depths
  int xmin, xmax, ymin, ymax;
  uint32_t id;
};

// The depth of a box-filled pixel far from the cell's mean: the corner the pixel nearly sits on,
// or the near and far corners weighted by the pixel's distances to them.
float box_depth(const Cell& c, float px, float py) {
  float g[4];
  float S = 0;
  for (int k = 0; k < 4; k++) {
    const float dx = px - static_cast<float>(c.X[k]), dy = py - static_cast<float>(c.Y[k]);
    g[k] = sqrtf(dx * dx + dy * dy);
    S += g[k];
  }
  if (S <= 10) return c.d[0];
  const float m = S / 4;
  for (int k = 0; k < 4; k++)
    if (g[k] < 0.25f * m) return c.d[k];
  int near = 0, far = 0;
  if (c.d[1] < c.d[0]) near = 1;
  if (c.d[1] > c.d[0]) far = 1;
  for (int k = 2; k < 4; k++) {
    if (c.d[k] < c.d[near])
      near = k;
    else if (c.d[k] > c.d[far])
      far = k;
  }
  const float gn = g[near], gf = g[far];
  if (gn + gf == 0) return c.d[0];
  return (c.d[near] * gf + c.d[far] * gn) / (gn + gf);
}

void box_fill(const QuadTarget& tg, const Cell& c, int xc, int yc) {
  const int r0 = c.ymin + yc - 10000 > tg.start ? c.ymin + yc - 10000 : tg.start;
  const int r1 = c.ymax + yc - 10000 < tg.end - 1 ? c.ymax + yc - 10000 : tg.end - 1;
  int c0 = c.xmin + xc - 10000, c1 = c.xmax + xc - 10000;
  if (c0 < 0) c0 = 0;
  if (c1 > tg.cols - 1) c1 = tg.cols - 1;
  if (c0 > c1) return;
  const int H = c.ymax - c.ymin;
  if (H <= 15 && c1 - c0 <= 15) {
    float dmin = c.d[0];
    for (int k = 1; k < 4; k++) dmin = c.d[k] < dmin ? c.d[k] : dmin;
    const float depth = (c.d[0] + c.d[1] + c.d[2] + c.d[3] + 12 * dmin) * 0.0625f;
    for (int row = r0; row <= r1; row++)
      for (int col = c0; col <= c1; col++) put(tg, row, col, depth, c.id);
    return;
  }
  for (int row = r0; row <= r1; row++) {
    const float py = static_cast<float>(row - yc + 10000);
    for (int col = c0; col <= c1; col++)
      put(tg, row, col, box_depth(c, static_cast<float>(col - xc + 10000), py), c.id);
  }
}

void edge_fill(const QuadTarget& tg, const Cell& c, int xc, int yc) {
  const int H = c.ymax - c.ymin, rows = H + 1;
  int ext[2 * (kEdgeFillRows + 1)];
  float dep[2 * (kEdgeFillRows + 1)];
  for (int j = 0; j < rows; j++) {
    ext[2 * j] = 32500, ext[2 * j + 1] = -32500;
    dep[2 * j] = dep[2 * j + 1] = 9e9f;
  }
  // The outline p00 -> p10 -> p11 -> p01 -> p00.
  static const int order[5] = {0, 1, 3, 2, 0};
  for (int e = 0; e < 4; e++) {
    const int a = order[e], b = order[e + 1];
    virt_draw_line(c.X[a] - 10000, c.Y[a] - c.ymin, c.X[b] - 10000, c.Y[b] - c.ymin, ext, c.d[a],
                   c.d[b], dep, rows);
  }
  const int top = c.ymin + yc - 10000;
  const int r0 = top > tg.start ? top : tg.start;
  const int r1 = c.ymax + yc - 10000 < tg.end - 1 ? c.ymax + yc - 10000 : tg.end - 1;
  for (int row = r0; row <= r1; row++) {
    const int j = row - top;
    const int xl = ext[2 * j], xr = ext[2 * j + 1];
    if (xl > xr) continue;
    const float dl = dep[2 * j], dr = dep[2 * j + 1];
    int c0 = xl + xc, c1 = xr + xc;
    if (c0 < 0) c0 = 0;
    if (c1 > tg.cols - 1) c1 = tg.cols - 1;
    if (xl < xr) {
      // The gradient of the whole span, also where the span is cut.
      const float inv = 1.0f / static_cast<float>(xr - xl);
      for (int col = c0; col <= c1; col++) {
        const float f = static_cast<float>(col - xl - xc) * inv;
        put(tg, row, col, (1 - f) * dl + f * dr, c.id);
      }
    } else {
      const float depth = (dl + dr) / 2;
      for (int col = c0; col <= c1; col++) put(tg, row, col, depth, c.id);
    }
  }
}

}  // namespace

void measure_quads(int parts, int yc) {
  quad_rows.active = false;
  quad_areas.open = false;
  const int nx = zmat_nx, ny = zmat_ny;
  if (nx < 2 || ny < 2 || !at_yr || !at_x || static_cast<int64_t>(nx) * ny > n_atoms) return;
  quad_areas.nx = nx, quad_areas.ny = ny;
  quad_areas.lo_y = 10000 - yc, quad_areas.hi_y = use_y - yc + 10000;
  for (int k = 0; k < 8; k++) {
    // A list far longer than the last frame needed is given back.
    std::vector<int>& list = quad_areas.carried[k];
    if (list.capacity() > 2 * list.size() + 65536) std::vector<int>().swap(list);
    list.clear();
    quad_areas.lost[k] = false;
  }
  quad_areas.open = true;
  const int blocks = (nx - 1 + kRowBlock - 1) / kRowBlock;
  try {
    quad_rows.span.resize(static_cast<size_t>(ny) * blocks);
  } catch (const std::bad_alloc&) {
    std::vector<RowBlockSpan>().swap(quad_rows.span);
    return;
  }
  quad_rows.nx = nx, quad_rows.ny = ny, quad_rows.blocks = blocks;
  run_parts(parts, 0, measure_quad_rows);
  quad_rows.active = true;
}

void forget_quad_rows() {
  quad_rows.active = false;
}

void finish_quads() {
  forget_quad_rows();
  if (!quad_areas.open) return;
  quad_areas.open = false;
  float* const areas = charge;
  const int64_t areas_n = alloc_charge;
  if (!areas || quad_areas.nx != zmat_nx || quad_areas.ny != zmat_ny) return;
  bool lost = false;
  size_t listed = 0;
  for (int k = 0; k < 8; k++) lost |= quad_areas.lost[k], listed += quad_areas.carried[k].size();
  if (lost) return store_all_areas(areas, areas_n);
  if (listed == 0) return;
  // The bands' lists (each in the order the cells are visited, but interleaved) merged, each
  // cell taking the value of the drawn cell before it. The search back stops at the cell given
  // its value last, so the grid is walked at most once.
  std::vector<int> cells;
  try {
    cells.reserve(listed);
  } catch (const std::bad_alloc&) {
    return store_all_areas(areas, areas_n);
  }
  for (int k = 0; k < 8; k++) {
    const size_t mid = cells.size();
    cells.insert(cells.end(), quad_areas.carried[k].begin(), quad_areas.carried[k].end());
    std::inplace_merge(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(mid),
                       cells.end());
  }
  const int nx = quad_areas.nx;
  int64_t done = -1;  // the cell given its value last
  for (const int cell : cells) {
    float v = 0;
    for (int64_t p = cell - 1; p >= 0; p--) {
      if (p == done || (p % nx != nx - 1 && cell_drawn(p))) {
        v = areas[p + 1];
        break;
      }
    }
    if (cell + 1 < areas_n) areas[cell + 1] = v;
    done = cell;
  }
}

double get_z(int i, int j) {
  if (!Zmat || i < -1 || j < -1 || i > zmat_nx || j > zmat_ny) return 0;
  return Zmat[static_cast<int64_t>(j + 1) * (zmat_nx + 2) + i + 1];
}

void DrawAbuf_quads(int xc, int yc, int eye, int part, int count) {
  const int nx = zmat_nx, ny = zmat_ny;
  if (nx < 2 || ny < 2) return;
  // The grid must lie within the points the store holds.
  if (static_cast<int64_t>(nx) * ny > n_atoms) return;
  QuadTarget tg{eye ? A2buffer : Abuffer, Dbuffer, Axres, 0, 0, use_x};
  if (!tg.A || !tg.D) return;
  raster_band(part, count, use_y, &tg.start, &tg.end);
  if (tg.start >= tg.end) return;
  const int lo_y = tg.start - yc + 10000, hi_y = tg.end - yc + 10000;
  const bool measured = quad_rows.active && quad_rows.nx == nx && quad_rows.ny == ny;
  // The scene's arrays, read here as locals: the stores into the buffers cannot move them.
  const float* const sx = at_x;
  const screen_yr* const sy = at_yr;
  const atom_view* const view = at;
  // The areas are stored while the frame is open; the listed cells' values come later.
  float* const areas = quad_areas.open && part >= 0 && part < 8 ? charge : nullptr;
  const int areas_n = alloc_charge;
  const int top_y = tg.start == 0 ? -0x7fffffff : lo_y;  // the cells this band is the writer of
  const int blocks = quad_rows.blocks;
  for (int r = 1; r < ny; r++) {
    const int64_t row0 = static_cast<int64_t>(r - 1) * nx, row1 = row0 + nx;
    for (int b = 0, c_end = 0; c_end < nx - 1; b++) {
      int c = c_end;
      c_end = c + kRowBlock < nx - 1 ? c + kRowBlock : nx - 1;
      if (measured) {
        // No cell of the block reaches the band: each of its corners lies in one of the spans.
        const RowBlockSpan& s0 = quad_rows.span[static_cast<size_t>(r - 1) * blocks + b];
        const RowBlockSpan& s1 = quad_rows.span[static_cast<size_t>(r) * blocks + b];
        const int lo = s0.lo < s1.lo ? s0.lo : s1.lo, hi = s0.hi > s1.hi ? s0.hi : s1.hi;
        if (lo > hi || lo >= hi_y || hi < lo_y) continue;
      }
      for (; c < c_end; c++) {
        const int p[4] = {static_cast<int>(row0 + c), static_cast<int>(row0 + c + 1),
                          static_cast<int>(row1 + c), static_cast<int>(row1 + c + 1)};
        const screen_yr q[4] = {sy[p[0]], sy[p[1]], sy[p[2]], sy[p[3]]};
        if (q[0].rad == 0 || q[1].rad == 0 || q[2].rad == 0 || q[3].rad == 0) continue;
        const float fx[4] = {sx[p[0]], sx[p[1]], sx[p[2]], sx[p[3]]};
        Cell cell;
        for (int k = 0; k < 4; k++) {
          cell.X[k] = static_cast<int>(fx[k]);
          cell.Y[k] = static_cast<int>(q[k].y);
        }
        cell.ymin = cell.ymax = cell.Y[0];
        cell.xmin = cell.xmax = cell.X[0];
        for (int k = 1; k < 4; k++) {
          if (cell.Y[k] < cell.ymin) cell.ymin = cell.Y[k];
          if (cell.Y[k] > cell.ymax) cell.ymax = cell.Y[k];
          if (cell.X[k] < cell.xmin) cell.xmin = cell.X[k];
          if (cell.X[k] > cell.xmax) cell.xmax = cell.X[k];
        }
        if (cell.ymin >= hi_y || cell.ymax < lo_y) continue;
        if (areas && cell.ymin >= top_y && p[0] + 1 < areas_n) {
          const float fx0 = fx[0], fy0 = q[0].y;
          const float area = (fx[1] - fx0) * (q[2].y - fy0) - (q[1].y - fy0) * (fx[2] - fx0);
          if (c == 0 || area != 0) {
            areas[p[0] + 1] = area;
          } else if (!quad_areas.lost[part]) {
            // Seen edge-on: it takes the facing of the cell drawn before it, found later.
            try {
              if (quad_lists_refused) throw std::bad_alloc();
              quad_areas.carried[part].push_back(p[0]);
            } catch (const std::bad_alloc&) {
              quad_areas.lost[part] = true;
            }
          }
        }
        for (int k = 0; k < 4; k++) cell.d[k] = view[p[k]].y;
        cell.id = static_cast<uint32_t>(p[0] + 1);
        const int H = cell.ymax - cell.ymin;
        if (H >= 3 && H <= kEdgeFillRows)
          edge_fill(tg, cell, xc, yc);
        else
          box_fill(tg, cell, xc, yc);
      }
    }
  }
}

}  // namespace dax
