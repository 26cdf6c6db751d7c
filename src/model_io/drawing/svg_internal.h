// What the parts of the SVG parser share: the parser state, the attribute records and the
// routines the element handlers call. Only the svg_*.cpp files include it.
#pragma once

#include <stdint.h>

#include <string>
#include <unordered_map>

#include "model_io/drawing/svg.h"

namespace dax {

// Inheritable drawing state of one element.
struct NSVGattrib {
  char id[64];
  float xform[6];
  uint32_t fillColor;    // 0x00BBGGRR
  uint32_t strokeColor;  // 0x00BBGGRR
  float opacity;
  float fillOpacity;
  float strokeOpacity;
  char fillGradient[64];
  char strokeGradient[64];
  float strokeWidth;
  float strokeDashOffset;
  float strokeDashArray[8];
  int strokeDashCount;
  char strokeLineJoin;
  char strokeLineCap;
  float miterLimit;
  char fillRule;
  float fontSize;
  char bold;
  uint32_t stopColor;
  float stopOpacity;
  float stopOffset;
  char hasFill;    // 0 none, 1 colour, 2 gradient
  char hasStroke;  // 0 none, 1 colour, 2 gradient
  char visible;
  // The color property and the paints that take it (currentColor).
  uint32_t color;
  char fillCurrent, strokeCurrent, stopCurrent;
};

enum NSVGunits {
  NSVG_UNITS_USER,
  NSVG_UNITS_PX,
  NSVG_UNITS_PT,
  NSVG_UNITS_PC,
  NSVG_UNITS_MM,
  NSVG_UNITS_CM,
  NSVG_UNITS_IN,
  NSVG_UNITS_PERCENT,
  NSVG_UNITS_EM,
  NSVG_UNITS_EX
};

struct NSVGcoordinate {
  float value;
  int units;
};

struct NSVGgradientData {
  char id[64];
  char ref[64];
  signed char type;                  // 2 linear, 3 radial
  NSVGcoordinate x1, y1, x2, y2;     // linear
  NSVGcoordinate cx, cy, r, fx, fy;  // radial
  char spread;
  char units;  // 1 object bounding box, 0 user space
  float xform[6];
  int nstops;
  NSVGgradientStop* stops;
  NSVGgradientData* next;
};

constexpr int kAttrStack = 128;
constexpr int kMaxStops = 4096;       // stops kept per gradient
constexpr long kMaxShapes = 1000000;  // shapes kept per drawing

struct NSVGparser {
  NSVGattrib attr[kAttrStack];
  int attrHead;
  float* pts;
  int npts;
  int cpts;
  NSVGpath* plist;
  NSVGimage* image;
  NSVGgradientData* gradients;
  std::unordered_map<std::string, NSVGgradientData*> gradientById;  // newest with each id
  NSVGshape* shapesTail;
  long nshapes;
  bool shapesDropped;
  long unhandledChars, unhandledStrings;  // text the stroke font cannot draw (console lines)
  float viewMinx, viewMiny, viewWidth, viewHeight;
  int alignX, alignY, alignType;
  float dpi;
  char defsFlag;
  char textFlag;
};

// Attribute records.
NSVGattrib* nsvg__getAttr(NSVGparser* p);
void nsvg__pushAttr(NSVGparser* p);
void nsvg__popAttr(NSVGparser* p);
int nsvg__parseAttr(NSVGparser* p, const char* name, const char* value);
void nsvg__parseAttribs(NSVGparser* p, const char** attr);
void nsvg__parseStyle(NSVGparser* p, const char* str);

// Numbers, coordinates, colours, matrices.
const char* nsvg__parseNumber(const char* s, char* it, int size);
double nsvg__atof(const char* s);
NSVGcoordinate nsvg__parseCoordinateRaw(const char* str);
float nsvg__convertToPixels(NSVGparser* p, NSVGcoordinate c, float orig, float length);
float nsvg__parseCoordinate(NSVGparser* p, const char* str, float orig, float length);
float nsvg__actualOrigX(NSVGparser* p);
float nsvg__actualOrigY(NSVGparser* p);
float nsvg__actualWidth(NSVGparser* p);
float nsvg__actualHeight(NSVGparser* p);
float nsvg__actualLength(NSVGparser* p);
uint32_t nsvg__parseColor(const char* str);
bool svg_named_color(const char* str, uint32_t* out);
void nsvg__parseTransform(float* xform, const char* str);
void nsvg__xformIdentity(float* t);
void nsvg__xformSetTranslation(float* t, float tx, float ty);
void nsvg__xformSetScale(float* t, float sx, float sy);
void nsvg__xformMultiply(float* t, const float* s);
void nsvg__xformPremultiply(float* t, const float* s);
void nsvg__xformInverse(float* inv, const float* t);
void nsvg__xformPoint(float* dx, float* dy, float x, float y, const float* t);
void nsvg__xformVec(float* dx, float* dy, float x, float y, const float* t);

// Points, paths, shapes (svg_shapes.cpp).
void nsvg__resetPath(NSVGparser* p);
void nsvg__moveTo(NSVGparser* p, float x, float y);
void nsvg__lineTo(NSVGparser* p, float x, float y);
void nsvg__addPath(NSVGparser* p, char closed);
void nsvg__addShape(NSVGparser* p);
void nsvg__appendShape(NSVGparser* p, NSVGshape* shape);
void nsvg__deletePaths(NSVGpath* path);
void nsvg__deleteImage(NSVGimage* image);
void nsvg__deleteGradientData(NSVGgradientData* grad);
const char* nsvg__getNextPathItem(const char* s, char* it);
void nsvg__curveBounds(float* bounds, const float* curve);

// Element handlers.
void nsvg__parsePath(NSVGparser* p, const char** attr);
void nsvg__parseRect(NSVGparser* p, const char** attr);
void nsvg__parseCircle(NSVGparser* p, const char** attr);
void nsvg__parseEllipse(NSVGparser* p, const char** attr);
void nsvg__parseLine(NSVGparser* p, const char** attr);
void nsvg__parsePoly(NSVGparser* p, const char** attr, int closeFlag);
void nsvg__parseGradient(NSVGparser* p, const char** attr, signed char type);
void nsvg__parseGradientStop(NSVGparser* p, const char** attr);
void nsvg__parseImage(NSVGparser* p, const char** attr);
void nsvg__parseText(NSVGparser* p, const char** attr);
void nsvg__endText(NSVGparser* p);
void nsvg__content(void* ud, const char* s);
// One console line each for the unhandled characters and strings not shown.
void report_unhandled_text(const NSVGparser* p);

}  // namespace dax
