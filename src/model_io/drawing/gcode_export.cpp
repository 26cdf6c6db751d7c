/*
 * Writes the drawing's entity list as a g-code program. Entity numbers are first sorted by layer,
 * keeping drawing order within a layer. Hidden layers and entities with a non-finite value are
 * skipped, and a layer comment is written whenever the layer changes. Lines become a rapid move to
 * their start (only when the tool is not already there) and a G01 cut. Arcs become a rapid move to
 * their start angle and a counter-clockwise G03. Ellipses become two three-point arcs. Writer
 * keeps the tool position between entities, and cb_export_nc writes the file next to the open one.
 */
#include "model_io/drawing/gcode_export.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "core/content.h"
#include "core/filebuf.h"
#include "core/openfile.h"
#include "core/status.h"
#include "core/terminal.h"
#include "core/util.h"
#include "model_io/model_io.h"
#include "render3d/dxf_entity.h"
#include "render3d/groups.h"

namespace dax {

namespace {

// Each move or arc prints one block and records its end point as the current position. The start
// far off the drawing gives a first line its rapid move to its start.
struct Writer {
  FILE* f;
  double cx = -9e9, cy = -9e9;  // current position

  void move(const char* g, double x, double y) {
    fprintf(f, "%s X%.6f Y%.6f\n", g, x, y);
    cx = x, cy = y;
  }
  void arc(const char* g, double x, double y, double i, double j, double r) {
    fprintf(f, "%s X%.6f Y%.6f I%.6f J%.6f R%.6f\n", g, x, y, i, j, r);
    cx = x, cy = y;
  }
};

// L indexes grp_sort, which maps a layer to its group. A layer out of range, or whose group is out
// of range, counts as visible.
bool layer_visible(int L) {
  if (L < 0 || L >= kMaxGroups) return true;
  const int g = grp_sort[L];
  return g < 0 || g >= kMaxGroups || grp_show[g] != 0;
}

// The layer's name as a program comment can hold it: no parenthesis closes the comment early and
// no control character breaks the line.
std::string comment_safe_name(int L) {
  char name[kGroupName];
  get_group_name(L, name);
  std::string s;
  for (const char* p = name; *p; p++) {
    const unsigned char c = static_cast<unsigned char>(*p);
    s += c == '(' || c == ')' || c < 32 || c == 127 ? '_' : static_cast<char>(c);
  }
  return s;
}

bool finite_entity(const dxf_entity_type& e) {
  const double v[] = {e.x1, e.y1, e.x2, e.y2, e.radius, e.raw40, e.angle1, e.angle2};
  for (double d : v)
    if (!std::isfinite(d)) return false;
  return true;
}

// Two circular arcs through three points each of the ellipse x = a cos u, y = b sin u along its
// major axis, u from the start to the end parameter (the end taken above the start).
void ellipse(Writer* w, const dxf_entity_type& e) {
  // The major axis length comes from the (x2, y2) vector and the minor from the ratio in raw40.
  // For example, x2 = 3, y2 = 4 and raw40 = 0.5 give a = 5 and b = 2.5.
  const float a = static_cast<float>(hypot(e.x2, e.y2));
  const float b = a * static_cast<float>(e.raw40);
  if (!(a > 0) || !(b > 0)) {
    say("not handled\n");
    return;
  }
  const float ux = static_cast<float>(e.x2) / a, uy = static_cast<float>(e.y2) / a;
  const double turn = 6.283185307179586;
  double start = fabs(e.angle1) > 100 ? fmod(e.angle1, turn) : e.angle1;
  double end = fabs(e.angle2) > 100 ? fmod(e.angle2, turn) : e.angle2;
  // The end is raised by whole turns until it lies above the start. For example, start 6 and end 1
  // gives floor(5 / 6.283) + 1 = 1 turn, so end = 7.283.
  if (!(start < end)) end += (floor((start - end) / turn) + 1) * turn;
  const float s_deg = static_cast<float>(start * 57.29577951308232);
  const float e_deg = static_cast<float>(end * 57.29577951308232);
  float px[5], py[5];
  // Five points at quarter steps of the parameter: points 0 to 2 and 2 to 4 each carry one arc.
  // The parameter is negated for a mirrored ellipse.
  for (int j = 0; j <= 4; j++) {
    float u = (1 - j / 4.0f) * s_deg + j / 4.0f * e_deg;
    if (e.mirrored) u = -u;
    u *= 0.017453292f;
    const float ca = a * cosf(u), sb = b * sinf(u);
    px[j] = static_cast<float>(e.x1) + ca * ux - sb * uy;
    py[j] = static_cast<float>(e.y1) + ca * uy + sb * ux;
    say("a0=%f a1=%f\n", s_deg, e_deg);
  }
  for (int j = 2; j <= 4; j += 2) {
    const double x0 = px[j - 2], y0 = py[j - 2], xm = px[j - 1], ym = py[j - 1];
    const double x1 = px[j], y1 = py[j];
    double xc = 0, yc = 0, r = 0;
    fit_arc_ctr(x0, y0, xm, ym, x1, y1, &xc, &yc, &r);
    // The sign of this cross product gives the turn direction: negative is clockwise (G02),
    // positive counter-clockwise (G03). A near-zero value means the three points are collinear, so
    // a straight cut is written instead.
    const double o = (xm - x0) * (y1 - ym) - (x1 - xm) * (ym - y0);
    say("====\n%f/%f %f/%f %f/%f\n", x0, y0, xm, ym, x1, y1);
    w->move("G00", x0, y0);
    if (fabs(o) < 1e-8) {
      w->move("G01", x1, y1);
    } else {
      const char* g = o < 0 ? "G02" : "G03";
      w->arc(g, x1, y1, xc, yc, r);
      say("%s X%.6f Y%.6f I%.6f J%.6f R%.6f\n", g, x1, y1, xc, yc, r);
    }
  }
}

}  // namespace

int fit_arc_ctr(double x1, double y1, double x2, double y2, double x3, double y3, double* xc,
                double* yc, double* r) {
  // D is the cross product of the two chords and is zero for collinear points. For example, (1,0),
  // (0,1), (-1,0) give D = -2, which leads to centre (0,0) and r = 1.
  const double D = (x3 - x2) * (y2 - y1) - (x2 - x1) * (y3 - y2);
  if (D == 0) {
    say("D = %e\n", D);
    return 9;
  }
  const double s1 = x1 * x1 + y1 * y1, s2 = x2 * x2 + y2 * y2, s3 = x3 * x3 + y3 * y3;
  *xc = ((y1 - y3) * s2 + (y3 - y2) * s1 + (y2 - y1) * s3) / (2 * D);
  *yc = -((x1 - x3) * s2 + (x3 - x2) * s1 + (x2 - x1) * s3) / (2 * D);
  *r = hypot(*xc - x2, *yc - y2);
  return 0;
}

int write_nc(const char* path) {
  SaySpan span;
  const size_t n = dxf_entity_list.size();
  // The order list holds entity numbers from 1, which is why the comparator and the loop subtract
  // 1.
  std::vector<int64_t> order;
  try {
    order.resize(n);
  } catch (const std::bad_alloc&) {
    set_status("memory error.");
    return 1;
  }
  for (size_t i = 0; i < n; i++) order[i] = static_cast<int64_t>(i) + 1;
  // By layer; within a layer the entities keep their drawing order.
  std::stable_sort(order.begin(), order.end(), [](int64_t p, int64_t q) {
    return dxf_entity_list[static_cast<size_t>(p - 1)].layer <
           dxf_entity_list[static_cast<size_t>(q - 1)].layer;
  });
  FILE* f = dax_fopen(path, "w");
  if (!f) {
    set_status("error saving file.");
    return 2;
  }
  fputs("(nc converted from dxf)\n", f);
  fputs("(IJ coordinates are absolute)\n", f);
  fputs("G90 (absolute IJ coordinates)\n", f);
  fputs("G161 (absolute IJ coordinates)\n", f);
  Writer w{f};
  int last_layer = -9;
  for (int64_t k : order) {
    const dxf_entity_type& e = dxf_entity_list[static_cast<size_t>(k - 1)];
    if (!layer_visible(e.layer)) continue;
    if (e.layer != last_layer) fprintf(f, "(layer %s)\n", comment_safe_name(e.layer).c_str());
    last_layer = e.layer;
    if (!finite_entity(e)) {
      say("not handled\n");
      continue;
    }
    switch (e.kind) {
      case dxf_line:
        // A rapid move is written only when the start is more than 1e-5 (|dx| + |dy|) from the
        // tool, so a chain of lines joined end to end stays one cut.
        if (fabs(e.x1 - w.cx) + fabs(e.y1 - w.cy) > 1e-5) w.move("G00", e.x1, e.y1);
        w.move("G01", e.x2, e.y2);
        break;
      case dxf_arc: {
        const double a1 = e.angle1 * M_PI / 180, a2 = e.angle2 * M_PI / 180;
        w.move("G00", e.x1 + e.radius * cos(a1), e.y1 + e.radius * sin(a1));
        w.arc("G03", e.x1 + e.radius * cos(a2), e.y1 + e.radius * sin(a2), e.x1, e.y1, e.radius);
        break;
      }
      case dxf_ellipse:
        ellipse(&w, e);
        break;
      default:
        say("not handled\n");
        break;
    }
  }
  // Single writes are not checked, so the stream's error flag is tested here along with the result
  // of fclose.
  const bool bad = ferror(f) != 0;
  if (fclose(f) != 0 || bad) {
    set_status("error saving file.");
    return 2;
  }
  return 0;
}

void cb_export_nc(Fl_Widget*, void*) {
  if (!is_content_dxf()) return;
  const std::string path = std::string(openfilename) + ".nc";
  // An existing file is overwritten only when dax_yesno returns 0.
  if (file_exists(path.c_str()) && dax_yesno("file exists, overwrite?") != 0) return;
  write_nc(path.c_str());
}

}  // namespace dax
