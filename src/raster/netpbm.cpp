#include "raster/netpbm.h"

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/filebuf.h"
#include "core/image.h"
#include "core/load_result.h"
#include "core/terminal.h"
#include "raster/size_check.h"
#include "raster/x11_colours.h"

namespace dax {
namespace {

constexpr int64_t kNumberCap = 1000000000000LL;  // numbers saturate here, far above any limit
constexpr int kMaxValue = 65535;                 // the largest sample maximum a file may give

bool is_digit(int c) {
  return c >= '0' && c <= '9';
}
bool is_white(int c) {
  return c == 9 || c == 10 || c == 13 || c == 32;
}

// The decimal number at the reader's position, or -1 when no digit stands there.
int64_t number(ByteReader* in) {
  if (!is_digit(in->peek())) return -1;
  int64_t v = 0;
  while (is_digit(in->peek())) {
    v = v * 10 + (in->u8() - '0');
    if (v > kNumberCap) v = kNumberCap;
  }
  return v;
}
// Skips to the next digit; false at the end.
bool to_digit(ByteReader* in) {
  while (!in->at_end() && !is_digit(in->peek())) in->skip(1);
  return !in->at_end();
}
// Moves past the next line feed (to the end when there is none).
void past_line(ByteReader* in) {
  while (!in->at_end() && in->u8() != '\n') {
  }
}
bool size_ok(int64_t w, int64_t h, int64_t limit) {
  return w >= 1 && h >= 1 && w <= limit && h <= limit;
}

void put(int w, int x, int y, float r, float g, float b, float a = 1.0f) {
  float* p = img_content + array4(w, y, x);
  p[0] = r, p[1] = g, p[2] = b, p[3] = a;
}

// ---- PGM and PPM --------------------------------------------------------------------------------

struct PpmHeader {
  int kind = 0;  // 2, 3, 5 or 6
  int64_t w = -1, h = -1, m = -1;
  uint64_t data = 0;
};

PpmHeader ppm_header() {
  PpmHeader hd;
  ByteReader in = bin_reader(1);
  hd.kind = in.u8() - '0';
  while (in.peek() == '\r' || in.peek() == '\n') in.skip(1);
  for (int i = 0; i < 4 && in.peek() == '#'; i++) past_line(&in);
  hd.w = number(&in);
  in.skip(1);
  while (in.peek() == ' ') in.skip(1);
  hd.h = number(&in);
  to_digit(&in);
  hd.m = number(&in);
  hd.data = in.pos + (in.peek(1) == '\n' ? 2 : 1);
  return hd;
}

// The fewest bits a pixel of the data takes: a byte a sample (two for 16-bit P6), and in the text
// forms a digit and a separator a sample (the last sample needs none: one byte more is allowed).
unsigned ppm_bits(const PpmHeader& hd) {
  switch (hd.kind) {
    case 2:
      return 16;
    case 3:
      return 48;
    case 5:
      return 8;
    default:
      return hd.m > 255 ? 48 : 24;
  }
}

// P2 and P3: decimal numbers; false when a P3 pixel is left incomplete.
bool ppm_text(const PpmHeader& hd) {
  ByteReader in = bin_reader(hd.data);
  int w = static_cast<int>(hd.w), h = static_cast<int>(hd.h);
  double m = static_cast<double>(hd.m);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      if (hd.kind == 2) {
        if (!to_digit(&in)) return true;
        float v = static_cast<float>(number(&in) / m);
        if (v > 1) v = 1;
        put(w, x, y, v, v, v);
      } else {
        float c[3];
        for (float& v : c) {
          if (!to_digit(&in)) return false;
          v = static_cast<float>(number(&in) / m);
        }
        put(w, x, y, c[0], c[1], c[2]);
      }
    }
  return true;
}

// P5 and P6: when the data ends, 8-bit pixels repeat the last samples and 16-bit ones are black.
void ppm_binary(const PpmHeader& hd) {
  ByteReader in = bin_reader(hd.data);
  int w = static_cast<int>(hd.w), h = static_cast<int>(hd.h);
  bool wide = hd.kind == 6 && hd.m > 255;
  float last[3] = {0, 0, 0};
  float scale = wide ? 1.0f / static_cast<float>(hd.m + 1) : 1.0f / 256;
  int samples = hd.kind == 5 ? 1 : 3;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const unsigned char* s = in.take(static_cast<uint64_t>(samples) * (wide ? 2 : 1));
      if (!s && wide) {
        last[0] = last[1] = last[2] = 0;
      } else if (s) {
        for (int c = 0; c < samples; c++)
          last[c] = (wide ? (s[2 * c] << 8 | s[2 * c + 1]) : s[c]) * scale;
        if (samples == 1) last[1] = last[2] = last[0];
      }
      put(w, x, y, last[0], last[1], last[2]);
    }
}

// ---- PAM and PFM helpers ------------------------------------------------------------------------

// The decimal number at p as strtod reads it, or 0.
double decimal_at(uint64_t p) {
  char text[64];
  size_t n = 0;
  while (n + 1 < sizeof text && p + n < bin_size && !is_white(bin_content[p + n]))
    text[n] = static_cast<char>(bin_content[p + n]), n++;
  text[n] = 0;
  return strtod(text, nullptr);
}

float unit_clamp(float v) {
  if (!(v > 0)) return 0;  // NaN too
  return v > 1 ? 1 : v;
}

// ---- XBM ----------------------------------------------------------------------------------------

bool match(ByteReader* in, const char* text) {
  size_t n = strlen(text);
  for (size_t i = 0; i < n; i++)
    if (in->peek(i) != static_cast<unsigned char>(text[i])) return false;
  in->skip(n);
  return true;
}
void skip_space(ByteReader* in) {
  while (is_white(in->peek())) in->skip(1);
}
int hex_digit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "#define name number"; -1 when it is not there.
int64_t definition(ByteReader* in) {
  skip_space(in);
  if (!match(in, "#define")) return -1;
  skip_space(in);
  while (!in->at_end() && !is_white(in->peek())) in->skip(1);
  skip_space(in);
  return number(in);
}

// ---- XPM ----------------------------------------------------------------------------------------

struct XpmColour {
  char key[2];
  unsigned char r, g, b, a;
};

struct Xpm {
  enum Form { kArray, kXpm2, kFormat1 } form = kArray;
  int w = 0, h = 0, n = 0, c = 1;
  std::vector<XpmColour> table;
  std::vector<int> by_key;  // the first table entry of each key (one or two bytes), or -1
};

// The next quoted string from the reader's position (its text, at most limit bytes kept); false
// at the end of the file.
bool next_quoted(ByteReader* in, std::string* out, size_t limit = 4096) {
  out->clear();
  while (!in->at_end() && in->peek() != '"') in->skip(1);
  if (!in->skip(1)) return false;
  while (!in->at_end() && in->peek() != '"') {
    int c = in->u8();
    if (out->size() < limit) out->push_back(static_cast<char>(c));
  }
  in->skip(1);
  return true;
}

// A colour name, or black when it is not an X11 colour.
void named(const std::string& text, size_t from, XpmColour* e) {
  size_t end = text.size();
  // The name ends where another visual's key begins.
  for (const char* key : {" c ", " m ", " s ", " g4 ", " g ", "\tc ", "\tm ", "\ts ", "\tg "}) {
    size_t k = text.find(key, from);
    if (k != std::string::npos && k < end) end = k;
  }
  std::string name = text.substr(from, end - from);
  e->r = e->g = e->b = 0, e->a = 255;
  unsigned char r, g, b;
  if (x11_colour(name.c_str(), &r, &g, &b)) e->r = r, e->g = g, e->b = b;
}

// One colour entry (key and colour); false on a bad hexadecimal digit.
bool xpm_entry(const std::string& text, int c, XpmColour* e) {
  e->key[0] = text.size() > 0 ? text[0] : 0;
  e->key[1] = c == 2 && text.size() > 1 ? text[1] : 0;
  e->r = e->g = e->b = 0, e->a = 255;
  size_t p = text.size() < static_cast<size_t>(c) ? text.size() : static_cast<size_t>(c);
  while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) p++;
  char decide = 0;
  size_t at = p;
  if (text.compare(p, 2, "c ") == 0 && p + 2 < text.size() &&
      (text[p + 2] == '#' || text[p + 2] == 'N')) {
    decide = text[p + 2], at = p + 2;
  } else {
    for (size_t i = p; i < text.size() && !decide; i++) {
      char ch = text[i];
      if (ch == 'm' && i + 1 < text.size() && (text[i + 1] == ' ' || text[i + 1] == '\t')) {
        size_t k = i + 1;
        while (k < text.size() && (text[k] == ' ' || text[k] == '\t')) k++;
        named(text, k, e);
        return true;
      }
      if (ch == '#' || ch == 'N') decide = ch, at = i;
      if (ch == 'c' && i + 1 < text.size() && (text[i + 1] == ' ' || text[i + 1] == '\t'))
        decide = ch, at = i;
    }
  }
  if (decide == '#') {
    // Six digits RRGGBB; 3, 9 or 12 digits are the channels' high bits, as X11 reads them.
    size_t k = 0;
    while (at + 1 + k < text.size() && hex_digit(static_cast<unsigned char>(text[at + 1 + k])) >= 0)
      k++;
    size_t per = k == 3 || k == 9 || k == 12 ? k / 3 : 2;
    if (per == 2 && k < 6) return false;
    unsigned char* out[3] = {&e->r, &e->g, &e->b};
    for (size_t ch = 0; ch < 3; ch++) {
      unsigned v = 0;
      for (size_t i = 0; i < per; i++)
        v = v * 16 + static_cast<unsigned>(
                         hex_digit(static_cast<unsigned char>(text[at + 1 + ch * per + i])));
      *out[ch] = static_cast<unsigned char>((v << (16 - 4 * per)) >> 8);
    }
  } else if (decide == 'N') {
    e->a = 0;
  } else if (decide == 'c') {
    size_t k = at + 1;
    while (k < text.size() && (text[k] == ' ' || text[k] == '\t')) k++;
    named(text, k, e);
  }
  return true;
}

bool xpm_colours(Xpm* x, ByteReader* in) {
  std::string text, colour;
  x->table.reserve(static_cast<size_t>(x->n));
  for (int i = 0; i < x->n; i++) {
    if (x->form == Xpm::kXpm2) {
      while (in->peek() == '\r' || in->peek() == '\n') in->skip(1);
      text.clear();
      while (!in->at_end() && in->peek() != '\n' && in->peek() != '\r') {
        int c = in->u8();
        if (text.size() < 4096) text.push_back(static_cast<char>(c));
      }
    } else if (x->form == Xpm::kFormat1) {
      if (!next_quoted(in, &text) || !next_quoted(in, &colour)) break;
      text.resize(static_cast<size_t>(x->c), ' ');
      text += " c " + colour;
    } else if (!next_quoted(in, &text)) {
      break;
    }
    XpmColour e;
    if (!xpm_entry(text, x->c, &e)) return false;
    x->table.push_back(e);
  }
  return true;
}

// The colour of a pixel's key.
int key_index(const char* key, int c) {
  int k = static_cast<unsigned char>(key[0]);
  return c == 2 ? k << 8 | static_cast<unsigned char>(key[1]) : k;
}

// The first entry of every key, so that a pixel costs one look-up however long the table is.
void index_keys(Xpm* x) {
  x->by_key.assign(x->c == 2 ? 65536 : 256, -1);
  for (size_t i = 0; i < x->table.size(); i++) {
    int& slot = x->by_key[static_cast<size_t>(key_index(x->table[i].key, x->c))];
    if (slot < 0) slot = static_cast<int>(i);
  }
}

void xpm_pixel(const Xpm& x, const char* key, int px, int y) {
  int i = x.by_key[static_cast<size_t>(key_index(key, x.c))];
  if (i < 0) {
    set_pixel_4f(array4(x.w, y, px), 0, 0, 0, 1);
    return;
  }
  const XpmColour& e = x.table[static_cast<size_t>(i)];
  set_pixel_4f(array4(x.w, y, px), e.r / 256.0f, e.g / 256.0f, e.b / 256.0f, e.a / 255.0f);
}

void xpm_row(const Xpm& x, const char* s, size_t len, int y) {
  for (int px = 0; px < x.w && static_cast<size_t>(px + 1) * x.c <= len; px++)
    xpm_pixel(x, s + static_cast<size_t>(px) * x.c, px, y);
}

void xpm_pixels(const Xpm& x, ByteReader* in) {
  size_t need = static_cast<size_t>(x.w) * x.c;
  if (x.form == Xpm::kXpm2) {
    for (int y = 0; y < x.h; y++) {
      while (in->peek() == '\r' || in->peek() == '\n') in->skip(1);
      uint64_t len = in->left() < need ? in->left() : need;
      const unsigned char* s = in->take(len);
      if (!s || len == 0) return;
      xpm_row(x, reinterpret_cast<const char*>(s), len, y);
    }
    return;
  }
  // From the end backwards: the last string long enough is the bottom row.
  int64_t p = static_cast<int64_t>(bin_size);
  bool bottom = false;
  for (int y = x.h - 1; y >= 0;) {
    int64_t q2 = p - 1;
    while (q2 >= 0 && bin_content[q2] != '"') q2--;
    int64_t q1 = q2 - 1;
    while (q1 >= 0 && bin_content[q1] != '"') q1--;
    if (q1 < 0) return;
    p = q1;
    size_t len = static_cast<size_t>(q2 - q1 - 1);
    if (!bottom && len < need) continue;
    bottom = true;
    ByteReader row = bin_reader(static_cast<uint64_t>(q1) + 1);
    const unsigned char* text = row.take(len);
    if (!text) return;
    xpm_row(x, reinterpret_cast<const char*>(text), len, y);
    y--;
  }
}

}  // namespace

int load_pbm() {
  ByteReader in = bin_reader();
  int first = in.u8();
  if (first == '#' && load_xbm() == load_loaded) return load_loaded;
  if (first != 'P') {
    bluescreen("not of pbm format (P missing in header)");
    return load_loaded;
  }
  int kind = in.u8();
  if (kind != '1' && kind != '4') {
    bluescreen("unsopported P");
    return load_loaded;
  }
  past_line(&in);
  if (in.peek() == '#') past_line(&in);
  int64_t w = number(&in);
  in.skip(1);
  int64_t h = number(&in);
  while (!in.at_end() && in.peek() != '\n' && in.peek() != ' ') in.skip(1);
  in.skip(1);
  if (!size_ok(w, h, 4000)) return load_failed;
  int iw = static_cast<int>(w), ih = static_cast<int>(h);
  // P4 packs eight pixels a byte; P1 needs a character a pixel.
  if (exceeds_raw_data(iw, ih, in.left(), kind == '4' ? 1 : 8)) return load_loaded;
  if (img_alloc(iw, ih)) return load_failed;
  img_fill(iw, ih);
  bool done = false;
  for (int y = 0; y < ih && !done; y++) {
    if (kind == '4') {
      const unsigned char* row = in.take(static_cast<uint64_t>(w + 7) / 8);
      if (!row) break;
      for (int x = 0; x < iw; x++) {
        float v = row[x / 8] >> (7 - x % 8) & 1 ? 0.0f : 1.0f;
        put(iw, x, y, v, v, v);
      }
      continue;
    }
    for (int x = 0; x < iw; x++) {
      int c = in.u8();
      while (!in.fail && c != '0' && c != '1') c = in.u8();
      if (in.fail) {
        done = true;
        break;
      }
      float v = c == '1' ? 0.0f : 1.0f;
      put(iw, x, y, v, v, v);
    }
  }
  image_post(iw, ih, 1);
  return load_loaded;
}

int load_ppm() {
  ByteReader in = bin_reader();
  int first = in.u8();
  if (first != 'P') {
    if (first == '#' && load_xbm() == load_loaded) return load_loaded;
    say("expected P\n");
    return load_failed;
  }
  int kind = in.u8();
  if (kind != '2' && kind != '3' && kind != '5' && kind != '6') {
    bluescreen("unsopported P");
    return load_loaded;
  }
  PpmHeader hd = ppm_header();
  if (hd.m < 1 || hd.m > kMaxValue) return load_failed;
  if (size_ok(hd.w, hd.h, INT32_MAX) &&
      exceeds_raw_data(static_cast<int>(hd.w), static_cast<int>(hd.h), bytes_from(hd.data) + 1,
                       ppm_bits(hd)))
    return load_loaded;
  if (!size_ok(hd.w, hd.h, INT32_MAX) ||
      img_alloc(static_cast<int>(hd.w), static_cast<int>(hd.h))) {
    bluescreen("mem err");
    return load_loaded;
  }
  img_fill(static_cast<int>(hd.w), static_cast<int>(hd.h));
  if (hd.kind == 2 || hd.kind == 3) {
    if (!ppm_text(hd)) return load_failed;
  } else {
    ppm_binary(hd);
  }
  image_post(static_cast<int>(hd.w), static_cast<int>(hd.h), 1);
  return load_loaded;
}

int load_pam() {
  if (bin_size < 2 || bin_content[0] != 'P' || bin_content[1] != '7') return load_loaded;
  ByteReader in = bin_reader(2);
  to_digit(&in);
  int64_t w = number(&in);
  to_digit(&in);
  int64_t h = number(&in);
  int depth = 3;
  int64_t m = 255;
  int p = find_strfix(11, 200 - 6, "DEPTH ", 6);
  if (p >= 0 && static_cast<uint64_t>(p) + 6 < bin_size && bin_content[p + 6] == '4') depth = 4;
  p = find_strfix(11, 200 - 7, "MAXVAL ", 7);
  if (p >= 0) {
    ByteReader at = bin_reader(static_cast<uint64_t>(p) + 7);
    m = number(&at);
  }
  int end = find_strfix(0, 200 - 6, "ENDHDR", 6);
  // A header without its end or with no usable maximum shows nothing but the error screen.
  if (end < 0 || m < 1 || m > kMaxValue) {
    bluescreen("");
    return load_loaded;
  }
  int bytes = m < 256 ? 1 : 2;
  if (size_ok(w, h, INT32_MAX) && exceeds_raw_data(static_cast<int>(w), static_cast<int>(h),
                                                   bytes_from(static_cast<uint64_t>(end) + 7),
                                                   static_cast<unsigned>(8 * depth * bytes)))
    return load_loaded;
  if (!size_ok(w, h, INT32_MAX) || img_alloc(static_cast<int>(w), static_cast<int>(h)))
    return load_loaded;
  int iw = static_cast<int>(w), ih = static_cast<int>(h);
  img_fill(iw, ih);
  in.seek(static_cast<uint64_t>(end) + 7);
  float scale = 1.0f / static_cast<float>(m);
  bool ended = false;
  for (int y = 0; y < ih && !ended; y++)
    for (int x = 0; x < iw; x++) {
      const unsigned char* s = in.take(static_cast<uint64_t>(depth) * bytes);
      if (!s) {
        ended = true;
        break;
      }
      float v[4] = {0, 0, 0, 1};
      for (int c = 0; c < depth; c++)
        v[c] = (bytes == 2 ? (s[2 * c] << 8 | s[2 * c + 1]) : s[c]) * scale;
      put(iw, x, y, v[0], v[1], v[2], v[3]);
    }
  image_post(iw, ih, 1);
  return load_loaded;
}

int load_pfm() {
  if (bin_size < 2 || bin_content[0] != 'P' || bin_content[1] != 'F') return load_loaded;
  ByteReader in = bin_reader();
  past_line(&in);
  int64_t w = number(&in);
  while (in.peek() == ' ') in.skip(1);
  int64_t h = number(&in);
  while (!in.at_end() && in.peek() != ' ' && in.peek() != '\n') in.skip(1);
  skip_space(&in);
  double s = decimal_at(in.pos);
  past_line(&in);
  while (in.peek() == '\n') in.skip(1);
  // A scale of 0 has no picture: the error screen, so that no size outlives its block.
  if (s == 0 || !(s == s)) {
    bluescreen("");
    return load_loaded;
  }
  if (size_ok(w, h, INT32_MAX) &&
      exceeds_raw_data(static_cast<int>(w), static_cast<int>(h), in.left(), 96))
    return load_loaded;
  if (!size_ok(w, h, INT32_MAX) || img_alloc(static_cast<int>(w), static_cast<int>(h)))
    return load_loaded;
  int iw = static_cast<int>(w), ih = static_cast<int>(h);
  img_fill(iw, ih);
  if (!in.has(static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 12)) {
    bluescreen("");
    return load_loaded;
  }
  float scale = static_cast<float>(1.0 / fabs(s));
  for (int y = ih - 1; y >= 0; y--)
    for (int x = 0; x < iw; x++) {
      float c[3];
      for (float& v : c) v = unit_clamp((s < 0 ? in.f32le() : in.f32be()) * scale);
      put(iw, x, y, c[0], c[1], c[2]);
    }
  image_post(iw, ih, 1);
  return load_loaded;
}

int load_xbm() {
  if (bin_size < 30) return load_failed;
  ByteReader in = bin_reader();
  int64_t w = definition(&in);
  int64_t h = definition(&in);
  while (!in.at_end() && in.peek() != '{') in.skip(1);
  in.skip(1);
  if (w < 0 || h < 0 || in.fail || !size_ok(w, h, 3000)) return load_failed;
  int iw = static_cast<int>(w), ih = static_cast<int>(h);
  // Each "x" stands for up to eight pixels.
  if (exceeds_raw_data(iw, ih, in.left(), 1)) return load_loaded;
  if (img_alloc(iw, ih)) return load_failed;
  img_fill(iw, ih);
  for (int y = 0; y < ih; y++)
    for (int x = 0; x < iw; x += 8) {
      int c = 0;
      while (!in.at_end() && (c = in.u8()) != 'x' && c != 0x1A) {
      }
      if (c == 0x1A) {
        image_post(iw, ih, 1);
        return load_loaded;
      }
      if (in.at_end() && c != 'x') return load_failed;
      int v = 0;
      for (int k = 0; k < 2 && hex_digit(in.peek()) >= 0; k++) v = v * 16 + hex_digit(in.u8());
      for (int b = 0; b < 8 && x + b < iw; b++) {
        float g = v >> b & 1 ? 0.0f : 1.0f;
        put(iw, x + b, y, g, g, g);
      }
    }
  image_post(iw, ih, 1);
  return load_loaded;
}

int load_xpm() {
  Xpm x;
  ByteReader in = bin_reader();
  if (find_strfix(0, 8, "XPM2", 4) >= 0) {
    x.form = Xpm::kXpm2;
    in.seek(static_cast<uint64_t>(find_strfix(0, 8, "XPM2", 4)) + 4);
  } else if (find_strfix(0, 8, "/* XPM */", 9) >= 0) {
    in.seek(static_cast<uint64_t>(find_strfix(0, 8, "/* XPM */", 9)) + 9);
    while (!in.at_end() && in.u8() != '"') {
    }
  } else if (find_strfix(0, 20, "format 1", 8) >= 0) {
    x.form = Xpm::kFormat1;
    int at = find_strfix(0, 20, "format 1", 8);
    int p = find_strfix(at, at + 30, "width ", 6);
    if (p < 0) return load_failed;
    in.seek(static_cast<uint64_t>(p) + 6);
  } else {
    while (!in.at_end() && !(in.peek() == '"' && is_digit(in.peek(1)))) in.skip(1);
    in.skip(1);
  }
  int64_t v[4];
  for (int64_t& value : v) {
    to_digit(&in);
    value = number(&in);
  }
  if (!size_ok(v[0], v[1], 1000)) return load_failed;
  x.w = static_cast<int>(v[0]), x.h = static_cast<int>(v[1]);
  if (img_alloc(x.w, x.h)) return load_failed;
  for (int64_t i = 0; i < static_cast<int64_t>(x.w) * x.h; i++)
    set_pixel_4f(4 * i, 0.5f, 0.5f, 0.5f, 0.5f);
  if (v[2] < 1 || v[2] > 10000 || v[3] < 1 || v[3] > 2) return load_failed;
  x.n = static_cast<int>(v[2]), x.c = static_cast<int>(v[3]);
  if (x.form == Xpm::kXpm2) {
    past_line(&in);
  } else {
    // Past the end of the values' string (format 1: its last definition).
    while (!in.at_end() && in.peek() != (x.form == Xpm::kFormat1 ? '{' : '"')) in.skip(1);
    in.skip(1);
  }
  if (!xpm_colours(&x, &in)) return load_failed;
  index_keys(&x);
  xpm_pixels(x, &in);
  image_post(x.w, x.h, 1);
  return load_loaded;
}

}  // namespace dax
