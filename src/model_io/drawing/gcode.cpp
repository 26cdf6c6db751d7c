#include "model_io/drawing/gcode.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <new>

#include "core/bytes.h"
#include "core/content.h"
#include "core/display.h"
#include "core/filebuf.h"
#include "core/openfile.h"
#include "core/terminal.h"
#include "core/util.h"
#include "core/wait_pointer.h"
#include "render3d/camera.h"
#include "render3d/colour_schemes.h"
#include "render3d/dxf_entity.h"
#include "render3d/dxf_raster.h"
#include "render3d/frame.h"
#include "render3d/groups.h"
#include "render3d/navigate.h"
#include "render3d/palette.h"
#include "render3d/raster_dispatch.h"
#include "render3d/render3d.h"
#include "render3d/scene.h"

namespace dax {

namespace {

constexpr int kNcLine = 1000;  // bytes of the line buffer, NUL included

// The whole file buffer as one checked span.
struct Text {
  const unsigned char* p = nullptr;
  uint64_t n = 0;
};
Text file_text() {
  ByteReader r = bin_reader();
  Text t;
  t.n = r.left();
  t.p = t.n ? r.take(t.n) : nullptr;
  if (!t.p) t.n = 0;
  return t;
}

bool contains(const Text& t, const char* s) {
  const size_t len = strlen(s);
  if (!t.p || t.n < len) return false;
  const unsigned char* end = t.p + t.n;
  return std::search(t.p, end, s, s + len) != end;
}

// The modal words of a program. An arc's centre comes from R when the last line that gave R, I
// or J gave R; from I and J otherwise.
struct Words {
  int g = -1;
  double x = 0, y = 0, i = 0, j = 0, r = 0;
  bool r_form = false;
};

// A number after a word letter: an optional '-', digits, optionally '.' and digits. Returns the
// characters taken (0 when there is no number).
int number(const char* s, double* v) {
  int k = 0;
  if (s[k] == '-') k++;
  int digits = 0;
  while (s[k] >= '0' && s[k] <= '9') k++, digits++;
  if (s[k] == '.') {
    k++;
    while (s[k] >= '0' && s[k] <= '9') k++, digits++;
  }
  if (!digits) return 0;
  char buf[kNcLine];
  memcpy(buf, s, static_cast<size_t>(k));
  buf[k] = 0;
  *v = strtod(buf, nullptr);
  return k;
}

// The words of one line into w; "(" starts a comment to the end of the line. True when the line
// holds a word that moves the tool or steers its moves (X, Y, I, J, R or G).
bool scan_words(const char* s, Words* w) {
  bool motion = false, r_word = false, ij_word = false;
  for (size_t k = 0; s[k];) {
    const char c = static_cast<char>(s[k] & ~0x20);  // upper case for letters
    if (s[k] == '(') break;
    if (strchr("XYZIJRGNFSM", c) && (s[k] | 0x20) >= 'a' && (s[k] | 0x20) <= 'z') {
      size_t at = k + 1;
      while (s[at] == '=' || s[at] == ' ' || s[at] == '\t') at++;
      double v = 0;
      const int took = number(s + at, &v);
      if (!took) {
        k++;
        continue;
      }
      k = at + static_cast<size_t>(took);
      motion = motion || strchr("XYIJRG", c);
      r_word = r_word || c == 'R';
      ij_word = ij_word || c == 'I' || c == 'J';
      switch (c) {
        case 'X':
          w->x = v;
          break;
        case 'Y':
          w->y = v;
          break;
        case 'I':
          w->i = v;
          break;
        case 'J':
          w->j = v;
          break;
        case 'R':
          w->r = v;
          break;
        case 'G':
          // Read as an integer: G01 is 1, G2.5 is 2.
          w->g = v > 1e6 ? 1000000 : v < -1e6 ? -1000000 : static_cast<int>(v);
          break;
        default:
          break;  // Z, N, F, S and M are read and not used
      }
      continue;
    }
    k++;
  }
  if (r_word || ij_word) w->r_form = r_word;
  return motion;
}

double deg(double dy, double dx) {
  double a = atan2(dy, dx) * 180 / M_PI;
  if (a < 0) a += 360;
  return a;
}

struct NcReader {
  bool ij_rel = true, g161 = false;
  Words w;
  double px = 0, py = 0;  // previous tool position
  double lx = 0, ly = 0;  // end of the last straight move
  int line = 0;
  bool full = false;  // memory ran out

  void store(dxf_entity_type e) {
    if (full) return;
    e.layer = 0;
    e.colour = 0;
    e.valid = 1;
    e.src_line = line;
    if (AddBall(100, e.x2, e.y2, 0) != 0) {
      full = true;
      return;
    }
    try {
      dxf_entity_list.push_back(e);
    } catch (const std::bad_alloc&) {
      full = true;
      return;
    }
    n_atoms++;
    set_zero_charge(n_atoms - 1);
  }

  void straight(double x, double y) {
    dxf_entity_type e{};
    e.kind = dxf_line;
    e.x1 = px, e.y1 = py, e.x2 = x, e.y2 = y;
    lx = x, ly = y;
    store(e);
  }

  void arc(int g) {
    const double ex = w.x, ey = w.y;
    const bool by_radius = w.r_form && w.r > 0;
    double cx = w.i + (ij_rel ? px : 0), cy = w.j + (ij_rel ? py : 0);
    double r = by_radius ? w.r : hypot(px - cx, py - cy);
    if (!by_radius && !(r > 0)) {
      if (g == 3 || ij_rel) return;
      r = 0;  // a clockwise arc of no radius about an absolute centre
    }
    if (by_radius) {
      const double dx = ex - px, dy = ey - py, c = hypot(dx, dy);
      const double h2 = w.r * w.r - c * c / 4;
      // No centre lies at that radius from both ends (or the ends coincide): a straight move.
      if (!(c > 0) || !(h2 >= 0) || !std::isfinite(h2)) return straight(ex, ey);
      const double h = sqrt(h2), nx = -dy / c, ny = dx / c;  // left of P -> E
      const double side = g == 3 ? 1 : -1;
      cx = (px + ex) / 2 + side * h * nx;
      cy = (py + ey) / 2 + side * h * ny;
    }
    const double a = deg(py - cy, px - cx), b = deg(ey - cy, ex - cx);
    if (line == 198 && g == 2) say("ang0 = %f  ang1 = %f\n", a, b);
    dxf_entity_type e{};
    e.kind = dxf_arc;
    e.x1 = cx, e.y1 = cy, e.radius = r;
    e.angle1 = g == 3 ? a : b;
    e.angle2 = g == 3 ? b : a;
    e.x2 = lx, e.y2 = ly;
    store(e);
  }

  void interpret(char* s) {
    line++;
    if (line == 1 && strstr(s, "Slic3r")) return;
    // A line that starts with ';' or '#' is a comment: its words still become the modal values.
    // After code, the comment is cut off and the rest is read.
    const size_t lead = strspn(s, " \t");
    const size_t cut = strcspn(s, ";#");
    if (s[cut] && cut == lead) {
      scan_words(s, &w);
      return;
    }
    s[cut] = 0;
    const bool motion = scan_words(s, &w);
    char flag = 0;
    int value = 0;
    scan_gcode(s, &flag, &value);
    if (n_atoms >= atoms_allocated - 19)
      AllocMoreAtoms(std::max(n_atoms + 200, n_atoms + n_atoms / 5));
    // A line of no such word ("%", a program number, a feed or a spindle speed alone) moves
    // nothing: the modal G does not repeat the last move.
    if (!motion) return;
    if (s[0] == 'M' || s[0] == ';') {
      px = w.x, py = w.y;
      return;
    }
    switch (w.g) {
      case 1:
        straight(w.x, w.y);
        break;
      case 2:
      case 3:
        arc(w.g);
        break;
      case 28:
        px = py = 0;
        w.i = w.j = w.r = 0;
        w.g = -1;
        return;
      case 90:
      case 91:
        if (!g161) ij_rel = w.g == 91;
        break;
      case 161:
      case 162:
        if (g161) ij_rel = w.g == 162;
        break;
      default:
        break;
    }
    px = w.x, py = w.y;
  }
};

// The smallest extent a program is fitted to (drawing units): a program that stays at one point.
constexpr double kMinExtent = 0.01;

// Fits the program's own extent, every move and arc as drawn, into the flat view and centres it,
// as the point fit does with the scene's points (5/3 of the view across the larger side).
void fit_program() {
  double box[4] = {HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (int k = 0; k < dxf_entities_size(); k++) dxf_entity_box(k, box);
  if (!(box[0] <= box[2] && box[1] <= box[3])) return;  // nothing drawn: the scene's fit stays
  double w = box[2] - box[0], h = box[3] - box[1];
  if (!(w >= kMinExtent) && !(h >= kMinExtent)) w = h = kMinExtent;
  const double cx = box[0] / 2 + box[2] / 2, cy = box[1] / 2 + box[3] / 2;
  const double W = width > 0 ? width : 1, H = height > 0 ? height : 1;
  const double sc = std::max(w / W, h / H);
  if (!(sc > 0) || !std::isfinite(sc) || !std::isfinite(cx) || !std::isfinite(cy)) return;
  if (!(camera_pos < 0)) camera_pos = -80;
  const double u = show_dxf_inch ? 1 / 25.4 : 1;
  const double s = 1.6666666666666667 / sc;  // double-size pixels per drawing unit
  const double m = s * fabs(static_cast<double>(camera_pos)) / (W * u);
  if (!(m > 0 && m < 1e30)) return;
  magn_user = static_cast<float>(m);
  auto pan = [](double v) {
    const double d = std::max(-1e9, std::min(1e9, v));
    return -2 * static_cast<int>(lround(d / 2));
  };
  dispX = pan(cx * s);
  dispY = pan(cy * s);
}

}  // namespace

void scan_gcode(char*, char*, int*) {}

int OpenNcFile(char*) {
  WaitPointer wait;
  dxf_n_grp = 0;
  SetContent(content_points);
  dxf_entity_list.clear();
  std::vector<tri>().swap(gra_triangles);
  set_persp_coord();
  InitMolData();
  FreeAtoms();
  ClearColor();
  zero_center();
  // The program has one layer; names left by a drawing read before are dropped.
  reset_groups();
  set_content_nc();
  show_surface = 0;
  show_triangles = 0;
  show_dxf = 1;
  dxf_origin_x = dxf_origin_y = 0;  // a program is drawn about the machine's origin
  const uint64_t want = bin_size / 50;
  if (want > 0) AllocMoreAtoms(static_cast<int>(std::min<uint64_t>(want, 50000000)));

  NcReader rd;
  const Text t = file_text();
  if (has_extension(openfilename, "omaxcnc")) {
    rd.ij_rel = true;
  } else if (has_extension(openfilename, "ncp") || has_extension(openfilename, "cnc")) {
    rd.ij_rel = false;
  } else if (has_extension(openfilename, "sncp")) {
    rd.ij_rel = false, rd.g161 = true;
  } else if (has_extension(openfilename, "iso") && contains(t, "NcpProgram")) {
    rd.ij_rel = false, rd.g161 = true;
  }
  if ((contains(t, "WasserDruck") && contains(t, "SandMenge")) || contains(t, "ByJetFlex"))
    rd.g161 = true;

  char buf[kNcLine];
  for (uint64_t pos = 0; pos < t.n && !rd.full;) {
    size_t n = 0;
    while (pos < t.n && t.p[pos] != '\n') {
      if (n < kNcLine - 1) buf[n++] = static_cast<char>(t.p[pos] ? t.p[pos] : ' ');
      pos++;
    }
    pos++;  // the line feed
    buf[n] = 0;
    rd.interpret(buf);
  }

  UseBall = 1;
  colSelection = 410;
  SetRad(100, 0.3f);
  RadMagn = 1;
  RadiusElement();
  ColorUpdate();
  sort_groups();
  AutoZoom(AUTO_PERSP);
  fit_program();
  PaintNew(0, 0, 0, 0);
  return 0;
}

float detect_ascii() {
  const Text t = file_text();
  if (t.n == 0) return 1.0f;
  if (memchr(t.p, 0, t.n - 1)) return 0.0f;
  const uint64_t lf = static_cast<uint64_t>(std::count(t.p, t.p + t.n, '\n'));
  return t.n < 5001 || lf >= t.n / 2000 ? 1.0f : 0.0f;
}

float detect_gcode() {
  if (detect_ascii() < 0.9f) return 0.0f;
  const Text t = file_text();
  uint64_t g = 0, l = 0;
  for (uint64_t k = 0; k < t.n; k++) {
    g += (t.p[k] | 0x20) == 'g';
    l += t.p[k] == '\n';
  }
  return g > 0 && l > 0 && t.n >= 5 * g && t.n >= 5 * l ? 1.0f : 0.0f;
}

}  // namespace dax
