#include "render3d/dxf_raster.h"

#include <math.h>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include <algorithm>

#include "core/content.h"
#include "core/settings.h"
#include "render3d/dxf_entity.h"
#include "render3d/frame.h"
#include "render3d/groups.h"
#include "render3d/render3d.h"
#include "render3d/spheres.h"

namespace dax {

int show_dxf_inch;
double dxf_origin_x, dxf_origin_y;

double dxf_shown_origin(int axis) {
  if (!is_content_dxf()) return 0;
  const double o = axis == 0 ? dxf_origin_x : dxf_origin_y;
  return show_dxf_inch ? o * 0.03937007874015748 : o;
}

namespace {

constexpr double kPi2 = 6.283185307179586;
// Sample positions this far outside the buffer (double-size pixels) cannot touch it.
constexpr double kMargin = 8.0;

struct Canvas {
  uint32_t* buf;
  int xc, yc;
  double s;       // double-size pixels per drawing unit
  int thin;       // stamp size of segments (no line width)
  double ox, oy;  // the drawing's origin (dxf_origin_x, dxf_origin_y)
};

// A curve C + (ax cos u + bx sin u, ay cos u + by sin u) for u from u0 to u1 (u0 < u1 <=
// u0 + 2 pi): arcs, circles, bulges and ellipses.
struct Conic {
  double cx, cy, ax, bx, ay, by, u0, u1;
};

// Longest chord of a curve, double-size pixels.
constexpr double kChordPixels = 4;

bool finite2(double a, double b) {
  return std::isfinite(a) && std::isfinite(b);
}

// Nearest integer, ties to even (the renderer's Round); the caller keeps v well inside int.
inline int round_even(float v) {
#if defined(__SSE2__)
  return _mm_cvtss_si32(_mm_set_ss(v));
#else
  return static_cast<int>(nearbyintf(v));
#endif
}

// The stamp size of a line width (drawing millimetres on screen): 1, 3 or 5 by the screen
// resolution, at least the width in pixels up to 240 dpi.
int stamp_size(double width) {
  const double dpi = global_screen_dpi;
  int size = dpi <= 140 ? 1 : dpi <= 240 ? 3 : 5;
  if (size < 5 && width > 0 && dpi > 0) {
    const double n = std::min(5.0, std::max(1.0, floor(width / (25.4 / dpi) + 0.5)));
    size = std::max(size, static_cast<int>(n));
  }
  return size;
}

void put(int x, int y, int k, uint32_t* buffer, int size) {
  if (size == 1) {
    dxf_pixel(x, y, k, buffer);
  } else if (size <= 3) {
    for (int j = -1; j <= 1; j++)
      for (int i = -1; i <= 1; i++) dxf_pixel(x + i, y + j, k, buffer);
  } else {
    dxf_point_5(x, y, k, buffer);
  }
}

// The sample at (X, Y) from the centre: two rows of two columns, each a stamp of the given size.
// Straight segments test the two columns against the buffer first.
void stamp(const Canvas& c, double X, double Y, int k, int size, bool test_columns) {
  const double cx = X + c.xc, cy = Y + c.yc;
  if (!(cx > -kMargin && cx < Axres + kMargin && cy > -kMargin && cy < Ayres + kMargin)) return;
  const int col = round_even(static_cast<float>(X - 0.5)) + c.xc;
  const int row0 = round_even(static_cast<float>(Y - 0.5)) + c.yc;
  const uint32_t id = static_cast<uint32_t>(k) + 1;
  for (int l = 0; l < 2; l++) {
    const int row = row0 + l;
    if (row < 0 || row >= Ayres) continue;
    uint32_t* line = c.buf + static_cast<size_t>(row) * static_cast<size_t>(Axres);
    for (int dc = 0; dc < 2; dc++) {
      const int x = col + dc;
      if (test_columns && (x < 0 || x >= Axres)) continue;
      if (size == 1) {
        if (x >= 0 && x < Axres) line[x] = id;
      } else {
        put(x, row, k, c.buf, size);
      }
    }
  }
}

// The part of 0 <= t <= 1 where P0 + t (P1 - P0) lies within the buffer and its margin; false
// when none.
bool clip_range(double x0, double y0, double x1, double y1, double* tlo, double* thi) {
  double lo = 0, hi = 1;
  const double p[4] = {-(x1 - x0), x1 - x0, -(y1 - y0), y1 - y0};
  const double q[4] = {x0 + kMargin, Axres + kMargin - x0, y0 + kMargin, Ayres + kMargin - y0};
  for (int i = 0; i < 4; i++) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double r = q[i] / p[i];
    if (p[i] < 0)
      lo = std::max(lo, r);
    else
      hi = std::min(hi, r);
  }
  *tlo = lo, *thi = hi;
  return lo <= hi;
}

// Samples i = 0..n at f = i / n (0.5 for n = 0) from P1 back to P0: f P0 + (1 - f) P1, in
// double-size pixels from the centre. Only the samples that can reach the buffer are visited, so
// a segment reaching far off screen costs no more than one across it.
void segment(const Canvas& c, double X0, double Y0, double X1, double Y1, int k, int size,
             bool test_columns) {
  if (!finite2(X0, Y0) || !finite2(X1, Y1)) return;
  if (c.xc + X0 < 0 && c.xc + X1 < 0) return;
  if (c.yc + Y0 < 0 && c.yc + Y1 < 0) return;
  if (c.xc + X0 > Axres && c.xc + X1 > Axres) return;
  if (c.yc + Y0 > Ayres && c.yc + Y1 > Ayres) return;
  const double dx =
      fabs(static_cast<double>(Round(static_cast<float>(X1))) - Round(static_cast<float>(X0)));
  const double dy =
      fabs(static_cast<double>(Round(static_cast<float>(Y1))) - Round(static_cast<float>(Y0)));
  const double nd = floor(std::max(dx, dy) * 5 / 4);
  if (nd == 0) {
    stamp(c, 0.5 * X0 + 0.5 * X1, 0.5 * Y0 + 0.5 * Y1, k, size, test_columns);
    return;
  }
  double tlo, thi;
  if (!clip_range(X1 + c.xc, Y1 + c.yc, X0 + c.xc, Y0 + c.yc, &tlo, &thi)) return;
  if (nd > 1e9) {
    // Zoomed so deep that the samples could not be counted: the part across the buffer is
    // sampled on its own at the same density.
    const double ax = X1 + tlo * (X0 - X1), ay = Y1 + tlo * (Y0 - Y1);
    const double bx = X1 + thi * (X0 - X1), by = Y1 + thi * (Y0 - Y1);
    const double m = std::min(floor(std::max(fabs(bx - ax), fabs(by - ay)) * 5 / 4) + 1,
                              4.0 * (Axres + Ayres) + 64);
    for (int i = 0; i <= m; i++) {
      const double f = i / m;
      stamp(c, f * bx + (1 - f) * ax, f * by + (1 - f) * ay, k, size, test_columns);
    }
    return;
  }
  const int64_t n = static_cast<int64_t>(nd);
  const int64_t i0 = std::max<int64_t>(0, static_cast<int64_t>(ceil(tlo * nd)));
  const int64_t i1 = std::min<int64_t>(n, static_cast<int64_t>(floor(thi * nd)));
  for (int64_t i = i0; i <= i1; i++) {
    const double f = static_cast<double>(i) / nd;
    stamp(c, f * X0 + (1 - f) * X1, f * Y0 + (1 - f) * Y1, k, size, test_columns);
  }
}

// The origin is taken off in double precision; what is left, a place within the drawing, is
// rounded to float as the points are.
void straight(const Canvas& c, const dxf_entity_type& e, int k) {
  segment(c, static_cast<float>(e.x1 - c.ox) * c.s, static_cast<float>(e.y1 - c.oy) * c.s,
          static_cast<float>(e.x2 - c.ox) * c.s, static_cast<float>(e.y2 - c.oy) * c.s, k, c.thin,
          true);
}

// The bulged segment P0 -> P1 as an arc: its centre, radius and angles (radians, start below
// end); false when the bulge makes no arc and the segment is straight.
bool bulge_arc(const dxf_entity_type& e, double b, Conic* out) {
  const double x0 = e.x1, y0 = e.y1, x1 = e.x2, y1 = e.y2;
  if (!std::isfinite(b) || b == 0 || fabs(b) < 0.001 || fabs(b) > 1.8) return false;
  const double L = hypot(x1 - x0, y1 - y0);
  // A segment of (next to) no length has no direction to bend from: it is drawn straight.
  if (!(L > 1e-12 * std::max(1.0, std::max(fabs(x0), fabs(y0))))) return false;
  if (!std::isfinite(L)) return false;
  double nx = (y0 - y1) / L, ny = (x1 - x0) / L;
  if (b < 0) nx = -nx, ny = -ny;
  const double h = L / 2, q = fabs(b) * h;
  const double R = (h * h + q * q) * 0.5 / q;
  const double Cx = (x0 + x1) / 2 + nx * (R - q), Cy = (y0 + y1) / 2 + ny * (R - q);
  const double a0 = atan2(y0 - Cy, x0 - Cx), a1 = atan2(y1 - Cy, x1 - Cx);
  if (!std::isfinite(a0) || !std::isfinite(a1) || !std::isfinite(R)) return false;
  double start = b > 0 ? a0 : a1, end = b > 0 ? a1 : a0;
  // atan2 keeps both in -pi..pi: at most two turns are added.
  for (int i = 0; i < 3 && !(end > start); i++) end += kPi2;
  *out = Conic{Cx, Cy, R, 0, 0, R, start, end};
  return true;
}

// An angle (degrees) far beyond a few turns is taken modulo a turn, so that the range is known.
double tame_degrees(double a) {
  return fabs(a) > 3600 ? fmod(a, 360.0) : a;
}

// An arc or circle as drawn: counter-clockwise from the start angle to the end angle taken above
// it; a mirrored one reflected about its centre's horizontal.
bool arc_conic(const dxf_entity_type& e, Conic* out) {
  double start = 0, end = 360;
  if (e.kind == dxf_arc) {
    if (!std::isfinite(e.angle1) || !std::isfinite(e.angle2)) return false;
    start = tame_degrees(e.angle1), end = tame_degrees(e.angle2);
    if (!(start < end)) end += (floor((start - end) / 360.0) + 1) * 360.0;
    for (int i = 0; i < 4 && !(start < end); i++) end += 360.0;  // rounding
    if (!(start < end)) return false;
  }
  if (end - start > 360) end = start + 360;  // more than a turn draws the circle once
  if (e.mirrored) {
    const double s = 360 - end;
    end = 360 - start, start = s;
  }
  const double r = e.radius;
  if (!finite2(e.x1, e.y1) || !std::isfinite(r)) return false;
  *out = Conic{e.x1, e.y1, r, 0, 0, r, start * M_PI / 180, end * M_PI / 180};
  return true;
}

// The DXF parametric form: x = a cos u, y = b sin u along the major axis, from the start to the
// end parameter (the end taken above the start); a mirrored ellipse runs through -u.
bool ellipse_conic(const dxf_entity_type& e, Conic* out) {
  const double ratio = e.raw40;
  if (!(ratio > 0 && ratio <= 1)) return false;
  const double a = hypot(e.x2, e.y2);
  if (!(a > 0) || !std::isfinite(a) || !finite2(e.x1, e.y1)) return false;
  const double b = (e.mirrored ? -a : a) * ratio;
  if (!std::isfinite(e.angle1) || !std::isfinite(e.angle2)) return false;
  double start = fabs(e.angle1) > 100 ? fmod(e.angle1, kPi2) : e.angle1;
  double end = fabs(e.angle2) > 100 ? fmod(e.angle2, kPi2) : e.angle2;
  if (!(start < end)) end += (floor((start - end) / kPi2) + 1) * kPi2;
  for (int i = 0; i < 4 && !(start < end); i++) end += kPi2;
  if (!(start < end)) return false;
  if (end - start > kPi2) end = start + kPi2;
  const double rot = atan2(e.y2, e.x2), cr = cos(rot), sr = sin(rot);
  *out = Conic{e.x1, e.y1, a * cr, -b * sr, a * sr, b * cr, start, end};
  return true;
}

// The parameters u (0 <= u < 2 pi) where x(u) (or y(u)) of the curve, p cos u + q sin u, equals
// v: none, or two.
int crossings(double p, double q, double v, double* out) {
  const double rho = hypot(p, q);
  if (!(rho > 0) || !(fabs(v) < rho)) return 0;
  const double phi = atan2(q, p), t = acos(v / rho);
  int n = 0;
  for (double u : {phi + t, phi - t}) {
    u = fmod(u, kPi2);
    out[n++] = u < 0 ? u + kPi2 : u;
  }
  return n;
}

// Draws the curve (in double-size pixels from the centre) as chords of a few pixels, each
// sampled as a straight segment, over the parts of its range that lie within the buffer and its
// margin: a curve far larger than the view costs what its part in view costs.
void draw_conic(const Canvas& c, const Conic& q, int k, int size) {
  const double L = -c.xc - kMargin - q.cx, R = Axres - c.xc + kMargin - q.cx;
  const double B = -c.yc - kMargin - q.cy, T = Ayres - c.yc + kMargin - q.cy;
  double cut[10];
  int n = 0;
  cut[n++] = 0;
  n += crossings(q.ax, q.bx, L, cut + n);
  n += crossings(q.ax, q.bx, R, cut + n);
  n += crossings(q.ay, q.by, B, cut + n);
  n += crossings(q.ay, q.by, T, cut + n);
  for (int i = 1; i < n; i++)  // a few values: sorted in place
    for (int j = i; j > 0 && cut[j - 1] > cut[j]; j--) std::swap(cut[j - 1], cut[j]);
  cut[n++] = kPi2;
  // Chords of at most a few pixels that keep within a quarter pixel of the curve.
  const double big = std::max(hypot(q.ax, q.ay), hypot(q.bx, q.by));
  double step = kPi2 / 4;
  if (big > 0.125) step = std::min({step, kChordPixels / big, 2 * acos(1 - 0.25 / big)});
  for (int i = 0; i + 1 < n; i++) {
    const double lo = cut[i], hi = cut[i + 1];
    if (!(hi > lo)) continue;
    const double mid = (lo + hi) / 2, cm = cos(mid), sm = sin(mid);
    const double mx = q.ax * cm + q.bx * sm, my = q.ay * cm + q.by * sm;
    if (!(mx > L && mx < R && my > B && my < T)) continue;
    // The turns of this part that meet the range.
    const double m0 = floor((q.u0 - hi) / kPi2), m1 = ceil((q.u1 - lo) / kPi2);
    for (double m = m0; m <= m1; m++) {
      const double a = std::max(q.u0, lo + m * kPi2), b = std::min(q.u1, hi + m * kPi2);
      if (!(b > a)) continue;
      const double chords = std::min(ceil((b - a) / step), 1e6);
      double px = q.cx + q.ax * cos(a) + q.bx * sin(a), py = q.cy + q.ay * cos(a) + q.by * sin(a);
      for (int j = 1; j <= chords; j++) {
        const double u = j == chords ? b : a + (b - a) * j / chords, cu = cos(u), su = sin(u);
        const double x = q.cx + q.ax * cu + q.bx * su, y = q.cy + q.ay * cu + q.by * su;
        segment(c, px, py, x, y, k, size, false);
        px = x, py = y;
      }
    }
  }
}

// The curve scaled to the screen: the centre, less the origin, rounded to float first, as the
// drawing's points are.
Conic on_screen(const Canvas& c, const Conic& q) {
  const double s = c.s;
  return Conic{static_cast<float>(q.cx - c.ox) * s,
               static_cast<float>(q.cy - c.oy) * s,
               q.ax * s,
               q.bx * s,
               q.ay * s,
               q.by * s,
               q.u0,
               q.u1};
}

bool usable(const Conic& q) {
  return finite2(q.cx, q.cy) && finite2(q.ax, q.bx) && finite2(q.ay, q.by);
}

// Whether the curve's bounding square (about its centre, its larger semi-axis wide) misses the
// buffer.
bool off_screen(const Canvas& c, const Conic& q) {
  const double r = std::max(hypot(q.ax, q.ay), hypot(q.bx, q.by));
  return c.xc + q.cx + r < 0 || c.xc + q.cx - r > Axres || c.yc + q.cy + r < 0 ||
         c.yc + q.cy - r > Ayres;
}

void curve(const Canvas& c, const Conic& drawing, int k, int size) {
  const Conic q = on_screen(c, drawing);
  if (!usable(q) || off_screen(c, q)) return;
  draw_conic(c, q, k, size);
}

// The segment P0 -> P1 as the arc of bulge b (straight when the bulge is no arc).
void bulged(const Canvas& c, const dxf_entity_type& e, double b, int k) {
  Conic q;
  if (!bulge_arc(e, b, &q)) return straight(c, e, k);
  curve(c, q, k, c.thin);
}

void arc(const Canvas& c, const dxf_entity_type& e, int k) {
  Conic q;
  if (arc_conic(e, &q)) curve(c, q, k, stamp_size(e.thickness * c.s));
}

void ellipse(const Canvas& c, const dxf_entity_type& e, int k) {
  Conic q;
  if (ellipse_conic(e, &q)) curve(c, q, k, stamp_size(e.thickness * c.s));
}

// Widens box (x0, y0, x1, y1) by the curve: its ends and the turning points of x and y within
// its range.
void widen_by(const Conic& q, double* box) {
  double us[6] = {q.u0, q.u1};
  int n = 2;
  for (double u : {atan2(q.bx, q.ax), atan2(q.by, q.ay)})
    for (double v : {u, u + M_PI}) {
      const double w = v + ceil((q.u0 - v) / kPi2) * kPi2;  // the first turn at or after u0
      if (w <= q.u1) us[n++] = w;
    }
  for (int i = 0; i < n; i++) {
    const double cu = cos(us[i]), su = sin(us[i]);
    const double x = q.cx + q.ax * cu + q.bx * su, y = q.cy + q.ay * cu + q.by * su;
    if (!finite2(x, y)) continue;
    box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
    box[2] = std::max(box[2], x), box[3] = std::max(box[3], y);
  }
}

void widen_by(double x, double y, double* box) {
  if (!finite2(x, y)) return;
  box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
  box[2] = std::max(box[2], x), box[3] = std::max(box[3], y);
}

bool layer_shown(int L) {
  if (L < 0 || L >= kMaxGroups) return true;
  const int g = grp_sort[L];
  return g < 0 || g >= kMaxGroups || grp_show[g] != 0;
}

}  // namespace

void dxf_pixel(int x, int y, int k, uint32_t* buffer) {
  if (x >= 0 && x < Axres && y >= 0 && y < Ayres)
    buffer[static_cast<size_t>(y) * static_cast<size_t>(Axres) + static_cast<size_t>(x)] =
        static_cast<uint32_t>(k) + 1;
}

void dxf_point_5(int x, int y, int k, uint32_t* buffer) {
  for (int j = -2; j <= 2; j++)
    for (int i = -2; i <= 2; i++)
      if (abs(i) != 2 || abs(j) != 2) dxf_pixel(x + i, y + j, k, buffer);
}

void dxf_point(int x, int y, int k, uint32_t* buffer, double width) {
  put(x, y, k, buffer, stamp_size(width));
}

void DrawAbuf_dxf(int xc, int yc, int eye, int part, int) {
  if (part != 0) return;
  uint32_t* buf = eye == 0 ? Abuffer : A2buffer;
  if (!buf || Axres <= 0 || Ayres <= 0) return;
  const double u = show_dxf_inch ? 0.03937007874015748 : 1.0;
  const double s = fabs(static_cast<double>(new_magn) / camera_pos * u);
  Canvas c{buf, xc, yc, s, stamp_size(0), dxf_origin_x, dxf_origin_y};
  if (!std::isfinite(c.s)) return;
  const int n = dxf_entities_size();
  for (int k = 0; k < n; k++) {
    const dxf_entity_type& e = dxf_entity_list[static_cast<size_t>(k)];
    if (!layer_shown(e.layer)) continue;
    switch (e.kind) {
      case dxf_line:
        bulged(c, e, e.bulge, k);
        break;
      case dxf_vertex:
        if (k == 0)
          straight(c, e, k);
        else
          bulged(c, e, dxf_entity_list[static_cast<size_t>(k) - 1].bulge, k);
        break;
      case dxf_arc:
      case dxf_circle:
        arc(c, e, k);
        break;
      case dxf_ellipse:
        ellipse(c, e, k);
        break;
      default:
        break;
    }
  }
}

void dxf_entity_box(int k, double* box) {
  if (k < 0 || k >= dxf_entities_size()) return;
  const dxf_entity_type& e = dxf_entity_list[static_cast<size_t>(k)];
  Conic q;
  switch (e.kind) {
    case dxf_line:
    case dxf_vertex: {
      const double b = e.kind == dxf_line ? e.bulge
                       : k > 0            ? dxf_entity_list[static_cast<size_t>(k) - 1].bulge
                                          : 0;
      if (bulge_arc(e, b, &q)) {
        widen_by(q, box);
      } else {
        widen_by(e.x1, e.y1, box);
        widen_by(e.x2, e.y2, box);
      }
      break;
    }
    case dxf_arc:
    case dxf_circle:
      if (arc_conic(e, &q)) widen_by(q, box);
      break;
    case dxf_ellipse:
      if (ellipse_conic(e, &q)) widen_by(q, box);
      break;
    default:
      break;
  }
}

int dxf_entities_size() {
  return static_cast<int>(std::min<size_t>(dxf_entity_list.size(), 0x7fffffff));
}

int dxf_get_group(int i) {
  if (i < 0 || i >= dxf_entities_size()) return -1;
  return dxf_entity_list[static_cast<size_t>(i)].layer;
}

}  // namespace dax
