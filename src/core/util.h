// Small shared routines: base64, cubic splines, colour models, strings and file names.
#pragma once

#include "platform/platform.h"  // sleep_msec

namespace dax {

// Base64 (RFC 4648). encode writes 4 * ceil(len / 3) characters and a NUL; returns the count.
int base64_encode(const unsigned char* data, unsigned len, char* out);
// Returns the bytes decoded, 0 for len < 4 or a character outside the alphabet; CR and LF are
// skipped and "=" ends the text. out needs room for len * 3 / 4 + 2 bytes.
int base64_decode(const char* text, unsigned len, unsigned char* out);

// Cubic splines on unit-spaced samples. A slope above 9.9e29 selects the natural end. spline
// and splie2 return 0 when they wrote their second derivatives; 1 when they could not (too few
// samples: spline needs 2, splie2 3 a block; or no work space), and then the output is not to be
// used.
int spline(int n, const float* y, float yp1, float ypn, float* y2);
float splint(int n, const float* y, const float* y2, float x);
// One spline per block of n consecutive values of m blocks, with the end slopes
// 1.5 (y1 - y0) - 0.5 (y2 - y1) and 1.5 (y[n-1] - y[n-2]) - 0.5 (y[n-2] - y[n-3]).
int splie2(int m, int n, const float* grid, float* y2);

// Colour models, hue 0..1.
void hsv2rgb(double h, double s, double v, float* r, float* g, float* b);
void rgb2hsv(float r, float g, float b, float* h, float* s, float* v);

int streq(const char* a, const char* b);
// 1 when text is exactly len characters long and str begins with them.
int strcmpfix(const char* str, const char* text, int len);
// 1 when name ends in "." ext (ASCII case ignored) with at least one character before the dot.
int has_extension(const char* name, const char* ext);
char to_lower(char* c);
void remove_trailing_blanks(char* s);
int file_exists(const char* path);
// Decimal digits in groups of three separated by sep (1 234 567); out holds 27 characters.
void group_digits(unsigned long long value, char sep, char* out);
// Decimal digits grouped by apostrophes (1'234'567); out holds 27 characters.
void int2format_str(unsigned long long value, char* out);
int address_size();

}  // namespace dax
