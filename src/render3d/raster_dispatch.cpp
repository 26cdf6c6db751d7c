#include "render3d/raster_dispatch.h"

#include <stdio.h>
#include <string.h>

#include <new>
#include <vector>

#include "core/display.h"
#include "core/settings.h"
#include "core/terminal.h"
#include "platform/memory.h"
#include "render3d/bond_raster.h"
#include "render3d/dxf_raster.h"
#include "render3d/frame.h"
#include "render3d/grid_raster.h"
#include "render3d/palette.h"
#include "render3d/scene.h"
#include "render3d/spheres.h"
#include "render3d/triangles.h"

namespace dax {

int show_triangles;
int show_surface;
int show_dxf;
int triangle_mark = -1;
RasterPlan raster_plan;

namespace {

// Storage of the plan, kept from frame to frame (a frame of the same scene allocates nothing).
std::vector<RowSpan> plan_spans, plan_blocks;
std::vector<int64_t> plan_work[8];  // per measuring part: work on each row

enum PlanKind { plan_none, plan_balls, plan_triangles };

PlanKind plan_kind() {
  if (show_surface) return plan_none;
  if (show_triangles) return plan_triangles;
  if (show_dxf || mol_disp == 1) return plan_none;
  return plan_balls;
}

struct PlanJob {
  PlanKind kind;
  int items, yc;
};
PlanJob plan_job;

// Measures the items of blocks [p B / n, (p + 1) B / n): their row extents, the union of each
// block's, and the work they put on each row.
int plan_mult_thread(thread_part* p) {
  const PlanJob& job = plan_job;
  const int rows = use_y;
  const int blocks = (job.items + kSpanBlock - 1) / kSpanBlock;
  const int b0 = static_cast<int>(part_begin(p->part, p->count, blocks));
  const int b1 = static_cast<int>(part_begin(p->part + 1, p->count, blocks));
  int64_t* once = plan_work[p->part].data();  // work of the items that start on a row
  int64_t* each = once + rows + 1;            // work per row of the items, as differences
  memset(once, 0, 2 * (static_cast<size_t>(rows) + 1) * sizeof(int64_t));
  // The work of an item: a part once, and a part on each of its rows (wider items are mostly
  // also taller). Neighbouring items mostly start and end on the same rows: their work is
  // summed here and added to the rows when the row changes.
  const int64_t setup = job.kind == plan_balls ? 40 : 100;
  int first = 0, next = 0;
  int64_t first_once = 0, first_each = 0, next_each = 0;
  for (int k = b0; k < b1; k++) {
    const int i0 = k * kSpanBlock;
    const int i1 = i0 + kSpanBlock < job.items ? i0 + kSpanBlock : job.items;
    RowSpan* sp = plan_spans.data() + i0;
    if (job.kind == plan_balls)
      ball_spans(i0, i1, job.yc, rows, sp);
    else
      tri_spans(i0, i1, job.yc, rows, sp);
    int lo_all = rows, hi_all = -1;
    for (int j = 0; j < i1 - i0; j++) {
      const int lo = sp[j].lo, hi = sp[j].hi;
      if (hi < 0 || lo >= rows || lo > hi) continue;
      if (lo < lo_all) lo_all = lo;
      if (hi > hi_all) hi_all = hi;
      const int a = lo < 0 ? 0 : lo, b = hi >= rows ? rows : hi + 1;
      const int64_t per_row = job.kind == plan_balls ? 4 + (hi - lo) : 8 + (hi - lo) / 4;
      if (a != first) {
        once[first] += first_once, each[first] += first_each;
        first = a, first_once = first_each = 0;
      }
      first_once += setup, first_each += per_row;
      if (b != next) {
        each[next] -= next_each;
        next = b, next_each = 0;
      }
      next_each += per_row;
    }
    plan_blocks[k] = RowSpan{static_cast<int16_t>(lo_all), static_cast<int16_t>(hi_all)};
  }
  once[first] += first_once, each[first] += first_each;
  each[next] -= next_each;
  return 0;
}

std::vector<int64_t> row_work;  // the work on each row, all parts together

// Cuts the rows into n bands of about equal work; false when there is no work to share.
bool cut_bands(int n, int rows, int* band) {
  int64_t run = 0, total = 0;
  for (int r = 0; r < rows; r++) {
    int64_t once = 0;
    for (int p = 0; p < n; p++) once += plan_work[p][r], run += plan_work[p][rows + 1 + r];
    row_work[r] = once + run;
    total += once + run;
  }
  if (total <= 0) return false;
  band[0] = 0;
  int64_t done = 0;
  int r = 0;
  for (int p = 1; p < n; p++) {
    const int64_t target = total * p / n;
    while (r < rows && done + row_work[r] <= target) done += row_work[r++];
    band[p] = r;
  }
  band[n] = rows;
  return true;
}

// Measures the scene's items and cuts the bands; leaves the plan inactive when it does not apply.
void make_plan(int n, int eye) {
  raster_plan.active = false;
  const PlanKind kind = plan_kind();
  if (n < 2 || kind == plan_none || use_y < 1 || use_y > 32000) return;
  const int items = kind == plan_balls ? n_atoms : mesh_triangle_count();
  if (items <= 0) return;
  const size_t blocks = (static_cast<size_t>(items) + kSpanBlock - 1) / kSpanBlock;
  // Everything the parts fill is sized here, before they start. A block far larger than the
  // scene needs is given back.
  const size_t need = static_cast<size_t>(items);
  if (plan_spans.size() > 4 * need + 65536) std::vector<RowSpan>().swap(plan_spans);
  if (plan_blocks.size() > 4 * blocks + 256) std::vector<RowSpan>().swap(plan_blocks);
  try {
    if (plan_spans.size() < need) {
      plan_spans.reserve(need);  // a large mesh's spans: their pages come in at once
      big_prefault(plan_spans.data(), need * sizeof(RowSpan));
      plan_spans.resize(need);
    }
    if (plan_blocks.size() < blocks) plan_blocks.resize(blocks);
    for (int p = 0; p < n; p++) plan_work[p].resize(2 * (static_cast<size_t>(use_y) + 1));
    row_work.resize(static_cast<size_t>(use_y));
  } catch (const std::bad_alloc&) {
    std::vector<RowSpan>().swap(plan_spans);
    std::vector<RowSpan>().swap(plan_blocks);
    return;  // the parts draw in even bands
  }
  // The balls' rows are counted from the centre row rounded up to even, as they are drawn.
  int yc = dispY + ycenter;
  if (kind == plan_balls) yc += yc & 1;
  plan_job = PlanJob{kind, items, yc};
  run_parts(n, eye, plan_mult_thread);
  if (!cut_bands(n, use_y, raster_plan.band)) return;
  raster_plan.count = n;
  raster_plan.items = items;
  raster_plan.spans = plan_spans.data();
  raster_plan.blocks = plan_blocks.data();
  raster_plan.active = true;
}

}  // namespace

void raster_band(int part, int count, int rows, int* start, int* end) {
  const RasterPlan& plan = raster_plan;
  if (plan.active && plan.count == count && part >= 0 && part < count) {
    *start = plan.band[part];
    *end = plan.band[part + 1];
    return;
  }
  *start = band_begin(part, count, rows);
  *end = band_end(part, count, rows);
}

int raster_parts() {
  int n = global_max_threads;
  if (n_atoms > 5000000 && n > 6) n = 6;
  if (n_atoms > 50000000 && n > 5) n = 5;
  if (show_dxf) n = 1;
  if (n > 8) n = 8;
  return n < 1 ? 1 : n;
}

void abuf_mt(int eye) {
  int n = raster_parts();
  int m = global_max_threads < 2 ? global_max_threads : 2;
  if (show_dxf || m < 1) m = 1;
  // What the parts share is made before they start: the area scratch and the eye side.
  if (show_triangles || show_surface) prepare_charge();
  if (stereo_mode == 3 || stereo_mode == 7) {
    bool cross = stereo_mode == 7;
    mv_eye = eye == 0 ? (cross ? 1 : -1) : (cross ? -1 : 1);
  } else {
    mv_eye = 0;
  }
  {
    DAX_PASS_TIMER(pass_project);
    run_parts(m, eye, create_screen_coords);
  }
  say("do_threads = %d\n", n);
  DAX_PASS_TIMER(pass_raster);
  make_plan(n, eye);
  if (show_surface && isXYZ2d_mat) measure_quads(n, dispY + ycenter);
  run_parts(n, eye, abuf_mult_thread);
  raster_plan.active = false;
  finish_quads();
}

int abuf_mult_thread(thread_part* p) {
  const int xc = dispX + xcenter, yc = dispY + ycenter;
  if (show_surface) {
    if (isXYZ2d_mat) DrawAbuf_quads(xc, yc, p->eye, p->part, p->count);
  } else if (show_triangles) {
    DrawAbuf_triangles(xc, yc, p->eye, p->part, p->count);
  } else if (show_dxf) {
    DrawAbuf_dxf(xc, yc, p->eye, p->part, p->count);
  } else if (mol_disp != 1) {
    DrawAbuf_particles(xc, yc, Axres, p->eye, p->part, p->count);
  } else {
    if (p->part == 0 || p->count == 1) DrawBondsA(xc, yc, Axres, p->eye, 0);
    if (p->part == 1 || p->count == 1) DrawBondsA2(xc, yc, Axres, p->eye, 1);
  }
  return 0;
}

namespace {

inline void clamp_xy(int* x, int* y) {
  if (*x < 0) *x = 0;
  if (*x > Axres - 1) *x = Axres - 1;
  if (*y < 0) *y = 0;
  if (*y > Ayres - 1) *y = Ayres - 1;
}

}  // namespace

float get_depth(int x, int y, int) {
  if (!Dbuffer || Axres < 1 || Ayres < 1) return 1e19f;
  clamp_xy(&x, &y);
  return Dbuffer[static_cast<int64_t>(y) * Axres + x];
}

int get_obj_screen(int x, int y) {
  const uint32_t* buf = Abuffer;
  if (x >= width && stereo_mode > 0) {
    buf = A2buffer;
    x -= 2 * use_x;
  }
  if (!buf || Axres < 1 || Ayres < 1) return 0;
  clamp_xy(&x, &y);
  return static_cast<int32_t>(buf[static_cast<int64_t>(y) * Axres + x]);
}

int get_obj_clip_int(int x, int y, int eye) {
  const uint32_t* buf = eye ? A2buffer : Abuffer;
  if (!buf || Axres < 1 || Ayres < 1) return 0;
  clamp_xy(&x, &y);
  return static_cast<int32_t>(buf[static_cast<int64_t>(y) * Axres + x]);
}

void set_obj_int(int x, int y, int eye, int id) {
  uint32_t* buf = eye ? A2buffer : Abuffer;
  if (!buf || x < 0 || y < 0 || x >= Axres || y >= Ayres) return;
  buf[static_cast<int64_t>(y) * Axres + x] = static_cast<uint32_t>(id);
}

void clr_render() {
  std::vector<tri>().swap(gra_triangles);
  FreeAtoms();
}

namespace {

const tri* triangle_at(int t) {
  return t >= 0 && t < static_cast<int>(gra_triangles.size()) ? &gra_triangles[t] : nullptr;
}

}  // namespace

int triangle_r(int t) {
  const tri* p = triangle_at(t);
  return p ? p->r : 0;
}
int triangle_g(int t) {
  const tri* p = triangle_at(t);
  return p ? p->g : 0;
}
int triangle_b(int t) {
  const tri* p = triangle_at(t);
  return p ? p->b : 0;
}
int triangle_idx(int i) {
  return i / 3;
}

}  // namespace dax
