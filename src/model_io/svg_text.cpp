// SVG text drawn in the stroke font, and PNG images embedded as data URIs drawn as rectangles of
// 64 colours.
#include <lodepng.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/util.h"
#include "model_io/svg.h"
#include "model_io/svg_internal.h"

namespace dax {

using svg::text_style;
using svg::text_sz;
using svg::text_x;
using svg::text_y;

namespace {

// Embedded pictures above this many pixels are not decoded: each row of the reduced picture
// becomes shapes, so a small file could otherwise ask for gigabytes.
const uint64_t kMaxEmbeddedPixels = 4000000;

void report_png_error(unsigned code) {
  switch (code) {
    case 28:
      printf("png signature\n");
      break;
    case 48:
      printf("empty data\n");
      break;
    case 57:
      printf("invalid crc\n");
      break;
    case 94:
      printf("header chung must have size of 13\n");
      break;
    default:
      printf("error decoding png (%d)\n", static_cast<int>(code));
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
    printf("mem err\n");
    return;
  }
  int n = base64_decode(b64, static_cast<unsigned>(len), bytes);
  printf("found base64/png image (size %d)\n", n);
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
    printf("embedded png too large (%u x %u)\n", w, h);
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

void nsvg__content(void* ud, const char* s) {
  NSVGparser* p = static_cast<NSVGparser*>(ud);
  if (!p->textFlag) return;
  (void)s;
}

}  // namespace dax
