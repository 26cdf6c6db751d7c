#include "render3d/triangles.h"

#include <math.h>
#include <stdint.h>

#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "render3d/camera.h"
#include "render3d/frame.h"
#include "render3d/raster_dispatch.h"
#include "render3d/rotate.h"
#include "render3d/scene.h"

namespace dax {

namespace {

constexpr int kStackRows = 256;  // scan tables up to this height live on the stack

inline void record(int x, int y, float d, int* ext, float* dep, int rows) {
  if (y < 0 || y >= rows) return;
  if (x < ext[2 * y]) ext[2 * y] = x, dep[2 * y] = d;
  if (x > ext[2 * y + 1]) ext[2 * y + 1] = x, dep[2 * y + 1] = d;
}

struct Target {
  uint32_t* A;
  float* D;
  int pitch, start, end, cols;
  uint32_t id;
  // Writes (col, row) of the buffer when it lies in the band and is nearer.
  inline void put(int col, int row, float depth) const {
    if (row < start || row >= end || col < 0 || col >= cols) return;
    int64_t idx = static_cast<int64_t>(row) * pitch + col;
    if (D[idx] > depth) D[idx] = depth, A[idx] = id;
  }
};

void scan_fill(const Target& tg, int x0, int y0, int x1, int y1, int x2, int y2, float d0, float d1,
               float d2, int ymin, int ymax, int xc, int yc, int* ext, float* dep) {
  const int H = ymax - ymin, rows = H + 1;
  for (int j = 0; j < rows; j++) {
    ext[2 * j] = 32500, ext[2 * j + 1] = -32500;
    dep[2 * j] = dep[2 * j + 1] = 9e9f;
  }
  virt_draw_line(x0 - 10000, y0 - ymin, x1 - 10000, y1 - ymin, ext, d0, d1, dep, rows);
  virt_draw_line(x1 - 10000, y1 - ymin, x2 - 10000, y2 - ymin, ext, d1, d2, dep, rows);
  virt_draw_line(x2 - 10000, y2 - ymin, x0 - 10000, y0 - ymin, ext, d2, d0, dep, rows);
  const int top = ymin + yc - 10000;
  int r0 = tg.start > top ? tg.start : top;
  int r1 = ymax + yc - 10000;
  if (r1 > tg.end - 1) r1 = tg.end - 1;
  for (int row = r0; row <= r1; row++) {
    const int j = row - top;
    const int xl = ext[2 * j], xr = ext[2 * j + 1];
    if (xl > xr) continue;
    const float dl = dep[2 * j], dr = dep[2 * j + 1];
    int c0 = xl + xc, c1 = xr + xc;
    if (c0 < 0) c0 = 0;
    if (c1 > tg.cols - 1) c1 = tg.cols - 1;
    float* D = tg.D + static_cast<int64_t>(row) * tg.pitch;
    uint32_t* A = tg.A + static_cast<int64_t>(row) * tg.pitch;
    if (xl < xr) {
      const float inv = 1.0f / static_cast<float>(xr - xl);
      int c = c0;
#if defined(__SSE2__)
      // Four pixels at a time: depth test and both stores as masks.
      if (c1 - c0 >= 3) {
        const __m128 vdl = _mm_set1_ps(dl), vdd = _mm_set1_ps(dr - dl), vinv = _mm_set1_ps(inv);
        const __m128i vid = _mm_set1_epi32(static_cast<int>(tg.id));
        for (; c + 3 <= c1; c += 4) {
          const __m128i k = _mm_add_epi32(_mm_set1_epi32(c - xl - xc), _mm_setr_epi32(0, 1, 2, 3));
          const __m128 d = _mm_add_ps(vdl, _mm_mul_ps(_mm_mul_ps(_mm_cvtepi32_ps(k), vinv), vdd));
          const __m128 old = _mm_loadu_ps(D + c);
          const __m128 nearer = _mm_cmpgt_ps(old, d);
          if (_mm_movemask_ps(nearer) == 0) continue;
          _mm_storeu_ps(D + c, _mm_or_ps(_mm_and_ps(nearer, d), _mm_andnot_ps(nearer, old)));
          const __m128i m = _mm_castps_si128(nearer);
          const __m128i oa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(A + c));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(A + c),
                           _mm_or_si128(_mm_and_si128(m, vid), _mm_andnot_si128(m, oa)));
        }
      }
#endif
      for (; c <= c1; c++) {
        const float d = dl + static_cast<float>(c - xl - xc) * inv * (dr - dl);
        if (D[c] > d) D[c] = d, A[c] = tg.id;
      }
    } else {
      const float d = (dl + dr) / 2;
      for (int c = c0; c <= c1; c++)
        if (D[c] > d) D[c] = d, A[c] = tg.id;
    }
  }
}

// Projects a model-space point for the split; false when it cannot be placed on screen.
bool project_mid(const float* a, const float* b, int* X, int* Y, float* depth) {
  float sx, d, sz;
  do_rotate((a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2, &sx, &d, &sz);
  float den = have_persp ? d - camera_pos : -camera_pos;
  if (!(den > 1e-6f)) return false;
  float s = new_magn / den;
  float px = s * sx, pz = s * sz;
  if (!(fabsf(px) <= 100000.0f && fabsf(pz) <= 100000.0f)) return false;
  *X = static_cast<int>(px + 10000.5f);
  *Y = static_cast<int>(pz + 10000.5f);
  *depth = d;
  return true;
}

}  // namespace

void virt_draw_line(int x0, int y0, int x1, int y1, int* ext, float d0, float d1, float* dep,
                    int rows) {
  if (y1 < y0) {
    int t = x0;
    x0 = x1, x1 = t;
    t = y0;
    y0 = y1, y1 = t;
    float f = d0;
    d0 = d1, d1 = f;
  }
  const int dx = x1 - x0, dy = y1 - y0, adx = dx < 0 ? -dx : dx, sx = dx < 0 ? -1 : 1;
  int e = 0;
  if (adx < dy) {
    int x = x0;
    const float step = (d1 - d0) / dy;
    for (int j = 1; j <= dy; j++) {
      record(x, y0 + j, d0 + j * step, ext, dep, rows);
      e -= adx;
      if (j < dy && e < 0) x += sx, e += dy;
    }
  } else if (dx != 0) {
    // The walk steps along x and advances a row at step k when e = (k - 1) dy - a |dx| > 0
    // after a advances, so row y0 + a ends where step a |dx| / dy + 2 begins the next. Within a
    // run only its two ends can widen the extents, so only they are recorded (the same extents
    // and depths as recording every step).
    const float step = (d1 - d0) / adx;
    long long k = 1;
    for (int a = 0; k <= adx; a++) {
      long long next = dy > 0 ? static_cast<long long>(a) * adx / dy + 2 : adx + 1;
      if (next > adx + 1) next = adx + 1;
      const long long last = next - 1;
      const int row = y0 + a;
      record(x0 + static_cast<int>(k) * sx, row, d0 + k * step, ext, dep, rows);
      if (last > k) record(x0 + static_cast<int>(last) * sx, row, d0 + last * step, ext, dep, rows);
      k = next;
    }
  }
  record(x0, y0, d0, ext, dep, rows);
  record(x1, y1, d1, ext, dep, rows);
}

void DrawAbuf_tri(int x0, int y0, int x1, int y1, int x2, int y2, float d0, float d1, float d2,
                  int start, int end, int xc, int yc, int eye, int id) {
  Target tg{eye ? A2buffer : Abuffer, Dbuffer, Axres, start, end, use_x, static_cast<uint32_t>(id)};
  if (!tg.A || !tg.D) return;
  int xmin = x0, xmax = x0, ymin = y0, ymax = y0;
  if (x1 < xmin) xmin = x1;
  if (x1 > xmax) xmax = x1;
  if (x2 < xmin) xmin = x2;
  if (x2 > xmax) xmax = x2;
  if (y1 < ymin) ymin = y1;
  if (y1 > ymax) ymax = y1;
  if (y2 < ymin) ymin = y2;
  if (y2 > ymax) ymax = y2;
  const int W = xmax - xmin, H = ymax - ymin;
  const float C = (d1 + d2 + d0) * 0.33333334f;
  const int col = xmin + xc - 10000, row = ymin + yc - 10000;
  const bool first_in = col >= 0 && col < tg.cols;
  if (W == 0 && H == 0) {
    tg.put(col, row, C);
  } else if (W == 1 && H == 0) {
    if (first_in) tg.put(col, row, C), tg.put(col + 1, row, C);
  } else if (W == 0 && H == 1) {
    if (first_in) tg.put(col, row, C), tg.put(col, row + 1, C);
  } else if (W == 2 && H == 0) {
    if (first_in) tg.put(col, row, C), tg.put(col + 1, row, C), tg.put(col + 2, row, C);
  } else if (W == 0) {
    const int ys[3] = {y0, y1, y2};
    const float ds[3] = {d0, d1, d2};
    float top = d0, bottom = d0;
    for (int k = 0; k < 3; k++) {
      if (ys[k] == ymin) top = ds[k];
      if (ys[k] == ymax) bottom = ds[k];
    }
    for (int k = 0; k <= H; k++) {
      const int r = row + k;
      if (r < start) continue;
      if (r >= end) break;
      const float f = static_cast<float>(k) / H;
      tg.put(col, r, f * bottom + (1 - f) * top);
    }
  } else if (H < kStackRows) {
    int ext[2 * kStackRows];
    float dep[2 * kStackRows];
    scan_fill(tg, x0, y0, x1, y1, x2, y2, d0, d1, d2, ymin, ymax, xc, yc, ext, dep);
  } else {
    // Very tall triangles (close to the camera, or a print frame) get a table of their own.
    std::vector<int> ext(2 * static_cast<size_t>(H + 1));
    std::vector<float> dep(2 * static_cast<size_t>(H + 1));
    scan_fill(tg, x0, y0, x1, y1, x2, y2, d0, d1, d2, ymin, ymax, xc, yc, ext.data(), dep.data());
  }
}

namespace {

// Corner rows and columns of triangle t in offset coordinates; false when it is not drawn.
struct TriCorners {
  int X[3], Y[3];
  int ymin, ymax, size;
};
inline bool tri_corners(int t, TriCorners* c) {
  const int p = 3 * t;
  if (at_yr[p].rad == 0) return false;
  int xmin = 0, xmax = 0;
  for (int k = 0; k < 3; k++) {
    c->X[k] = static_cast<int>(at_x[p + k]);
    c->Y[k] = static_cast<int>(at_yr[p + k].y);
  }
  c->ymin = c->ymax = c->Y[0];
  xmin = xmax = c->X[0];
  for (int k = 1; k < 3; k++) {
    if (c->Y[k] < c->ymin) c->ymin = c->Y[k];
    if (c->Y[k] > c->ymax) c->ymax = c->Y[k];
    if (c->X[k] < xmin) xmin = c->X[k];
    if (c->X[k] > xmax) xmax = c->X[k];
  }
  c->size = xmax - xmin > c->ymax - c->ymin ? xmax - xmin : c->ymax - c->ymin;
  return true;
}

// Buffer rows [*lo, *hi] in which triangle t draws. A triangle is drawn when its corners reach
// the buffer; one split into four may draw a row beyond its corners (a midpoint rounds a row
// further), so its extent has a row more on either side.
inline bool tri_extent(const TriCorners& c, int yc, int* lo, int* hi) {
  *lo = c.ymin + yc - 10000;
  *hi = c.ymax + yc - 10000;
  if (*hi < 0 || *lo >= use_y) return false;
  if (c.size > 100) --*lo, ++*hi;
  return true;
}

}  // namespace

void tri_spans(int t0, int t1, int yc, int rows, RowSpan* out) {
  // From the corner rows alone, with the row of a split triangle's midpoints on either side for
  // every triangle: a band that gets a triangle it does not reach draws none of its pixels.
  for (int t = t0; t < t1; t++) {
    const screen_yr* c = at_yr + 3 * t;
    RowSpan sp{static_cast<int16_t>(rows), -1};
    if (c[0].rad != 0) {
      const int y0 = static_cast<int>(c[0].y), y1 = static_cast<int>(c[1].y);
      const int y2 = static_cast<int>(c[2].y);
      int ymin = y0 < y1 ? y0 : y1, ymax = y0 < y1 ? y1 : y0;
      ymin = y2 < ymin ? y2 : ymin, ymax = y2 > ymax ? y2 : ymax;
      const int lo = ymin + yc - 10000, hi = ymax + yc - 10000;
      if (hi >= 0 && lo < rows) {
        sp.lo = static_cast<int16_t>(lo - 1 < -1 ? -1 : lo - 1);
        sp.hi = static_cast<int16_t>(hi + 1 > rows ? rows : hi + 1);
      }
    }
    out[t - t0] = sp;
  }
}

void DrawAbuf_triangles(int xc, int yc, int eye, int part, int count) {
  int start, end;
  raster_band(part, count, use_y, &start, &end);
  if (start >= end) return;
  const int T = mesh_triangle_count();
  auto draw = [&](int t, const TriCorners& c) {
    const int p = 3 * t;
    const float fx0 = at_x[p], fx1 = at_x[p + 1], fx2 = at_x[p + 2];
    const float fy0 = at_yr[p].y, fy1 = at_yr[p + 1].y, fy2 = at_yr[p + 2].y;
    // The signed area, stored by the one part whose band holds the triangle's first row on the
    // buffer (every part would store the same value).
    int first_row = c.ymin + yc - 10000;
    first_row = first_row < 0 ? 0 : first_row >= use_y ? use_y - 1 : first_row;
    if (first_row >= start && first_row < end)
      put_charge(p + 1, (fx1 - fx0) * (fy2 - fy0) - (fy1 - fy0) * (fx2 - fx0));
    const int X0 = c.X[0], X1 = c.X[1], X2 = c.X[2];
    const int Y0 = c.Y[0], Y1 = c.Y[1], Y2 = c.Y[2];
    const float d0 = at[p].y, d1 = at[p + 1].y, d2 = at[p + 2].y;
    if (c.size > 100) {
      const float* c0 = at_r + 3 * p;
      const float* c1 = c0 + 3;
      const float* c2 = c0 + 6;
      int mx[3], my[3];
      float md[3];
      if (project_mid(c0, c1, &mx[0], &my[0], &md[0]) &&
          project_mid(c0, c2, &mx[1], &my[1], &md[1]) &&
          project_mid(c1, c2, &mx[2], &my[2], &md[2])) {
        // Corners P0 P1 P2 and midpoints M01 (0), M02 (1), M12 (2).
        DrawAbuf_tri(X0, Y0, mx[0], my[0], mx[1], my[1], d0, md[0], md[1], start, end, xc, yc, eye,
                     p + 1);
        DrawAbuf_tri(mx[0], my[0], X1, Y1, mx[2], my[2], md[0], d1, md[2], start, end, xc, yc, eye,
                     p + 1);
        DrawAbuf_tri(mx[0], my[0], mx[2], my[2], mx[1], my[1], md[0], md[2], md[1], start, end, xc,
                     yc, eye, p + 1);
        DrawAbuf_tri(mx[1], my[1], mx[2], my[2], X2, Y2, md[1], md[2], d2, start, end, xc, yc, eye,
                     p + 1);
        return;
      }
    }
    DrawAbuf_tri(X0, Y0, X1, Y1, X2, Y2, d0, d1, d2, start, end, xc, yc, eye, p + 1);
  };
  const RasterPlan& plan = raster_plan;
  if (plan.active && plan.items == T && plan.spans) {
    for_each_in_band(start, end, [&](int t) {
      TriCorners c;
      if (tri_corners(t, &c)) draw(t, c);
    });
    return;
  }
  for (int t = 0; t < T; t++) {
    TriCorners c;
    int lo, hi;
    if (!tri_corners(t, &c) || !tri_extent(c, yc, &lo, &hi)) continue;
    if (hi < start || lo >= end) continue;
    draw(t, c);
  }
}

}  // namespace dax
