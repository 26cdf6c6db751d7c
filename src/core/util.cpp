#include "core/util.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/memory.h"

namespace dax {

namespace {

const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

int base64_encode(const unsigned char* data, unsigned len, char* out) {
  int n = 0;
  unsigned i = 0;
  for (; i + 2 < len; i += 3) {
    unsigned v = data[i] << 16 | data[i + 1] << 8 | data[i + 2];
    out[n++] = kB64[v >> 18 & 63];
    out[n++] = kB64[v >> 12 & 63];
    out[n++] = kB64[v >> 6 & 63];
    out[n++] = kB64[v & 63];
  }
  if (len - i == 1) {
    unsigned v = data[i] << 16;
    out[n++] = kB64[v >> 18 & 63];
    out[n++] = kB64[v >> 12 & 63];
    out[n++] = '=';
    out[n++] = '=';
  } else if (len - i == 2) {
    unsigned v = data[i] << 16 | data[i + 1] << 8;
    out[n++] = kB64[v >> 18 & 63];
    out[n++] = kB64[v >> 12 & 63];
    out[n++] = kB64[v >> 6 & 63];
    out[n++] = '=';
  }
  out[n] = 0;
  return n;
}

namespace {

int b64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

int base64_decode(const char* text, unsigned len, unsigned char* out) {
  if (len < 4) return 0;
  int n = 0;
  unsigned bits = 0;
  int nbits = 0;
  for (unsigned i = 0; i < len; i++) {
    char c = text[i];
    if (c == '\r' || c == '\n') continue;
    if (c == '=') break;
    int v = b64_value(c);
    if (v < 0) return 0;
    bits = (bits << 6 | static_cast<unsigned>(v)) & 0xffffff;
    nbits += 6;
    if (nbits >= 8) {
      nbits -= 8;
      out[n++] = static_cast<unsigned char>(bits >> nbits);
    }
  }
  return n;
}

int spline(int n, const float* y, float yp1, float ypn, float* y2) {
  if (n < 2) return 1;
  // Work space from the big-block allocator, so a refusal of memory reaches large splines too.
  float* u = static_cast<float*>(big_alloc(sizeof(float) * static_cast<uint64_t>(n - 1)));
  if (!u) return 1;
  if (yp1 > 0.99e30f) {
    y2[0] = u[0] = 0.0f;
  } else {
    y2[0] = -0.5f;
    u[0] = 3.0f * ((y[1] - y[0]) - yp1);
  }
  for (int i = 1; i < n - 1; i++) {
    float p = 0.5f * y2[i - 1] + 2.0f;
    y2[i] = -0.5f / p;
    u[i] = (y[i + 1] - y[i]) - (y[i] - y[i - 1]);
    u[i] = (6.0f * u[i] / 2.0f - 0.5f * u[i - 1]) / p;
  }
  float qn, un;
  if (ypn > 0.99e30f) {
    qn = un = 0.0f;
  } else {
    qn = 0.5f;
    un = 3.0f * (ypn - (y[n - 1] - y[n - 2]));
  }
  y2[n - 1] = (un - qn * u[n - 2]) / (qn * y2[n - 2] + 1.0f);
  for (int k = n - 2; k >= 0; k--) y2[k] = y2[k] * y2[k + 1] + u[k];
  big_free(u);
  return 0;
}

float splint(int n, const float* y, const float* y2, float x) {
  if (n < 1) return 0.0f;
  if (!(x >= 0.0f)) x = 0.0f;  // below the first sample (or NaN) reads the first
  if (x >= n - 1.00001f) return y[n - 1];
  int k = static_cast<int>(floorf(x));
  float a = k + 1 - x, b = x - k;
  return a * y[k] + b * y[k + 1] + ((a * a * a - a) * y2[k] + (b * b * b - b) * y2[k + 1]) / 6.0f;
}

int splie2(int m, int n, const float* grid, float* y2) {
  if (n < 3 || m < 1) return 1;
  float* tmp = static_cast<float*>(big_alloc(sizeof(float) * 2 * static_cast<uint64_t>(n)));
  if (!tmp) return 1;
  float* row = tmp;
  float* out = tmp + n;
  int failed = 0;
  for (int j = 0; j < m && !failed; j++) {
    const float* g = grid + static_cast<size_t>(j) * n;
    for (int k = 0; k < n; k++) row[k] = g[k];
    double yp1 = 1.5 * (row[1] - row[0]) - 0.5 * (row[2] - row[1]);
    double ypn = 1.5 * (row[n - 1] - row[n - 2]) - 0.5 * (row[n - 2] - row[n - 3]);
    failed = spline(n, row, static_cast<float>(yp1), static_cast<float>(ypn), out);
    if (!failed)
      for (int k = 0; k < n; k++) y2[static_cast<size_t>(j) * n + k] = out[k];
  }
  big_free(tmp);
  return failed;
}

void hsv2rgb(double h, double s, double v, float* r, float* g, float* b) {
  if (s == 0) {
    *r = *g = *b = static_cast<float>(v);
    return;
  }
  double H = 6 * h, p = (1 - s) * v;
  if (H > 5.999) {
    *r = static_cast<float>(v), *g = static_cast<float>(p);
    *b = static_cast<float>((1 - 0.999 * s) * v);
    return;
  }
  if (!(H >= 0)) {  // negative, or a NaN hue from a NaN sample
    *r = static_cast<float>(v), *g = *b = static_cast<float>(p);
    return;
  }
  int i = static_cast<int>(H);
  double f = H - i, q = (1 - s * f) * v, t = (1 - (1 - f) * s) * v;
  double rr, gg, bb;
  switch (i) {
    case 0:
      rr = v, gg = t, bb = p;
      break;
    case 1:
      rr = q, gg = v, bb = p;
      break;
    case 2:
      rr = p, gg = v, bb = t;
      break;
    case 3:
      rr = p, gg = q, bb = v;
      break;
    case 4:
      rr = t, gg = p, bb = v;
      break;
    default:
      rr = v, gg = p, bb = q;
      break;
  }
  *r = static_cast<float>(rr), *g = static_cast<float>(gg), *b = static_cast<float>(bb);
}

void rgb2hsv(float r, float g, float b, float* h, float* s, float* v) {
  float mx = r > g ? (r > b ? r : b) : (g > b ? g : b);
  float mn = r < g ? (r < b ? r : b) : (g < b ? g : b);
  *v = mx;
  float d = mx - mn;
  if (mx > 0 && d != 0) {
    *s = d / mx;
    float hh;
    if (r == mx)
      hh = (g - b) / d;
    else if (g == mx)
      hh = (b - r) / d + 2;
    else
      hh = (r - g) / d + 4;
    hh /= 6;
    if (hh < 0) hh += 1;
    *h = hh;
  } else {
    *s = 0;
    *h = 0;
  }
}

int streq(const char* a, const char* b) {
  return strcmp(a, b) == 0;
}

int strcmpfix(const char* str, const char* text, int len) {
  if (len < 0 || strlen(text) != static_cast<size_t>(len)) return 0;
  return strncmp(str, text, static_cast<size_t>(len)) == 0 &&
         strlen(str) >= static_cast<size_t>(len);
}

namespace {

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

}  // namespace

int has_extension(const char* name, const char* ext) {
  size_t n = strlen(name), e = strlen(ext);
  if (n < e + 2 || name[n - e - 1] != '.') return 0;
  for (size_t i = 0; i < e; i++)
    if (lower(name[n - e + i]) != lower(ext[i])) return 0;
  return 1;
}

char to_lower(char* c) {
  return *c = lower(*c);
}

void remove_trailing_blanks(char* s) {
  size_t n = strlen(s);
  while (n > 0 && s[n - 1] == ' ') s[--n] = 0;
}

int file_exists(const char* path) {
  return path_exists(path);
}

void group_digits(unsigned long long value, char sep, char* out) {
  char digits[24];
  int n = snprintf(digits, sizeof digits, "%llu", value);
  int k = 0;
  for (int i = 0; i < n; i++) {
    if (i > 0 && (n - i) % 3 == 0) out[k++] = sep;
    out[k++] = digits[i];
  }
  out[k] = 0;
}

void int2format_str(unsigned long long value, char* out) {
  group_digits(value, '\'', out);
}

int address_size() {
  return static_cast<int>(sizeof(void*) * 8);
}

}  // namespace dax
