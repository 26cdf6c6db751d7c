#include "raster/fits.h"

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/bytes.h"
#include "core/filebuf.h"
#include "core/image.h"
#include "core/load_result.h"
#include "core/terminal.h"
#include "raster/size_check.h"

namespace dax {
namespace {

constexpr int kCardBlock = 2880;
constexpr int kHeaderWindow = 2000;
constexpr int kRangeWindow = 8400;

// The text of a number in the buffer from pos (no further than its line), read as atof reads it:
// leading blanks skipped, 0 when nothing numeric follows.
double number_at(int64_t pos) {
  char text[72] = {};
  ByteReader r = bin_reader(pos < 0 ? bin_size : static_cast<uint64_t>(pos));
  for (size_t i = 0; i + 1 < sizeof text && !r.at_end(); i++) {
    char c = static_cast<char>(r.u8());
    if (c == '\0' || c == '\n' || c == '\r') break;
    text[i] = c;
  }
  return atof(text);
}

int found(const char* key, int to = kHeaderWindow) {
  return find_strfix(0, to, key, static_cast<int>(strlen(key)));
}

// The number after the first '=' lying from lo to hi bytes after the keyword at k; fallback when
// the keyword or the '=' is missing.
double after_equals(int k, int lo, int hi, double fallback) {
  if (k < 0) return fallback;
  int eq = find_strfix(k + lo, k + hi, "=", 1);
  return eq < 0 ? fallback : number_at(eq + 1);
}

// NAXIS1 and NAXIS2: the first digit lying 7 to 29 bytes after the keyword starts the number.
bool axis_length(const char* key, int* out) {
  int k = found(key);
  if (k < 0) return false;
  ByteReader r = bin_reader(static_cast<uint64_t>(k) + 7);
  for (int i = 7; i <= 29; i++) {
    int c = r.peek();
    if (c < 0) return false;
    if (c >= '0' && c <= '9') {
      double v = number_at(k + i);
      *out = v > 0 && v < 1e9 ? static_cast<int>(v) : 0;
      return true;
    }
    r.skip(1);
  }
  return false;
}

// BZERO: the number after its '=' (blanks between); a BZERO not followed by '=' (inside a
// comment or a longer word) passes the search on to the next one.
double bzero() {
  for (int k = found("BZERO"); k >= 0; k = find_strfix(k + 1, kHeaderWindow, "BZERO", 5)) {
    ByteReader r = bin_reader(static_cast<uint64_t>(k) + 5);
    while (r.peek() == ' ') r.skip(1);
    if (r.peek() == '=') return number_at(static_cast<int64_t>(r.pos) + 1);
  }
  return 0;
}

// Where the data begins: the block after the one holding the "END " card. A longer keyword
// ending in END (BACKEND) is passed over; without a card in the first 16 blocks the data begins
// at the second block.
uint64_t data_start() {
  for (int k = 0; k < 16; k++) {
    int from = k * kCardBlock, to = from + kCardBlock + 16;
    for (int hit = find_strfix(from, to, "END ", 4); hit >= 0;
         hit = find_strfix(hit + 1, to, "END ", 4)) {
      unsigned char before = hit > 0 ? bin_content[hit - 1] : 0;
      if (hit == 0 || before < 'A' || before > 'Z')
        return (static_cast<uint64_t>(hit) / kCardBlock + 1) * kCardBlock;
    }
  }
  return kCardBlock;
}

// The header's scaling keywords.
struct Scaling {
  bool floating = false, jansky = false;
  double allg_min = 0, allg_max = 1;
  double ipps_min = 0, ipps_max = 1;
  double data_min = 0, data_max = 1;
  double bzero = 0, bscale = 1;
};

Scaling read_scaling() {
  Scaling s;
  s.floating = found("ODATTYPE") >= 0 && found("FLOATING") >= 0;
  auto right_after = [](const char* key, double fallback) {
    int k = found(key);
    return k < 0 ? fallback : number_at(k + static_cast<int>(strlen(key)));
  };
  s.allg_max = right_after("ALLG-MAX=", 1);
  s.allg_min = right_after("ALLG-MIN=", 0);
  s.ipps_min = right_after("IPPS-MIN=", 0);
  s.ipps_max = right_after("IPPS-MAX=", 1);
  int k = found("DATAMIN =", kRangeWindow);
  if (k >= 0) s.data_min = number_at(k + 9);
  k = found("DATAMAX =", kRangeWindow);
  if (k >= 0) s.data_max = number_at(k + 9);
  s.bzero = bzero();
  s.bscale = after_equals(found("BSCALE"), 6, 12, 1);
  k = found("BUNIT");
  s.jansky = k >= 0 && find_strfix(k + 5, k + 25, "JY/BEAM", 7) >= 0;
  return s;
}

inline void put_grey(int w, int h, int64_t i, float v) {
  float* p = img_content + array4(w, h - 1 - static_cast<int>(i / w), static_cast<int>(i % w));
  p[0] = p[1] = p[2] = v;
  p[3] = 1.0f;
}

// Floating data (4- or 8-byte, big-endian as FITS stores it) into the grey window 0.4 .. 0.6.
void decode_float(int w, int h, uint64_t at, const Scaling& s, bool dbl) {
  float lo = static_cast<float>(s.allg_min), hi = static_cast<float>(s.allg_max);
  float range = hi - lo;
  ByteReader r = bin_reader(at);
  for (int64_t i = 0; i < static_cast<int64_t>(w) * h; i++) {
    if (!r.has(dbl ? 8 : 4)) return;
    float value;
    if (dbl) {
      uint64_t bits = r.u64be();
      double d;
      memcpy(&d, &bits, 8);
      value = static_cast<float>(d);
    } else {
      uint32_t bits = r.u32be();
      memcpy(&value, &bits, 4);
    }
    if (isnan(value)) value = (hi + lo) / 2;
    float v = range != 0 && isfinite(range) ? (value - lo) / range : 0.0f;
    if (!(v >= 0.4f)) v = 0.4f;  // NaN too
    if (v > 0.6f) v = 0.6f;
    put_grey(w, h, i, v);
  }
}

inline float unit_clamp(double p) {
  return p > 0 ? (p < 1 ? static_cast<float>(p) : 1.0f) : 0.0f;  // NaN to 0
}

// 16-bit integers: the physical value mapped through the header's data and display ranges.
void decode_16(int w, int h, uint64_t at, const Scaling& s) {
  bool data_range = s.data_min != 0 || s.data_max != 1;
  bool ipps_range = s.ipps_min != 0 || s.ipps_max != 1;
  double data_span = s.data_max - s.data_min, ipps_span = s.ipps_max - s.ipps_min;
  ByteReader r = bin_reader(at);
  for (int64_t i = 0; i < static_cast<int64_t>(w) * h && r.has(2); i++) {
    double p = s.bzero + s.bscale * r.s16be();
    if (s.jansky) p *= 1700;
    if (data_range || ipps_range) {
      if (data_range && data_span != 0) p = (p - s.data_min) / data_span;
      if (ipps_range && ipps_span != 0) p = (p - s.ipps_min) / ipps_span;
    } else if (!s.jansky) {
      p /= 256;
    }
    put_grey(w, h, i, unit_clamp(p));
  }
}

void decode_32(int w, int h, uint64_t at, const Scaling& s) {
  ByteReader r = bin_reader(at);
  for (int64_t i = 0; i < static_cast<int64_t>(w) * h && r.has(4); i++)
    put_grey(w, h, i, unit_clamp(s.bzero + s.bscale * r.s32be()));
}

// Bytes over an opaque blue fill: one grey plane, or red, green and blue planes one after the
// other.
void decode_8(int w, int h, uint64_t at, bool planes) {
  for (int64_t i = 0; i < static_cast<int64_t>(w) * h; i++) {
    float* p = img_content + 4 * i;
    p[0] = p[1] = 0, p[2] = p[3] = 1;
  }
  ByteReader r = bin_reader(at);
  int64_t n = static_cast<int64_t>(w) * h;
  for (int c = 0; c < (planes ? 3 : 1); c++)
    for (int64_t i = 0; i < n; i++) {
      if (r.at_end()) return;
      float v = r.u8() / 256.0f;
      float* p = img_content + array4(w, h - 1 - static_cast<int>(i / w), static_cast<int>(i % w));
      if (planes)
        p[c] = v;
      else
        p[0] = p[1] = p[2] = v;
    }
}

void show(const char* format, int a, int b = 0) {
  char msg[96];
  snprintf(msg, sizeof msg, format, a, b);
  bluescreen(msg);
}

}  // namespace

int load_fits() {
  int naxis = -1;
  int k = found("NAXIS=");
  if (k >= 0) {
    naxis = static_cast<int>(fmax(-1, fmin(1e6, number_at(k + 6))));
  } else if ((k = found("NAXIS ")) >= 0) {
    int eq = find_strfix(k + 6, kHeaderWindow + 80, "=", 1);
    if (eq >= 0) naxis = static_cast<int>(fmax(-1, fmin(1e6, number_at(eq + 1))));
  }
  if (naxis <= 1) return show("naxis=%d", naxis), load_loaded;
  if (naxis > 999) return bluescreen("naxis > 999"), load_loaded;

  int w = 0, h = 0;
  if (!axis_length("NAXIS1", &w) || !axis_length("NAXIS2", &h))
    return bluescreen("no naxis1 or naxis2 value found"), load_loaded;
  if (static_cast<int64_t>(w) * h == 0) return show("no data: %d x %d", w, h), load_loaded;

  Scaling s = read_scaling();
  say("data: %f .. %f\n", s.data_min, s.data_max);
  int bitpix = static_cast<int>(after_equals(found("BITPIX"), 6, 12, -1));
  uint64_t at = data_start();
  unsigned bits = bitpix == -64                                 ? 64
                  : bitpix == -32 || bitpix == 32 || s.floating ? 32
                  : bitpix == 16                                ? 16
                                                                : 8;
  if (exceeds_raw_data(w, h, bytes_from(at), bits)) return load_loaded;
  if (img_alloc(w, h)) return show("memory error (%d x %d)", w, h), load_loaded;
  img_fill(w, h);

  if (bitpix == -32 || (s.floating && bitpix != -64))
    decode_float(w, h, at, s, false);
  else if (bitpix == -64)
    decode_float(w, h, at, s, true);
  else if (bitpix == 16)
    decode_16(w, h, at, s);
  else if (bitpix == 32)
    decode_32(w, h, at, s);
  else
    decode_8(w, h, at, bitpix != 8 || naxis == 3);
  image_post(w, h, 1);
  return load_loaded;
}

}  // namespace dax
