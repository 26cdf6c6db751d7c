// SVG geometry: the point buffer, paths of cubic segments and their bounds, shapes with their
// paints, the shape elements, path data with arcs, and linear and radial gradients.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "core/terminal.h"
#include "model_io/drawing/svg.h"
#include "model_io/drawing/svg_internal.h"

namespace dax {

namespace {

const float kPi = 3.1415927f;
// Once cpts reaches this cap, add_point drops every further point. Because the buffer doubles from
// 8, the cap is reached exactly, since 8·2^23 = 2^26.
const int kMaxPoints = 1 << 26;  // points of one path being built

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

float sqr(float x) {
  return x * x;
}

// Appends one (x, y) pair to the parser's shared point buffer, doubling its capacity from 8. At
// the cap, or when realloc fails, the point is lost and npts is unchanged. A lost point can leave
// a count that nsvg__addPath's 3n+1 check rejects.
void add_point(NSVGparser* p, float x, float y) {
  if (p->npts + 1 > p->cpts) {
    if (p->cpts >= kMaxPoints) return;
    int cap = p->cpts ? p->cpts * 2 : 8;
    float* pts = static_cast<float*>(realloc(p->pts, static_cast<size_t>(cap) * 2 * sizeof(float)));
    if (!pts) return;  // the buffer stays as it was
    p->pts = pts;
    p->cpts = cap;
  }
  p->pts[p->npts * 2] = x;
  p->pts[p->npts * 2 + 1] = y;
  p->npts++;
}

// The start of the curve is the last point already in the buffer, so only two control points and
// the end are appended. With an empty buffer nothing is added, so a move-to must come first.
void cubic_to(NSVGparser* p, float cpx1, float cpy1, float cpx2, float cpy2, float x, float y) {
  if (p->npts > 0) {
    add_point(p, cpx1, cpy1);
    add_point(p, cpx2, cpy2);
    add_point(p, x, y);
  }
}

}  // namespace

// Only the count is cleared. The allocated buffer and its capacity are kept for the next path.
void nsvg__resetPath(NSVGparser* p) {
  p->npts = 0;
}

// With points present, the last point is overwritten instead of appended, so consecutive move-tos
// collapse into a single start point.
void nsvg__moveTo(NSVGparser* p, float x, float y) {
  if (p->npts > 0) {
    p->pts[(p->npts - 1) * 2] = x;
    p->pts[(p->npts - 1) * 2 + 1] = y;
  } else {
    add_point(p, x, y);
  }
}

// A line is stored as a cubic whose control points sit at one and two thirds of the way. For
// example, (0,0) to (3,6) adds (1,2), (2,4) and (3,6). Every segment in the buffer therefore takes
// exactly three points.
void nsvg__lineTo(NSVGparser* p, float x, float y) {
  if (p->npts > 0) {
    float px = p->pts[(p->npts - 1) * 2], py = p->pts[(p->npts - 1) * 2 + 1];
    float dx = x - px, dy = y - py;
    add_point(p, px + dx / 3.0f, py + dy / 3.0f);
    add_point(p, x - dx / 3.0f, y - dy / 3.0f);
    add_point(p, x, y);
  }
}

// ---- Bounds
// ---------------------------------------------------------------------------------------

namespace {

// Evaluates the cubic Bézier in Bernstein form at t, one coordinate at a time.
double eval_bezier(double t, double p0, double p1, double p2, double p3) {
  double it = 1.0 - t;
  return it * it * it * p0 + 3.0 * it * it * t * p1 + 3.0 * it * t * t * p2 + t * t * t * p3;
}

// The box is laid out as min x, min y, max x, max y, and its edges are inclusive.
bool pt_in_bounds(const float* pt, const float* b) {
  return pt[0] >= b[0] && pt[0] <= b[2] && pt[1] >= b[1] && pt[1] <= b[3];
}

}  // namespace

// The curve is four points (eight floats), and the box starts as that of the two end points. If
// both control points lie in it, the convex hull keeps the whole curve inside. Otherwise, for each
// axis, the derivative a·t²+b·t+c is set to zero. Roots strictly inside (0,1) are evaluated and
// merged. Example for x with 0,3,3,0: a=0, b=-18, c=9, so t=0.5 and x=2.25 widens the max.
void nsvg__curveBounds(float* bounds, const float* curve) {
  const float* v0 = &curve[0];
  const float* v1 = &curve[2];
  const float* v2 = &curve[4];
  const float* v3 = &curve[6];
  bounds[0] = fminf(v0[0], v3[0]);
  bounds[1] = fminf(v0[1], v3[1]);
  bounds[2] = fmaxf(v0[0], v3[0]);
  bounds[3] = fmaxf(v0[1], v3[1]);
  if (pt_in_bounds(v1, bounds) && pt_in_bounds(v2, bounds)) return;
  for (int i = 0; i < 2; i++) {
    double a = -3.0 * v0[i] + 9.0 * v1[i] - 9.0 * v2[i] + 3.0 * v3[i];
    double b = 6.0 * v0[i] - 12.0 * v1[i] + 6.0 * v2[i];
    double c = 3.0 * v1[i] - 3.0 * v0[i];
    double roots[2];
    int count = 0;
    // With a near zero the derivative is linear, giving at most one root, -c/b.
    if (fabs(a) < 1e-12) {
      if (fabs(b) > 1e-12) {
        double t = -c / b;
        if (t > 1e-12 && t < 1.0 - 1e-12) roots[count++] = t;
      }
    } else {
      double b2ac = b * b - 4.0 * c * a;
      // A discriminant at or below the epsilon is skipped. A double root of the derivative is a
      // flat inflection, not an extremum, so nothing is lost.
      if (b2ac > 1e-12) {
        double t = (-b + sqrt(b2ac)) / (2.0 * a);
        if (t > 1e-12 && t < 1.0 - 1e-12) roots[count++] = t;
        t = (-b - sqrt(b2ac)) / (2.0 * a);
        if (t > 1e-12 && t < 1.0 - 1e-12) roots[count++] = t;
      }
    }
    for (int j = 0; j < count; j++) {
      float v = static_cast<float>(eval_bezier(roots[j], v0[i], v1[i], v2[i], v3[i]));
      bounds[0 + i] = fminf(bounds[0 + i], v);
      bounds[2 + i] = fmaxf(bounds[2 + i], v);
    }
  }
}

// ---- Paths and shapes
// -----------------------------------------------------------------------------

void nsvg__addPath(NSVGparser* p, char closed) {
  // The current attributes supply the transform that is baked into the stored points.
  NSVGattrib* attr = nsvg__getAttr(p);
  // Fewer than four points is not even one segment: a start point plus three.
  if (p->npts < 4) return;
  // Closing always appends a straight segment back to the first buffered point, even if it has
  // zero length.
  if (closed) nsvg__lineTo(p, p->pts[0], p->pts[1]);
  // A valid path is a start point plus whole segments of three, so npts must be 3n+1.
  if ((p->npts - 1) % 3 != 0) return;
  // calloc leaves next and bounds zeroed until they are filled below.
  NSVGpath* path = static_cast<NSVGpath*>(calloc(1, sizeof(NSVGpath)));
  if (!path) return;
  path->pts = static_cast<float*>(malloc(static_cast<size_t>(p->npts) * 2 * sizeof(float)));
  if (!path->pts) {
    free(path);
    return;
  }
  path->closed = closed;
  path->npts = p->npts;
  // Points are transformed once, here, so stored paths and their bounds are in the drawing's space
  // and the parser's buffer stays untransformed.
  for (int i = 0; i < p->npts; i++)
    nsvg__xformPoint(&path->pts[i * 2], &path->pts[i * 2 + 1], p->pts[i * 2], p->pts[i * 2 + 1],
                     attr->xform);
  // Segment i spans points i to i+3, sharing its first point with the previous segment's end.
  for (int i = 0; i < path->npts - 1; i += 3) {
    float b[4];
    nsvg__curveBounds(b, &path->pts[i * 2]);
    if (i == 0) {
      memcpy(path->bounds, b, sizeof b);
    } else {
      path->bounds[0] = fminf(path->bounds[0], b[0]);
      path->bounds[1] = fminf(path->bounds[1], b[1]);
      path->bounds[2] = fmaxf(path->bounds[2], b[2]);
      path->bounds[3] = fmaxf(path->bounds[3], b[3]);
    }
  }
  // Pushed on the front, so plist holds the subpaths in reverse order of creation.
  path->next = p->plist;
  p->plist = path;
}

void nsvg__deletePaths(NSVGpath* path) {
  while (path) {
    NSVGpath* next = path->next;
    free(path->pts);
    free(path);
    path = next;
  }
}

namespace {

// Paint types 2 and 3 carry a gradient from create_gradient. That gradient's stops live in the
// same block, so one free releases both.
void delete_paint(NSVGpaint* paint) {
  if (paint->type == 2 || paint->type == 3) free(paint->gradient);
}

// Averages two scale factors, each the length of a pair of matrix entries. A uniform scale of 2
// gives 2, and a pure rotation gives 1. It is used for stroke widths and dashes, because paths are
// already transformed.
float average_scale(const float* t) {
  float sx = sqrtf(t[0] * t[0] + t[2] * t[2]);
  float sy = sqrtf(t[1] * t[1] + t[3] * t[3]);
  return (sx + sy) * 0.5f;
}

// Bounds of the paths after applying xform; make_paint passes the inverse of the current transform
// to get the box in the element's own space. curve[0..1] carries the previous segment's end into
// the next one. An empty list yields a zero box.
void local_bounds(float* bounds, NSVGpath* paths, const float* xform) {
  bool first = true;
  for (NSVGpath* path = paths; path; path = path->next) {
    float curve[8];
    nsvg__xformPoint(&curve[0], &curve[1], path->pts[0], path->pts[1], xform);
    for (int i = 0; i < path->npts - 1; i += 3) {
      for (int k = 1; k <= 3; k++)
        nsvg__xformPoint(&curve[k * 2], &curve[k * 2 + 1], path->pts[(i + k) * 2],
                         path->pts[(i + k) * 2 + 1], xform);
      float b[4];
      nsvg__curveBounds(b, curve);
      if (first) {
        memcpy(bounds, b, sizeof b);
        first = false;
      } else {
        bounds[0] = fminf(bounds[0], b[0]);
        bounds[1] = fminf(bounds[1], b[1]);
        bounds[2] = fmaxf(bounds[2], b[2]);
        bounds[3] = fmaxf(bounds[3], b[3]);
      }
      curve[0] = curve[6];
      curve[1] = curve[7];
    }
  }
  if (first) bounds[0] = bounds[1] = bounds[2] = bounds[3] = 0;
}

// An empty reference finds nothing, without a map lookup.
NSVGgradientData* find_gradient(NSVGparser* p, const char* id) {
  if (!*id) return nullptr;
  auto it = p->gradientById.find(id);
  return it == p->gradientById.end() ? nullptr : it->second;
}

// Geometry and units come from the named gradient, while the stops come from it or from the first
// gradient with stops along its reference chain. Returns null when the id is unknown, when the
// chain ends without stops, or when allocation fails. paintType is written only on success.
NSVGgradient* create_gradient(NSVGparser* p, const char* id, const float* localBounds,
                              signed char* paintType) {
  NSVGattrib* attr = nsvg__getAttr(p);
  NSVGgradientData* data = find_gradient(p, id);
  if (!data) return nullptr;
  // Only the stops come through references, at most 32 of them.
  NSVGgradientData* stopsData = data;
  int refIter = 0;
  // A direct self-reference is caught by the equality test. Longer cycles end when the 32-step
  // count runs out.
  while (stopsData->nstops == 0) {
    NSVGgradientData* next = find_gradient(p, stopsData->ref);
    if (!next || next == stopsData) return nullptr;
    stopsData = next;
    if (++refIter > 32) return nullptr;
  }
  const int nstops = stopsData->nstops;
  // Header and stops share one allocation, and stops points just past the header.
  NSVGgradient* grad = static_cast<NSVGgradient*>(
      malloc(sizeof(NSVGgradient) + sizeof(NSVGgradientStop) * static_cast<size_t>(nstops)));
  if (!grad) return nullptr;
  grad->stops = reinterpret_cast<NSVGgradientStop*>(grad + 1);
  float ox, oy, sw, sh;
  // units 1 is objectBoundingBox, as set by nsvg__parseGradient. Other values take the viewport's
  // origin and size.
  if (data->units == 1) {
    ox = localBounds[0];
    oy = localBounds[1];
    sw = localBounds[2] - localBounds[0];
    sh = localBounds[3] - localBounds[1];
  } else {
    ox = nsvg__actualOrigX(p);
    oy = nsvg__actualOrigY(p);
    sw = nsvg__actualWidth(p);
    sh = nsvg__actualHeight(p);
  }
  // The box diagonal divided by √2 is the length a radius percentage refers to. A 30 by 40 box has
  // diagonal 50, giving sl ≈ 35.36.
  float sl = sqrtf(sw * sw + sh * sh) / 1.4142135f;
  // In box units a plain number is a fraction of the shape's box, as a percentage is, and the
  // gradient and its transform are laid out in the box, 0..1 across it, which is then stretched
  // over the shape. A length in an absolute unit keeps the place it has in the drawing. A box of
  // no width or height cannot be stretched over: there a plain number is placed in the drawing as
  // the fraction of the box it is.
  const bool in_box = data->units == 1;
  const bool stretch = in_box && sw > 1e-6f && sh > 1e-6f;
  // When stretching, values become fractions of the box. Otherwise a plain box-unit number is
  // scaled into the drawing, and everything else is converted to pixels. Example: box x 10..110
  // with x1 "25%" gives 0.25, which the box matrix later maps to 10+0.25·100 = 35.
  auto place = [&](NSVGcoordinate c, float orig, float length) {
    if (stretch) {
      if (c.units == NSVG_UNITS_USER) return c.value;
      if (c.units == NSVG_UNITS_PERCENT) return c.value / 100.0f;
      return (nsvg__convertToPixels(p, c, orig, length) - orig) / length;
    }
    if (in_box && c.units == NSVG_UNITS_USER) return orig + c.value * length;
    return nsvg__convertToPixels(p, c, orig, length);
  };
  // Type 2 is linear. The start point becomes the translation, and the direction (dx, dy) with its
  // perpendicular forms the linear part, so the gradient's unit axis is turned and scaled onto the
  // start-to-end segment.
  if (data->type == 2) {
    float x1 = place(data->x1, ox, sw);
    float y1 = place(data->y1, oy, sh);
    float x2 = place(data->x2, ox, sw);
    float y2 = place(data->y2, oy, sh);
    float dx = x2 - x1, dy = y2 - y1;
    grad->xform[0] = dy;
    grad->xform[1] = -dx;
    grad->xform[2] = dx;
    grad->xform[3] = dy;
    grad->xform[4] = x1;
    grad->xform[5] = y1;
    grad->fx = grad->fy = 0;
  } else {
    float cx = place(data->cx, ox, sw);
    float cy = place(data->cy, oy, sh);
    float fx = place(data->fx, ox, sw);
    float fy = place(data->fy, oy, sh);
    // The radius is measured from 0 rather than the box origin, with percentages taken against sl.
    float r = place(data->r, 0, sl);  // against the box's diagonal length
    grad->xform[0] = r;
    grad->xform[1] = 0;
    grad->xform[2] = 0;
    grad->xform[3] = r;
    grad->xform[4] = cx;
    grad->xform[5] = cy;
    // The focus is kept relative to the radius. A zero radius gives a zero focus instead of a
    // division by zero.
    grad->fx = r != 0 ? fx / r : 0;
    grad->fy = r != 0 ? fy / r : 0;
  }
  // The three products run in this order: the gradient's own transform, then the box stretch, then
  // the element's transform. This matches the rule above that the gradientTransform is laid out in
  // the 0..1 box.
  nsvg__xformMultiply(grad->xform, data->xform);
  if (stretch) {
    // Maps the unit square onto the box: scale by width and height, then move to its origin.
    const float box[6] = {sw, 0, 0, sh, ox, oy};
    nsvg__xformMultiply(grad->xform, box);
  }
  nsvg__xformMultiply(grad->xform, attr->xform);
  grad->spread = data->spread;
  memcpy(grad->stops, stopsData->stops, static_cast<size_t>(nstops) * sizeof(NSVGgradientStop));
  grad->nstops = nstops;
  *paintType = data->type;
  return grad;
}

// kind 0 is no paint, kind 1 a flat colour, and anything else a gradient. Opacity goes into the
// top byte, so 0.5 becomes alpha 127 by truncation. A gradient that cannot be built leaves the
// paint at type 0.
void make_paint(NSVGparser* p, NSVGpaint* paint, char kind, uint32_t color, char current,
                float opacity, const char* gradient, NSVGpath* paths) {
  NSVGattrib* attr = nsvg__getAttr(p);
  if (kind == 0) {
    paint->type = 0;
  } else if (kind == 1) {
    paint->type = 1;
    uint32_t c = current ? attr->color : color;
    paint->color = c | static_cast<uint32_t>(opacity * 255) << 24;
  } else {
    // Paths were transformed in nsvg__addPath, so the inverse takes them back to the element's
    // user space to measure the gradient box there.
    float inv[6], bounds[4];
    nsvg__xformInverse(inv, attr->xform);
    local_bounds(bounds, paths, inv);
    paint->gradient = create_gradient(p, gradient, bounds, &paint->type);
    if (!paint->gradient) paint->type = 0;
  }
}

}  // namespace

// The tail pointer keeps appending constant-time and shapes in document order.
void nsvg__appendShape(NSVGparser* p, NSVGshape* shape) {
  if (p->image->shapes == nullptr)
    p->image->shapes = shape;
  else
    p->shapesTail->next = shape;
  p->shapesTail = shape;
  p->nshapes++;
}

void nsvg__addShape(NSVGparser* p) {
  NSVGattrib* attr = nsvg__getAttr(p);
  if (p->plist == nullptr) return;
  // Past the cap, the pending paths are freed so the next element starts empty. shapesDropped
  // limits the message to one.
  if (p->nshapes >= kMaxShapes) {
    // A drawing this large is cut short rather than left to take all memory.
    if (!p->shapesDropped) say("svg: more than %ld shapes, the rest are left out\n", kMaxShapes);
    p->shapesDropped = true;
    nsvg__deletePaths(p->plist);
    p->plist = nullptr;
    return;
  }
  NSVGshape* shape = static_cast<NSVGshape*>(calloc(1, sizeof(NSVGshape)));
  if (!shape) return;
  // The whole fixed-size id array is copied, terminator included.
  memcpy(shape->id, attr->id, sizeof shape->id);
  // Stroke width, dash offset and dash lengths are scaled like the already transformed geometry.
  float scale = average_scale(attr->xform);
  shape->strokeWidth = attr->strokeWidth * scale;
  shape->strokeDashOffset = attr->strokeDashOffset * scale;
  shape->strokeDashCount = static_cast<signed char>(attr->strokeDashCount);
  for (int i = 0; i < attr->strokeDashCount; i++)
    shape->strokeDashArray[i] = attr->strokeDashArray[i] * scale;
  shape->strokeLineJoin = attr->strokeLineJoin;
  shape->strokeLineCap = attr->strokeLineCap;
  shape->miterLimit = attr->miterLimit;
  shape->fillRule = attr->fillRule;
  shape->opacity = attr->opacity;
  // The shape takes ownership of the path list, and clearing plist keeps the next element from
  // reusing it.
  shape->paths = p->plist;
  p->plist = nullptr;
  // plist was checked non-null above, so the first path exists. The shape's box is the union of
  // all path boxes.
  memcpy(shape->bounds, shape->paths->bounds, sizeof shape->bounds);
  for (NSVGpath* path = shape->paths->next; path; path = path->next) {
    shape->bounds[0] = fminf(shape->bounds[0], path->bounds[0]);
    shape->bounds[1] = fminf(shape->bounds[1], path->bounds[1]);
    shape->bounds[2] = fmaxf(shape->bounds[2], path->bounds[2]);
    shape->bounds[3] = fmaxf(shape->bounds[3], path->bounds[3]);
  }
  // Paints are made after the paths move to the shape, since gradients need their bounds.
  make_paint(p, &shape->fill, attr->hasFill, attr->fillColor, attr->fillCurrent, attr->fillOpacity,
             attr->fillGradient, shape->paths);
  make_paint(p, &shape->stroke, attr->hasStroke, attr->strokeColor, attr->strokeCurrent,
             attr->strokeOpacity, attr->strokeGradient, shape->paths);
  // Bit 1 of flags marks the shape visible.
  shape->flags = attr->visible ? 1 : 0;
  nsvg__appendShape(p, shape);
}

// A null image is accepted. Each shape's paths and gradient paints are freed before the shape, and
// the image last.
void nsvg__deleteImage(NSVGimage* img) {
  if (!img) return;
  NSVGshape* shape = img->shapes;
  while (shape) {
    NSVGshape* next = shape->next;
    nsvg__deletePaths(shape->paths);
    delete_paint(&shape->fill);
    delete_paint(&shape->stroke);
    free(shape);
    shape = next;
  }
  free(img);
}

// ---- Path data
// --------------------------------------------------------------------------------------

const char* nsvg__getNextPathItem(const char* s, char* it) {
  // Separators are whitespace and commas. A token starting with a sign, dot or digit is read as a
  // number into it (at most 64 bytes), and anything else is a one-letter command. At the end of
  // the string it stays empty.
  it[0] = 0;
  while (*s && (strchr(" \t\n\v\f\r,", *s))) s++;
  if (!*s) return s;
  if (*s == '-' || *s == '+' || *s == '.' || is_digit(*s)) {
    s = nsvg__parseNumber(s, it, 64);
  } else {
    it[0] = *s++;
    it[1] = 0;
  }
  return s;
}

namespace {

// An optional sign followed by a digit or dot. Command letters fail this test.
bool is_coordinate(const char* s) {
  if (*s == '-' || *s == '+') s++;
  return is_digit(*s) || *s == '.';
}

// Number of arguments each command consumes. Z takes 0, and an unknown letter gives -1.
int args_per_element(char cmd) {
  switch (cmd) {
    case 'v':
    case 'V':
    case 'h':
    case 'H':
      return 1;
    case 'm':
    case 'M':
    case 'l':
    case 'L':
    case 't':
    case 'T':
      return 2;
    case 'q':
    case 'Q':
    case 's':
    case 'S':
      return 4;
    case 'c':
    case 'C':
      return 6;
    case 'a':
    case 'A':
      return 7;
    case 'z':
    case 'Z':
      return 0;
  }
  return -1;
}

// cpx, cpy is the current point; cpx2, cpy2 is the last control point, which S and T reflect.
struct PathState {
  float cpx = 0, cpy = 0, cpx2 = 0, cpy2 = 0;
};

void path_move_to(NSVGparser* p, PathState* st, const float* args, bool rel) {
  if (rel) {
    st->cpx += args[0];
    st->cpy += args[1];
  } else {
    st->cpx = args[0];
    st->cpy = args[1];
  }
  nsvg__moveTo(p, st->cpx, st->cpy);
}

void path_line_to(NSVGparser* p, PathState* st, const float* args, bool rel) {
  if (rel) {
    st->cpx += args[0];
    st->cpy += args[1];
  } else {
    st->cpx = args[0];
    st->cpy = args[1];
  }
  nsvg__lineTo(p, st->cpx, st->cpy);
}

void path_hline_to(NSVGparser* p, PathState* st, const float* args, bool rel) {
  st->cpx = rel ? st->cpx + args[0] : args[0];
  nsvg__lineTo(p, st->cpx, st->cpy);
}

void path_vline_to(NSVGparser* p, PathState* st, const float* args, bool rel) {
  st->cpy = rel ? st->cpy + args[0] : args[0];
  nsvg__lineTo(p, st->cpx, st->cpy);
}

// In relative form every offset is taken from the segment's start, not chained. The second control
// point is kept for a following S.
void path_cubic_to(NSVGparser* p, PathState* st, const float* args, bool rel) {
  float ox = rel ? st->cpx : 0, oy = rel ? st->cpy : 0;
  float cx1 = ox + args[0], cy1 = oy + args[1];
  float cx2 = ox + args[2], cy2 = oy + args[3];
  float x2 = ox + args[4], y2 = oy + args[5];
  cubic_to(p, cx1, cy1, cx2, cy2, x2, y2);
  st->cpx2 = cx2;
  st->cpy2 = cy2;
  st->cpx = x2;
  st->cpy = y2;
}

// The first control point reflects the previous second control point through the current point.
// Current (10,10) with previous (8,6) gives (12,14). After lines and arcs the parser sets cpx2 to
// the current point, so the reflection is the current point itself.
void path_cubic_short_to(NSVGparser* p, PathState* st, const float* args, bool rel) {
  float ox = rel ? st->cpx : 0, oy = rel ? st->cpy : 0;
  float x1 = st->cpx, y1 = st->cpy;
  float cx2 = ox + args[0], cy2 = oy + args[1];
  float x2 = ox + args[2], y2 = oy + args[3];
  float cx1 = 2 * x1 - st->cpx2, cy1 = 2 * y1 - st->cpy2;
  cubic_to(p, cx1, cy1, cx2, cy2, x2, y2);
  st->cpx2 = cx2;
  st->cpy2 = cy2;
  st->cpx = x2;
  st->cpy = y2;
}

// Degree elevation: each cubic control point lies two thirds of the way from an end point to the
// quadratic one. From (0,0) to (3,0) with control (0,3), this gives (0,2) and (1,2). The quadratic
// control, not a cubic one, is stored for T.
void quad_as_cubic(NSVGparser* p, PathState* st, float cx, float cy, float x2, float y2) {
  float x1 = st->cpx, y1 = st->cpy;
  float cx1 = x1 + 2.0f / 3.0f * (cx - x1), cy1 = y1 + 2.0f / 3.0f * (cy - y1);
  float cx2 = x2 + 2.0f / 3.0f * (cx - x2), cy2 = y2 + 2.0f / 3.0f * (cy - y2);
  cubic_to(p, cx1, cy1, cx2, cy2, x2, y2);
  st->cpx2 = cx;
  st->cpy2 = cy;
  st->cpx = x2;
  st->cpy = y2;
}

void path_quad_to(NSVGparser* p, PathState* st, const float* args, bool rel) {
  float ox = rel ? st->cpx : 0, oy = rel ? st->cpy : 0;
  quad_as_cubic(p, st, ox + args[0], oy + args[1], ox + args[2], oy + args[3]);
}

void path_quad_short_to(NSVGparser* p, PathState* st, const float* args, bool rel) {
  float ox = rel ? st->cpx : 0, oy = rel ? st->cpy : 0;
  float cx = 2 * st->cpx - st->cpx2, cy = 2 * st->cpy - st->cpy2;
  quad_as_cubic(p, st, cx, cy, ox + args[0], oy + args[1]);
}

float vmag(float x, float y) {
  return sqrtf(x * x + y * y);
}

// Signed angle from u to v. The cosine is clamped against rounding, and the sign comes from the
// cross product. A zero-length vector yields NaN, which path_arc_to's finiteness check catches.
float vecang(float ux, float uy, float vx, float vy) {
  float r = (ux * vx + uy * vy) / (vmag(ux, uy) * vmag(vx, vy));
  if (r < -1.0f) r = -1.0f;
  if (r > 1.0f) r = 1.0f;
  return ((ux * vy < uy * vx) ? -1.0f : 1.0f) * acosf(r);
}

// Converts an endpoint arc to centre form: radii, rotation, large-arc and sweep flags, and end
// point. It then draws it as cubics of at most a quarter turn each, leaving the current point at
// the requested end.
void path_arc_to(NSVGparser* p, PathState* st, const float* args, bool rel) {
  float rx = fabsf(args[0]), ry = fabsf(args[1]);
  float rotx = args[2] / 180.0f * kPi;
  // Any flag value other than zero counts as set.
  int fa = fabsf(args[3]) > 1e-6f ? 1 : 0;
  int fs = fabsf(args[4]) > 1e-6f ? 1 : 0;
  float x1 = st->cpx, y1 = st->cpy, x2, y2;
  if (rel) {
    x2 = st->cpx + args[5];
    y2 = st->cpy + args[6];
  } else {
    x2 = args[5];
    y2 = args[6];
  }
  float dx = x1 - x2, dy = y1 - y2;
  float d = sqrtf(dx * dx + dy * dy);
  // Coincident end points or a zero radius fall back to a straight line.
  if (d < 1e-6f || rx < 1e-6f || ry < 1e-6f) {
    nsvg__lineTo(p, x2, y2);
    st->cpx = x2;
    st->cpy = y2;
    return;
  }
  float sinrx = sinf(rotx), cosrx = cosf(rotx);
  // Half the chord, rotated by minus the ellipse's rotation into its own axes.
  float x1p = cosrx * dx / 2.0f + sinrx * dy / 2.0f;
  float y1p = -sinrx * dx / 2.0f + cosrx * dy / 2.0f;
  d = sqr(x1p) / sqr(rx) + sqr(y1p) / sqr(ry);
  // A value above 1 means the radii cannot span the chord, so both grow by √d. Example: rx=ry=1
  // from (0,0) to (4,0) gives x1p=-2 and d=4, so the radii become 2, sa becomes 0, and the centre
  // is the midpoint (2,0).
  if (d > 1) {
    d = sqrtf(d);
    rx *= d;
    ry *= d;
  }
  float sa = sqr(rx) * sqr(ry) - sqr(rx) * sqr(y1p) - sqr(ry) * sqr(x1p);
  float sb = sqr(rx) * sqr(y1p) + sqr(ry) * sqr(x1p);
  // Scaling can leave sa slightly negative through rounding, which would make the square root
  // fail.
  if (sa < 0.0f) sa = 0.0f;
  float s = sb > 0.0f ? sqrtf(sa / sb) : 0.0f;
  // Of the two possible centres, the flags pick one by the sign of s.
  if (fa == fs) s = -s;
  float cxp = s * rx * y1p / ry;
  float cyp = s * -ry * x1p / rx;
  float cx = (x1 + x2) / 2.0f + cosrx * cxp - sinrx * cyp;
  float cy = (y1 + y2) / 2.0f + sinrx * cxp + cosrx * cyp;
  float ux = (x1p - cxp) / rx, uy = (y1p - cyp) / ry;
  float vx = (-x1p - cxp) / rx, vy = (-y1p - cyp) / ry;
  float a1 = vecang(1.0f, 0.0f, ux, uy);
  float da = vecang(ux, uy, vx, vy);
  // The sweep is adjusted by a full turn so that its sign matches the sweep flag.
  if (!fs && da > 0)
    da -= 2 * kPi;
  else if (fs && da < 0)
    da += 2 * kPi;
  // Numbers too large for the arithmetic leave no angle to cut: the end is reached by a line.
  if (!std::isfinite(a1) || !std::isfinite(da) || !std::isfinite(cx) || !std::isfinite(cy)) {
    nsvg__lineTo(p, x2, y2);
    st->cpx = x2;
    st->cpy = y2;
    return;
  }
  // Rotates by the ellipse's rotation and moves to the centre. Points are first scaled by rx and
  // ry.
  float t[6] = {cosrx, sinrx, -sinrx, cosrx, cx, cy};
  // One piece per started quarter turn: a sweep of π gives 3 pieces, and π/2 gives 2.
  int ndivs = static_cast<int>(fabsf(da) / (kPi * 0.5f) + 1.0f);
  float hda = (da / static_cast<float>(ndivs)) / 2.0f;
  // (1-cos h)/sin h equals tan(h/2), so kappa is 4/3·tan of a quarter of the piece's angle. For
  // tiny angles h/2 is used, avoiding a near-zero sine.
  if (hda < 1e-3f && hda > -1e-3f)
    hda *= 0.5f;
  else
    hda = (1.0f - cosf(hda)) / sinf(hda);
  float kappa = fabsf(4.0f / 3.0f * hda);
  if (da < 0.0f) kappa = -kappa;
  float px = 0, py = 0, ptanx = 0, ptany = 0;
  // Step 0 only records the start point and tangent. Each later step emits a cubic from the
  // previous point to this one.
  for (int i = 0; i <= ndivs; i++) {
    float a = a1 + da * (static_cast<float>(i) / static_cast<float>(ndivs));
    float cdx = cosf(a), cdy = sinf(a);
    float x, y, tanx, tany;
    nsvg__xformPoint(&x, &y, cdx * rx, cdy * ry, t);
    nsvg__xformVec(&tanx, &tany, -cdy * rx * kappa, cdx * ry * kappa, t);
    if (i > 0) cubic_to(p, px + ptanx, py + ptany, x - tanx, y - tany, x, y);
    px = x;
    py = y;
    ptanx = tanx;
    ptany = tany;
  }
  st->cpx = x2;
  st->cpy = y2;
}

}  // namespace

// Attributes other than d are applied first, one pair at a time. The path data is then read token
// by token, and numbers collect until the command's count is met, so repeated numbers repeat the
// command. Subpaths are flushed at M, at Z and at the end, and together they become one shape.
void nsvg__parsePath(NSVGparser* p, const char** attr) {
  const char* s = nullptr;
  for (int i = 0; attr[i]; i += 2) {
    if (strcmp(attr[i], "d") == 0) {
      s = attr[i + 1];
    } else {
      // Each pair gets its own null-terminated list.
      const char* tmp[4] = {attr[i], attr[i + 1], nullptr, nullptr};
      nsvg__parseAttribs(p, tmp);
    }
  }
  if (!s) return;
  nsvg__resetPath(p);
  PathState st;
  char cmd = 0;
  float args[10];
  int nargs = 0, rargs = 0;
  char closedFlag = 0;
  bool initPoint = false;
  char item[64];
  while (*s) {
    s = nsvg__getNextPathItem(s, item);
    if (!*item) break;
    // Numbers count only once a command is active, so any before the first command are ignored.
    if (cmd != 0 && is_coordinate(item)) {
      // Ten slots cover the largest command, the arc with seven.
      if (nargs < 10) args[nargs++] = static_cast<float>(nsvg__atof(item));
      // With rargs 0 (after Z) this holds at once, so the number is consumed and dropped.
      if (nargs >= rargs) {
        switch (cmd) {
          case 'm':
          case 'M':
            path_move_to(p, &st, args, cmd == 'm');
            // Further pairs draw lines.
            cmd = cmd == 'm' ? 'l' : 'L';
            rargs = args_per_element(cmd);
            st.cpx2 = st.cpx;
            st.cpy2 = st.cpy;
            initPoint = true;
            break;
          case 'l':
          case 'L':
            path_line_to(p, &st, args, cmd == 'l');
            st.cpx2 = st.cpx;
            st.cpy2 = st.cpy;
            break;
          case 'H':
          case 'h':
            path_hline_to(p, &st, args, cmd == 'h');
            st.cpx2 = st.cpx;
            st.cpy2 = st.cpy;
            break;
          case 'V':
          case 'v':
            path_vline_to(p, &st, args, cmd == 'v');
            st.cpx2 = st.cpx;
            st.cpy2 = st.cpy;
            break;
          case 'C':
          case 'c':
            path_cubic_to(p, &st, args, cmd == 'c');
            break;
          case 'S':
          case 's':
            path_cubic_short_to(p, &st, args, cmd == 's');
            break;
          case 'Q':
          case 'q':
            path_quad_to(p, &st, args, cmd == 'q');
            break;
          case 'T':
          case 't':
            path_quad_short_to(p, &st, args, cmd == 't');
            break;
          case 'A':
          case 'a':
            path_arc_to(p, &st, args, cmd == 'a');
            st.cpx2 = st.cpx;
            st.cpy2 = st.cpy;
            break;
          default:
            break;  // numbers after Z are ignored
        }
        nargs = 0;
      }
    } else {
      cmd = item[0];
      if (cmd == 'M' || cmd == 'm') {
        // A new move-to ends the subpath being built, if any.
        if (p->npts > 0) nsvg__addPath(p, closedFlag);
        nsvg__resetPath(p);
        closedFlag = 0;
        nargs = 0;
      } else if (!initPoint) {
        cmd = 0;  // nothing draws before the first move-to
      }
      // Z closes back to the buffered first point, which is untransformed. It then restarts at
      // that point, so commands after Z without an M continue from there.
      if (cmd == 'Z' || cmd == 'z') {
        closedFlag = 1;
        if (p->npts > 0) {
          st.cpx = p->pts[0];
          st.cpy = p->pts[1];
          st.cpx2 = st.cpx;
          st.cpy2 = st.cpy;
          nsvg__addPath(p, closedFlag);
        }
        nsvg__resetPath(p);
        nsvg__moveTo(p, st.cpx, st.cpy);
        closedFlag = 0;
        nargs = 0;
      }
      rargs = args_per_element(cmd);
      // An unknown letter drops the command, so its numbers are ignored.
      if (rargs == -1) {
        cmd = 0;
        rargs = 0;
      }
    }
  }
  // The last open subpath is flushed before all subpaths become one shape.
  if (p->npts) nsvg__addPath(p, closedFlag);
  nsvg__addShape(p);
}

// ---- The basic shapes
// ------------------------------------------------------------------------------

void nsvg__parseRect(NSVGparser* p, const char** attr) {
  // rx and ry start at -1 to mean "not given". A single given radius is used for both, and each is
  // clamped to half the side it rounds. A zero width or height draws nothing.
  float x = 0, y = 0, w = 0, h = 0, rx = -1, ry = -1;
  for (int i = 0; attr[i]; i += 2) {
    if (nsvg__parseAttr(p, attr[i], attr[i + 1])) continue;
    const char* n = attr[i];
    const char* v = attr[i + 1];
    if (strcmp(n, "x") == 0)
      x = nsvg__parseCoordinate(p, v, nsvg__actualOrigX(p), nsvg__actualWidth(p));
    else if (strcmp(n, "y") == 0)
      y = nsvg__parseCoordinate(p, v, nsvg__actualOrigY(p), nsvg__actualHeight(p));
    else if (strcmp(n, "width") == 0)
      w = nsvg__parseCoordinate(p, v, 0.0f, nsvg__actualWidth(p));
    else if (strcmp(n, "height") == 0)
      h = nsvg__parseCoordinate(p, v, 0.0f, nsvg__actualHeight(p));
    else if (strcmp(n, "rx") == 0)
      rx = fabsf(nsvg__parseCoordinate(p, v, 0.0f, nsvg__actualWidth(p)));
    else if (strcmp(n, "ry") == 0)
      ry = fabsf(nsvg__parseCoordinate(p, v, 0.0f, nsvg__actualHeight(p)));
  }
  if (rx < 0.0f && ry > 0.0f) rx = ry;
  if (ry < 0.0f && rx > 0.0f) ry = rx;
  if (rx < 0.0f) rx = 0.0f;
  if (ry < 0.0f) ry = 0.0f;
  if (rx > w / 2.0f) rx = w / 2.0f;
  if (ry > h / 2.0f) ry = h / 2.0f;
  if (w == 0.0f || h == 0.0f) return;
  // This is 1 minus the circle constant in ellipse_points, so each corner's control points sit
  // rx·0.5523 from the arc's ends.
  const float k = 0.44771522f;
  nsvg__resetPath(p);
  if (rx < 0.00001f || ry < 0.0001f) {
    nsvg__moveTo(p, x, y);
    nsvg__lineTo(p, x + w, y);
    nsvg__lineTo(p, x + w, y + h);
    nsvg__lineTo(p, x, y + h);
  } else {
    nsvg__moveTo(p, x + rx, y);
    nsvg__lineTo(p, x + w - rx, y);
    cubic_to(p, x + w - rx * k, y, x + w, y + ry * k, x + w, y + ry);
    nsvg__lineTo(p, x + w, y + h - ry);
    cubic_to(p, x + w, y + h - ry * k, x + w - rx * k, y + h, x + w - rx, y + h);
    nsvg__lineTo(p, x + rx, y + h);
    cubic_to(p, x + rx * k, y + h, x, y + h - ry * k, x, y + h - ry);
    nsvg__lineTo(p, x, y + ry);
    cubic_to(p, x, y + ry * k, x + rx * k, y, x + rx, y);
  }
  nsvg__addPath(p, 1);
  nsvg__addShape(p);
}

namespace {

// Four quarter-ellipse cubics starting at the rightmost point. k ≈ 4/3·(√2−1) makes each quarter
// close to a true ellipse arc.
void ellipse_points(NSVGparser* p, float cx, float cy, float rx, float ry) {
  const float k = 0.5522848f;
  nsvg__resetPath(p);
  nsvg__moveTo(p, cx + rx, cy);
  cubic_to(p, cx + rx, cy + ry * k, cx + rx * k, cy + ry, cx, cy + ry);
  cubic_to(p, cx - rx * k, cy + ry, cx - rx, cy + ry * k, cx - rx, cy);
  cubic_to(p, cx - rx, cy - ry * k, cx - rx * k, cy - ry, cx, cy - ry);
  cubic_to(p, cx + rx * k, cy - ry, cx + rx, cy - ry * k, cx + rx, cy);
  nsvg__addPath(p, 1);
  nsvg__addShape(p);
}

}  // namespace

void nsvg__parseCircle(NSVGparser* p, const char** attr) {
  float cx = 0, cy = 0, r = 0;
  for (int i = 0; attr[i]; i += 2) {
    if (nsvg__parseAttr(p, attr[i], attr[i + 1])) continue;
    const char* n = attr[i];
    const char* v = attr[i + 1];
    if (strcmp(n, "cx") == 0)
      cx = nsvg__parseCoordinate(p, v, nsvg__actualOrigX(p), nsvg__actualWidth(p));
    else if (strcmp(n, "cy") == 0)
      cy = nsvg__parseCoordinate(p, v, nsvg__actualOrigY(p), nsvg__actualHeight(p));
    else if (strcmp(n, "r") == 0)
      r = fabsf(nsvg__parseCoordinate(p, v, 0.0f, nsvg__actualLength(p)));
  }
  // A radius that is zero or absent produces no shape.
  if (r > 0.0f) ellipse_points(p, cx, cy, r, r);
}

void nsvg__parseEllipse(NSVGparser* p, const char** attr) {
  float cx = 0, cy = 0, rx = 0, ry = 0;
  for (int i = 0; attr[i]; i += 2) {
    if (nsvg__parseAttr(p, attr[i], attr[i + 1])) continue;
    const char* n = attr[i];
    const char* v = attr[i + 1];
    if (strcmp(n, "cx") == 0)
      cx = nsvg__parseCoordinate(p, v, nsvg__actualOrigX(p), nsvg__actualWidth(p));
    else if (strcmp(n, "cy") == 0)
      cy = nsvg__parseCoordinate(p, v, nsvg__actualOrigY(p), nsvg__actualHeight(p));
    else if (strcmp(n, "rx") == 0)
      rx = fabsf(nsvg__parseCoordinate(p, v, 0.0f, nsvg__actualWidth(p)));
    else if (strcmp(n, "ry") == 0)
      ry = fabsf(nsvg__parseCoordinate(p, v, 0.0f, nsvg__actualHeight(p)));
  }
  if (rx > 0.0f && ry > 0.0f) ellipse_points(p, cx, cy, rx, ry);
}

// Always a single open segment, even when the end points coincide.
void nsvg__parseLine(NSVGparser* p, const char** attr) {
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  for (int i = 0; attr[i]; i += 2) {
    if (nsvg__parseAttr(p, attr[i], attr[i + 1])) continue;
    const char* n = attr[i];
    const char* v = attr[i + 1];
    if (strcmp(n, "x1") == 0)
      x1 = nsvg__parseCoordinate(p, v, nsvg__actualOrigX(p), nsvg__actualWidth(p));
    else if (strcmp(n, "y1") == 0)
      y1 = nsvg__parseCoordinate(p, v, nsvg__actualOrigY(p), nsvg__actualHeight(p));
    else if (strcmp(n, "x2") == 0)
      x2 = nsvg__parseCoordinate(p, v, nsvg__actualOrigX(p), nsvg__actualWidth(p));
    else if (strcmp(n, "y2") == 0)
      y2 = nsvg__parseCoordinate(p, v, nsvg__actualOrigY(p), nsvg__actualHeight(p));
  }
  nsvg__resetPath(p);
  nsvg__moveTo(p, x1, y1);
  nsvg__lineTo(p, x2, y2);
  nsvg__addPath(p, 0);
  nsvg__addShape(p);
}

// points is read as x, y pairs: the first is a move-to and the rest are lines. A trailing odd
// number is ignored. Without at least two pairs, nsvg__addPath returns and no new path is added.
void nsvg__parsePoly(NSVGparser* p, const char** attr, int closeFlag) {
  nsvg__resetPath(p);
  for (int i = 0; attr[i]; i += 2) {
    if (nsvg__parseAttr(p, attr[i], attr[i + 1])) continue;
    if (strcmp(attr[i], "points") != 0) continue;
    const char* s = attr[i + 1];
    float args[2];
    int nargs = 0, npts = 0;
    char item[64];
    while (*s) {
      s = nsvg__getNextPathItem(s, item);
      if (!*item) break;
      args[nargs++] = static_cast<float>(nsvg__atof(item));
      // Resetting at two keeps args within its two slots.
      if (nargs >= 2) {
        if (npts == 0)
          nsvg__moveTo(p, args[0], args[1]);
        else
          nsvg__lineTo(p, args[0], args[1]);
        nargs = 0;
        npts++;
      }
    }
  }
  nsvg__addPath(p, static_cast<char>(closeFlag));
  nsvg__addShape(p);
}

// ---- Gradients
// --------------------------------------------------------------------------------------

void nsvg__deleteGradientData(NSVGgradientData* grad) {
  while (grad) {
    NSVGgradientData* next = grad->next;
    free(grad->stops);
    free(grad);
    grad = next;
  }
}

// Builds the gradient definition record with defaults: object-box units, a linear axis across the
// box at 0% height, and a radial centre and radius of 50%. The record is pushed on the front of
// the list, so later stops attach to the newest gradient.
void nsvg__parseGradient(NSVGparser* p, const char** attr, signed char type) {
  NSVGgradientData* grad = static_cast<NSVGgradientData*>(calloc(1, sizeof(NSVGgradientData)));
  if (!grad) return;
  grad->units = 1;
  grad->type = type;
  if (type == 2) {
    grad->x1 = {0.0f, NSVG_UNITS_PERCENT};
    grad->y1 = {0.0f, NSVG_UNITS_PERCENT};
    grad->x2 = {100.0f, NSVG_UNITS_PERCENT};
    grad->y2 = {0.0f, NSVG_UNITS_PERCENT};
  } else {
    grad->cx = {50.0f, NSVG_UNITS_PERCENT};
    grad->cy = {50.0f, NSVG_UNITS_PERCENT};
    grad->r = {50.0f, NSVG_UNITS_PERCENT};
    grad->fx = {0.0f, NSVG_UNITS_USER};
    grad->fy = {0.0f, NSVG_UNITS_USER};
  }
  nsvg__xformIdentity(grad->xform);
  for (int i = 0; attr[i]; i += 2) {
    const char* n = attr[i];
    const char* v = attr[i + 1];
    if (strcmp(n, "id") == 0) {
      size_t k = 0;
      // The id is truncated to 63 characters plus the terminator.
      for (; k < 63 && v[k]; k++) grad->id[k] = v[k];
      grad->id[k] = 0;
    } else if (!nsvg__parseAttr(p, n, v)) {
      if (strcmp(n, "gradientUnits") == 0) {
        // Any value other than objectBoundingBox selects user space (0).
        grad->units = strcmp(v, "objectBoundingBox") == 0 ? 1 : 0;
      } else if (strcmp(n, "gradientTransform") == 0) {
        nsvg__parseTransform(grad->xform, v);
      } else if (strcmp(n, "cx") == 0) {
        grad->cx = nsvg__parseCoordinateRaw(v);
      } else if (strcmp(n, "cy") == 0) {
        grad->cy = nsvg__parseCoordinateRaw(v);
      } else if (strcmp(n, "r") == 0) {
        grad->r = nsvg__parseCoordinateRaw(v);
      } else if (strcmp(n, "fx") == 0) {
        grad->fx = nsvg__parseCoordinateRaw(v);
      } else if (strcmp(n, "fy") == 0) {
        grad->fy = nsvg__parseCoordinateRaw(v);
      } else if (strcmp(n, "x1") == 0) {
        grad->x1 = nsvg__parseCoordinateRaw(v);
      } else if (strcmp(n, "y1") == 0) {
        grad->y1 = nsvg__parseCoordinateRaw(v);
      } else if (strcmp(n, "x2") == 0) {
        grad->x2 = nsvg__parseCoordinateRaw(v);
      } else if (strcmp(n, "y2") == 0) {
        grad->y2 = nsvg__parseCoordinateRaw(v);
      } else if (strcmp(n, "spreadMethod") == 0) {
        if (strcmp(v, "pad") == 0)
          grad->spread = 0;
        else if (strcmp(v, "reflect") == 0)
          grad->spread = 1;
        else if (strcmp(v, "repeat") == 0)
          grad->spread = 2;
      } else if (strcmp(n, "xlink:href") == 0) {
        // The reference less its '#'; an empty value names nothing.
        size_t k = 0;
        // The first character is skipped as the '#', and at most 62 characters are kept.
        if (v[0])
          for (; k < 62 && v[1 + k]; k++) grad->ref[k] = v[1 + k];
        grad->ref[k] = 0;
      }
    }
  }
  grad->next = p->gradients;
  p->gradients = grad;
  // A later gradient with a duplicate id replaces the earlier one in the map, but both stay in the
  // list to be freed.
  if (grad->id[0]) p->gradientById[grad->id] = grad;
}

void nsvg__parseGradientStop(NSVGparser* p, const char** attr) {
  NSVGattrib* cur = nsvg__getAttr(p);
  // Each stop starts from defaults before its own attributes fill them in, so nothing carries over
  // from a previous stop.
  cur->stopColor = 0;
  cur->stopOpacity = 1;
  cur->stopOffset = 0;
  cur->stopCurrent = 0;
  for (int i = 0; attr[i]; i += 2) nsvg__parseAttr(p, attr[i], attr[i + 1]);
  NSVGgradientData* grad = p->gradients;
  // A stop with no gradient yet parsed is discarded.
  if (!grad) return;
  // Beyond this many stops a gradient shows no more detail; the cap keeps insertion cheap.
  if (grad->nstops >= kMaxStops) return;
  NSVGgradientStop* stops = static_cast<NSVGgradientStop*>(
      realloc(grad->stops, sizeof(NSVGgradientStop) * static_cast<size_t>(grad->nstops + 1)));
  if (!stops) return;
  grad->stops = stops;
  NSVGgradientStop stop;
  uint32_t c = cur->stopCurrent ? cur->color : cur->stopColor;
  // Opacity goes into the top byte as in make_paint, with the colour taken from the current colour
  // when asked.
  stop.color = c | static_cast<uint32_t>(cur->stopOpacity * 255) << 24;
  // Only NaN compares unequal to itself.
  stop.offset = cur->stopOffset == cur->stopOffset ? cur->stopOffset : 0.0f;  // not a number: 0
  // Before the first stop with a larger offset; equal offsets keep document order.
  NSVGgradientStop* pos = std::upper_bound(
      stops, stops + grad->nstops, stop,
      [](const NSVGgradientStop& a, const NSVGgradientStop& b) { return a.offset < b.offset; });
  // Stops after the insertion point shift up one. For offsets 0, 0.5 and 1, a new stop at 0.5
  // lands at index 2, after the existing 0.5.
  size_t idx = static_cast<size_t>(pos - stops);
  memmove(stops + idx + 1, stops + idx, sizeof(NSVGgradientStop) * (grad->nstops - idx));
  stops[idx] = stop;
  grad->nstops++;
}

}  // namespace dax
