// SVG drawings: the parser that turns a file into shapes of cubic paths with their paints, the
// rasteriser that fills and strokes them (cairo), and the SVG view that composes them into the
// frame at every zoom and pan.
#pragma once

#include <stdint.h>

namespace dax {

// ---- The drawing records ------------------------------------------------------------------------

struct NSVGgradientStop {
  uint32_t color;  // 0xAABBGGRR
  float offset;
};

struct NSVGgradient {
  float xform[6];  // drawing px to the gradient's unit space (after the fit)
  char spread;     // 0 pad, 1 reflect, 2 repeat
  float fx, fy;
  int nstops;
  NSVGgradientStop* stops;  // nstops entries, sorted by offset, in the same block
};

struct NSVGpaint {
  signed char type;  // 0 none, 1 colour, 2 linear gradient, 3 radial gradient
  union {
    uint32_t color;  // 0xAABBGGRR
    NSVGgradient* gradient;
  };
};

struct NSVGpath {
  float* pts;  // x, y pairs: the start point, then three points a cubic segment
  int npts;    // 1 + 3 n
  char closed;
  float bounds[4];  // min x, min y, max x, max y
  NSVGpath* next;
};

struct NSVGshape {
  char id[64];
  NSVGpaint fill;
  NSVGpaint stroke;
  float opacity;
  float strokeWidth;
  float strokeDashOffset;
  float strokeDashArray[8];
  signed char strokeDashCount;
  char strokeLineJoin;  // 0 miter, 1 round, 2 bevel
  char strokeLineCap;   // 0 butt, 1 round, 2 square
  float miterLimit;
  char fillRule;        // 0 nonzero, 1 evenodd
  unsigned char flags;  // bit 0: visible
  float bounds[4];
  NSVGpath* paths;  // newest first
  NSVGshape* next;
};

struct NSVGimage {
  float width, height;  // px
  NSVGshape* shapes;    // document order
};

// ---- Parser
// ---------------------------------------------------------------------------------------

// Reads the whole file and parses it; null when the file cannot be read whole.
NSVGimage* nsvgParseFromFile(const char* path, const char* units, float dpi);
// Parses the NUL-terminated text in place (NULs are written into it); null only when memory for
// the parser or the empty drawing runs out.
NSVGimage* nsvgParse(char* text, const char* units, float dpi);
void nsvgDelete(NSVGimage* image);
NSVGpath* nsvgDuplicatePath(NSVGpath* path);

// The text state of the parser's text elements; kept across elements and drawings. The parser's
// own text size, apart from the dialogs' text_sz of the same name.
namespace svg {
extern float text_x, text_y;  // position of the current text element; its start tag
extern int text_style;        // anchor: 0 start, 1 middle, 2 end; text-anchor attributes, styles
extern float text_sz;         // the last font-size parsed, px; parseAttr
}  // namespace svg

// ---- Rasteriser
// -----------------------------------------------------------------------------------

struct NSVGrasterizer {
  double tessTol;  // flattening tolerance, px
  double distTol;
};

NSVGrasterizer* nsvgCreateRasterizer();
void nsvgDeleteRasterizer(NSVGrasterizer* r);
// Fills w x h RGBA bytes (non-premultiplied, 0 where nothing is drawn) at the given stride with
// the drawing scaled by scale and moved by (tx, ty) px.
void nsvgRasterize(NSVGrasterizer* r, NSVGimage* image, float tx, float ty, float scale,
                   unsigned char* dst, int w, int h, int stride);
// As nsvgRasterize into a w x h block of native-endian premultiplied ARGB words, of which only
// rows [y0, y1) are cleared first and hold what nsvgRasterize gives; the other rows are
// drawn over as they were and are not to be read.
void svg_rasterize_rows(NSVGrasterizer* r, NSVGimage* image, float tx, float ty, float scale,
                        uint32_t* dst, int w, int h, int y0, int y1);
// One word of svg_rasterize_rows as the non-premultiplied RGBA bytes of nsvgRasterize.
inline void svg_unpremultiply(uint32_t v, unsigned char* o) {
  const unsigned a = v >> 24;
  if (a == 0) {
    o[0] = o[1] = o[2] = o[3] = 0;
    return;
  }
  unsigned rr = (v >> 16) & 0xff, gg = (v >> 8) & 0xff, bb = v & 0xff;
  if (a != 255) {
    rr = (rr * 255 + a / 2) / a;
    gg = (gg * 255 + a / 2) / a;
    bb = (bb * 255 + a / 2) / a;
    if (rr > 255) rr = 255;
    if (gg > 255) gg = 255;
    if (bb > 255) bb = 255;
  }
  o[0] = static_cast<unsigned char>(rr);
  o[1] = static_cast<unsigned char>(gg);
  o[2] = static_cast<unsigned char>(bb);
  o[3] = static_cast<unsigned char>(a);
}

// ---- The SVG view
// ---------------------------------------------------------------------------------

extern NSVGimage* image;           // the open SVG file's drawing; OpenSvgFile, CloseSvgFile
extern NSVGrasterizer* rast;       // made by the first OpenSvgFile
extern int svg_width, svg_height;  // the drawing's size in px, truncated; OpenSvgFile
extern int svg_workspace_rgb;      // the colour around the page, 0x00BBGGRR

int OpenSvgFile(char* path);

}  // namespace dax
