// SVG drawings: the parser (scanner, attributes, colours, units, transforms, the fit), shapes,
// paths and gradients, embedded pictures, the view, real files against rsvg-convert and hostile
// files.
#include <gtest/gtest.h>

#include <lodepng.h>
#include <math.h>
#include <string.h>
#include <algorithm>

#include <algorithm>
#include <string>
#include <vector>

#include "core/compose.h"
#include "core/settings.h"
#include "core/util.h"
#include "model_io/drawing/stroke_font.h"
#include "model_io/drawing/svg.h"
#include "model_io/drawing/svg_internal.h"
#include "model_io/model_io.h"
#include "render3d/render3d.h"
#include "support/reader_check.h"
#include "support/recorder.h"
#include "support/tools.h"

namespace dax {

namespace {

// A parsed drawing, freed at the end of the test.
struct Drawing {
  NSVGimage* img = nullptr;
  // nsvgParse needs a writable, NUL-terminated buffer, so the text is copied and a 0 appended;
  // units are px at 96 dpi.
  explicit Drawing(const std::string& text) {
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back(0);
    img = nsvgParse(buf.data(), "px", 96);
  }
  ~Drawing() { nsvgDelete(img); }
  // Copying is deleted so each parsed image is freed once.
  Drawing(const Drawing&) = delete;
  Drawing& operator=(const Drawing&) = delete;
  int count() const {
    int n = 0;
    for (NSVGshape* s = img->shapes; s; s = s->next) n++;
    return n;
  }
  // Walks k links and gives nullptr when the drawing has k or fewer shapes.
  NSVGshape* shape(int k = 0) const {
    NSVGshape* s = img->shapes;
    while (s && k--) s = s->next;
    return s;
  }
};

// Wraps body in an svg element that is 100 x 100 unless another head is given.
std::string doc(const std::string& body, const std::string& head = "width=\"100\" height=\"100\"") {
  return "<svg " + head + ">" + body + "</svg>";
}

// Packs red in the low byte with green and blue above it, as the parser stores colours; tests OR
// in 0xff000000 for full opacity.
uint32_t rgb(unsigned r, unsigned g, unsigned b) {
  return r | g << 8 | b << 16;
}

// The points of a path as x, y pairs.
std::vector<float> points(const NSVGpath* p) {
  return std::vector<float>(p->pts, p->pts + p->npts * 2);
}

// PNG-encodes a w x h RGB picture with lodepng and turns it into a base64 data URI; strip_padding
// drops the trailing '=' to test unpadded input.
std::string png_data_uri(unsigned w, unsigned h, const std::vector<unsigned char>& rgb3,
                         bool strip_padding = false) {
  unsigned char* png = nullptr;
  size_t size = 0;
  EXPECT_EQ(lodepng_encode24(&png, &size, rgb3.data(), w, h), 0u);
  // Four characters for each three bytes, rounded up, plus one spare: 10 PNG bytes give 16 + 1.
  std::string b64((size + 2) / 3 * 4 + 1, '\0');
  int n = base64_encode(png, static_cast<unsigned>(size), &b64[0]);
  free(png);
  // Trimmed to the length base64_encode reports.
  b64.resize(static_cast<size_t>(n));
  if (strip_padding)
    while (!b64.empty() && b64.back() == '=') b64.pop_back();
  return "data:image/png;base64," + b64;
}

}  // namespace

// ---- Parser -------------------------------------------------------------------------------------

TEST(SvgParse, Colours) {
  // Bad input falls back to grey 128, 128, 128, as both a fractional rgb value and the invalid hex
  // '#zz' do; 300 is clamped to 255 and 50% rounds to 128.
  const std::pair<const char*, uint32_t> cases[] = {
      {"#abc", rgb(0xAA, 0xBB, 0xCC)},
      {"#102030", rgb(0x10, 0x20, 0x30)},
      {"rgb(100%, 50%, 0%)", rgb(255, 128, 0)},
      {"rgb(300,0,0)", rgb(255, 0, 0)},
      {"rgb( 1 , 2 ,3)", rgb(1, 2, 3)},
      {"rgb(10.5, 0, 0)", rgb(128, 128, 128)},
      {"#zz", rgb(128, 128, 128)},
      // Every colour keyword of the standard, in any case.
      {"orange", rgb(255, 165, 0)},
      {"Red", rgb(255, 0, 0)},
      {"cornflowerblue", rgb(100, 149, 237)},
      {"nosuchcolour", rgb(128, 128, 128)},
  };
  for (const auto& c : cases) EXPECT_EQ(nsvg__parseColor(c.first), c.second) << c.first;
}

// currentColor takes the nearest color, so the second rect's own blue wins over the group's green.
TEST(SvgParse, CurrentColorTakesTheColorProperty) {
  Drawing d(
      doc("<g color=\"#00ff00\"><rect width=\"5\" height=\"5\" fill=\"currentColor\" "
          "stroke=\"currentColor\"/><rect width=\"5\" height=\"5\" color=\"blue\" "
          "fill=\"currentColor\"/></g>"));
  ASSERT_EQ(d.count(), 2);
  EXPECT_EQ(d.shape(0)->fill.color, 0xff000000u | rgb(0, 255, 0));
  EXPECT_EQ(d.shape(0)->stroke.color, 0xff000000u | rgb(0, 255, 0));
  EXPECT_EQ(d.shape(1)->fill.color, 0xff000000u | rgb(0, 0, 255));
}

// The parser is built by hand with 96 dpi and a 10 px font: 2em = 20, 2ex = 10.4 because an ex
// counts 0.52 em, and 72pt, 1in, 2.54cm and 25.4mm each give 96, with 1pc = 16. Text gives 0 and
// an overflowing exponent gives infinity.
TEST(SvgParse, NumbersAndUnits) {
  NSVGparser* p = new NSVGparser();
  p->dpi = 96;
  p->attr[0].fontSize = 10;
  const std::pair<const char*, float> cases[] = {
      {"2em", 20},    {"2ex", 10.4f}, {"2e3", 2000},  {"1in", 96},
      {"72pt", 96},   {"2.54cm", 96}, {"25.4mm", 96}, {"1pc", 16},
      {"-.5", -0.5f}, {"+3px", 3},    {"abc", 0},     {"1e99999999", INFINITY},
  };
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(nsvg__parseCoordinate(p, c.first, 0, 0), c.second) << c.first;
  delete p;
  // A percentage of the diagonal: 50% of a 300 x 400 viewBox is 0.5 x 353.55.
  Drawing d(doc("<rect width=\"5\" height=\"5\" stroke=\"red\" stroke-width=\"50%\"/>",
                "viewBox=\"0 0 300 400\""));
  ASSERT_EQ(d.count(), 1);
  // The diagonal length is sqrt(300² + 400²) / sqrt(2) = 500 / 1.4142 = 353.55, so 50% is a width
  // of 176.78.
  EXPECT_NEAR(d.shape()->strokeWidth, 0.5 * 353.553, 0.01);
}

TEST(SvgParse, Transforms) {
  float t[6];
  // The rightmost transform acts on the point first: (1, 0) turns to (0, 1), then moves to (10,
  // 1).
  nsvg__parseTransform(t, "translate(10) rotate(90)");
  float x, y;
  nsvg__xformPoint(&x, &y, 1, 0, t);
  EXPECT_NEAR(x, 10, 1e-5);
  EXPECT_NEAR(y, 1, 1e-5);
  // Rotation about (10, 10): the point (20, 10) lies 10 right of the centre and ends 10 below it,
  // at (10, 20).
  nsvg__parseTransform(t, "rotate(90 10 10)");
  nsvg__xformPoint(&x, &y, 20, 10, t);
  EXPECT_NEAR(x, 10, 1e-4);
  EXPECT_NEAR(y, 20, 1e-4);
  // Too many numbers, too few, an unclosed list: skipped.
  for (const char* s : {"translate(1 2 3)", "matrix(1 2 3 4 5)", "scale(", "rotate(1 2)"}) {
    nsvg__parseTransform(t, s);
    // Each rejected list leaves the identity matrix.
    EXPECT_EQ(std::vector<float>(t, t + 6), (std::vector<float>{1, 0, 0, 1, 0, 0})) << s;
  }
  // skewX(45) moves (0, 1) to (1, 1), and scale(2) then gives (2, 2).
  nsvg__parseTransform(t, "scale(2) skewX(45)");
  nsvg__xformPoint(&x, &y, 0, 1, t);
  EXPECT_NEAR(x, 2, 1e-5);
  EXPECT_NEAR(y, 2, 1e-5);
}

TEST(SvgParse, StylesAndAttributes) {
  std::string long_id(600, 'x');
  // Spaces around ':' and ';' are skipped, opacity 2 clamps to 1, fill-opacity -1 clamps to 0
  // (leaving fill alpha 0), and the 600-character id is cut to 63.
  Drawing d(
      doc("<rect width=\"5\" height=\"5\" style=\" fill : red ; stroke:blue;"
          "stroke-width:3;id:" +
          long_id + "\" opacity=\"2\" fill-opacity=\"-1\"/>"));
  ASSERT_EQ(d.count(), 1);
  EXPECT_EQ(d.shape()->fill.color & 0xffffff, rgb(255, 0, 0));
  EXPECT_EQ(d.shape()->fill.color >> 24, 0u);
  EXPECT_EQ(d.shape()->stroke.color, 0xff000000u | rgb(0, 0, 255));
  EXPECT_EQ(d.shape()->strokeWidth, 3);
  EXPECT_EQ(d.shape()->opacity, 1);
  EXPECT_EQ(strlen(d.shape()->id), 63u);
  // More than 127 attributes: the first 127 are kept.
  std::string many = "<rect width=\"5\" height=\"5\"";
  // width, height and 124 more make 126 attributes, so fill is the 127th and is kept; with x
  // inserted it becomes the 128th and is dropped, and the fill's colour bits stay 0.
  for (int k = 0; k < 124; k++) many += " a" + std::to_string(k) + "=\"1\"";
  Drawing keep(doc(many + " fill=\"red\"/>"));
  EXPECT_EQ(keep.shape()->fill.color & 0xffffff, rgb(255, 0, 0));
  Drawing drop(doc(many + " x=\"1\" fill=\"red\"/>"));
  EXPECT_EQ(drop.shape()->fill.color & 0xffffff, 0u);
}

TEST(SvgParse, ScannerCommentsAndNesting) {
  // A comment that holds '>' ends there; its rest is content.
  Drawing c(
      doc("<!-- a > b --><rect width=\"5\" height=\"5\"/><rect id=\"a&amp;b\" width=\"6\" "
          "height=\"6\"/>"));
  ASSERT_EQ(c.count(), 2);
  EXPECT_STREQ(c.shape(1)->id, "a&amp;b");  // entities stay as written
  // Nesting deeper than the record stack: the groups share the top record and still pop.
  std::string deep;
  for (int k = 0; k < 300; k++) deep += "<g fill=\"red\">";
  deep += "<rect width=\"5\" height=\"5\"/>";
  for (int k = 0; k < 300; k++) deep += "</g>";
  deep += "<rect width=\"5\" height=\"5\"/>";
  Drawing n(doc(deep));
  ASSERT_EQ(n.count(), 2);
  // The rect inside takes the red. The one after all groups close has colour bits 0 again, so the
  // red did not outlive the groups.
  EXPECT_EQ(n.shape(0)->fill.color & 0xffffff, rgb(255, 0, 0));
  EXPECT_EQ(n.shape(1)->fill.color & 0xffffff, 0u);
}

TEST(SvgParse, FitToTheViewBox) {
  // A 100 x 50 rect is fitted by each header. Meet takes the smaller scale, min(200 / 100, 200 /
  // 50) = 2, giving 200 x 100 centred 50 down. none scales each axis alone, by 2 and by 4.
  // xMinYMax slice takes the larger, 4, giving 400 x 200 at the left with its bottom at 200.
  const std::string r = "<rect x=\"0\" y=\"0\" width=\"100\" height=\"50\"/>";
  struct Case {
    const char* head;
    float w, h;
    std::vector<float> bounds;
  } cases[] = {
      // No preserveAspectRatio: xMidYMid meet.
      {"width=\"200\" height=\"200\" viewBox=\"0 0 100 50\"", 200, 200, {0, 50, 200, 150}},
      {"width=\"200\" height=\"200\" viewBox=\"0 0 100 50\" preserveAspectRatio=\"none\"",
       200,
       200,
       {0, 0, 200, 200}},
      {"width=\"200\" height=\"200\" viewBox=\"0 0 100 50\" preserveAspectRatio=\"xMinYMax slice\"",
       200,
       200,
       {0, 0, 400, 200}},
      // No viewBox: the given size; nothing: the shapes' bounds.
      {"width=\"30\" height=\"40\"", 30, 40, {0, 0, 100, 50}},
      {"", 100, 50, {0, 0, 100, 50}},
  };
  for (const Case& c : cases) {
    Drawing d("<svg " + std::string(c.head) + ">" + r + "</svg>");
    EXPECT_EQ(d.img->width, c.w) << c.head;
    EXPECT_EQ(d.img->height, c.h) << c.head;
    ASSERT_EQ(d.count(), 1);
    EXPECT_EQ(std::vector<float>(d.shape()->bounds, d.shape()->bounds + 4), c.bounds) << c.head;
  }
  // Without size or viewBox the drawing is moved so its shapes start at 0, and it is sized to
  // their bounds.
  Drawing moved("<svg><rect x=\"10\" y=\"20\" width=\"5\" height=\"5\"/></svg>");
  EXPECT_EQ(moved.shape()->bounds[0], 0);
  EXPECT_EQ(moved.img->width, 5);
  Drawing empty("<svg></svg>");
  EXPECT_EQ(empty.img->width, 0);
  EXPECT_EQ(empty.img->height, 0);
}

// ---- Shapes, paths, gradients -------------------------------------------------------------------

TEST(SvgShapes, PathData) {
  // Lines are stored as cubic segments with control points at the thirds, so M10 10 20 20, whose
  // extra pair is an implicit line, gives 13.33 and 16.67 between the ends.
  struct Case {
    const char* d;
    int paths;
    std::vector<float> first;  // points of the newest path
  } cases[] = {
      {"M10 10 20 20", 1, {10, 10, 13.333333f, 13.333333f, 16.666667f, 16.666667f, 20, 20}},
      {"L 5 5 M0 0 l 3 0", 1, {0, 0, 1, 0, 2, 0, 3, 0}},
      {"M0 0 L10 0 Z l0 10", 2, {0, 0, 0, 3.333333f, 0, 6.666667f, 0, 10}},
      {"M10-5.5.5 1", 1, {10, -5.5f, 6.833333f, -3.333333f, 3.666667f, -1.166667f, 0.5f, 1}},
      {"M0 0 Q 3 3 6 0 T 12 0", 1, {6, 0, 8, -2, 10, -2, 12, 0}},
      {"M0 0 A 0 5 0 0 1 10 0", 1, {0, 0, 3.333333f, 0, 6.666667f, 0, 10, 0}},
      {"M0 0 A 5 5 0 0 1 0 0", 1, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"M0 0 Z 5 5", 0, {}},
  };
  // In the T case the control (3, 3) is reflected about (6, 0) to (9, -3), so its cubic controls
  // sit at x 6 + 2/3 × 3 = 8 and 12 - 2/3 × 3 = 10, both at y -2. The text 10-5.5.5 splits into
  // 10, -5.5 and .5, and after Z a relative l starts a second path at the first one's start.
  for (const Case& c : cases) {
    Drawing d(doc(std::string("<path d=\"") + c.d + "\"/>",
                  "width=\"100\" height=\"100\" viewBox=\"0 0 100 100\""));
    // rx 0 makes the arc a straight line, and an arc back to its own start gives only points at 0,
    // 0. After 'M0 0 Z' with extra numbers, no path is kept.
    int n = 0;
    NSVGshape* s = d.shape();
    if (s)
      for (NSVGpath* p = s->paths; p; p = p->next) n++;
    EXPECT_EQ(n, c.paths) << c.d;
    if (n == 0 || c.first.empty()) continue;
    // Only the last points of the newest path are compared; it is first in the list.
    std::vector<float> got = points(s->paths);
    ASSERT_GE(got.size(), c.first.size()) << c.d;
    for (size_t k = 0; k < c.first.size(); k++)
      EXPECT_NEAR(got[got.size() - c.first.size() + k], c.first[k], 1e-4) << c.d << " #" << k;
  }
}

TEST(SvgShapes, ArcsReachTheirEnds) {
  // Radii too small are scaled up; the end point is exact.
  Drawing d(doc("<path d=\"M0 0 A 1 1 0 0 1 10 0\"/><path d=\"M0 50 a 25 25 0 1 0 50 0\"/>"));
  // The first arc's radius 1 is too small for an end 10 away, so it grows to 5, a half circle
  // reaching y -5. The second arc's radius is exactly half of 50, so it bulges 25 down to y 75.
  ASSERT_EQ(d.count(), 2);
  std::vector<float> a = points(d.shape(0)->paths);
  EXPECT_NEAR(a[a.size() - 2], 10, 1e-4);
  EXPECT_NEAR(d.shape(0)->bounds[1], -5, 0.05);  // a half circle of radius 5
  std::vector<float> b = points(d.shape(1)->paths);
  EXPECT_NEAR(b[b.size() - 2], 50, 1e-3);
  EXPECT_NEAR(d.shape(1)->bounds[3], 75, 0.1);
}

TEST(SvgShapes, BasicShapes) {
  Drawing d(
      doc("<rect width=\"10\" height=\"10\" rx=\"20\"/>"  // only rx, cut to w/2
          "<rect width=\"10\" height=\"0\"/>"             // no shape
          "<circle r=\"0\"/><circle cx=\"5\"/>"           // no shapes
          "<line />"                                      // one degenerate segment at 0, 0
          "<polygon points=\"0,0 10,0 10,10 5\"/>"
          "<ellipse rx=\"4\" ry=\"2\" cx=\"10\" cy=\"10\"/>"
          "<rect width=\"10\" height=\"10\" display=\"none\"/>",
          "width=\"100\" height=\"100\" viewBox=\"0 0 100 100\""));
  // Five shapes: the rounded rect, the line, the polygon, the ellipse and the hidden rect. The
  // zero-height rect and both circles make none.
  ASSERT_EQ(d.count(), 5);
  std::vector<float> r = points(d.shape(0)->paths);
  // rx 20 is cut to half the width, 5, and ry takes it because ry is not given.
  EXPECT_EQ(r[0], 5);  // starts at x + rx
  EXPECT_EQ(r[1], 0);
  EXPECT_NEAR(d.shape(0)->bounds[2], 10, 1e-5);
  // An empty line is a move and one cubic, four points, all at 0, 0.
  EXPECT_EQ(d.shape(1)->paths->npts, 4);
  EXPECT_EQ(std::vector<float>(d.shape(1)->bounds, d.shape(1)->bounds + 4),
            (std::vector<float>{0, 0, 0, 0}));
  NSVGpath* poly = d.shape(2)->paths;
  // The unpaired trailing 5 is dropped, leaving three points.
  EXPECT_EQ(poly->npts, 10);  // three points and the line back
  EXPECT_TRUE(poly->closed);
  EXPECT_EQ(points(poly)[18], 0);
  // cx 10 - rx 4 = 6 and cy 10 + ry 2 = 12.
  EXPECT_NEAR(d.shape(3)->bounds[0], 6, 1e-4);
  EXPECT_NEAR(d.shape(3)->bounds[3], 12, 1e-4);
  // display none keeps the shape but with flags 0, where a visible shape has 1.
  EXPECT_EQ(d.shape(4)->flags, 0);
  EXPECT_EQ(d.shape(0)->flags, 1);
}

TEST(SvgShapes, Gradients) {
  Drawing d(
      doc("<defs><linearGradient id=\"a\"><stop offset=\"0.5\" stop-color=\"red\"/>"
          "<stop offset=\"0.2\" stop-color=\"blue\"/><stop offset=\"80%\" style=\"stop-color:lime;"
          "stop-opacity:0.5\"/></linearGradient>"
          "<linearGradient id=\"b\" xlink:href=\"#a\" x1=\"0\" x2=\"1\"/>"
          "<linearGradient id=\"self\" xlink:href=\"#self\"/>"
          "<linearGradient id=\"empty\" xlink:href=\"\"/></defs>"
          "<rect width=\"10\" height=\"10\" fill=\"url(#a)\"/>"
          "<rect width=\"10\" height=\"10\" fill=\"url(#b)\"/>"
          "<rect width=\"10\" height=\"10\" fill=\"url(#self)\"/>"
          "<rect width=\"10\" height=\"10\" fill=\"url(#missing)\" stroke=\"url(#empty)\"/>",
          "width=\"100\" height=\"100\" viewBox=\"0 0 100 100\""));
  // url(#self), url(#missing) and the empty href resolve to no paint, type 0; type 2 is the linear
  // gradient paint.
  ASSERT_EQ(d.count(), 4);
  const NSVGpaint& a = d.shape(0)->fill;
  ASSERT_EQ(a.type, 2);
  ASSERT_EQ(a.gradient->nstops, 3);
  // Stops are sorted by offset, so 0.2 comes before 0.5; 80% reads as 0.8, and stop-opacity 0.5
  // gives alpha 0x7f.
  EXPECT_FLOAT_EQ(a.gradient->stops[0].offset, 0.2f);
  EXPECT_EQ(a.gradient->stops[0].color, 0xff000000u | rgb(0, 0, 255));
  EXPECT_FLOAT_EQ(a.gradient->stops[1].offset, 0.5f);
  EXPECT_FLOAT_EQ(a.gradient->stops[2].offset, 0.8f);
  EXPECT_EQ(a.gradient->stops[2].color, 0x7f000000u | rgb(0, 255, 0));
  // b takes a's stops and keeps its own x2 = 1: in box units a plain number is a fraction of the
  // shape's box, so the gradient ends at the rectangle's right side, x 10.
  const NSVGpaint& b = d.shape(1)->fill;
  ASSERT_EQ(b.type, 2);
  EXPECT_EQ(b.gradient->nstops, 3);
  float gx, gy;
  // The transform maps a point so that the gradient's parameter is its y: the rect's right side, x
  // 10, gives 1 and x 2.5 gives 0.25.
  nsvg__xformPoint(&gx, &gy, 10, 5, b.gradient->xform);
  EXPECT_NEAR(gy, 1, 1e-5);
  nsvg__xformPoint(&gx, &gy, 2.5f, 5, b.gradient->xform);
  EXPECT_NEAR(gy, 0.25, 1e-5);
  EXPECT_EQ(d.shape(2)->fill.type, 0);
  EXPECT_EQ(d.shape(3)->fill.type, 0);
  EXPECT_EQ(d.shape(3)->stroke.type, 0);
  // A chain of more than 32 references gives no paint; 32 still give one.
  for (int hops : {32, 33}) {
    std::string defs = "<defs><linearGradient id=\"g0\"><stop offset=\"0\"/></linearGradient>";
    // g0 holds the stop and g1 to ghops each refer to the one before, so the fill's chain is hops
    // links long.
    for (int k = 1; k <= hops; k++)
      defs += "<linearGradient id=\"g" + std::to_string(k) + "\" xlink:href=\"#g" +
              std::to_string(k - 1) + "\"/>";
    defs += "</defs><rect width=\"1\" height=\"1\" fill=\"url(#g" + std::to_string(hops) + ")\"/>";
    Drawing chain(doc(defs));
    EXPECT_EQ(chain.shape()->fill.type, hops == 32 ? 2 : 0) << hops;
  }
}

// ---- Text ---------------------------------------------------------------------------------------

TEST(SvgText, GlyphStrokesPlacementAndAnchors) {
  // text_style is a global; it is set to 0 before and after so other tests see the same state.
  svg::text_style = 0;
  Drawing d(
      doc("<text x=\"10\" y=\"50\" font-size=\"21\" fill=\"red\" stroke=\"blue\" "
          "stroke-width=\"9\" stroke-opacity=\"0.5\">II</text>"));
  ASSERT_EQ(d.count(), 2);  // 'I' is one stroke
  const NSVGshape* s = d.shape(0);
  std::vector<float> pts = points(s->paths);
  // At font-size 21 one glyph unit is 0.62 / 1.4 = 0.4429. 'I' runs from (4, 21) to (4, 0), so x =
  // 10 + 4 × 0.4429 = 11.771, and y runs from 50 - 21 × 0.4429 = 40.7 down to 50.
  EXPECT_NEAR(pts[0], 11.771, 1e-3);
  EXPECT_NEAR(pts[1], 40.7, 1e-3);
  EXPECT_NEAR(pts[6], 11.771, 1e-3);
  EXPECT_NEAR(pts[7], 50, 1e-3);
  // The stroke width comes from the font size, 21 / 13, not from stroke-width 9; cap and join are
  // both 1.
  EXPECT_NEAR(s->strokeWidth, 21 / 13.0, 1e-5);
  EXPECT_EQ(s->strokeLineCap, 1);
  EXPECT_EQ(s->strokeLineJoin, 1);
  EXPECT_EQ(s->fill.type, 0);
  EXPECT_EQ(s->stroke.type, 1);
  EXPECT_EQ(s->stroke.color, 0x7f000000u | rgb(255, 0, 0));  // fill colour, stroke opacity
  EXPECT_NEAR(points(d.shape(1)->paths)[0] - pts[0], 4.316, 1e-3);
  // Each anchor shifts the run by part of its width: IIIII is 45.57 wide, text-anchor middle in
  // style moves it by half, and end moves it by all.
  struct Anchor {
    const char* attrs;
    float shift;
  } anchors[] = {{"style=\"text-anchor:middle\"", 22.785f},
                 {"text-anchor=\"end\"", 45.57f},
                 {"text-anchor=\"middle\"", 45.57f},  // the attribute acts only on "end"
                 {"style=\"fill:red\"", 0}};
  for (const Anchor& a : anchors) {
    Drawing t(
        doc("<text x=\"100\" y=\"50\" font-size=\"21\" " + std::string(a.attrs) + ">IIIII</text>"));
    ASSERT_EQ(t.count(), 5) << a.attrs;
    EXPECT_NEAR(points(t.shape(0)->paths)[0], 100 + 1.771 - a.shift, 1e-3) << a.attrs;
  }
  svg::text_style = 0;
}

TEST(SvgText, SizeWeightAndCharacters) {
  ScopedRecorder rec;
  svg::text_sz = 0;
  Drawing none(doc("<text x=\"5\" y=\"5\">I</text>"));
  ASSERT_EQ(none.count(), 1);
  EXPECT_EQ(none.shape()->strokeWidth, 0);
  EXPECT_EQ(none.shape()->bounds[0], none.shape()->bounds[2]);
  Drawing bold(
      doc("<text font-size=\"13\" font-weight=\"bold\">I</text><text "
          "font-weight=\"700\">I</text>"));
  ASSERT_EQ(bold.count(), 2);
  // The width is size / 13, here 1, times 1.25 for bold.
  EXPECT_FLOAT_EQ(bold.shape(0)->strokeWidth, 1.25f);
  EXPECT_FLOAT_EQ(bold.shape(1)->strokeWidth, 1.0f);
  // 25°C: 2, 5, the small raised circle and C; é: two bytes unhandled, two advances.
  testing::internal::CaptureStdout();
  Drawing deg(
      doc("<text font-size=\"21\">25\xC2\xB0"
          "C</text>"));
  Drawing acute(doc("<text font-size=\"21\">\xC3\xA9I</text>"));
  std::string out = testing::internal::GetCapturedStdout();
  // Counts the lines of '2', '5', 'o' and 'C' by the pen-lift rule; the degree text must produce
  // that many shapes.
  int segs = 0;
  for (char c : std::string("25oC")) {
    const int* g = simplex[c - 32];
    for (int k = 1; k < g[0]; k++)
      segs +=
          !(g[2 * k] == -1 && g[2 * k + 1] == -1) && !(g[2 * k - 2] == -1 && g[2 * k - 1] == -1);
  }
  EXPECT_EQ(deg.count(), segs);
  // Each of é's two bytes is reported, then the string once.
  EXPECT_EQ(out,
            "unhandled character 195\nunhandled character 169\n"
            "unhandled characters in string \xC3\xA9I\n");
  // Text in another script: the first few lines of each kind, then one with the count.
  std::string cyrillic;
  for (int i = 0; i < 100; i++) cyrillic += "\xD0\x96";
  testing::internal::CaptureStdout();
  // Two texts of 100 two-byte characters make 400 unhandled bytes: five are reported one by one,
  // one line is printed per string, then one line covers the other 395.
  Drawing other(doc("<text>" + cyrillic + "</text><text>" + cyrillic + "</text>"));
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 5 + 2 + 1) << out;
  EXPECT_NE(out.find("\n395 more unhandled characters\n"), std::string::npos) << out;
  ASSERT_EQ(acute.count(), 1);
  // Two unhandled-byte advances come before the I, whose stroke is 4 glyph units in.
  EXPECT_NEAR(points(acute.shape()->paths)[0],
              2 * (0.62 * 21 * 0.85 * 14.7 / 21 + 0.1) + 4 * 0.62 / 1.4, 1e-3);
}

// ---- Embedded pictures
// ----------------------------------------------------------------------------

TEST(SvgImage, EmbeddedPngBecomesRectanglesOf64Colours) {
  ScopedRecorder rec;
  std::vector<unsigned char> px(10 * 10 * 3);
  for (size_t k = 0; k < px.size(); k += 3) px[k] = 200, px[k + 1] = 100, px[k + 2] = 50;
  const std::string uri = png_data_uri(10, 10, px);
  Drawing d(doc("<image x=\"0\" y=\"0\" width=\"10\" height=\"20\" xlink:href=\"" + uri + "\"/>"));
  ASSERT_EQ(d.count(), 10);  // one run a row
  // Each channel drops to one of 0, 85, 170 and 255, 64 colours in all: 200 → 170, 100 → 85, 50 →
  // 0.
  EXPECT_EQ(d.shape(0)->fill.color, 0xff000000u | rgb(170, 85, 0));
  // Ten rows stretched over height 20 are 2 units each, so the last runs from 18 to 20.
  EXPECT_EQ(std::vector<float>(d.shape(9)->bounds, d.shape(9)->bounds + 4),
            (std::vector<float>{0, 18, 10, 20}));
  // Without padding the text decodes to up to two bytes more than L / 4 x 3: all fit.
  Drawing unpadded(doc("<image width=\"10\" height=\"10\" xlink:href=\"" +
                       png_data_uri(10, 10, px, true) + "\"/>"));
  EXPECT_EQ(unpadded.count(), 10);
  // Width and height after the href: nothing visible.
  Drawing late(doc("<image xlink:href=\"" + uri + "\" width=\"10\" height=\"10\"/>"));
  // The picture is placed before width and height are read, so its ten rectangles have no size.
  EXPECT_EQ(late.count(), 10);
  EXPECT_EQ(late.shape(0)->bounds[2], 0);
}

TEST(SvgImage, ReductionAndRefusals) {
  ScopedRecorder rec;
  struct Case {
    unsigned w, h;
    int rows;
  } cases[] = {{2000, 1000, 500}, {1600, 1600, 533}, {900, 700, 700}, {2001, 2001, 0}};
  for (const Case& c : cases) {
    // There is one rectangle a row, so the count is the height after reduction: 1000 / 2 = 500,
    // 1600 / 3 = 533, 700 unreduced, and 2001 x 2001 draws nothing.
    std::vector<unsigned char> px(size_t(c.w) * c.h * 3, 255);
    Drawing d(doc("<image width=\"10\" height=\"10\" xlink:href=\"" + png_data_uri(c.w, c.h, px) +
                  "\"/>"));
    EXPECT_EQ(d.count(), c.rows) << c.w << " x " << c.h;  // one colour: one rectangle a row
  }
  // A damaged PNG and text that is no base64 draw nothing.
  Drawing bad(
      doc("<image width=\"1\" height=\"1\" "
          "xlink:href=\"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAA\"/>"
          "<image width=\"1\" height=\"1\" xlink:href=\"data:image/png;base64,a b c d\"/>"));
  EXPECT_EQ(bad.count(), 0);
}

// ---- The view
// ---- Rasteriser ---------------------------------------------------------------------------------

// The view draws in bands of rows on the workers; every sample must be the one a drawing on one
// thread gives: gradients (whose colours cairo fits to the shape's extents) and strokes across
// the bands' edges, at whole and fractional scales and pans, over all rows and over a part.
TEST(SvgRaster, BandsDrawWhatOneThreadDraws) {
  // Forty curved closed paths with linear, reflected radial and flat fills at several opacities,
  // some with gradient strokes and some dashed, plus a radial-filled band wider than the page.
  std::string body =
      "<defs><linearGradient id=\"l\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\">"
      "<stop offset=\"0\" stop-color=\"#f4a\"/><stop offset=\"1\" stop-color=\"#24c\" "
      "stop-opacity=\"0.7\"/></linearGradient>"
      "<radialGradient id=\"r\" spreadMethod=\"reflect\" r=\"0.3\">"
      "<stop offset=\"0\" stop-color=\"#ff0\"/><stop offset=\"1\" stop-color=\"#063\"/>"
      "</radialGradient></defs>";
  for (int k = 0; k < 40; k++) {
    // Multiplying k by different constants modulo the page size scatters the positions and sizes.
    const int x = (k * 37) % 300, y = (k * 53) % 230, r = 4 + (k * 29) % 90;
    const std::string fill = k % 3 == 0 ? "url(#l)" : k % 3 == 1 ? "url(#r)" : "#3a7";
    body += "<path d=\"M" + std::to_string(x) + " " + std::to_string(y) + " c" + std::to_string(r) +
            " -" + std::to_string(r / 2) + " " + std::to_string(2 * r) + " " + std::to_string(r) +
            " " + std::to_string(r) + " " + std::to_string(2 * r) + " z\" fill=\"" + fill +
            "\" fill-opacity=\"0." + std::to_string(4 + k % 6) + "\"" +
            (k % 4 == 0 ? " stroke=\"url(#l)\" stroke-width=\"3\"" : "") +
            (k % 4 == 1 ? " stroke=\"#123\" stroke-width=\"1.5\" stroke-dasharray=\"4 2\"" : "") +
            "/>";
  }
  body += "<rect x=\"-20\" y=\"100\" width=\"400\" height=\"30\" fill=\"url(#r)\"/>";
  Drawing d(doc(body, "width=\"320\" height=\"240\""));
  ASSERT_NE(d.img, nullptr);
  NSVGrasterizer* r = nsvgCreateRasterizer();
  // The global thread limit is raised to 8 so the rows split over several workers; it is restored
  // at the end.
  const int kept_threads = global_max_threads;
  global_max_threads = 8;
  const int w = 640, h = 480;
  struct View {
    float tx, ty, scale;
    int y0, y1;
  };
  // Scale 2 with no pan, 2 × 1.05⁷ with a pan, 0.7 with fractional pans, and 2.9 over rows 97 to
  // 411 only.
  const View views[] = {{0, 0, 2, 0, h},
                        {13, -41, 2 * powf(1.05f, 7), 0, h},
                        {-7.5f, 20.25f, 0.7f, 0, h},
                        {3, 5, 2.9f, 97, 411}};
  for (const View& v : views) {
    std::vector<unsigned char> one(static_cast<size_t>(w) * h * 4);
    nsvgRasterize(r, d.img, v.tx, v.ty, v.scale, one.data(), w, h, w * 4);
    // Filled with a marker value; only rows y0 to y1 are read back.
    std::vector<uint32_t> bands(static_cast<size_t>(w) * h, 0xdeadbeef);
    svg_rasterize_rows(r, d.img, v.tx, v.ty, v.scale, bands.data(), w, h, v.y0, v.y1);
    int differ = 0;
    for (int y = v.y0; y < v.y1; y++)
      for (int x = 0; x < w; x++) {
        unsigned char q[4];
        // Each packed sample is turned into four bytes to compare with the RGBA bytes of the
        // single-threaded run.
        svg_unpremultiply(bands[static_cast<size_t>(y) * w + x], q);
        if (memcmp(q, &one[(static_cast<size_t>(y) * w + x) * 4], 4) != 0) differ++;
      }
    EXPECT_EQ(differ, 0) << "scale " << v.scale << " rows " << v.y0 << ".." << v.y1;
  }
  global_max_threads = kept_threads;
  nsvgDeleteRasterizer(r);
}

// ----------------------------------------------------------------------------------------

namespace {

struct SvgView : ::testing::Test {
  ScopedRecorder rec;
  // Writes the text to d.svg and opens it in a vw x vh view; a nonzero exit fails the test.
  std::string open(const std::string& text, int vw, int vh) {
    std::string path = place_file("d.svg", text);
    ProbeResult r = open_as_viewer(path, OpenHow{vw, vh});
    EXPECT_EQ(r.exit_code, 0) << r.message_text;
    return path;
  }
  // The four floats of pixel (x, y) in fimage, which holds w pixels a row.
  static const float* at(int x, int y, int w) { return fimage + (size_t(y) * w + x) * 4; }
};

}  // namespace

TEST_F(SvgView, PageIsCentredAndZoomKeepsThePointOfInterest) {
  // The 400 x 300 page sits centred in the 800 x 600 view, from column 200 to 600 and from row 150
  // to 450; the white rect fills its left half.
  open(doc("<rect x=\"0\" y=\"0\" width=\"200\" height=\"300\" fill=\"white\"/>",
           "width=\"400\" height=\"300\""),
       800, 600);
  EXPECT_EQ(magn_user, 1);
  EXPECT_EQ(dispX, 400);
  EXPECT_EQ(dispY, 300);
  EXPECT_EQ(svg_width, 400);
  const float ws = 171 / 255.0f;
  // Workspace left of the page; white inside; the background on the page's empty half.
  EXPECT_FLOAT_EQ(at(199, 300, 800)[0], ws);
  EXPECT_FLOAT_EQ(at(250, 300, 800)[0], 1.0f);
  EXPECT_NEAR(at(500, 300, 800)[0], backg_r, 1e-6);
  EXPECT_NEAR(at(500, 300, 800)[2], backg_b, 1e-6);
  // Where the page holds nothing, the background colour shows with alpha 0.
  EXPECT_EQ(at(500, 300, 800)[3], 0);
  EXPECT_NE(at(600, 300, 800)[0], ws);  // j == 2 x svg_width x magn counts as inside
  EXPECT_FLOAT_EQ(at(601, 300, 800)[0], ws);
  EXPECT_FLOAT_EQ(at(300, 149, 800)[0], ws);
  float px, py;
  // The point of interest is the page's centre in drawing units.
  get_svg_point_of_interest(&px, &py);
  EXPECT_EQ(px, 200);
  EXPECT_EQ(py, 150);
  // Each step keeps the centre within the half-pixel rounding of the pan.
  for (int k = 0; k < 80; k++) {
    get_svg_point_of_interest(&px, &py);
    // Zooming stops at the first 1.05 step that reaches 20: 1.05⁶² ≈ 20.6, which is under 21.
    if (magn_user < 20) magn_user *= 1.05f;
    set_svg_point_of_interest(px, py);
    float qx, qy;
    get_svg_point_of_interest(&qx, &qy);
    EXPECT_NEAR(qx, px, 0.26 / magn_user);
    EXPECT_NEAR(qy, py, 0.26 / magn_user);
  }
  EXPECT_GE(magn_user, 20);
  EXPECT_LT(magn_user, 21);
}

TEST_F(SvgView, SamplesAreCompositedOverTheBackground) {
  // Two opaque black sample columns and two transparent ones a pixel: a vertical stripe pattern
  // at 2x of one drawing px each.
  std::string stripes;
  for (int x = 0; x < 20; x++)
    stripes += "<rect x=\"" + std::to_string(x) + "\" y=\"0\" width=\"0.5\" height=\"10\"/>";
  open(doc(stripes, "width=\"20\" height=\"10\""), 20, 10);
  // dispX 0 means the page fills the view, so pixel (5, 5) lies on the stripes.
  ASSERT_EQ(dispX, 0);
  // Black over half the samples composites to half the background colour, with alpha 0.5.
  const float* p = at(5, 5, 20);
  EXPECT_NEAR(p[0], backg_r * 0.5, 1e-6);
  EXPECT_NEAR(p[2], backg_b * 0.5, 1e-6);
  EXPECT_NEAR(p[3], 0.5, 1e-6);
}

// The sample block is kept from one draw to the next and only the page's rows are cleared: a
// drawing that filled the whole block before leaves nothing in a smaller page's view.
TEST_F(SvgView, NoSampleOfAnEarlierDrawingShows) {
  const std::string small =
      doc("<rect x=\"10\" y=\"10\" width=\"100\" height=\"50\" fill=\"red\" "
          "fill-opacity=\"0.5\"/>",
          "width=\"200\" height=\"100\"");
  open(small, 320, 200);
  // A copy of the small page's view, compared again after the big blue page has filled the block.
  const std::vector<float> first(fimage, fimage + 320 * 200 * 4);
  open(doc("<rect x=\"0\" y=\"0\" width=\"900\" height=\"900\" fill=\"blue\"/>",
           "width=\"900\" height=\"900\""),
       320, 200);
  EXPECT_FLOAT_EQ(at(5, 5, 320)[2], 1.0f);
  open(small, 320, 200);
  // Reopened, the small page gives exactly the same floats, so no blue sample survived outside its
  // rows.
  EXPECT_TRUE(std::equal(first.begin(), first.end(), fimage));
}

TEST_F(SvgView, PrintFitsAndKeepsTheView) {
  open(doc("<rect width=\"400\" height=\"300\" fill=\"red\"/>", "width=\"400\" height=\"300\""),
       800, 600);
  std::vector<float> frame(size_t(2000) * 1000 * 4);
  // ViewSvgFile draws into fimage, so fimage is pointed at a 2000 x 1000 frame and put back
  // afterwards.
  float* kept = fimage;
  fimage = frame.data();
  magn_user = 1.5f;
  dispX = 10;
  dispY = 20;
  EXPECT_EQ(ViewSvgFile(2000, 1000, 0, false), 0);
  fimage = kept;
  // The print fits the page to its own frame but leaves the view's zoom and pan as they were.
  EXPECT_EQ(magn_user, 1.5f);
  EXPECT_EQ(dispX, 10);
  EXPECT_EQ(dispY, 20);
  // 3.33 x: the page reaches (10 + 2 x 1333) / 2 = 1338 view pixels across.
  EXPECT_FLOAT_EQ(frame[(500 * 2000 + 1330) * 4], 1.0f);
  EXPECT_FLOAT_EQ(frame[(500 * 2000 + 1345) * 4], 171 / 255.0f);
  // A print frame the machine cannot give is reported.
  EXPECT_EQ(ViewSvgFile(90000, 90000, 0, false), 1);
}

TEST_F(SvgView, EmptyDrawingAndNoDrawing) {
  open("<svg></svg>", 64, 48);
  EXPECT_EQ(svg_width, 0);
  std::vector<float> frame(size_t(64) * 48 * 4);
  float* kept = fimage;
  fimage = frame.data();
  float m = magn_user;
  EXPECT_EQ(ViewSvgFile(64, 48, 0, false), 0);  // fitted without dividing by zero
  fimage = kept;
  EXPECT_EQ(magn_user, m);
  CloseSvgFile();
  // After CloseSvgFile the image is gone, and ViewSvgFile has nothing to draw but still returns 0.
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(ViewSvgFile(0, 0, 0, false), 0);  // nothing to rasterise
}

// ---- Real drawings against rsvg-convert
// --------------------------------------------------------------

namespace {

// The drawing at src drawn by rsvg-convert at w x h and opened by the viewer in a view of that
// size: the mean difference of the colours shown over the background, a fraction of full scale.
double mean_difference_from_rsvg(const std::string& src, int w, int h) {
  const std::string ref = test_scratch() / "ref.png";
  // rsvg-convert must print nothing; its PNG is the reference.
  EXPECT_EQ(tools::sh("rsvg-convert -w " + std::to_string(w) + " -h " + std::to_string(h) + " '" +
                      src + "' -o '" + ref + "'"),
            "");
  tools::Raster want = tools::read_png(ref);
  EXPECT_EQ(want.w, w) << src;
  EXPECT_EQ(want.h, h) << src;
  EXPECT_EQ(want.n, 4) << src;
  // A missing or wrong-sized reference returns 1, the full-scale difference, so the caller's
  // threshold fails too.
  if (want.w != w || want.h != h || want.n != 4) return 1;
  ProbeResult r = open_as_viewer(place_file("drawing.svg", SourceFile{src}), OpenHow{w, h});
  EXPECT_EQ(r.exit_code, 0) << src;
  // dispX 0 means the page fills the view, so view pixels line up with the reference's.
  EXPECT_EQ(dispX, 0) << src;
  if (r.exit_code != 0 || dispX != 0) return 1;
  double sum = 0;
  const float bgc[3] = {backg_r, backg_g, backg_b};
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      // The reference's alpha composites its colour over the viewer's background, the same blend
      // the viewer's samples hold, as the stripes test shows.
      const double a = want.unit(x, y, 3);
      for (int k = 0; k < 3; k++) {
        const double e = want.unit(x, y, k) * a + bgc[k] * (1 - a);
        sum += fabs(fimage[(size_t(y) * w + x) * 4 + k] - e);
      }
    }
  // The mean over every pixel and all three channels: 0 for equal images and at most 1.
  return sum / (double(w) * h * 3);
}

}  // namespace

TEST(SvgFiles, MatchRsvgConvert) {
  DAX_NEED_TOOLS("rsvg-convert");
  ScopedRecorder rec;
  struct Case {
    const char* file;
    double mean;  // mean difference allowed, fraction of full scale
  } cases[] = {
      {"svg/feh.svg", 0.02},  // its drop shadow is a filter, which is not drawn
      {"svg/f3d.svg", 0.01},
      {"svg/gvim.svg", 0.01},
      {"svg/yudit.svg", 0.02},
      {"svg/doxygen.svg", 0.02},
      {"svg/js-flavor-esm.svg", 0.01},
      {"svg/folder-symbolic.svg", 0.01},
      {"svg/user-trash-symbolic.svg", 0.01},
      {"svg/inkscape-glass.svg", 0.03},
  };
  const std::string data = DAX_CORPUS;
  for (const Case& c : cases) {
    const std::string src = data + "/" + c.file;
    // The size is taken from nanosvg's own parse at 96 dpi, so rsvg-convert renders at the same
    // size.
    NSVGimage* probe_img = nsvgParseFromFile(src.c_str(), "px", 96);
    ASSERT_NE(probe_img, nullptr) << c.file;
    const int w = static_cast<int>(probe_img->width), h = static_cast<int>(probe_img->height);
    nsvgDelete(probe_img);
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);
    const double mean = mean_difference_from_rsvg(src, w, h);
    printf("[ svg ] %-32s %4d x %-4d mean difference %.4f (%.2f levels of 255)\n", c.file, w, h,
           mean, mean * 255);
    EXPECT_LE(mean, c.mean) << c.file;
  }
}

// Gradients against rsvg-convert. In box units (the default) a plain number is a fraction of the
// shape's box, like a percentage, and the gradient's transform works in the box; in user space
// both are the drawing's own.
TEST(SvgFiles, GradientsMatchRsvgConvert) {
  DAX_NEED_TOOLS("rsvg-convert");
  ScopedRecorder rec;
  const std::string stops =
      "<stop offset=\"0\" stop-color=\"#e02020\"/><stop offset=\"0.5\" stop-color=\"#f0e040\"/>"
      "<stop offset=\"1\" stop-color=\"#2040d0\"/>";
  const struct {
    const char* name;
    std::string gradient;  // the element's name and attributes
    std::string shape;     // filled with url(#g)
  } cases[] = {
      {"linear plain", "linearGradient x1=\"0\" x2=\"1\"",
       "rect x=\"20\" y=\"10\" width=\"160\" height=\"100\""},
      {"linear percent", "linearGradient x1=\"0%\" x2=\"100%\"",
       "rect x=\"20\" y=\"10\" width=\"160\" height=\"100\""},
      {"linear diagonal plain", "linearGradient x1=\"0.1\" y1=\"0\" x2=\"0.9\" y2=\"1\"",
       "rect x=\"20\" y=\"30\" width=\"160\" height=\"60\""},
      {"linear spread", "linearGradient x1=\"0.3\" x2=\"0.6\" spreadMethod=\"reflect\"",
       "circle cx=\"100\" cy=\"60\" r=\"50\""},
      {"radial plain", "radialGradient cx=\"0.4\" cy=\"0.5\" r=\"0.5\"",
       "rect x=\"50\" y=\"10\" width=\"100\" height=\"100\""},
      {"radial oblong", "radialGradient cx=\"0.5\" cy=\"0.5\" r=\"0.5\"",
       "ellipse cx=\"100\" cy=\"60\" rx=\"90\" ry=\"40\""},
      {"radial oblong percent", "radialGradient r=\"50%\"",
       "ellipse cx=\"100\" cy=\"60\" rx=\"90\" ry=\"40\""},
      {"linear diagonal percent", "linearGradient x2=\"100%\" y2=\"100%\"",
       "rect x=\"20\" y=\"30\" width=\"160\" height=\"60\""},
      {"radial percent", "radialGradient r=\"40%\"",
       "rect x=\"50\" y=\"10\" width=\"100\" height=\"100\""},
      {"box transform", "linearGradient gradientTransform=\"rotate(90 0.5 0.5)\"",
       "rect x=\"40\" y=\"10\" width=\"120\" height=\"100\""},
      {"user space", "linearGradient gradientUnits=\"userSpaceOnUse\" x1=\"30\" x2=\"170\"",
       "rect x=\"20\" y=\"10\" width=\"160\" height=\"100\""},
      {"user space transform",
       "radialGradient gradientUnits=\"userSpaceOnUse\" cx=\"0\" cy=\"0\" r=\"60\" "
       "gradientTransform=\"translate(100 60) scale(1 0.5)\"",
       "rect x=\"20\" y=\"10\" width=\"160\" height=\"100\""},
  };
  for (const auto& c : cases) {
    // The element name, up to the first space, closes the gradient element.
    const std::string element = c.gradient.substr(0, c.gradient.find(' '));
    const std::string text =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"120\" "
        "viewBox=\"0 0 200 120\"><defs><" +
        c.gradient + " id=\"g\">" + stops + "</" + element + "></defs><" + c.shape +
        " fill=\"url(#g)\"/></svg>";
    const double mean = mean_difference_from_rsvg(place_file("gradient.svg", text), 200, 120);
    printf("[ svg ] %-24s mean difference %.4f (%.2f levels of 255)\n", c.name, mean, mean * 255);
    // 0.006 of full scale is about 1.5 levels of 255.
    EXPECT_LE(mean, 0.006) << c.name;
  }
}

// ---- Hostile drawings
// ----------------------------------------------------------------------------------

TEST(SvgHostile, OpenWithoutFindingsOrHangs) {
  ScopedRecorder rec;
  std::string deep;
  // Nesting far beyond the record stack, with scales whose product 1.5^20000 exceeds float range,
  // around a circle with enormous radius and stroke width and a tiny dash.
  for (int k = 0; k < 20000; k++) deep += "<g transform=\"scale(1.5)\">";
  deep += "<circle r=\"1e30\" stroke=\"red\" stroke-width=\"1e38\" stroke-dasharray=\"1e-5\"/>";
  std::string refs = "<defs>";
  // 2000 gradients each refer to the next and the last to the first, so every lookup runs round a
  // ring until the reference limit seen in the Gradients test stops it.
  for (int k = 0; k < 2000; k++)
    refs += "<linearGradient id=\"r" + std::to_string(k) + "\" xlink:href=\"#r" +
            std::to_string((k + 1) % 2000) + "\"/>";
  refs += "</defs>";
  for (int k = 0; k < 2000; k++)
    refs += "<rect width=\"1\" height=\"1\" fill=\"url(#r" + std::to_string(k) + ")\"/>";
  // Overflowing, nan and inf numbers, truncated commands, odd point lists, nonfinite sizes, a huge
  // font with a cut UTF-8 sequence, a broken PNG, empty and unclosed hrefs, a file ending inside a
  // value, and bare markup.
  const std::string cases[] = {
      deep,
      doc(refs),
      doc("<path d=\"M 1e39 1e39 L -1e39 0 A 1e38 1e-38 1e30 1 1 nan inf C 1 2 3\"/>"
          "<path d=\"M0 0 A 1e-30 1e30 0 1 1 1e-30 0 z m\"/><path d=\"Z Z Z 1 2 3 M\"/>"),
      doc("<rect width=\"1e99999\" height=\"-1e99999\" rx=\"1e-45\" stroke=\"#f00\" "
          "stroke-dasharray=\"0.0000001 0.0000001\"/><polygon points=\"1 2 3\"/>"),
      "<svg width=\"1e38\" height=\"nan\" viewBox=\"0 0 1e-38 0\"><rect width=\"1\" "
      "height=\"1\"/></svg>",
      "<svg viewBox=\"0 0 1 1\" width=\"100\" height=\"100\"><text x=\"1\" y=\"1\" "
      "font-size=\"1e30\">AB\xC2\xB0\xC3\xA9\xC2</text><image xlink:href=\"data:image/png;base64,"
      "iVBORw0KGgo=\"/><image xlink:href=\"\"/><linearGradient xlink:href=\"",
      "<svg><rect x=\"1\" y=\"2\" width=\"3",
      "<<<>>>< / ></svg\"'<!--",
  };
  for (const std::string& text : cases) {
    std::string path = place_file("hostile.svg", text);
    ProbeResult r = open_as_viewer(path, OpenHow{64, 48});
    EXPECT_EQ(r.exit_code, 0) << text.substr(0, 80);
  }
  DamageOptions opt;
  // The small gradient drawing is also opened cut to every prefix up to 400.
  opt.every_prefix_up_to = 400;
  expect_survives_damage(
      place_file("small.svg",
                 doc("<defs><radialGradient id=\"g\" r=\"40%\" spreadMethod=\"reflect\">"
                     "<stop offset=\"0\" stop-color=\"red\"/><stop offset=\"1\"/></radialGradient>"
                     "</defs><path d=\"M5 5 h20 v20 a5 5 0 0 1 -5 5 z\" fill=\"url(#g)\" "
                     "stroke=\"blue\" stroke-dasharray=\"2 1\"/>",
                     "width=\"32\" height=\"32\" viewBox=\"0 0 32 32\"")),
      {load_loaded}, opt);
}

}  // namespace dax
