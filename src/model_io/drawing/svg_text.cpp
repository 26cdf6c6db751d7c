// SVG text drawn in the stroke font, and PNG images embedded as data URIs drawn as rectangles of
// 64 colours.
#include <lodepng.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/terminal.h"
#include "core/util.h"
#include "model_io/drawing/stroke_font.h"
#include "model_io/drawing/svg.h"
#include "model_io/drawing/svg_internal.h"

namespace dax {

using svg::text_style;
using svg::text_sz;
using svg::text_x;
using svg::text_y;

namespace {

// Characters (and strings holding them) the stroke font cannot draw whose console lines are
// shown; text in another script would otherwise print a line per byte.
constexpr long kShownUnhandled = 5;

// Embedded pictures above this many pixels are not decoded: each row of the reduced picture
// becomes shapes, so a small file could otherwise ask for gigabytes.
const uint64_t kMaxEmbeddedPixels = 4000000;

void report_png_error(unsigned code) {
  switch (code) {
    case 28:
      say("png signature\n");
      break;
    case 48:
      say("empty data\n");
      break;
    case 57:
      say("invalid crc\n");
      break;
    case 94:
      say("header chung must have size of 13\n");
      break;
    default:
      say("error decoding png (%d)\n", static_cast<int>(code));
      break;
  }
}

void draw_png(NSVGparser* p, const char* b64, float x, float y, float width, float height) {
  const size_t len = strlen(b64);
  if (len > 0x7fffffffu) return;
  // Room for every byte the text can decode to, a trailing partial group included.
  const size_t room = (len + 3) / 4 * 3 + 2;
  unsigned char* bytes = static_cast<unsigned char*>(malloc(room));
  if (!bytes) {
    say("mem err\n");
    return;
  }
  int n = base64_decode(b64, static_cast<unsigned>(len), bytes);
  say("found base64/png image (size %d)\n", n);
  unsigned w = 0, h = 0;
  LodePNGState state;
  lodepng_state_init(&state);
  unsigned err = lodepng_inspect(&w, &h, &state, bytes, static_cast<size_t>(n));
  lodepng_state_cleanup(&state);
  if (err) {
    report_png_error(err);
    free(bytes);
    return;
  }
  if (static_cast<uint64_t>(w) * h > kMaxEmbeddedPixels) {
    say("embedded png too large (%u x %u)\n", w, h);
    free(bytes);
    return;
  }
  unsigned char* px = nullptr;
  err = lodepng_decode24(&px, &w, &h, bytes, static_cast<size_t>(n));
  free(bytes);
  if (err) {
    report_png_error(err);
    free(px);
    return;
  }
  if (h == 0 || w == 0) {
    free(px);
    return;
  }
  int f = 1;
  if (w > 1500 && h > 1500)
    f = 3;
  else if (w > 800 && h > 800)
    f = 2;
  const size_t W = w / f, H = h / f;
  if (f > 1) {
    // The mean of each f x f block, written over the start of the same block.
    for (size_t r = 0; r < H; r++)
      for (size_t c = 0; c < W; c++)
        for (int k = 0; k < 3; k++) {
          unsigned sum = 0;
          for (int dy = 0; dy < f; dy++)
            for (int dx = 0; dx < f; dx++) sum += px[((r * f + dy) * w + c * f + dx) * 3 + k];
          px[(r * W + c) * 3 + k] = static_cast<unsigned char>(sum / (f * f));
        }
  }
  const float pw = width / static_cast<float>(W), ph = height / static_cast<float>(H);
  NSVGattrib* attr = nsvg__getAttr(p);
  auto code_of = [&](size_t r, size_t c) {
    const unsigned char* q = px + (r * W + c) * 3;
    return 16 * (q[0] / 85) + 4 * (q[1] / 85) + q[2] / 85;
  };
  for (size_t r = 0; r < H; r++) {
    size_t s = 0;
    while (s < W) {
      int code = code_of(r, s);
      size_t e = s + 1;
      while (e < W && code_of(r, e) == code) e++;
      attr->fillColor = static_cast<uint32_t>(85 * ((code >> 4) & 3)) |
                        static_cast<uint32_t>(85 * ((code >> 2) & 3)) << 8 |
                        static_cast<uint32_t>(85 * (code & 3)) << 16;
      attr->fillCurrent = 0;
      nsvg__resetPath(p);
      nsvg__moveTo(p, x + s * pw, y + r * ph);
      nsvg__lineTo(p, x + e * pw, y + r * ph);
      nsvg__lineTo(p, x + e * pw, y + (r + 1) * ph);
      nsvg__lineTo(p, x + s * pw, y + (r + 1) * ph);
      nsvg__addPath(p, 1);
      nsvg__addShape(p);
      s = e;
    }
  }
  free(px);
}

}  // namespace

void nsvg__parseImage(NSVGparser* p, const char** attr) {
  nsvg__pushAttr(p);
  nsvg__getAttr(p)->hasFill = 1;
  float x = 0, y = 0, w = 0, h = 0;
  for (int i = 0; attr[i]; i += 2) {
    if (nsvg__parseAttr(p, attr[i], attr[i + 1])) continue;
    const char* n = attr[i];
    const char* v = attr[i + 1];
    if (strcmp(n, "x") == 0) {
      x = nsvg__parseCoordinate(p, v, nsvg__actualOrigX(p), nsvg__actualWidth(p));
    } else if (strcmp(n, "y") == 0) {
      y = nsvg__parseCoordinate(p, v, nsvg__actualOrigY(p), nsvg__actualHeight(p));
    } else if (strcmp(n, "width") == 0) {
      w = nsvg__parseCoordinate(p, v, 0.0f, nsvg__actualWidth(p));
    } else if (strcmp(n, "height") == 0) {
      h = nsvg__parseCoordinate(p, v, 0.0f, nsvg__actualHeight(p));
    } else if (strcmp(n, "xlink:href") == 0) {
      static const char kPrefix[] = "data:image/png;base64,";
      if (strncmp(v, kPrefix, sizeof kPrefix - 1) == 0)
        draw_png(p, v + sizeof kPrefix - 1, x, y, w, h);
    }
  }
  nsvg__popAttr(p);
}

// ---- Text
// ----------------------------------------------------------------------------------------------

void nsvg__parseText(NSVGparser* p, const char** attr) {
  p->textFlag = 1;
  nsvg__pushAttr(p);
  text_x = text_y = 0;
  float x = 0, y = 0;
  for (int i = 0; attr[i]; i += 2) {
    if (nsvg__parseAttr(p, attr[i], attr[i + 1])) continue;
    if (strcmp(attr[i], "x") == 0)
      x = nsvg__parseCoordinate(p, attr[i + 1], nsvg__actualOrigX(p), nsvg__actualWidth(p));
    else if (strcmp(attr[i], "y") == 0)
      y = nsvg__parseCoordinate(p, attr[i + 1], nsvg__actualOrigY(p), nsvg__actualHeight(p));
  }
  text_x = x;
  text_y = y;
}

void nsvg__endText(NSVGparser* p) {
  nsvg__popAttr(p);
  p->textFlag = 0;
}

namespace {

// One stroke of a glyph: an open path and at once a shape of that path, stroked round in the
// text's fill colour.
void glyph_segment(NSVGparser* p, double pen, double u, int gx1, int gy1, int gx2, int gy2) {
  NSVGattrib* attr = nsvg__getAttr(p);
  nsvg__resetPath(p);
  nsvg__moveTo(p, static_cast<float>(pen + gx1 * u / 21 / 1.4),
               static_cast<float>(text_y - gy1 * u / 21 / 1.4));
  nsvg__lineTo(p, static_cast<float>(pen + gx2 * u / 21 / 1.4),
               static_cast<float>(text_y - gy2 * u / 21 / 1.4));
  nsvg__addPath(p, 0);
  if (!p->plist) return;
  if (p->nshapes >= kMaxShapes) {
    nsvg__deletePaths(p->plist);
    p->plist = nullptr;
    return;
  }
  NSVGshape* shape = static_cast<NSVGshape*>(calloc(1, sizeof(NSVGshape)));
  if (!shape) {
    nsvg__deletePaths(p->plist);
    p->plist = nullptr;
    return;
  }
  memcpy(shape->id, attr->id, sizeof shape->id);
  const float* t = attr->xform;
  float scale = (sqrtf(t[0] * t[0] + t[2] * t[2]) + sqrtf(t[1] * t[1] + t[3] * t[3])) * 0.5f;
  shape->opacity = attr->opacity;
  shape->miterLimit = attr->miterLimit;
  shape->fillRule = attr->fillRule;
  shape->strokeDashCount = static_cast<signed char>(attr->strokeDashCount);
  shape->strokeDashOffset = attr->strokeDashOffset * scale;
  for (int i = 0; i < attr->strokeDashCount; i++)
    shape->strokeDashArray[i] = attr->strokeDashArray[i] * scale;
  shape->flags = attr->visible ? 1 : 0;
  shape->fill.type = 0;
  shape->stroke.type = 1;
  uint32_t c = attr->fillCurrent ? attr->color : attr->fillColor;
  shape->stroke.color = c | static_cast<uint32_t>(attr->strokeOpacity * 255) << 24;
  shape->strokeWidth = text_sz / 13.0f * (attr->bold == 1 ? 1.25f : 1.0f);
  shape->strokeLineJoin = 1;
  shape->strokeLineCap = 1;
  shape->paths = p->plist;
  p->plist = nullptr;
  memcpy(shape->bounds, shape->paths->bounds, sizeof shape->bounds);
  nsvg__appendShape(p, shape);
  attr->hasFill = 0;
  attr->hasStroke = 1;
}

}  // namespace

void nsvg__content(void* ud, const char* s) {
  NSVGparser* p = static_cast<NSVGparser*>(ud);
  if (!p->textFlag) return;
  const size_t len = strlen(s);
  const double u = 0.62 * text_sz;
  double pen = text_x;
  if (text_style == 1)
    pen -= len * u * 0.7 * 0.5;
  else if (text_style == 2)
    pen -= len * u * 0.7;
  bool unhandled = false;
  for (size_t i = 0; i < len; i++) {
    const unsigned c = static_cast<unsigned char>(s[i]);
    int code = -1;
    unsigned value = c;
    bool degree = false;
    if (c < 0x80) {
      code = static_cast<int>(c);
    } else if (c == 0xC2 && i + 1 < len) {
      const unsigned d = static_cast<unsigned char>(s[++i]);
      value = d;
      if (d < 0x80) {
        code = static_cast<int>(d);
      } else if (d == 0xB0) {
        code = 'o';
        degree = true;
      }
    }
    if (code < 32 || code > 126) {
      if (++p->unhandledChars <= kShownUnhandled)
        say("unhandled character %d\n", static_cast<int>(value));
      pen += u * 0.85 * 14.7 / 21 + 0.1;
      unhandled = true;
      continue;
    }
    const int* g = simplex[code - 32];
    const int n = g[0] < 55 ? g[0] : 55;
    int px = -1, py = -1;
    for (int k = 0; k < n; k++) {
      int x = g[2 + 2 * k], y = g[3 + 2 * k];
      const bool up = x == -1 && y == -1;
      if (degree && !up) {
        x = static_cast<int>(3 * x / 5 + 4.2);
        y = static_cast<int>(21 - 3 * y / 5);
      }
      if (k > 0 && !up && !(px == -1 && py == -1)) glyph_segment(p, pen, u, px, py, x, y);
      px = up ? -1 : x;
      py = up ? -1 : y;
    }
    pen += u * 0.85 * g[1] / 21 + 0.1;
  }
  if (unhandled && ++p->unhandledStrings <= kShownUnhandled)
    say("unhandled characters in string %s\n", s);
}

void report_unhandled_text(const NSVGparser* p) {
  if (p->unhandledChars > kShownUnhandled)
    say("%ld more unhandled characters\n", p->unhandledChars - kShownUnhandled);
  if (p->unhandledStrings > kShownUnhandled)
    say("%ld more strings with unhandled characters\n", p->unhandledStrings - kShownUnhandled);
}

}  // namespace dax
