// Rasteriser dispatch: projection and the row bands of the rasterisers, the object ids they
// write, and the pick queries that read them.
//
// Object ids: 0 background; i + 1 the surface of point i; ~i its near-clip face; 3t + 1 mesh
// triangle t; p + 1 the grid cell at point p; k + 1 DXF entity k; n_atoms + k + 1 bond k in the
// wire style and ~(n_atoms + k) its halo. |id| always names the object.
#pragma once

#include <stdint.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "render3d/render3d.h"
#include "render3d/rotate.h"

namespace dax {

extern int show_triangles;  // the scene is a mesh; the mesh importers
extern int show_surface;    // a height grid drawn as quads; the grid importers, old_render

void abuf_mt(int eye);
int abuf_mult_thread(thread_part* p);
// Rasterising parts for the current scene (the thread bound and the large-cloud caps).
int raster_parts();
// Band of part p of n over rows total: [begin, end).
inline int band_begin(int p, int n, int rows) {
  return static_cast<int>(static_cast<long long>(p) * rows / n);
}
inline int band_end(int p, int n, int rows) {
  return static_cast<int>((rows + static_cast<long long>(p) * rows) / n);
}

// Row extent of one item of the rasterisation (a ball or a mesh triangle) in buffer rows, cut to
// -1..rows: the item draws nothing in rows outside it. Empty when lo > hi.
struct RowSpan {
  int16_t lo, hi;
};
constexpr int kSpanBlock = 256;  // items per block of the plan

// The plan of the running rasterisation. Before the parts draw, they measure the row extent of
// every item together, and the rows are cut into bands of equal work (the scene mostly covers
// the middle rows). Items are still drawn in index order within every band, and the bands are
// disjoint, so the frame does not depend on where the bands lie.
struct RasterPlan {
  bool active;            // set only while the parts of abuf_mt draw
  int count;              // parts
  int band[9];            // part p draws rows [band[p], band[p + 1])
  int items;              // items measured (points, or triangles)
  const RowSpan* spans;   // the extent of each item
  const RowSpan* blocks;  // the union of the extents of each kSpanBlock items
};
extern RasterPlan raster_plan;
// Rows [*start, *end) of part p of n over `rows` buffer rows: the plan's band while it is active,
// else the even band.
void raster_band(int part, int count, int rows, int* start, int* end);

// Calls f(i), in index order, for every item of the active plan whose extent meets rows
// [start, end): blocks that miss them are passed over, the rest are tested four at a time.
template <typename F>
void for_each_in_band(int start, int end, F f) {
  const int items = raster_plan.items;
  const RowSpan* spans = raster_plan.spans;
  const RowSpan* blocks = raster_plan.blocks;
  const int nblocks = (items + kSpanBlock - 1) / kSpanBlock;
#if defined(__SSE2__)
  // Lanes lo, hi of four extents: lo < end and hi > start - 1 on both lanes of an extent.
  const __m128i lo_lanes = _mm_set1_epi32(0x0000ffff);
  const __m128i limits = _mm_set1_epi32((static_cast<int>(static_cast<uint16_t>(start - 1)) << 16) |
                                        static_cast<uint16_t>(end));
  const __m128i ones = _mm_set1_epi32(-1);
#endif
  for (int k = 0; k < nblocks; k++) {
    if (blocks[k].hi < start || blocks[k].lo >= end) continue;
    const int i1 = (k + 1) * kSpanBlock < items ? (k + 1) * kSpanBlock : items;
    int i = k * kSpanBlock;
#if defined(__SSE2__)
    for (; i + 4 <= i1; i += 4) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(spans + i));
      const __m128i below = _mm_cmplt_epi16(v, limits), above = _mm_cmpgt_epi16(v, limits);
      const __m128i meet =
          _mm_or_si128(_mm_and_si128(lo_lanes, below), _mm_andnot_si128(lo_lanes, above));
      int bits = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(meet, ones)));
      while (bits) {
        const int j = __builtin_ctz(static_cast<unsigned>(bits));
        f(i + j);
        bits &= bits - 1;
      }
    }
#endif
    for (; i < i1; i++)
      if (spans[i].hi >= start && spans[i].lo < end) f(i);
  }
}

float get_depth(int x, int y, int unused);
void set_obj_int(int x, int y, int eye, int id);
int triangle_r(int t);
int triangle_g(int t);
int triangle_b(int t);
int triangle_idx(int i);

}  // namespace dax
