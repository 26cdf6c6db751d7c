// The SVG rasteriser: the shapes of a parsed drawing filled and stroked anti-aliased by cairo into
// an RGBA block.
#include <cairo.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <initializer_list>
#include <new>

#include "core/settings.h"
#include "model_io/drawing/cairo_lib.h"
#include "model_io/drawing/svg.h"
#include "platform/memory.h"
#include "platform/platform.h"

namespace dax {

namespace {

// Device coordinates are kept well inside the range of cairo's fixed-point numbers.
const double kCoordLimit = 4.0e6;
// A dash pattern that would cut a path into more pieces than this is drawn solid.
const double kMaxDashes = 1.0e6;

double clamp_coord(double v) {
  if (!(v > -kCoordLimit)) return -kCoordLimit;  // also not a number
  if (v > kCoordLimit) return kCoordLimit;
  return v;
}

bool path_finite(const NSVGpath* path) {
  for (int i = 0; i < path->npts * 2; i++)
    if (!std::isfinite(path->pts[i])) return false;
  return true;
}

// Adds the shape's paths to cr in device space; returns their length along the control polygon.
double add_paths(cairo_t* cr, const NSVGshape* shape, double tx, double ty, double scale) {
  double length = 0;
  cairo_new_path(cr);
  for (const NSVGpath* path = shape->paths; path; path = path->next) {
    if (path->npts < 1 || !path_finite(path)) continue;
    const float* p = path->pts;
    double x0 = clamp_coord(p[0] * scale + tx), y0 = clamp_coord(p[1] * scale + ty);
    cairo_move_to(cr, x0, y0);
    for (int i = 1; i + 2 < path->npts; i += 3) {
      const float* q = &p[i * 2];
      double x1 = clamp_coord(q[0] * scale + tx), y1 = clamp_coord(q[1] * scale + ty);
      double x2 = clamp_coord(q[2] * scale + tx), y2 = clamp_coord(q[3] * scale + ty);
      double x3 = clamp_coord(q[4] * scale + tx), y3 = clamp_coord(q[5] * scale + ty);
      cairo_curve_to(cr, x1, y1, x2, y2, x3, y3);
      length += hypot(x1 - x0, y1 - y0) + hypot(x2 - x1, y2 - y1) + hypot(x3 - x2, y3 - y2);
      x0 = x3;
      y0 = y3;
    }
    if (path->closed) cairo_close_path(cr);
  }
  return length;
}

void rgba_of(uint32_t c, float opacity, double* rgba) {
  rgba[0] = (c & 0xff) / 255.0;
  rgba[1] = ((c >> 8) & 0xff) / 255.0;
  rgba[2] = ((c >> 16) & 0xff) / 255.0;
  rgba[3] = ((c >> 24) & 0xff) / 255.0 * opacity;
}

// The paint as a cairo source; false when it draws nothing.
bool set_paint(cairo_t* cr, const NSVGpaint* paint, float opacity, double tx, double ty,
               double scale) {
  double c[4];
  if (paint->type == 1) {
    rgba_of(paint->color, opacity, c);
    cairo_set_source_rgba(cr, c[0], c[1], c[2], c[3]);
    return true;
  }
  if (paint->type != 2 && paint->type != 3) return false;
  const NSVGgradient* g = paint->gradient;
  if (!g || g->nstops < 1) return false;
  // Device pixel to drawing px, then the gradient's matrix to its unit space: the linear
  // gradient runs along y from 0 to 1, the radial one by the distance from the origin.
  cairo_matrix_t to_unit;
  cairo_matrix_init(&to_unit, g->xform[0], g->xform[1], g->xform[2], g->xform[3], g->xform[4],
                    g->xform[5]);
  cairo_matrix_t dev_to_px;
  cairo_matrix_init(&dev_to_px, 1.0 / scale, 0, 0, 1.0 / scale, -tx / scale, -ty / scale);
  cairo_matrix_t m;
  cairo_matrix_multiply(&m, &dev_to_px, &to_unit);
  for (double v : {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0})
    if (!std::isfinite(v)) return false;
  double det = m.xx * m.yy - m.xy * m.yx;
  if (!(fabs(det) > 1e-30)) return false;
  cairo_pattern_t* pat = paint->type == 2 ? cairo_pattern_create_linear(0, 0, 0, 1)
                                          : cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
  for (int i = 0; i < g->nstops; i++) {
    rgba_of(g->stops[i].color, opacity, c);
    double off = g->stops[i].offset;
    if (!(off > 0)) off = 0;
    if (off > 1) off = 1;
    cairo_pattern_add_color_stop_rgba(pat, off, c[0], c[1], c[2], c[3]);
  }
  cairo_pattern_set_matrix(pat, &m);
  cairo_pattern_set_extend(pat, g->spread == 1   ? CAIRO_EXTEND_REFLECT
                                : g->spread == 2 ? CAIRO_EXTEND_REPEAT
                                                 : CAIRO_EXTEND_PAD);
  bool ok = cairo_pattern_status(pat) == CAIRO_STATUS_SUCCESS;
  if (ok) cairo_set_source(cr, pat);
  cairo_pattern_destroy(pat);
  return ok;
}

const int kFill = 1, kStroke = 2;

// Fills and strokes the shape, or only the parts asked for.
void draw_shape(cairo_t* cr, const NSVGshape* shape, double tx, double ty, double scale,
                int parts = kFill | kStroke) {
  if (!(shape->flags & 1)) return;
  if (shape->fill.type == 0 && shape->stroke.type == 0) return;
  double length = add_paths(cr, shape, tx, ty, scale);
  if ((parts & kFill) && shape->fill.type != 0 &&
      set_paint(cr, &shape->fill, shape->opacity, tx, ty, scale)) {
    cairo_set_fill_rule(cr,
                        shape->fillRule == 1 ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_fill_preserve(cr);
  }
  double width = shape->strokeWidth * scale;
  if ((parts & kStroke) && shape->stroke.type != 0 && width > 0 && std::isfinite(width) &&
      set_paint(cr, &shape->stroke, shape->opacity, tx, ty, scale)) {
    cairo_set_line_width(cr, width > kCoordLimit ? kCoordLimit : width);
    cairo_set_line_join(cr, shape->strokeLineJoin == 1   ? CAIRO_LINE_JOIN_ROUND
                            : shape->strokeLineJoin == 2 ? CAIRO_LINE_JOIN_BEVEL
                                                         : CAIRO_LINE_JOIN_MITER);
    cairo_set_line_cap(cr, shape->strokeLineCap == 1   ? CAIRO_LINE_CAP_ROUND
                           : shape->strokeLineCap == 2 ? CAIRO_LINE_CAP_SQUARE
                                                       : CAIRO_LINE_CAP_BUTT);
    cairo_set_miter_limit(cr, shape->miterLimit >= 1 ? shape->miterLimit : 1.0);
    int n = shape->strokeDashCount;
    if (n > 8) n = 8;
    double dashes[8], period = 0;
    for (int i = 0; i < n; i++) {
      dashes[i] = shape->strokeDashArray[i] * scale;
      if (!std::isfinite(dashes[i]) || dashes[i] < 0) dashes[i] = 0;
      period += dashes[i];
    }
    if (n % 2) period *= 2;
    double offset = shape->strokeDashOffset * scale;
    if (n > 0 && period > 0 && std::isfinite(offset) && length / period < kMaxDashes)
      cairo_set_dash(cr, dashes, n, fmod(offset, period));
    else
      cairo_set_dash(cr, nullptr, 0, 0);
    cairo_stroke_preserve(cr);
  }
  cairo_new_path(cr);
}

}  // namespace

NSVGrasterizer* nsvgCreateRasterizer() {
  NSVGrasterizer* r = new (std::nothrow) NSVGrasterizer;
  if (!r) return nullptr;
  r->tessTol = 0.25;
  r->distTol = 0.01;
  return r;
}

void nsvgDeleteRasterizer(NSVGrasterizer* r) {
  delete r;
}

namespace {

cairo_t* new_context(cairo_surface_t* surface, const NSVGrasterizer* r) {
  cairo_t* cr = cairo_create(surface);
  cairo_set_tolerance(cr, r->tessTol);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  return cr;
}

bool shape_drawn(const NSVGshape* shape) {
  return (shape->flags & 1) && (shape->fill.type != 0 || shape->stroke.type != 0);
}

// Draws the shapes that reach the surface. No clip: a clip narrows the extents cairo fits a
// gradient to, which moves its colours by a level here and there.
void draw_all(cairo_surface_t* surface, const NSVGrasterizer* r, const NSVGimage* img, float tx,
              float ty, float scale, int w, int h) {
  cairo_t* cr = new_context(surface, r);
  for (const NSVGshape* shape = img->shapes; shape; shape = shape->next) {
    // Shapes wholly outside the block are skipped.
    double bx0 = shape->bounds[0] * scale + tx, by0 = shape->bounds[1] * scale + ty;
    double bx1 = shape->bounds[2] * scale + tx, by1 = shape->bounds[3] * scale + ty;
    double reach = shape->miterLimit > 4 ? shape->miterLimit : 4.0;
    double margin = shape->stroke.type != 0 ? fabs(shape->strokeWidth * scale) * reach + 2 : 2;
    if (bx1 + margin < 0 || by1 + margin < 0 || bx0 - margin > w || by0 - margin > h) continue;
    draw_shape(cr, shape, tx, ty, scale);
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
      // A shape cairo could not take leaves its context in error: start a fresh one.
      cairo_destroy(cr);
      cr = new_context(surface, r);
    }
  }
  cairo_destroy(cr);
}

// ---- Drawing in bands of rows on the worker threads
//
// Each band is a surface of its own over its rows of the block, moved by a whole number of rows,
// so a shape's path lands on the same fixed-point positions and gives the same pixels as in one
// whole drawing. A gradient's colours depend on the device position and on the extents cairo
// fits it to (the shape's box within the surface), and the stroker cuts curves short by the
// surface's bounds, which can move the joins near a band's edge. So a gradient shape, and a
// stroked one that reaches past its band, is drawn on a scratch surface whose device rows are
// the block's and that holds all of the shape's box, over a copy of the band's part of that box,
// and only that part is copied back.

// The rows a shape's drawing and cairo's extents of it can reach, from its control points and
// the widest a stroke can grow (cairo's extents allow a miter of sqrt 2 x the limit).
struct Reach {
  double x0, x1, y0, y1;
  bool drawn;
  bool gradient_fill, gradient_stroke;
  bool stroked;
};

Reach reach_of(const NSVGshape* shape, double tx, double ty, double scale) {
  Reach re{0, -1, 0, -1, false, false, false, false};
  if (!shape_drawn(shape)) return re;
  double x0 = HUGE_VAL, x1 = -HUGE_VAL, y0 = HUGE_VAL, y1 = -HUGE_VAL;
  for (const NSVGpath* path = shape->paths; path; path = path->next) {
    if (path->npts < 1 || !path_finite(path)) continue;
    for (int i = 0; i < path->npts; i++) {
      const double x = clamp_coord(path->pts[i * 2] * scale + tx);
      const double y = clamp_coord(path->pts[i * 2 + 1] * scale + ty);
      x0 = x < x0 ? x : x0;
      x1 = x > x1 ? x : x1;
      y0 = y < y0 ? y : y0;
      y1 = y > y1 ? y : y1;
    }
  }
  if (y0 > y1) return re;  // no path: nothing is drawn
  double margin = 2;
  if (shape->stroke.type != 0) {
    const double limit = shape->miterLimit > 4 ? shape->miterLimit : 4.0;
    const double grow = fabs(shape->strokeWidth * scale) * 1.5 * limit;
    margin += grow < 4 * kCoordLimit ? grow : 4 * kCoordLimit;  // also not a number
  }
  re.x0 = x0 - margin;
  re.x1 = x1 + margin;
  re.y0 = y0 - margin;
  re.y1 = y1 + margin;
  re.drawn = true;
  re.stroked = shape->stroke.type != 0;
  re.gradient_fill = shape->fill.type == 2 || shape->fill.type == 3;
  re.gradient_stroke = shape->stroke.type == 2 || shape->stroke.type == 3;
  return re;
}

struct Bands {
  const NSVGrasterizer* r;
  float tx, ty, scale;
  uint32_t* dst;
  int w, h;
  const NSVGshape** shapes;
  const Reach* reach;
  int n;
  int scratch_rows;  // the most rows a shape drawn through scratch words can need
};

// A surface over rows [a, b) of a block of w words a row, whose device rows are the block's.
cairo_surface_t* rows_surface(uint32_t* rows, int w, int a, int b) {
  cairo_surface_t* s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(rows),
                                                           CAIRO_FORMAT_ARGB32, w, b - a, w * 4);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  cairo_surface_set_device_offset(s, 0, -a);
  // The words were written behind cairo's back (cleared or copied in).
  cairo_surface_mark_dirty(s);
  return s;
}

// The rows of scratch words a shape needs: all of its rows within the block.
void shape_rows(const Reach& re, int h, int* ra, int* rb) {
  *ra = re.y0 > 0 ? static_cast<int>(floor(re.y0)) : 0;
  *rb = re.y1 < h ? static_cast<int>(ceil(re.y1)) : h;
}

// Draws one shape into the rows of band [a, b) it reaches, through the
// worker's scratch words (made on first use, d.scratch_rows rows); false when they cannot be had.
bool draw_through_scratch(const Bands& d, int k, int parts, uint32_t* rows, int a, int b,
                          uint32_t** scratch) {
  int ra, rb;
  shape_rows(d.reach[k], d.h, &ra, &rb);
  if (!*scratch) {
    const uint64_t bytes = static_cast<uint64_t>(d.scratch_rows) * static_cast<uint64_t>(d.w) * 4;
    if (!memory_fits(bytes)) return false;
    *scratch = static_cast<uint32_t*>(malloc(bytes));
    if (!*scratch) return false;
  }
  // The band's part of the shape's box, in its place among the shape's rows; the rest is drawn
  // over whatever it holds and never read back.
  const int ca = ra > a ? ra : a, cb = rb < b ? rb : b;
  const Reach& re = d.reach[k];
  const int xa = re.x0 > 0 ? static_cast<int>(floor(re.x0)) : 0;
  const int xb = re.x1 < d.w ? static_cast<int>(ceil(re.x1)) : d.w;
  if (ca >= cb || xa >= xb) return true;
  const size_t cols = static_cast<size_t>(xb - xa) * 4;
  for (int y = ca; y < cb; y++)
    memcpy(*scratch + static_cast<size_t>(y - ra) * d.w + xa,
           rows + static_cast<size_t>(y - a) * d.w + xa, cols);
  // A surface of the block's first rb rows whose rows from ra on are the scratch words: cairo
  // reaches no row outside the shape's extents, which lie within them.
  const uintptr_t origin = reinterpret_cast<uintptr_t>(*scratch) -
                           static_cast<uintptr_t>(ra) * static_cast<uintptr_t>(d.w) * 4;
  cairo_surface_t* s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(origin),
                                                           CAIRO_FORMAT_ARGB32, d.w, rb, d.w * 4);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return true;  // as a drawing that cairo could not take
  }
  cairo_surface_mark_dirty(s);
  cairo_t* cr = new_context(s, d.r);
  draw_shape(cr, d.shapes[k], d.tx, d.ty, d.scale, parts);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  cairo_surface_destroy(s);
  for (int y = ca; y < cb; y++)
    memcpy(rows + static_cast<size_t>(y - a) * d.w + xa,
           *scratch + static_cast<size_t>(y - ra) * d.w + xa, cols);
  return true;
}

// Clears rows [a, b) of the block and draws into them; false when scratch words were needed and
// could not be had.
bool draw_band(const Bands& d, int a, int b, uint32_t** scratch) {
  uint32_t* rows = d.dst + static_cast<size_t>(a) * d.w;
  memset(rows, 0, static_cast<size_t>(b - a) * d.w * 4);
  cairo_surface_t* surface = rows_surface(rows, d.w, a, b);
  if (!surface) return true;
  cairo_t* cr = new_context(surface, d.r);
  bool ok = true;
  for (int k = 0; k < d.n && ok; k++) {
    const Reach& re = d.reach[k];
    if (!re.drawn || re.y1 < a || re.y0 > b) continue;
    // Within the band as within the whole block: the block's edges cut it the same.
    const bool inside = (a == 0 || re.y0 >= a) && (b == d.h || re.y1 <= b);
    const bool stroke_apart = re.gradient_stroke || (re.stroked && !inside);
    int direct = kFill | kStroke, apart = 0;
    if (re.gradient_fill)
      direct = 0, apart = kFill | kStroke;
    else if (stroke_apart)
      direct = kFill, apart = kStroke;
    if (direct) {
      draw_shape(cr, d.shapes[k], d.tx, d.ty, d.scale, direct);
      if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        // As on one context: a fill cairo could not take is not stroked either.
        cairo_destroy(cr);
        cr = new_context(surface, d.r);
        continue;
      }
    }
    if (apart) {
      cairo_surface_flush(surface);
      ok = draw_through_scratch(d, k, apart, rows, a, b, scratch);
      cairo_surface_mark_dirty(surface);
    }
  }
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  return ok;
}

// Draws rows [y0, y1) in bands on the workers; false when that could not be done (the rows are
// then to be drawn on one thread).
bool draw_in_bands(const NSVGrasterizer* r, const NSVGimage* img, float tx, float ty, float scale,
                   uint32_t* dst, int w, int h, int y0, int y1) {
  const int parts = global_max_threads < 1 ? 1 : global_max_threads > 8 ? 8 : global_max_threads;
  if (parts < 2 || y1 - y0 < 64) return false;
  int n = 0;
  for (const NSVGshape* s = img->shapes; s; s = s->next) n++;
  const NSVGshape** shapes = new (std::nothrow) const NSVGshape*[n > 0 ? n : 1];
  Reach* reach = new (std::nothrow) Reach[n > 0 ? n : 1];
  if (!shapes || !reach) {
    delete[] shapes;
    delete[] reach;
    return false;
  }
  int k = 0, scratch_rows = 0;
  for (const NSVGshape* s = img->shapes; s; s = s->next, k++) {
    shapes[k] = s;
    reach[k] = reach_of(s, tx, ty, scale);
    if (!reach[k].drawn || !(reach[k].gradient_fill || reach[k].stroked)) continue;
    int ra, rb;
    shape_rows(reach[k], h, &ra, &rb);
    if (rb - ra > scratch_rows) scratch_rows = rb - ra;
  }
  const Bands d{r, tx, ty, scale, dst, w, h, shapes, reach, n, scratch_rows};
  // More bands than workers: a worker done with a light band takes the next one.
  int bands = parts;
  if ((y1 - y0) / bands < 32) bands = (y1 - y0) / 32 > parts ? (y1 - y0) / 32 : parts;
  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  split_work(parts, [&](int) {
    uint32_t* scratch = nullptr;
    for (int band = next++; band < bands && !failed; band = next++) {
      const int a = y0 + static_cast<int>(static_cast<int64_t>(y1 - y0) * band / bands);
      const int b = y0 + static_cast<int>(static_cast<int64_t>(y1 - y0) * (band + 1) / bands);
      if (!draw_band(d, a, b, &scratch)) failed = true;
    }
    free(scratch);
  });
  delete[] shapes;
  delete[] reach;
  return !failed;
}

}  // namespace

void svg_rasterize_rows(NSVGrasterizer* r, NSVGimage* img, float tx, float ty, float scale,
                        uint32_t* dst, int w, int h, int y0, int y1) {
  if (!dst || w <= 0 || h <= 0) return;
  if (y0 < 0) y0 = 0;
  if (y1 > h) y1 = h;
  if (y0 >= y1) return;
  const int stride = w * 4;
  const bool can_draw = r && img && cairo_available(nullptr) &&
                        stride >= cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w);
  if (can_draw && draw_in_bands(r, img, tx, ty, scale, dst, w, h, y0, y1)) return;
  const int parts = global_max_threads < 1 ? 1 : global_max_threads > 8 ? 8 : global_max_threads;
  split_work(parts, [&](int part) {
    const int64_t a = y0 + static_cast<int64_t>(y1 - y0) * part / parts;
    const int64_t b = y0 + static_cast<int64_t>(y1 - y0) * (part + 1) / parts;
    memset(dst + a * w, 0, static_cast<size_t>(b - a) * w * 4);
  });
  if (!can_draw) return;
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(dst), CAIRO_FORMAT_ARGB32, w, h, stride);
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS)
    draw_all(surface, r, img, tx, ty, scale, w, h);
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
}

void nsvgRasterize(NSVGrasterizer* r, NSVGimage* img, float tx, float ty, float scale,
                   unsigned char* dst, int w, int h, int stride) {
  if (!dst || w <= 0 || h <= 0) return;
  for (int y = 0; y < h; y++)
    memset(dst + static_cast<size_t>(y) * stride, 0, static_cast<size_t>(w) * 4);
  if (!r || !img || !cairo_available(nullptr) ||
      stride < cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w))
    return;
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(dst, CAIRO_FORMAT_ARGB32, w, h, stride);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return;
  }
  draw_all(surface, r, img, tx, ty, scale, w, h);
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  // Premultiplied native-endian ARGB to non-premultiplied RGBA bytes.
  for (int y = 0; y < h; y++) {
    unsigned char* row = dst + static_cast<size_t>(y) * stride;
    for (int x = 0; x < w; x++) {
      uint32_t v;
      memcpy(&v, row + x * 4, 4);
      svg_unpremultiply(v, row + x * 4);
    }
  }
}

}  // namespace dax
