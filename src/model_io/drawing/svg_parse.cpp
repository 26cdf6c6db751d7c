// The SVG parser: the in-place XML scanner, the attribute records, attributes and styles,
// numbers, units, colours, transforms, the svg element and the fit of the drawing to its viewBox.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>

#include "model_io/drawing/svg.h"
#include "model_io/drawing/svg_internal.h"

namespace dax {

namespace svg {
float text_x, text_y;
int text_style;
float text_sz;
}  // namespace svg

using svg::text_style;
using svg::text_sz;

namespace {

// strchr also finds the string's terminator when c is 0, so the explicit c != 0 test keeps NUL
// from counting as a blank.
bool is_space(char c) {
  return strchr(" \t\n\v\f\r", c) != nullptr && c != 0;
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Copies at most n - 1 characters of src into dst and ends it.
void copy_cut(char* dst, const char* src, size_t n) {
  size_t k = 0;
  for (; k + 1 < n && src[k]; k++) dst[k] = src[k];
  dst[k] = 0;
}

// ---- The scanner
// ----------------------------------------------------------------------------------

using StartFn = void (*)(void*, const char*, const char**);
using EndFn = void (*)(void*, const char*);
using ContentFn = void (*)(void*, const char*);

// Text between tags reaches the content handler only when it holds something other than blanks,
// and it is passed with its leading blanks removed.
void parse_content(char* s, ContentFn content, void* ud) {
  while (*s && is_space(*s)) s++;
  if (!*s) return;
  if (content) content(ud, s);
}

// Splits one tag's text in place, writing NULs after the name and after each attribute value. A
// tag such as "<path d='...'/>" is both a start and an end, so both handlers run for it.
void parse_element(char* s, StartFn start_el, EndFn end_el, void* ud) {
  // Room for 127 name/value pairs plus the null pair that ends the list.
  const char* attr[2 * 127 + 2];
  int nattr = 0;
  int start = 0, end = 0;
  while (*s && is_space(*s)) s++;
  if (*s == '/') {
    s++;
    end = 1;
  } else {
    start = 1;
  }
  // Processing instructions, comments and declarations ("<?", "<!") reach no handler.
  if (!*s || *s == '?' || *s == '!') return;
  char* name = s;
  while (*s && !is_space(*s)) s++;
  if (*s) *s++ = 0;
  // An end tag's attributes are not read. At most 127 pairs are collected, and any further
  // attributes are dropped.
  while (!end && *s && nattr < 2 * 127) {
    while (*s && is_space(*s)) s++;
    if (!*s) break;
    if (*s == '/') {
      end = 1;
      break;
    }
    char* an = s;
    while (*s && !is_space(*s) && *s != '=') s++;
    if (*s) *s++ = 0;
    while (*s && *s != '"' && *s != '\'') s++;
    if (!*s) break;
    char quote = *s++;
    char* av = s;
    while (*s && *s != quote) s++;
    if (*s) *s++ = 0;
    attr[nattr++] = an;
    attr[nattr++] = av;
  }
  // The handlers walk the list in pairs until a null name, so the terminating pair must always be
  // written, even when no attributes were found.
  attr[nattr++] = nullptr;
  attr[nattr++] = nullptr;
  if (start && start_el) start_el(ud, name, attr);
  if (end && end_el) end_el(ud, name);
}

// Single pass over the writable input: each '<' outside a tag closes the text before it, and each
// '>' inside a tag closes that tag's text. Both are cut off with a NUL, so every handler gets a
// terminated string that points into the input itself.
void parse_xml(char* input, StartFn start_el, EndFn end_el, ContentFn content, void* ud) {
  char* s = input;
  char* mark = s;
  bool in_tag = false;
  while (*s) {
    if (*s == '<' && !in_tag) {
      *s++ = 0;
      parse_content(mark, content, ud);
      mark = s;
      in_tag = true;
    } else if (*s == '>' && in_tag) {
      *s++ = 0;
      parse_element(mark, start_el, end_el, ud);
      mark = s;
      in_tag = false;
    } else {
      s++;
    }
  }
}

}  // namespace

// ---- Matrices
// ---------------------------------------------------------------------------------------

void nsvg__xformIdentity(float* t) {
  // A matrix is {a, b, c, d, e, f}, mapping (x, y) to (a x + c y + e, b x + d y + f), as
  // nsvg__xformPoint shows.
  t[0] = 1, t[1] = 0, t[2] = 0, t[3] = 1, t[4] = 0, t[5] = 0;
}
void nsvg__xformSetTranslation(float* t, float tx, float ty) {
  t[0] = 1, t[1] = 0, t[2] = 0, t[3] = 1, t[4] = tx, t[5] = ty;
}
void nsvg__xformSetScale(float* t, float sx, float sy) {
  t[0] = sx, t[1] = 0, t[2] = 0, t[3] = sy, t[4] = 0, t[5] = 0;
}
namespace {
// Angles are in radians here; the transform parser converts degrees before calling these.
void xform_set_skew_x(float* t, float a) {
  t[0] = 1, t[1] = 0, t[2] = tanf(a), t[3] = 1, t[4] = 0, t[5] = 0;
}
void xform_set_skew_y(float* t, float a) {
  t[0] = 1, t[1] = tanf(a), t[2] = 0, t[3] = 1, t[4] = 0, t[5] = 0;
}
// The rotation puts sin in b and -sin in c. With y pointing down, a positive angle turns x toward
// y.
void xform_set_rotation(float* t, float a) {
  float cs = cosf(a), sn = sinf(a);
  t[0] = cs, t[1] = sn, t[2] = -sn, t[3] = cs, t[4] = 0, t[5] = 0;
}
}  // namespace

// t becomes t followed by s.
void nsvg__xformMultiply(float* t, const float* s) {
  // Example: t a translation by (10, 0) and s a scale by 2 give e = 10 * 2 = 20. The point is
  // translated first and the result is then scaled.
  float t0 = t[0] * s[0] + t[1] * s[2];
  float t2 = t[2] * s[0] + t[3] * s[2];
  float t4 = t[4] * s[0] + t[5] * s[2] + s[4];
  t[1] = t[0] * s[1] + t[1] * s[3];
  t[3] = t[2] * s[1] + t[3] * s[3];
  t[5] = t[4] * s[1] + t[5] * s[3] + s[5];
  t[0] = t0, t[2] = t2, t[4] = t4;
}

// t becomes s followed by t.
void nsvg__xformPremultiply(float* t, const float* s) {
  // The copy lets s stay const and lets t be both an input and the output of the multiply.
  float s2[6];
  memcpy(s2, s, sizeof s2);
  nsvg__xformMultiply(s2, t);
  memcpy(t, s2, sizeof s2);
}

void nsvg__xformInverse(float* inv, const float* t) {
  double det = static_cast<double>(t[0]) * t[3] - static_cast<double>(t[2]) * t[1];
  // A determinant within 1e-6 of zero, or NaN (which fails both tests), gives the identity instead
  // of a division by nearly nothing.
  if (!(det > 1e-6 || det < -1e-6)) {
    nsvg__xformIdentity(inv);
    return;
  }
  double invdet = 1.0 / det;
  inv[0] = static_cast<float>(t[3] * invdet);
  inv[2] = static_cast<float>(-t[2] * invdet);
  inv[4] = static_cast<float>(
      (static_cast<double>(t[2]) * t[5] - static_cast<double>(t[3]) * t[4]) * invdet);
  inv[1] = static_cast<float>(-t[1] * invdet);
  inv[3] = static_cast<float>(t[0] * invdet);
  inv[5] = static_cast<float>(
      (static_cast<double>(t[1]) * t[4] - static_cast<double>(t[0]) * t[5]) * invdet);
}

void nsvg__xformPoint(float* dx, float* dy, float x, float y, const float* t) {
  *dx = x * t[0] + y * t[2] + t[4];
  *dy = x * t[1] + y * t[3] + t[5];
}
void nsvg__xformVec(float* dx, float* dy, float x, float y, const float* t) {
  *dx = x * t[0] + y * t[2];
  *dy = x * t[1] + y * t[3];
}

// ---- Attribute records
// ------------------------------------------------------------------------------

NSVGattrib* nsvg__getAttr(NSVGparser* p) {
  return &p->attr[p->attrHead];
}
// The new record starts as a copy of its parent's, which is how children inherit fill, stroke,
// transform and the rest. At the top of the 128 records no level is added.
void nsvg__pushAttr(NSVGparser* p) {
  if (p->attrHead < kAttrStack - 1) {
    p->attrHead++;
    p->attr[p->attrHead] = p->attr[p->attrHead - 1];
  }
}
// Record 0 holds the defaults and is never popped.
void nsvg__popAttr(NSVGparser* p) {
  if (p->attrHead > 0) p->attrHead--;
}

// ---- Numbers and coordinates
// -------------------------------------------------------------------------

const char* nsvg__parseNumber(const char* s, char* it, int size) {
  // Copies at most size - 1 characters into it but keeps advancing s over the whole number, so a
  // longer number is cut in the buffer while the returned pointer still lands after it.
  const int last = size - 1;
  int i = 0;
  auto put = [&](char c) {
    if (i < last) it[i++] = c;
  };
  if (*s == '-' || *s == '+') put(*s++);
  while (is_digit(*s)) put(*s++);
  if (*s == '.') {
    put(*s++);
    while (is_digit(*s)) put(*s++);
  }
  // An 'e' followed by 'm' or 'x' starts the em or ex unit, not an exponent. For example, "2em"
  // yields "2" and leaves s at "em".
  if ((*s == 'e' || *s == 'E') && s[1] != 'm' && s[1] != 'x') {
    put(*s++);
    if (*s == '-' || *s == '+') put(*s++);
    while (is_digit(*s)) put(*s++);
  }
  it[i] = 0;
  return s;
}

// Parses a sign, integer part, fraction and exponent by hand. Example: "-1.5e2" gives 1 + 5 / 10 =
// 1.5, times 10^2 = 150, with the sign applied last: -150.
double nsvg__atof(const char* s) {
  const char* cur = s;
  double sign = 1.0, res = 0.0;
  bool any = false;
  if (*cur == '+') {
    cur++;
  } else if (*cur == '-') {
    sign = -1;
    cur++;
  }
  if (is_digit(*cur)) {
    double ip = 0;
    while (is_digit(*cur)) ip = ip * 10.0 + (*cur++ - '0');
    res = ip;
    any = true;
  }
  if (*cur == '.') {
    cur++;
    if (is_digit(*cur)) {
      double frac = 0, scale = 1;
      while (is_digit(*cur)) {
        frac = frac * 10.0 + (*cur++ - '0');
        scale *= 10.0;
      }
      res += frac / scale;
      any = true;
    }
  }
  // Text with no digit before or after the point, such as "", "." or "-e5", is 0 and its exponent
  // is not read.
  if (!any) return 0.0;
  if (*cur == 'e' || *cur == 'E') {
    cur++;
    int esign = 1;
    if (*cur == '+') {
      cur++;
    } else if (*cur == '-') {
      esign = -1;
      cur++;
    }
    long ex = 0;
    while (is_digit(*cur)) {
      if (ex < 100000) ex = ex * 10 + (*cur - '0');  // beyond this the power is 0 or infinite
      cur++;
    }
    res *= pow(10.0, static_cast<double>(esign * ex));
  }
  return res * sign;
}

namespace {

// Only the first two characters are compared, so "px" and "pxx" both give px. An empty or unknown
// suffix means user units, which are taken as px.
int parse_units(const char* u) {
  if (u[0] == 'p' && u[1] == 'x') return NSVG_UNITS_PX;
  if (u[0] == 'p' && u[1] == 't') return NSVG_UNITS_PT;
  if (u[0] == 'p' && u[1] == 'c') return NSVG_UNITS_PC;
  if (u[0] == 'm' && u[1] == 'm') return NSVG_UNITS_MM;
  if (u[0] == 'c' && u[1] == 'm') return NSVG_UNITS_CM;
  if (u[0] == 'i' && u[1] == 'n') return NSVG_UNITS_IN;
  if (u[0] == '%') return NSVG_UNITS_PERCENT;
  if (u[0] == 'e' && u[1] == 'm') return NSVG_UNITS_EM;
  if (u[0] == 'e' && u[1] == 'x') return NSVG_UNITS_EX;
  return NSVG_UNITS_USER;
}

}  // namespace

// The value is the leading number and the units are whatever follows it, for example "12.5mm"
// gives 12.5 and mm.
NSVGcoordinate nsvg__parseCoordinateRaw(const char* str) {
  char buf[64];
  const char* rest = nsvg__parseNumber(str, buf, 64);
  NSVGcoordinate c;
  c.value = static_cast<float>(nsvg__atof(buf));
  c.units = parse_units(rest);
  return c;
}

float nsvg__convertToPixels(NSVGparser* p, NSVGcoordinate c, float orig, float length) {
  NSVGattrib* attr = nsvg__getAttr(p);
  switch (c.units) {
    case NSVG_UNITS_USER:
    case NSVG_UNITS_PX:
      return c.value;
    case NSVG_UNITS_PT:
      return c.value / 72.0f * p->dpi;
    case NSVG_UNITS_PC:
      return c.value / 6.0f * p->dpi;
    case NSVG_UNITS_MM:
      return c.value / 25.4f * p->dpi;
    case NSVG_UNITS_CM:
      return c.value / 2.54f * p->dpi;
    case NSVG_UNITS_IN:
      return c.value * p->dpi;
    case NSVG_UNITS_EM:
      // em and ex take the font size of the current attribute record, with ex as 0.52 em.
      return c.value * attr->fontSize;
    case NSVG_UNITS_EX:
      return c.value * attr->fontSize * 0.52f;
    case NSVG_UNITS_PERCENT:
      // Percent is measured from orig along length. Example: 50% with orig 10 and length 200 gives
      // 10 + 0.5 * 200 = 110.
      return orig + c.value / 100.0f * length;
    default:
      return c.value;
  }
}

float nsvg__parseCoordinate(NSVGparser* p, const char* str, float orig, float length) {
  return nsvg__convertToPixels(p, nsvg__parseCoordinateRaw(str), orig, length);
}

float nsvg__actualOrigX(NSVGparser* p) {
  return p->viewMinx;
}
float nsvg__actualOrigY(NSVGparser* p) {
  return p->viewMiny;
}
float nsvg__actualWidth(NSVGparser* p) {
  return p->viewWidth;
}
float nsvg__actualHeight(NSVGparser* p) {
  return p->viewHeight;
}
// The length that percentages of non-directional sizes refer to: sqrt((w² + h²) / 2). Example: a
// 300 x 400 view gives 500 / 1.414 ≈ 353.6.
float nsvg__actualLength(NSVGparser* p) {
  float w = p->viewWidth, h = p->viewHeight;
  return sqrtf(w * w + h * h) / 1.4142135f;
}

// ---- Colours
// ------------------------------------------------------------------------------------------

namespace {

// Red goes in the low byte, giving the 0x00BBGGRR layout of the attribute colours.
uint32_t rgb(unsigned r, unsigned g, unsigned b) {
  return r | g << 8 | b << 16;
}
const uint32_t kGrey = rgb(128, 128, 128);

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Counts up to six hex digits after the '#'; anything else ends the count.
uint32_t parse_color_hex(const char* str) {
  const char* s = str + 1;
  int n = 0;
  while (n < 6 && hex_value(s[n]) >= 0) n++;
  // With five or six digits each field takes two. For example, "#12345" gives 0x12, 0x34 and 0x5.
  if (n >= 5) {
    // Three fields of two digits (the last may have only one).
    unsigned v[3] = {0, 0, 0};
    int k = 0;
    for (int f = 0; f < 3; f++)
      for (int d = 0; d < 2 && k < n; d++, k++) v[f] = v[f] * 16 + hex_value(s[k]);
    return rgb(v[0], v[1], v[2]);
  }
  // Three or four digits are the short form: each of the first three is repeated (times 17), so
  // "#f80" gives 255, 136, 0. Fewer than three digits give grey.
  if (n >= 3) return rgb(hex_value(s[0]) * 17u, hex_value(s[1]) * 17u, hex_value(s[2]) * 17u);
  return kGrey;
}

const char* skip_blanks(const char* s) {
  while (*s && is_space(*s)) s++;
  return s;
}

// "rgb(%u, %u, %u)": three unsigned integers; false when any is missing.
bool parse_rgb_ints(const char* s, unsigned* c) {
  // The text after the third number is not examined.
  for (int k = 0; k < 3; k++) {
    s = skip_blanks(s);
    if (*s == '+') s++;
    if (!is_digit(*s)) return false;
    unsigned long v = 0;
    while (is_digit(*s)) {
      // Digits beyond the cap are still consumed but no longer added, so the value cannot
      // overflow; parse_color_rgb then clamps it to 255.
      if (v < 100000) v = v * 10 + static_cast<unsigned long>(*s - '0');
      s++;
    }
    c[k] = static_cast<unsigned>(v);
    if (k < 2) {
      s = skip_blanks(s);
      if (*s != ',') return false;
      s++;
    }
  }
  return true;
}

// Each field must be a number followed by '%', then ',' after the first two fields and ')' after
// the third.
bool parse_rgb_percent(const char* s, unsigned* c) {
  const char delim[3] = {',', ',', ')'};
  for (int k = 0; k < 3; k++) {
    s = skip_blanks(s);
    if (*s == '+') s++;
    if (!is_digit(*s) && !(*s == '.' && is_digit(s[1]))) return false;
    double v = 0;
    while (is_digit(*s)) v = v * 10 + (*s++ - '0');
    if (*s == '.') {
      if (!is_digit(s[1])) return false;
      s++;
      double scale = 1;
      while (is_digit(*s)) {
        scale /= 10;
        v += (*s++ - '0') * scale;
      }
    }
    if (*s != '%') return false;
    s = skip_blanks(s + 1);
    if (*s != delim[k]) return false;
    s++;
    // Rounds the percentage to a byte. Example: 50% gives floor(127.5 + 0.5) = 128, and anything
    // over 100% is held to 255.
    double x = floor(v * 255.0 / 100.0 + 0.5);
    c[k] = x > 255 ? 255u : static_cast<unsigned>(x);
  }
  return true;
}

uint32_t parse_color_rgb(const char* str) {
  unsigned c[3];
  // Tries the integer form first and, if that fails, reads again from the same start as
  // percentages. "rgb(50%,...)" fails as integers at the '%' and is then read as a percentage.
  if (!parse_rgb_ints(str + 4, c) && !parse_rgb_percent(str + 4, c)) return kGrey;
  for (unsigned& v : c)
    if (v > 255) v = 255;
  return rgb(c[0], c[1], c[2]);
}

}  // namespace

// Only spaces are skipped in front. Hex, rgb() and keywords are tried in that order, and any text
// none of them accepts gives grey.
uint32_t nsvg__parseColor(const char* str) {
  while (*str == ' ') ++str;
  if (*str == '#') return parse_color_hex(str);
  if (strncmp(str, "rgb(", 4) == 0) return parse_color_rgb(str);
  uint32_t c;
  if (svg_named_color(str, &c)) return c;
  return kGrey;
}

namespace {

// Leading spaces and trailing blanks are allowed, so " currentColor " matches but "currentColorX"
// does not.
bool is_current_color(const char* v) {
  while (*v == ' ') v++;
  return strncmp(v, "currentColor", 12) == 0 && *skip_blanks(v + 12) == 0;
}

// ---- Transforms
// ----------------------------------------------------------------------------------------

// The numbers between the '(' and the ')' after str into args. Returns the characters to the
// ')' inclusive, or 0 when there are more numbers than maxNa (the function is then skipped).
// An unclosed list gives 1 and no numbers.
size_t parse_transform_args(const char* str, float* args, int maxNa, int* na) {
  *na = 0;
  const char* ptr = str;
  while (*ptr && *ptr != '(') ++ptr;
  // A missing '(' gives 1 as well, so the caller steps over one character.
  if (!*ptr) return 1;
  const char* end = ptr;
  while (*end && *end != ')') ++end;
  if (!*end) return 1;
  char it[64];
  while (ptr < end) {
    // A number starts at a sign, point or digit. Anything else, such as commas or blanks, only
    // separates numbers, so "10-5" gives the two numbers 10 and -5.
    if (*ptr == '-' || *ptr == '+' || *ptr == '.' || is_digit(*ptr)) {
      if (*na >= maxNa) return 0;
      ptr = nsvg__parseNumber(ptr, it, 64);
      args[(*na)++] = static_cast<float>(nsvg__atof(it));
    } else {
      ++ptr;
    }
  }
  return static_cast<size_t>(end - str) + 1;
}

const float kPi = 3.1415927f;

// One function of a transform list: its matrix into t. Returns the characters read (0: skipped
// for too many numbers) and whether the function gives a matrix.
size_t parse_transform_function(const char* str, float* t, bool* ok) {
  float args[6];
  int na = 0;
  *ok = false;
  size_t len;
  // Names are matched as prefixes at the current position. A function whose argument count is
  // wrong gives no matrix, but its text is still consumed.
  if (strncmp(str, "matrix", 6) == 0) {
    len = parse_transform_args(str, args, 6, &na);
    if (len && na == 6) {
      memcpy(t, args, sizeof(float) * 6);
      *ok = true;
    }
  } else if (strncmp(str, "translate", 9) == 0) {
    len = parse_transform_args(str, args, 2, &na);
    if (len && na >= 1) {
      nsvg__xformSetTranslation(t, args[0], na == 1 ? 0.0f : args[1]);
      *ok = true;
    }
  } else if (strncmp(str, "scale", 5) == 0) {
    len = parse_transform_args(str, args, 2, &na);
    if (len && na >= 1) {
      nsvg__xformSetScale(t, args[0], na == 1 ? args[0] : args[1]);
      *ok = true;
    }
  } else if (strncmp(str, "rotate", 6) == 0) {
    // rotate(a, cx, cy) is built as a move of (cx, cy) to the origin, the rotation, and a move
    // back, each appended after the previous step.
    len = parse_transform_args(str, args, 3, &na);
    if (len && (na == 1 || na == 3)) {
      float m[6];
      nsvg__xformIdentity(t);
      if (na == 3) {
        nsvg__xformSetTranslation(m, -args[1], -args[2]);
        nsvg__xformMultiply(t, m);
      }
      xform_set_rotation(m, args[0] / 180.0f * kPi);
      nsvg__xformMultiply(t, m);
      if (na == 3) {
        nsvg__xformSetTranslation(m, args[1], args[2]);
        nsvg__xformMultiply(t, m);
      }
      *ok = true;
    }
  } else if (strncmp(str, "skewX", 5) == 0) {
    len = parse_transform_args(str, args, 1, &na);
    if (len && na == 1) {
      xform_set_skew_x(t, args[0] / 180.0f * kPi);
      *ok = true;
    }
  } else if (strncmp(str, "skewY", 5) == 0) {
    len = parse_transform_args(str, args, 1, &na);
    if (len && na == 1) {
      xform_set_skew_y(t, args[0] / 180.0f * kPi);
      *ok = true;
    }
  } else {
    return 0;
  }
  return len;
}

}  // namespace

// Each function is put in front of the matrix built so far, so the rightmost function acts on
// points first. Example: "translate(10) scale(2)" takes (1, 0) to (2, 0) and then to (12, 0).
void nsvg__parseTransform(float* xform, const char* str) {
  nsvg__xformIdentity(xform);
  while (*str) {
    float t[6];
    bool ok;
    size_t len = parse_transform_function(str, t, &ok);
    // Text that starts no known function, such as a blank or a comma between functions, is stepped
    // over one character at a time.
    if (len == 0) {
      ++str;
      continue;
    }
    if (ok) nsvg__xformPremultiply(xform, t);
    str += len;
  }
}

// ---- Attributes and styles
// ------------------------------------------------------------------------------

namespace {

// The id is copied after "url(" and an optional '#', up to ')' or 63 characters, into a 64-byte
// field.
void parse_url(char* id, const char* str) {
  str += 4;  // "url("
  if (*str == '#') str++;
  int i = 0;
  while (i < 63 && *str && *str != ')') id[i++] = *str++;
  id[i] = 0;
}

// An unknown keyword falls back to the first value: butt for caps, miter for joins.
char parse_line_cap(const char* s) {
  if (strcmp(s, "butt") == 0) return 0;
  if (strcmp(s, "round") == 0) return 1;
  if (strcmp(s, "square") == 0) return 2;
  return 0;
}
char parse_line_join(const char* s) {
  if (strcmp(s, "miter") == 0) return 0;
  if (strcmp(s, "round") == 0) return 1;
  if (strcmp(s, "bevel") == 0) return 2;
  return 0;
}

// NaN and negative values become 0, and values over 1 become 1.
float parse_opacity(const char* s) {
  float v = static_cast<float>(nsvg__atof(skip_blanks(s)));
  if (!(v > 0.0f)) v = 0.0f;
  if (v > 1.0f) v = 1.0f;
  return v;
}

float parse_miter_limit(const char* s) {
  float v = static_cast<float>(nsvg__atof(skip_blanks(s)));
  return v < 0.0f ? 0.0f : v;
}

// Any value starting with 'n' is taken as "none" and gives no dashes.
int parse_stroke_dash_array(NSVGparser* p, const char* str, float* dashes) {
  if (*str == 'n') return 0;
  int count = 0;
  float sum = 0;
  char item[64];
  while (*str) {
    str = nsvg__getNextPathItem(str, item);
    if (!*item) break;
    // Only the first 8 lengths are kept; the rest are read and dropped. Percentages are measured
    // against nsvg__actualLength.
    if (count < 8)
      dashes[count++] = fabsf(nsvg__parseCoordinate(p, item, 0.0f, nsvg__actualLength(p)));
  }
  for (int i = 0; i < count; i++) sum += dashes[i];
  // Lengths that add up to nothing would give no visible pattern, so the line is left solid.
  if (!(sum > 1e-6f)) count = 0;
  return count;
}

// A paint value (fill or stroke) into its kind, gradient id, colour and currentColor flag.
void parse_paint(const char* value, char* kind, char* gradient, uint32_t* color, char* current) {
  // The kind follows the 0/1/2 values of hasFill and hasStroke.
  if (strcmp(value, "none") == 0) {
    *kind = 0;
  } else if (strncmp(value, "url(", 4) == 0) {
    *kind = 2;
    parse_url(gradient, value);
  } else {
    *kind = 1;
    *current = is_current_color(value);
    if (!*current) *color = nsvg__parseColor(value);
  }
}

}  // namespace

// Writes into the current attribute record and returns 1 when the name is handled here. parse_svg
// relies on the 0 for the names it handles itself.
int nsvg__parseAttr(NSVGparser* p, const char* name, const char* value) {
  NSVGattrib* attr = nsvg__getAttr(p);
  // Only "end" is taken from this attribute; any other value leaves text_style as it was. This
  // attribute is not stored in the record.
  if (strcmp(name, "text-anchor") == 0) {
    if (strstr(value, "end")) text_style = 2;
    return 1;
  }
  if (strcmp(name, "style") == 0) {
    nsvg__parseStyle(p, value);
  } else if (strcmp(name, "display") == 0) {
    if (strcmp(value, "none") == 0) attr->visible = 0;
  } else if (strcmp(name, "fill") == 0) {
    parse_paint(value, &attr->hasFill, attr->fillGradient, &attr->fillColor, &attr->fillCurrent);
  } else if (strcmp(name, "opacity") == 0) {
    attr->opacity = parse_opacity(value);
  } else if (strcmp(name, "fill-opacity") == 0) {
    attr->fillOpacity = parse_opacity(value);
  } else if (strcmp(name, "stroke") == 0) {
    parse_paint(value, &attr->hasStroke, attr->strokeGradient, &attr->strokeColor,
                &attr->strokeCurrent);
  } else if (strcmp(name, "stroke-width") == 0) {
    attr->strokeWidth = nsvg__parseCoordinate(p, value, 0.0f, nsvg__actualLength(p));
  } else if (strcmp(name, "stroke-dasharray") == 0) {
    attr->strokeDashCount = parse_stroke_dash_array(p, value, attr->strokeDashArray);
  } else if (strcmp(name, "stroke-dashoffset") == 0) {
    attr->strokeDashOffset = nsvg__parseCoordinate(p, value, 0.0f, nsvg__actualLength(p));
  } else if (strcmp(name, "stroke-opacity") == 0) {
    attr->strokeOpacity = parse_opacity(value);
  } else if (strcmp(name, "stroke-linecap") == 0) {
    attr->strokeLineCap = parse_line_cap(value);
  } else if (strcmp(name, "stroke-linejoin") == 0) {
    attr->strokeLineJoin = parse_line_join(value);
  } else if (strcmp(name, "stroke-miterlimit") == 0) {
    attr->miterLimit = parse_miter_limit(value);
  } else if (strcmp(name, "fill-rule") == 0) {
    attr->fillRule = strcmp(value, "evenodd") == 0 ? 1 : 0;
  } else if (strcmp(name, "font-size") == 0) {
    attr->fontSize = nsvg__parseCoordinate(p, value, 0.0f, nsvg__actualLength(p));
    // The parser-wide text size follows the last font-size parsed on any element.
    text_sz = attr->fontSize;
  } else if (strcmp(name, "font-weight") == 0) {
    attr->bold = strcmp(value, "bold") == 0 ? 1 : 0;
  } else if (strcmp(name, "transform") == 0) {
    // The element's own transform comes first and the inherited one is appended after it, so the
    // element's matrix acts on points before its parents' matrices do.
    float xform[6];
    nsvg__parseTransform(xform, value);
    nsvg__xformMultiply(xform, attr->xform);
    memcpy(attr->xform, xform, sizeof xform);
  } else if (strcmp(name, "stop-color") == 0) {
    attr->stopCurrent = is_current_color(value);
    if (!attr->stopCurrent) attr->stopColor = nsvg__parseColor(value);
  } else if (strcmp(name, "stop-opacity") == 0) {
    attr->stopOpacity = parse_opacity(value);
  } else if (strcmp(name, "offset") == 0) {
    // Percent is measured against a length of 1, so "50%" becomes 0.5, as does "0.5".
    attr->stopOffset = nsvg__parseCoordinate(p, value, 0.0f, 1.0f);
  } else if (strcmp(name, "color") == 0) {
    // currentColor here keeps the inherited colour.
    if (!is_current_color(value)) attr->color = nsvg__parseColor(value);
  } else if (strcmp(name, "id") == 0) {
    copy_cut(attr->id, value, 64);
  } else {
    return 0;
  }
  return 1;
}

namespace {

// The name runs up to the first ':' with its trailing blanks removed. The value starts after the
// ':' and blanks. Each is cut to 511 characters.
void parse_name_value(NSVGparser* p, const char* start, const char* end) {
  const char* str = start;
  while (str < end && *str != ':') ++str;
  const char* val = str;
  // Right-trim the name.
  while (str > start && (*str == ':' || is_space(*str))) --str;
  ++str;
  size_t n = static_cast<size_t>(str - start);
  if (n > 511) n = 511;
  char name[512];
  memcpy(name, start, n);
  name[n] = 0;
  while (val < end && (*val == ':' || is_space(*val))) ++val;
  n = static_cast<size_t>(end - val);
  if (n > 511) n = 511;
  char value[512];
  memcpy(value, val, n);
  value[n] = 0;
  nsvg__parseAttr(p, name, value);
}

}  // namespace

void nsvg__parseStyle(NSVGparser* p, const char* str) {
  // Inside a text element the style decides the anchor on its own; a style without one of these
  // exact texts resets it to start. Spacing such as "text-anchor: end" does not match here.
  if (p->textFlag) {
    if (strstr(str, "text-anchor:middle"))
      text_style = 1;
    else if (strstr(str, "text-anchor:end"))
      text_style = 2;
    else
      text_style = 0;
  }
  // Declarations are split at ';'. Leading blanks, trailing blanks and trailing ';' are trimmed,
  // and empty declarations are skipped.
  while (*str) {
    while (*str && is_space(*str)) ++str;
    const char* start = str;
    while (*str && *str != ';') ++str;
    const char* end = str;
    while (end > start && (end[-1] == ';' || is_space(end[-1]))) --end;
    if (end > start) parse_name_value(p, start, end);
    if (*str) ++str;
  }
}

// The list ends at the null name that parse_element always writes.
void nsvg__parseAttribs(NSVGparser* p, const char** attr) {
  for (int i = 0; attr[i]; i += 2) {
    if (strcmp(attr[i], "style") == 0)
      nsvg__parseStyle(p, attr[i + 1]);
    else
      nsvg__parseAttr(p, attr[i], attr[i + 1]);
  }
}

// ---- The svg element and the dispatch
// -------------------------------------------------------------------

namespace {

// Attributes that nsvg__parseAttr accepts (style, transform, id, paints) go into the current
// record; only the remaining ones are handled here.
void parse_svg(NSVGparser* p, const char** attr) {
  for (int i = 0; attr[i]; i += 2) {
    if (nsvg__parseAttr(p, attr[i], attr[i + 1])) continue;
    const char* v = attr[i + 1];
    if (strcmp(attr[i], "width") == 0) {
      // Width and height take no percentage base, so a percentage gives 0, as if the size were not
      // given.
      p->image->width = nsvg__parseCoordinate(p, v, 0.0f, 0.0f);
    } else if (strcmp(attr[i], "height") == 0) {
      p->image->height = nsvg__parseCoordinate(p, v, 0.0f, 0.0f);
    } else if (strcmp(attr[i], "viewBox") == 0) {
      // The four viewBox numbers may be separated by blanks, commas or '%'.
      float* fields[4] = {&p->viewMinx, &p->viewMiny, &p->viewWidth, &p->viewHeight};
      const char* s = v;
      char buf[64];
      for (float* f : fields) {
        while (*s && (is_space(*s) || *s == '%' || *s == ',')) s++;
        if (!*s) return;  // the rest of the element's attributes are not read
        s = nsvg__parseNumber(s, buf, 64);
        *f = static_cast<float>(nsvg__atof(buf));
      }
    } else if (strcmp(attr[i], "preserveAspectRatio") == 0) {
      // Any alignment word not found keeps the xMid/yMid defaults that create_parser sets.
      // alignType 1 means meet and 2 means slice.
      if (strstr(v, "none")) {
        p->alignType = 0;
      } else {
        if (strstr(v, "xMin"))
          p->alignX = 0;
        else if (strstr(v, "xMid"))
          p->alignX = 1;
        else if (strstr(v, "xMax"))
          p->alignX = 2;
        if (strstr(v, "yMin"))
          p->alignY = 0;
        else if (strstr(v, "yMid"))
          p->alignY = 1;
        else if (strstr(v, "yMax"))
          p->alignY = 2;
        p->alignType = strstr(v, "slice") ? 2 : 1;
      }
    }
  }
}

void start_element(void* ud, const char* el, const char** attr) {
  NSVGparser* p = static_cast<NSVGparser*>(ud);
  // Inside defs only gradients and their stops are read; shapes there are not drawn.
  if (p->defsFlag) {
    if (strcmp(el, "linearGradient") == 0)
      nsvg__parseGradient(p, attr, 2);
    else if (strcmp(el, "radialGradient") == 0)
      nsvg__parseGradient(p, attr, 3);
    else if (strcmp(el, "stop") == 0)
      nsvg__parseGradientStop(p, attr);
    return;
  }
  // A g record stays pushed until its end tag pops it, so its attributes reach all its children.
  // Self-closing tags get their end handler too, so the pair stays balanced.
  if (strcmp(el, "g") == 0) {
    nsvg__pushAttr(p);
    nsvg__parseAttribs(p, attr);
  } else if (strcmp(el, "path") == 0) {
    // Shapes push around their own parse so that their attributes do not reach the elements after
    // them.
    nsvg__pushAttr(p);
    nsvg__parsePath(p, attr);
    nsvg__popAttr(p);
  } else if (strcmp(el, "rect") == 0) {
    nsvg__pushAttr(p);
    nsvg__parseRect(p, attr);
    nsvg__popAttr(p);
  } else if (strcmp(el, "circle") == 0) {
    nsvg__pushAttr(p);
    nsvg__parseCircle(p, attr);
    nsvg__popAttr(p);
  } else if (strcmp(el, "ellipse") == 0) {
    nsvg__pushAttr(p);
    nsvg__parseEllipse(p, attr);
    nsvg__popAttr(p);
  } else if (strcmp(el, "line") == 0) {
    nsvg__pushAttr(p);
    nsvg__parseLine(p, attr);
    nsvg__popAttr(p);
  } else if (strcmp(el, "polyline") == 0) {
    nsvg__pushAttr(p);
    nsvg__parsePoly(p, attr, 0);
    nsvg__popAttr(p);
  } else if (strcmp(el, "polygon") == 0) {
    nsvg__pushAttr(p);
    nsvg__parsePoly(p, attr, 1);
    nsvg__popAttr(p);
  } else if (strcmp(el, "image") == 0) {
    nsvg__parseImage(p, attr);
  } else if (strcmp(el, "text") == 0) {
    nsvg__parseText(p, attr);
  } else if (strcmp(el, "linearGradient") == 0) {
    nsvg__parseGradient(p, attr, 2);
  } else if (strcmp(el, "radialGradient") == 0) {
    nsvg__parseGradient(p, attr, 3);
  } else if (strcmp(el, "stop") == 0) {
    nsvg__parseGradientStop(p, attr);
  } else if (strcmp(el, "defs") == 0) {
    p->defsFlag = 1;
  } else if (strcmp(el, "svg") == 0) {
    parse_svg(p, attr);
  }
}

// Only g, defs and text keep state until their end tag; all other end tags are ignored.
void end_element(void* ud, const char* el) {
  NSVGparser* p = static_cast<NSVGparser*>(ud);
  if (strcmp(el, "g") == 0)
    nsvg__popAttr(p);
  else if (strcmp(el, "defs") == 0)
    p->defsFlag = 0;
  else if (strcmp(el, "text") == 0)
    nsvg__endText(p);
}

// ---- The fit to the viewBox
// --------------------------------------------------------------------------------

float view_align(float content, float container, int type) {
  // Offset that places content within container. Example: content 100 in a container of 300 gives
  // 0 for min, 200 for max and 100 for mid.
  if (type == 0) return 0.0f;                 // min
  if (type == 2) return container - content;  // max
  return (container - content) * 0.5f;        // mid
}

// Appends the fit's translation and then its scale to the gradient's matrix and stores the
// inverse, which takes fitted px back into the gradient's space.
void scale_gradient(NSVGgradient* grad, float tx, float ty, float sx, float sy) {
  float t[6];
  nsvg__xformSetTranslation(t, tx, ty);
  nsvg__xformMultiply(grad->xform, t);
  nsvg__xformSetScale(t, sx, sy);
  nsvg__xformMultiply(grad->xform, t);
  float inv[6];
  nsvg__xformInverse(inv, grad->xform);
  memcpy(grad->xform, inv, sizeof inv);
}

// Maps every point, bound, gradient and stroke length from user units into the output units. The
// mapping is x' = (x + tx) * sx, and likewise for y.
void scale_to_viewbox(NSVGparser* p, const char* units) {
  NSVGimage* img = p->image;
  // The union of all shape bounds; it stays all zero for a drawing with no shapes.
  float bounds[4] = {0, 0, 0, 0};
  bool first = true;
  for (NSVGshape* s = img->shapes; s; s = s->next) {
    if (first) {
      memcpy(bounds, s->bounds, sizeof bounds);
      first = false;
    } else {
      bounds[0] = fminf(bounds[0], s->bounds[0]);
      bounds[1] = fminf(bounds[1], s->bounds[1]);
      bounds[2] = fmaxf(bounds[2], s->bounds[2]);
      bounds[3] = fmaxf(bounds[3], s->bounds[3]);
    }
  }
  // A viewWidth of 0 means no viewBox was given, because the parser starts zeroed. The width then
  // comes from the svg element's width or, failing that, from the content's extent.
  if (p->viewWidth == 0) {
    if (img->width > 0) {
      p->viewWidth = img->width;
    } else {
      p->viewMinx = bounds[0];
      p->viewWidth = bounds[2] - bounds[0];
    }
  }
  if (p->viewHeight == 0) {
    if (img->height > 0) {
      p->viewHeight = img->height;
    } else {
      p->viewMiny = bounds[1];
      p->viewHeight = bounds[3] - bounds[1];
    }
  }
  // A missing width or height is taken from the view, which gives a scale of 1 on that axis.
  if (img->width == 0) img->width = p->viewWidth;
  if (img->height == 0) img->height = p->viewHeight;

  float tx = -p->viewMinx, ty = -p->viewMiny;
  float sx = p->viewWidth > 0 ? img->width / p->viewWidth : 0;
  float sy = p->viewHeight > 0 ? img->height / p->viewHeight : 0;
  NSVGcoordinate one = {1.0f, parse_units(units)};
  float unit_px = nsvg__convertToPixels(p, one, 0.0f, 1.0f);
  // The result is divided by the size of one requested unit, so "px" leaves it unchanged and "mm"
  // at 96 dpi multiplies it by 25.4 / 96.
  float us = unit_px != 0 ? 1.0f / unit_px : 1.0f;
  if (p->alignType == 1 || p->alignType == 2) {
    // Meet takes the smaller scale so the whole view fits; slice takes the larger so the view
    // fills the image. Example: a 200 x 100 image with viewBox 0 0 100 100 gives sx 2 and sy 1.
    // Meet uses 1 and centres the content with tx += (200 - 100) / 2 / 1 = 50.
    sx = sy = p->alignType == 1 ? fminf(sx, sy) : fmaxf(sx, sy);
    // A view of no size has no scale to align by.
    if (sx != 0) {
      // The offset is in output units and is divided by the scale, because tx is added before the
      // multiply.
      tx += view_align(p->viewWidth * sx, img->width, p->alignX) / sx;
      ty += view_align(p->viewHeight * sy, img->height, p->alignY) / sy;
    }
  }
  sx *= us;
  sy *= us;
  // Stroke widths and dashes have no direction, so they are scaled by the mean of the two axis
  // scales.
  float avgs = (sx + sy) / 2.0f;
  for (NSVGshape* s = img->shapes; s; s = s->next) {
    s->bounds[0] = (s->bounds[0] + tx) * sx;
    s->bounds[1] = (s->bounds[1] + ty) * sy;
    s->bounds[2] = (s->bounds[2] + tx) * sx;
    s->bounds[3] = (s->bounds[3] + ty) * sy;
    for (NSVGpath* path = s->paths; path; path = path->next) {
      path->bounds[0] = (path->bounds[0] + tx) * sx;
      path->bounds[1] = (path->bounds[1] + ty) * sy;
      path->bounds[2] = (path->bounds[2] + tx) * sx;
      path->bounds[3] = (path->bounds[3] + ty) * sy;
      for (int i = 0; i < path->npts; i++) {
        float* pt = &path->pts[i * 2];
        pt[0] = (pt[0] + tx) * sx;
        pt[1] = (pt[1] + ty) * sy;
      }
    }
    if (s->fill.type == 2 || s->fill.type == 3) scale_gradient(s->fill.gradient, tx, ty, sx, sy);
    if (s->stroke.type == 2 || s->stroke.type == 3)
      scale_gradient(s->stroke.gradient, tx, ty, sx, sy);
    s->strokeWidth *= avgs;
    s->strokeDashOffset *= avgs;
    for (int i = 0; i < s->strokeDashCount; i++) s->strokeDashArray[i] *= avgs;
  }
}

NSVGparser* create_parser() {
  // The empty parentheses zero every field, including attrHead, defsFlag and viewWidth, whose 0
  // tells scale_to_viewbox that no viewBox was given. The calloc'd image starts at width and
  // height 0 for the same reason.
  NSVGparser* p = new (std::nothrow) NSVGparser();
  if (!p) return nullptr;
  p->image = static_cast<NSVGimage*>(calloc(1, sizeof(NSVGimage)));
  if (!p->image) {
    delete p;
    return nullptr;
  }
  // Record 0 holds the defaults: black fill, no stroke (hasStroke stays 0), stroke width 1, miter
  // limit 4 and full opacity.
  NSVGattrib& a = p->attr[0];
  memset(&a, 0, sizeof a);
  nsvg__xformIdentity(a.xform);
  a.fillColor = 0;
  a.strokeColor = 0;
  a.opacity = 1;
  a.fillOpacity = 1;
  a.strokeOpacity = 1;
  a.stopOpacity = 1;
  a.strokeWidth = 1;
  a.strokeLineJoin = 0;
  a.strokeLineCap = 0;
  a.miterLimit = 4;
  a.fillRule = 0;
  a.hasFill = 1;
  a.visible = 1;
  a.color = 0;
  // An svg element without preserveAspectRatio is fitted as "xMidYMid meet".
  p->alignX = 1;
  p->alignY = 1;
  p->alignType = 1;
  return p;
}

// Frees what the parser still owns. nsvgParse detaches the image first, so the result it returns
// is not freed here.
void delete_parser(NSVGparser* p) {
  if (!p) return;
  nsvg__deletePaths(p->plist);
  nsvg__deleteGradientData(p->gradients);
  nsvg__deleteImage(p->image);
  free(p->pts);
  delete p;
}

}  // namespace

// The steps run in order: scan, report text the stroke font could not draw, fit to the viewBox,
// then detach the image. The input text is cut up with NULs as it is scanned.
NSVGimage* nsvgParse(char* input, const char* units, float dpi) {
  NSVGparser* p = create_parser();
  if (!p) return nullptr;
  p->dpi = dpi;
  parse_xml(input, start_element, end_element, nsvg__content, p);
  report_unhandled_text(p);
  scale_to_viewbox(p, units);
  NSVGimage* ret = p->image;
  p->image = nullptr;
  delete_parser(p);
  return ret;
}

// The file's size comes from seeking to its end. It is read whole into a NUL-terminated buffer for
// the in-place scanner, and a short read gives null without parsing.
NSVGimage* nsvgParseFromFile(const char* path, const char* units, float dpi) {
  FILE* fp = fopen(path, "rb");
  if (!fp) return nullptr;
  NSVGimage* img = nullptr;
  char* data = nullptr;
  long size = -1;
  if (fseek(fp, 0, SEEK_END) == 0) size = ftell(fp);
  if (size >= 0 && fseek(fp, 0, SEEK_SET) == 0) {
    data = static_cast<char*>(malloc(static_cast<size_t>(size) + 1));
    if (data && fread(data, 1, static_cast<size_t>(size), fp) == static_cast<size_t>(size)) {
      data[size] = 0;
      img = nsvgParse(data, units, dpi);
    }
  }
  free(data);
  fclose(fp);
  return img;
}

void nsvgDelete(NSVGimage* img) {
  nsvg__deleteImage(img);
}

// Deep copy of one path: its own array of points, the same count, closed flag and bounds.
NSVGpath* nsvgDuplicatePath(NSVGpath* path) {
  if (!path) return nullptr;
  NSVGpath* res = static_cast<NSVGpath*>(calloc(1, sizeof(NSVGpath)));
  if (!res) return nullptr;
  res->pts = static_cast<float*>(malloc(static_cast<size_t>(path->npts) * 2 * sizeof(float)));
  if (!res->pts) {
    free(res);
    return nullptr;
  }
  memcpy(res->pts, path->pts, static_cast<size_t>(path->npts) * 2 * sizeof(float));
  res->npts = path->npts;
  res->closed = path->closed;
  memcpy(res->bounds, path->bounds, sizeof res->bounds);
  // The copy is not linked to the original's list, so it can be put into another list on its own.
  res->next = nullptr;
  return res;
}

}  // namespace dax
