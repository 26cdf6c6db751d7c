// The strip decoders of the TIFF reader's own road: uncompressed samples of 1 to 32 bits, LZW,
// PackBits above 8 bits and the two LogLuv encodings.
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "core/bytes.h"
#include "core/filebuf.h"
#include "core/image.h"
#include "core/load_result.h"
#include "core/terminal.h"
#include "platform/memory.h"
#include "raster/tiff.h"
#include "raster/tiff_parse.h"

namespace dax {
namespace tiff {
namespace {

// ---- Samples ------------------------------------------------------------------------------------

// Bytes that rows are read from: the file, or a decoded strip. Bytes beyond `size` read as 0.
struct Src {
  const unsigned char* data;
  uint64_t size;
  bool mm;
  unsigned byte(uint64_t p) const { return p < size ? data[p] : 0; }
  // Sample i of d bits of the row that starts at byte `row`: bit-packed most significant bit
  // first below 8 bits and at 10, 12 and 14; whole bytes in the file's order at 8, 16, 24, 32.
  uint32_t sample(uint64_t row, uint64_t i, int d) const {
    if (d == 8) return byte(row + i);
    if (d == 16 || d == 24 || d == 32) {
      const int n = d / 8;
      const uint64_t p = row + i * n;
      uint32_t v = 0;
      for (int k = 0; k < n; k++) {
        unsigned b = byte(p + (mm ? k : n - 1 - k));
        v = v << 8 | b;
      }
      return v;
    }
    uint64_t bit = i * static_cast<uint64_t>(d);
    uint32_t v = 0;
    for (int k = 0; k < d; k++, bit++)
      v = v << 1 | ((byte(row + (bit >> 3)) >> (7 - (bit & 7))) & 1);
    return v;
  }
};

Src file_src(const File& f) {
  return Src{bin_content, bin_size, f.mm};
}

// A grey sample with the photometric interpretation: 0 means white is zero.
inline uint32_t grey_sample(const File& f, uint32_t s, int d) {
  if (f.t.photometric != 0) return s;
  uint32_t maxval = d >= 32 ? 0xFFFFFFFFu : (uint32_t(1) << d) - 1;
  return maxval - s;
}

bool colour_depth(int d) {
  return d == 2 || d == 4 || d == 10 || d == 12 || d == 14 || d == 16 || d == 24 || d == 32;
}
bool grey_depth(int d) {
  return d == 1 || d == 2 || d == 4 || d == 6 || d == 10 || d == 12 || d == 14 || d == 16 ||
         d == 24 || d == 32;
}

// A colour sample of depth d as a fraction.
float colour_value(uint32_t s, int d, bool planar) {
  switch (d) {
    case 2:
      return s / 3.0f;
    case 4:
      return planar ? s * 255.0f / 3840 : s / 16.0f;
    case 10:
      return (s >> 2) / 256.0f;
    case 12:
      return (s >> 4) / 256.0f;
    case 14:
      return planar ? (s >> 6) / 256.0f : s / 16384.0f;
    case 16:
      return s / 65535.0f;
    case 24:
      return (s >> 8) / 65535.0f;
    default:
      return ((s >> 16) + (s & 0xFFFF) / 65535.0f) / 65535.0f;
  }
}

// A grey sample of depth d as a fraction.
float grey_value(const File& f, uint32_t s, int d) {
  switch (d) {
    case 2: {
      static const float kLevels[4] = {0, 85 / 256.0f, 170 / 256.0f, 255 / 256.0f};
      return kLevels[s & 3];
    }
    case 4:
      return s * 16 / 256.0f;
    case 6:
      return s * 4 / 256.0f;
    case 10:
      return s / 1024.0f;
    case 12:
      return s / 4096.0f;
    case 14:
      return s / 16384.0f;
    case 16:
      return s / 65535.0f;
    case 24:
      return (s >> 8) / 65535.0f;
    default:
      if (f.t.matlab) {
        float v;
        memcpy(&v, &s, 4);
        if (!(v > 0)) v = 0;  // not a number counts as 0
        return std::min(v, 255.0f) / 256;
      }
      return (s >> 16) / 65535.0f;
  }
}

// R = G = B = v; alpha stays.
inline void grey_rgb(const File& f, int x, int y, float v) {
  float* p = img_content + f.index(x, y);
  p[0] = p[1] = p[2] = v;
}

bool is_cmyk(const File& f) {
  return f.t.photometric == 5 && f.t.samples >= 4;
}

// CMYK files hold C, M, Y and K fractions in the four components while strips are decoded; this
// makes them colours, or raw bytes for a transform that takes CMYK.
void finish_cmyk(const File& f) {
  const int64_t n = static_cast<int64_t>(f.W) * f.H;
  for (int64_t i = 0; i < n; i++) {
    float* p = img_content + i * 4;
    if (f.cmyk_raw) {
      for (int c = 0; c < 4; c++) p[c] = floorf(p[c] * 255 + 0.5f);
      continue;
    }
    const float k = 1 - p[3];
    p[0] = (1 - p[0]) * k, p[1] = (1 - p[1]) * k, p[2] = (1 - p[2]) * k, p[3] = 1;
  }
}

// The strip table entry of plane p, strip s: its offset, 0 when there is none.
uint64_t strip_offset(const File& f, int p, int64_t s) {
  size_t i = static_cast<size_t>(p * f.strips + s);
  return i < f.offsets.size() ? f.offsets[i] : 0;
}

// ---- Uncompressed -------------------------------------------------------------------------------

enum class Kind { colour, grey, mapped };

// Rows y0 .. y0 + rows - 1 of plane p (-1: interleaved), read from src at byte `base`.
// n: the samples a pixel has in the row.
void plain_rows(const File& f, const Src& src, uint64_t base, int y0, int rows, int p, int n,
                Kind kind) {
  const int w = f.w, spp = f.t.samples, d = f.depth;
  const uint64_t row_bytes = (static_cast<uint64_t>(w) * n * d + 7) / 8;
  const bool planar = p >= 0;
  for (int r = 0; r < rows; r++) {
    const int y = y0 + r;
    const uint64_t row = base + static_cast<uint64_t>(r) * row_bytes;
    if (row >= src.size && d != 1) return;  // nothing left to read
    for (int x = 0; x < w; x++) {
      const uint64_t i = static_cast<uint64_t>(x) * n;
      if (kind == Kind::mapped) {
        uint32_t s = src.sample(row, i, d);
        if (s >= static_cast<uint32_t>(f.map_n)) s = 0;
        const float* c = &f.colormap[static_cast<size_t>(s) * 3];
        tif_pixel(f, x, y, c[0], c[1], c[2], 1);
      } else if (kind == Kind::grey) {
        if (d == 1) {
          float v = grey_sample(f, src.sample(row, i, 1), 1) ? 1.0f : 0.0f;
          tif_pixel(f, x, y, v, v, v, 1);
          continue;
        }
        uint32_t s = src.sample(row, i, d);
        if (!(d == 32 && f.t.matlab)) s = grey_sample(f, s, d);
        float v = grey_value(f, s, d);
        if (d == 32 && f.t.matlab)
          tif_pixel(f, x, y, v, v, v, 1);
        else
          grey_rgb(f, x, y, v);
      } else if (planar) {
        tif_pixel_plane(f, x, y, p, colour_value(src.sample(row, i, d), d, true));
      } else {
        float c[4];
        for (int k = 0; k < 3; k++) c[k] = colour_value(src.sample(row, i + k, d), d, false);
        if (d == 2) {
          tif_pixel(f, x, y, c[0], c[1], c[2], 1);
          continue;
        }
        for (int k = 0; k < 3; k++) tif_pixel_plane(f, x, y, k, c[k]);
        // The fourth sample: alpha, or K of CMYK (not read at 16 bits unless CMYK).
        if (spp >= 4 && (d != 16 || is_cmyk(f)))
          tif_pixel_plane(f, x, y, 3, colour_value(src.sample(row, i + 3, d), d, false));
      }
    }
  }
}

// A float sample of d bits (32 or 64) at byte `at`, clamped to 0..1; not a number reads as 0.
float float_value(const Src& src, uint64_t at, int d) {
  const int n = d / 8;
  uint64_t bits = 0;
  for (int k = 0; k < n; k++) bits = bits << 8 | src.byte(at + (src.mm ? k : n - 1 - k));
  double v;
  if (n == 4) {
    const uint32_t b32 = static_cast<uint32_t>(bits);
    float x;
    memcpy(&x, &b32, 4);
    v = x;
  } else {
    memcpy(&v, &bits, 8);
  }
  return v > 0 ? (v < 1 ? static_cast<float>(v) : 1.0f) : 0.0f;
}

// Rows y0 .. y0 + rows - 1 of float samples, plane p (-1: interleaved, n samples a pixel), read
// from src at byte `base`. Grey takes the first sample; colour the first three and alpha from a
// fourth.
void float_rows(const File& f, const Src& src, uint64_t base, int y0, int rows, int p, int n) {
  const int d = f.depth, bytes = d / 8, spp = f.t.samples;
  const uint64_t row_bytes = static_cast<uint64_t>(f.w) * n * bytes;
  const bool grey = spp < 3;
  for (int r = 0; r < rows; r++) {
    const int y = y0 + r;
    const uint64_t row = base + static_cast<uint64_t>(r) * row_bytes;
    if (row >= src.size || src.size - row < row_bytes) return;  // whole rows only
    for (int x = 0; x < f.w; x++) {
      const uint64_t at = row + static_cast<uint64_t>(x) * n * bytes;
      if (grey) {
        float v = float_value(src, at, d);
        grey_rgb(f, x, y, f.t.photometric == 0 ? 1 - v : v);
      } else if (p >= 0) {
        tif_pixel_plane(f, x, y, p, float_value(src, at, d));
      } else {
        for (int k = 0; k < std::min(spp, 4); k++)
          tif_pixel_plane(f, x, y, k, float_value(src, at + static_cast<uint64_t>(k) * bytes, d));
      }
    }
  }
}

}  // namespace

int decode_plain(File& f) {
  const int d = f.depth, spp = f.t.samples;
  if (float_samples(f.t)) {
    // Planar files: a plane for each of the first four samples of colour, the first of grey.
    const int planes = f.t.planar == 2 ? (spp >= 3 ? std::min(spp, 4) : 1) : 1;
    const Src src = file_src(f);
    for (int p = 0; p < planes; p++)
      for (int64_t s = 0; s < f.strips; s++) {
        const uint64_t off = strip_offset(f, p, s);
        const int64_t y0 = s * f.rows_per_strip;
        const int rows = static_cast<int>(std::min<int64_t>(f.rows_per_strip, f.h - y0));
        if (off == 0 || off >= bin_size) continue;
        float_rows(f, src, off, static_cast<int>(y0), rows, planes > 1 ? p : -1,
                   f.t.planar == 2 ? 1 : spp);
      }
    return load_loaded;
  }
  Kind kind = f.t.colormap >= 0 ? Kind::mapped : spp >= 3 ? Kind::colour : Kind::grey;
  if (kind == Kind::mapped && !(d == 1 || d == 2 || d == 4 || d == 16)) {
    say("unsupported BitsPerSample\n");
    return load_failed;
  }
  if (kind == Kind::colour && !colour_depth(d)) {
    const int64_t n = static_cast<int64_t>(f.W) * f.H;
    for (int64_t i = 0; i < n; i++)
      img_content[i * 4] = img_content[i * 4 + 1] = img_content[i * 4 + 2] = 0;
    say("unsupported: BitsPerSample=%d\n", d);
    return load_failed;
  }
  if (kind == Kind::grey && !grey_depth(d)) {
    say("unsupported BitsPerSample value (%d)\n", d);
    return load_failed;
  }
  const bool planar = f.t.planar == 2 && kind == Kind::colour;
  // Plane 3 is read only when the pixels have a fourth sample.
  const int planes = planar ? (spp >= 4 ? 4 : 3) : 1;
  const Src src = file_src(f);
  for (int p = 0; p < planes; p++)
    for (int64_t s = 0; s < f.strips; s++) {
      const uint64_t off = strip_offset(f, p, s);
      const int64_t y0 = s * f.rows_per_strip;
      const int rows = static_cast<int>(std::min<int64_t>(f.rows_per_strip, f.h - y0));
      if (off == 0 || off >= bin_size) continue;
      plain_rows(f, src, off, static_cast<int>(y0), rows, planar ? p : -1,
                 f.t.planar == 2 ? 1 : spp, kind);
    }
  if (kind == Kind::colour && is_cmyk(f)) finish_cmyk(f);
  return load_loaded;
}

// ---- LZW ----------------------------------------------------------------------------------------

namespace {

constexpr int kClear = 256, kEnd = 257, kTable = 4096, kMaxString = 4095;

// The string table and the code reader of one strip.
struct Lzw {
  int string_len[kTable];
  unsigned char vals[kTable];
  unsigned char first[kTable];  // the first byte of each code's string
  int next[kTable];             // the prefix code, -1 for none
  int code_next = 258, code_len = 9;
  // Code reader over the strip's bytes.
  const unsigned char* data = nullptr;
  uint64_t size = 0, byte_pos = 0;
  uint32_t bits = 0;
  int nbits = 0;

  void InitializeTable() {
    for (int i = 0; i < 256; i++)
      string_len[i] = 1, vals[i] = first[i] = static_cast<unsigned char>(i), next[i] = -1;
    for (int i = 256; i < kTable; i++) string_len[i] = 0, next[i] = -1;
    code_next = 258;
    code_len = 9;
  }
  // The next code, or -1 when the data ends first.
  int GetNextCode() {
    while (nbits < code_len) {
      if (byte_pos >= size) return -1;
      bits = bits << 8 | data[byte_pos++];
      nbits += 8;
    }
    nbits -= code_len;
    return static_cast<int>((bits >> nbits) & ((1u << code_len) - 1));
  }
  // A new entry: the string of prev and the byte b. False when the table or the string is full.
  bool add(int prev, unsigned char b) {
    if (code_next > 4094) return say("error: table size exceeded\n"), false;
    if (string_len[prev] + 1 > kMaxString) return say("error: string length too large\n"), false;
    string_len[code_next] = string_len[prev] + 1;
    vals[code_next] = b;
    first[code_next] = first[prev];
    next[code_next] = prev;
    code_next++;
    code_len = code_next >= 2047 ? 12 : code_next >= 1023 ? 11 : code_next > 510 ? 10 : 9;
    return true;
  }
  // Writes the string of code at out (string_len[code] bytes), walking the prefix links back.
  void StringFromCode(int code, unsigned char* out) const {
    for (int k = string_len[code] - 1; k >= 0 && code >= 0; k--) {
      out[k] = vals[code];
      code = next[code];
    }
  }
};

enum class Strip { ended, broken };

// Decodes one strip into out (at most out.size() bytes); *got receives the bytes written.
Strip lzw_strip(Lzw& z, int64_t s, int64_t total, std::vector<unsigned char>& out, uint64_t* got) {
  *got = 0;
  int code = z.GetNextCode();
  if (code != kClear) {
    say("strip %d of %d not beginning with clear code of 256!\n", static_cast<int>(s),
        static_cast<int>(total));
    say("code is %d\n", code);
    return Strip::broken;
  }
  const uint64_t cap = out.size();
  int prev = -1;
  uint64_t pos = 0;
  for (;;) {
    if (code == kClear) {
      z.InitializeTable();
      prev = -1;
      code = z.GetNextCode();
      continue;
    }
    if (code == kEnd) break;
    if (code < 0) break;  // the data ends without the end code: keep what was decoded
    if (code > 4094) say("error: code > 12 bit\n");
    if (code == z.code_next && prev >= 0) {
      // A code defined by its own use: the previous string and its first byte.
      if (!z.add(prev, z.first[prev])) {
        *got = pos;
        return Strip::broken;
      }
    } else if (code >= z.code_next || (code >= 256 && z.string_len[code] == 0)) {
      *got = pos;
      return Strip::broken;  // not in the table: the strip ends here
    } else if (prev >= 0 && !z.add(prev, z.first[code])) {
      *got = pos;
      return Strip::broken;
    }
    const int len = z.string_len[code];
    if (pos + len > cap) {
      say("strip %d (%d)\n", static_cast<int>(s), static_cast<int>(pos));
      *got = pos;
      return Strip::broken;
    }
    z.StringFromCode(code, out.data() + pos);
    pos += len;
    prev = code;
    code = z.GetNextCode();
  }
  *got = pos;
  return Strip::ended;
}

// Undoes horizontal differencing over one row of n samples per pixel.
void unpredict(unsigned char* row, int w, int n, int bytes, bool mm) {
  if (bytes == 1) {
    for (int64_t i = n; i < static_cast<int64_t>(w) * n; i++)
      row[i] = static_cast<unsigned char>(row[i] + row[i - n]);
    return;
  }
  auto get = [&](int64_t i) {
    return mm ? (row[2 * i] << 8 | row[2 * i + 1]) : (row[2 * i + 1] << 8 | row[2 * i]);
  };
  for (int64_t i = n; i < static_cast<int64_t>(w) * n; i++) {
    unsigned v = (get(i) + get(i - n)) & 0xFFFF;
    row[2 * i + (mm ? 0 : 1)] = static_cast<unsigned char>(v >> 8);
    row[2 * i + (mm ? 1 : 0)] = static_cast<unsigned char>(v & 0xFF);
  }
}

// Rows of a decoded LZW strip into the image; plane p (-1: interleaved).
void lzw_rows(const File& f, unsigned char* buf, uint64_t len, int y0, int rows, int p, int n,
              int bytes) {
  const int w = f.w, spp = f.t.samples;
  const bool one_bit = bytes == 1 && f.depth == 1;
  const uint64_t row_bytes =
      one_bit ? (static_cast<uint64_t>(w) + 7) / 8 : static_cast<uint64_t>(w) * n * bytes;
  const Src src{buf, len, f.mm};
  const bool cmyk = is_cmyk(f);
  for (int r = 0; r < rows; r++) {
    const uint64_t row = static_cast<uint64_t>(r) * row_bytes;
    if (row + row_bytes > len) return;  // whole rows only
    if (f.t.predictor == 2 && !one_bit) unpredict(buf + row, w, n, bytes, f.mm);
    const int y = y0 + r;
    if (bytes == 2 && p < 0 && spp >= 3 && !cmyk && (f.orientation < 2 || f.orientation > 8)) {
      // The common 16-bit colour row, unturned.
      const unsigned char* s = buf + row;
      float* d = img_content + array4(f.W, y, 0);
      const int hi = f.mm ? 0 : 1, lo = 1 - hi;
      for (int x = 0; x < w; x++, s += 2 * spp, d += 4) {
        for (int k = 0; k < 3; k++) d[k] = (s[2 * k + hi] << 8 | s[2 * k + lo]) * (1 / 65535.0f);
        d[3] = 1;
      }
      continue;
    }
    for (int x = 0; x < w; x++) {
      if (one_bit) {
        float v = grey_sample(f, src.sample(row, static_cast<uint64_t>(x), 1), 1) ? 1.0f : 0.0f;
        tif_pixel(f, x, y, v, v, v, 1);
        continue;
      }
      const uint64_t i = static_cast<uint64_t>(x) * n;
      const int d = bytes * 8;
      const float scale = bytes == 2 ? 1 / 65535.0f : 1 / 256.0f;
      if (p >= 0) {
        // One plane: component p (alpha of 8-bit samples / 255; K of CMYK).
        uint32_t s = src.sample(row, i, d);
        if (p == 3 && bytes == 2 && !cmyk) continue;
        float v = cmyk ? s / (bytes == 2 ? 65535.0f : 255.0f) : p == 3 ? s / 255.0f : s * scale;
        tif_pixel_plane(f, x, y, p, v);
      } else if (f.t.colormap >= 0 && bytes == 1) {
        uint32_t s = src.sample(row, i, 8);
        if (s >= static_cast<uint32_t>(f.map_n)) s = 0;
        const float* c = &f.colormap[static_cast<size_t>(s) * 3];
        tif_pixel(f, x, y, c[0], c[1], c[2], 1);
      } else if (spp < 3) {
        float v = grey_sample(f, src.sample(row, i, d), d) * scale;
        tif_pixel(f, x, y, v, v, v, 1);
      } else if (cmyk) {
        const float k = bytes == 2 ? 1 / 65535.0f : 1 / 255.0f;
        tif_pixel(f, x, y, src.sample(row, i, d) * k, src.sample(row, i + 1, d) * k,
                  src.sample(row, i + 2, d) * k, src.sample(row, i + 3, d) * k);
      } else {
        float a = spp >= 4 && bytes == 1 ? src.sample(row, i + 3, 8) / 255.0f : 1.0f;
        tif_pixel(f, x, y, src.sample(row, i, d) * scale, src.sample(row, i + 1, d) * scale,
                  src.sample(row, i + 2, d) * scale, a);
      }
    }
  }
}

}  // namespace

int decode_lzw(File& f) {
  const int spp = f.t.samples;
  const bool floats = float_samples(f.t);
  const int bytes = floats ? f.depth / 8 : (f.t.bits[0] == 16 || f.t.bits[1] == 16) ? 2 : 1;
  const bool one_bit = bytes == 1 && f.depth == 1;
  // Planar files: every plane of a colour image, the first of a grey one.
  const int planes = f.t.planar == 2 ? (spp >= 4 ? 4 : spp >= 3 ? 3 : 1) : 1;
  const int n = f.t.planar == 2 ? 1 : spp;
  const uint64_t row_bytes =
      one_bit ? (static_cast<uint64_t>(f.w) + 7) / 8 : static_cast<uint64_t>(f.w) * n * bytes;
  // A strip's rows, or as many bytes as the file's codes can give (a code of 9 bits or more
  // gives at most 4096 bytes), whichever is fewer.
  const uint64_t cap =
      std::min(row_bytes * static_cast<uint64_t>(f.rows_per_strip), bin_size * 4096 + row_bytes);
  if (img_check_memory(f.W, f.H, cap + sizeof(Lzw))) return load_loaded;
  std::vector<unsigned char> out;
  std::unique_ptr<Lzw> z;
  try {
    out.resize(cap);
    z.reset(new Lzw);
  } catch (const std::bad_alloc&) {
    return load_failed;
  }
  bool ended = false;
  for (int p = 0; p < planes && !ended; p++)
    for (int64_t s = 0; s < f.strips && !ended; s++) {
      const uint64_t off = strip_offset(f, p, s);
      const int64_t y0 = s * f.rows_per_strip;
      const int rows = static_cast<int>(std::min<int64_t>(f.rows_per_strip, f.h - y0));
      if (off == 0 || off >= bin_size) continue;
      z->data = bin_content + off;
      z->size = bin_size - off;
      z->byte_pos = 0, z->bits = 0, z->nbits = 0;
      z->InitializeTable();
      uint64_t got = 0;
      ended = lzw_strip(*z, s, f.strips, out, &got) == Strip::broken;
      if (floats)
        float_rows(f, Src{out.data(), got, f.mm}, 0, static_cast<int>(y0), rows,
                   planes > 1 ? p : -1, n);
      else
        lzw_rows(f, out.data(), got, static_cast<int>(y0), rows, planes > 1 ? p : -1, n, bytes);
    }
  if (is_cmyk(f)) finish_cmyk(f);
  return load_loaded;
}

// ---- PackBits above 8 bits ----------------------------------------------------------------------

int decode_packbits(File& f) {
  const int w = f.w, spp = f.t.samples;
  const bool sixteen = f.depth == 16;
  const uint64_t row_bytes = static_cast<uint64_t>(w) * spp * (sixteen ? 2 : 1);
  if (row_bytes == 0) return load_loaded;
  if (img_check_memory(f.W, f.H, row_bytes)) return load_loaded;
  std::vector<unsigned char> row;
  try {
    row.resize(static_cast<size_t>(row_bytes));
  } catch (const std::bad_alloc&) {
    return load_failed;
  }
  ByteReader r = bin_reader(strip_offset(f, 0, 0));
  const Src src{row.data(), row_bytes, f.mm};
  uint64_t fill = 0;
  int y = 0;
  auto flush = [&]() {
    for (int x = 0; x < w; x++) {
      const uint64_t i = static_cast<uint64_t>(x) * spp;
      if (sixteen) {
        if (spp >= 3) {
          tif_pixel(f, x, y, src.sample(0, i, 16) / 65536.0f, src.sample(0, i + 1, 16) / 65536.0f,
                    src.sample(0, i + 2, 16) / 65536.0f, 1);
        } else {
          float v = grey_sample(f, src.sample(0, i, 16), 16) / 65536.0f;
          tif_pixel(f, x, y, v, v, v, 1);
        }
      } else if (f.t.colormap >= 0) {
        uint32_t s = row[i];
        if (s >= static_cast<uint32_t>(f.map_n)) s = 0;
        const float* c = &f.colormap[static_cast<size_t>(s) * 3];
        tif_pixel(f, x, y, c[0], c[1], c[2], 1);
      } else if (spp < 3) {
        float v = row[i] / 256.0f;
        tif_pixel(f, x, y, v, v, v, 1);
      } else {
        tif_pixel(f, x, y, row[i] / 256.0f, row[i + 1] / 256.0f, row[i + 2] / 256.0f, 1);
      }
    }
    fill = 0;
    y++;
  };
  auto put = [&](unsigned char b) {
    row[fill++] = b;
    if (fill == row_bytes) flush();
  };
  while (y < f.h && !r.at_end()) {
    const int c = r.u8();
    if (c < 128) {
      if (sixteen && (fill & 1)) say("col=%d\n", static_cast<int>(fill / 2));
      for (int k = 0; k <= c && y < f.h && !r.at_end(); k++) put(r.u8());
    } else if (c > 128) {
      if (r.at_end()) break;
      const unsigned char b = r.u8();
      for (int k = 0; k < 257 - c && y < f.h; k++) put(b);
    }
  }
  return load_loaded;
}

// ---- LogLuv -------------------------------------------------------------------------------------

namespace {

// Y' from the luminance, then X, Y', Z to sRGB.
float shown_luminance(double y) {
  return static_cast<float>(atan((y - 0.5) * 2) * 0.6 + 0.5);
}
float srgb_curve(double c) {
  double v = c <= 0.0031308 ? c * 12.92 : 1.055 * pow(c, 1 / 2.4) - 0.055;
  return static_cast<float>(v < 0 ? 0 : v > 1 ? 1 : v);
}
void luv_to_rgb(double u, double v, double yl, float* rgb) {
  const double s = 1 / (6 * u - 16 * v + 12);
  const double x = 9 * u * s, y = 4 * v * s;
  double X = 0, Z = 0;
  if (y > 0) X = x / y * yl, Z = (1 - x - y) / y * yl;  // v' of 0 has no colour
  rgb[0] = srgb_curve(2.69 * X - 1.276 * yl - 0.414 * Z);
  rgb[1] = srgb_curve(-1.022 * X + 1.978 * yl + 0.044 * Z);
  rgb[2] = srgb_curve(0.061 * X - 0.224 * yl + 1.163 * Z);
}

}  // namespace

int decode_logluv32(File& f) {
  const int w = f.w;
  const int planes = f.t.samples == 1 ? 2 : 4;
  std::vector<unsigned char> row(static_cast<size_t>(w) * 4);
  ByteReader r = bin_reader(strip_offset(f, 0, 0));
  for (int y = 0; y < f.h && !r.at_end(); y++) {
    std::fill(row.begin(), row.end(), 0);
    for (int p = 0; p < planes; p++) {
      unsigned char* plane = row.data() + static_cast<size_t>(p) * w;
      int x = 0;
      while (x < w && !r.at_end()) {
        const int c = r.u8();
        if (c >= 128) {
          const int n = c - 126;
          if (r.at_end()) break;
          const unsigned char b = r.u8();
          for (int k = 0; k < n && x < w; k++) plane[x++] = b;
        } else {
          for (int k = 0; k < c && x < w && !r.at_end(); k++) plane[x++] = r.u8();
        }
      }
    }
    for (int x = 0; x < w; x++) {
      const int l0 = row[x], l1 = row[static_cast<size_t>(w) + x];
      const int le = (l0 & 127) * 256 + l1;
      double yv = pow(2.0, (le + 0.5) / 256 - 64);
      if (l0 & 128) yv = -yv;
      const float yl = shown_luminance(yv);
      if (planes == 2) {
        // Luminance only: Y' itself is the grey shown.
        grey_rgb(f, x, y, yl);
        continue;
      }
      float rgb[3];
      luv_to_rgb(row[2 * static_cast<size_t>(w) + x] / 410.0,
                 row[3 * static_cast<size_t>(w) + x] / 410.0, yl, rgb);
      for (int c = 0; c < 3; c++) tif_pixel_plane(f, x, y, c, rgb[c]);
    }
  }
  return load_loaded;
}

int decode_logluv24(File& f) {
  uint64_t pos = strip_offset(f, 0, 0);
  for (int y = 0; y < f.h; y++)
    for (int x = 0; x < f.w; x++, pos += 3) {
      if (pos > bin_size || bin_size - pos < 3) return load_loaded;
      const unsigned b0 = bin_content[pos], b1 = bin_content[pos + 1], b2 = bin_content[pos + 2];
      const int le = static_cast<int>(b0 * 4 + b1 / 64);
      const double yv = le > 0 ? pow(2.0, (le + 0.5) / 64 - 12) : 0;
      double u, v;
      do_uv_decode(&u, &v, static_cast<int>((b1 % 64) * 256 + b2));
      float rgb[3];
      luv_to_rgb(u, v, shown_luminance(yv), rgb);
      const uint64_t i = static_cast<uint64_t>(f.index(x, y));
      set_pixel_rgb_clamp(i, rgb[0], rgb[1], rgb[2]);
    }
  return load_loaded;
}

}  // namespace tiff
}  // namespace dax
