#include "render3d/lighting.h"

#include <stdint.h>
#include <string.h>

#include <vector>

#include "core/content.h"
#include "core/settings.h"
#include "render3d/camera.h"
#include "render3d/contours.h"
#include "render3d/frame.h"
#include "render3d/overlays.h"
#include "render3d/palette.h"
#include "render3d/raster_dispatch.h"
#include "render3d/scene.h"
#include "render3d/shading.h"

namespace dax {

int lighting_parts(int rows) {
  int n = rows <= 7 ? 1 : rows <= 31 ? 2 : rows <= 63 ? 4 : 8;
  if (n > global_max_threads) n = global_max_threads;
  return n < 1 ? 1 : n;
}

void lighting_mt(int eye) {
  if (curr_el_back > 0 && startElem + curr_el_back < CMapSize) {
    const float* c = CMap_f[startElem + curr_el_back];
    scr_r = c[0], scr_g = c[1], scr_b = c[2];
  }
  // The shading reads the view letter; the workers never touch the widget.
  shade_view_letter = view_letter();
  // The light vectors the parts read are made here, before the parts start, not by the first
  // parts to need them.
  if (!light_is_setup) setup_light();
  run_parts(lighting_parts(use_y), eye, lighting_mult_thread);
  if (show_surface && sdf_contours && have_coords && persp_plain && !have_persp &&
      is_content_sdf() && colSelection == 412)
    sdf_contour_overlay();
}

int lighting_mult_thread(thread_part* p) {
  const int xc = xcenter + dispX, yc = ycenter + dispY;
  if (show_surface)
    Lighting_quads(xc, yc, stereo_mode, p->eye, p->part, p->count);
  else if (show_triangles)
    Lighting_triangles(xc, yc, stereo_mode, p->eye, p->part, p->count);
  else if (show_dxf)
    Lighting_dxf(xc, yc, stereo_mode, p->eye, p->part, p->count);
  else
    Lighting(xc, yc, stereo_mode, p->eye, p->part, p->count);
  return 0;
}

namespace {

// Horizontal 1-2-1 filter of one row of block values (3 per pixel) into the frame row.
void filter_row(const int* P, int w, uint16_t* out) {
  if (w == 1) {
    for (int k = 0; k < 3; k++) out[k] = static_cast<uint16_t>(4 * P[k]);
    return;
  }
  const int F = w - 1;
  for (int k = 0; k < 3; k++) {
    out[k] = static_cast<uint16_t>(3 * P[k] + P[3 + k]);
    out[3 * F + k] = static_cast<uint16_t>(3 * P[3 * F + k] + P[3 * (F - 1) + k]);
  }
  for (int v = 3; v < 3 * F; v++) out[v] = static_cast<uint16_t>(P[v - 3] + 2 * P[v] + P[v + 3]);
}

// Rows are dealt to the parts in strips of kStripRows, round-robin: the cost of a row follows the
// scene, which mostly covers the middle of the view, so even bands would leave parts idle.
constexpr int kStripRows = 4;

// The block values of one row, one buffer per part, kept from frame to frame.
int* row_scratch(int part, int w) {
  static std::vector<int> scratch[8];
  std::vector<int>& v = scratch[part & 7];
  if (v.size() < 3 * static_cast<size_t>(w)) v.resize(3 * static_cast<size_t>(w));
  return v.data();
}

// Shades the rows of part `part` of one eye with `block`, which fills the three block values of
// window pixel (c, i) from the id rows below and above it.
template <typename Block>
void shade_rows(int eye, int part, int parts, Block block) {
  const uint32_t* ids = eye ? A2buffer : Abuffer;
  if (!ids || !gimage || use_x < 1 || parts < 1) return;
  const int w = use_x;
  int* P = row_scratch(part, w);
  for (int s = part * kStripRows; s < use_y; s += parts * kStripRows) {
    const int s_end = s + kStripRows < use_y ? s + kStripRows : use_y;
    for (int i = s; i < s_end; i++) {
      const int32_t* lo =
          reinterpret_cast<const int32_t*>(ids) + static_cast<int64_t>(2 * i) * Axres;
      const int32_t* hi = lo + Axres;
      for (int c = 0; c < w; c++) block(i, c, lo, hi, &P[3 * c]);
      uint16_t* out = gimage + static_cast<int64_t>(i + 2) * use_x24_3 + 3 * eye * use_x;
      filter_row(P, w, out);
    }
  }
}

inline void sum_to_block(const float* s1, const float* s2, const float* s3, const float* s4,
                         int* P) {
  for (int k = 0; k < 3; k++) P[k] = static_cast<int>(255 * (s1[k] + s2[k] + s3[k] + s4[k]));
}

// Meshes and grids shade by id alone: one call serves a pixel whose four ids agree, with the
// value the four-sample sum would give, and the shades of recent ids are kept in a small table
// (an id shades alike wherever it appears in the frame).
template <typename Shade>
void id_only_rows(int eye, int part, int parts, Shade shade) {
  constexpr int kSlots = 256;
  struct Slot {
    int id;
    float rgb[3];
  };
  Slot table[kSlots];
  {
    Slot bg;
    bg.id = 0;
    shade(0, 0.0f, 0.0f, bg.rgb);
    for (Slot& e : table) e = bg;  // id 0 may sit in any slot: its shade is right everywhere
  }
  auto shade_id = [&](int id) -> const float* {
    Slot& e = table[static_cast<uint32_t>(id) & (kSlots - 1)];
    if (e.id != id) e.id = id, shade(id, 0.0f, 0.0f, e.rgb);
    return e.rgb;
  };
  shade_rows(eye, part, parts, [&](int, int c, const int32_t* lo, const int32_t* hi, int* P) {
    const int a = lo[2 * c], b = lo[2 * c + 1], d = hi[2 * c], e = hi[2 * c + 1];
    const float* s1 = shade_id(a);
    if (a == b && a == d && a == e) {
      sum_to_block(s1, s1, s1, s1, P);
      return;
    }
    float c1[3] = {s1[0], s1[1], s1[2]}, c2[3], c3[3];
    const float* s2 = shade_id(b);
    c2[0] = s2[0], c2[1] = s2[1], c2[2] = s2[2];
    const float* s3 = shade_id(d);
    c3[0] = s3[0], c3[1] = s3[1], c3[2] = s3[2];
    sum_to_block(c1, c2, c3, shade_id(e), P);
  });
}

}  // namespace

void Lighting(int xc, int yc, int, int eye, int part, int parts) {
  if (!light_is_setup) setup_light();
  const bool stick = UseStick && tbuffer;
  // The block value of four background samples, summed as any other block.
  int bg[3];
  {
    float b[3];
    SHADE(0, 0.5f, 0, 0, b);
    sum_to_block(b, b, b, b, bg);
  }
  shade_rows(eye, part, parts, [&](int i, int c, const int32_t* lo, const int32_t* hi, int* P) {
    const float x = c - xc - 0.25f, y = i - yc - 0.25f;
    const int64_t b0 = static_cast<int64_t>(2 * i) * Axres + 2 * c, b1 = b0 + Axres;
    const float t0 = stick ? tbuffer[b0] : 0.5f, t1 = stick ? tbuffer[b0 + 1] : 0.5f;
    const float t2 = stick ? tbuffer[b1] : 0.5f, t3 = stick ? tbuffer[b1 + 1] : 0.5f;
    if ((lo[2 * c] | lo[2 * c + 1] | hi[2 * c] | hi[2 * c + 1]) == 0) {
      P[0] = bg[0], P[1] = bg[1], P[2] = bg[2];  // four background samples
      return;
    }
    float s1[3], s2[3], s3[3], s4[3];
    SHADE(lo[2 * c], t0, x, y, s1);
    SHADE(lo[2 * c + 1], t1, x + 0.5f, y, s2);
    SHADE(hi[2 * c], t2, x, y + 0.5f, s3);
    SHADE(hi[2 * c + 1], t3, x + 0.5f, y + 0.5f, s4);
    sum_to_block(s1, s2, s3, s4, P);
  });
}

void Lighting_triangles(int, int, int, int eye, int part, int parts) {
  if (!light_is_setup) setup_light();
  id_only_rows(eye, part, parts, SHADET);
}

void Lighting_quads(int, int, int, int eye, int part, int parts) {
  if (!light_is_setup) setup_light();
  id_only_rows(eye, part, parts, SHADEQ);
}

void Lighting_dxf(int, int, int, int eye, int part, int parts) {
  shade_rows(eye, part, parts, [&](int, int c, const int32_t* lo, const int32_t*, int* P) {
    float s[3];
    SHADE_DXF(lo[2 * c], 0.0f, 0.0f, s);
    for (int k = 0; k < 3; k++) P[k] = static_cast<int>(1020 * s[k]);
  });
}

}  // namespace dax
