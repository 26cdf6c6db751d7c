#include "raster/sun.h"

#include <stdint.h>
#include <stdio.h>

#include <vector>

#include "core/bytes.h"
#include "core/filebuf.h"
#include "core/image.h"
#include "core/load_result.h"
#include "core/terminal.h"
#include "raster/size_check.h"

namespace dax {
namespace {

constexpr uint32_t kMaxSide = 50000;

// The samples of a run-length stream: a byte other than 0x80 is itself; 0x80 0 is one 0x80;
// 0x80 n v is n + 1 times v.
struct RunStream {
  ByteReader* r;
  int value = 0;
  uint32_t left = 0;  // samples of value still to give
  // The next sample, or -1 at the end of the data.
  int next() {
    if (left == 0) {
      int b = r->peek();
      if (b < 0) return -1;
      r->skip(1);
      if (b != 0x80) {
        value = b, left = 1;
      } else {
        int n = r->peek();
        if (n < 0) return -1;
        r->skip(1);
        if (n == 0) {
          value = 0x80, left = 1;
        } else {
          int v = r->peek();
          if (v < 0) return -1;
          r->skip(1);
          value = v, left = static_cast<uint32_t>(n) + 1;
        }
      }
    }
    left--;
    return value;
  }
};

struct Sun {
  int w = 0, h = 0, depth = 0, type = 0;
  std::vector<unsigned char> map;  // n entries of R, G, B
  uint32_t n = 0;                  // colour map entries; 0 without an RGB map
};

void put_index(const Sun& s, int b, uint64_t i) {
  if (s.n == 0) {
    set_pixel_3b(i, b, b, b);
    return;
  }
  const unsigned char* e = &s.map[3 * (b % s.n)];
  set_pixel_3b(i, e[0], e[1], e[2]);
}

// The first got bytes of row y's data into the image; false when the decoding ends there.
bool put_row(const Sun& s, const unsigned char* p, uint64_t got, int y, bool runs) {
  bool rgb = s.type == 3;  // the RGB format; the others store blue first
  uint64_t step = s.depth / 8;
  for (int x = 0; x < s.w; x++) {
    uint64_t i = array4(s.w, y, x);
    if (s.depth == 24 || s.depth == 32) {
      if ((x + 1) * step > got) return false;
      const unsigned char* q = p + x * step + (s.depth == 32);
      if (rgb)
        set_pixel_3b(i, q[0], q[1], q[2]);
      else
        set_pixel_3b(i, q[2], q[1], q[0]);
    } else if (s.depth == 8) {
      if (static_cast<uint64_t>(x) + 1 > got) return false;
      if (!runs && s.n && p[x] >= s.n) {
        say("m=%d\n", p[x]);
        return false;
      }
      put_index(s, p[x], i);
    } else {
      if (static_cast<uint64_t>(x) / 8 + 1 > got) return false;
      float v = (p[x / 8] >> (7 - x % 8)) & 1 ? 0.0f : 1.0f;
      set_pixel_3f(i, v, v, v);
    }
  }
  return true;
}

// The rows top to bottom, each padded to an even number of bytes; run-length data expands to
// the same rows.
void decode(const Sun& s, ByteReader* r, bool runs) {
  uint64_t row_bytes = s.depth == 1 ? (static_cast<uint64_t>(s.w) + 7) / 8
                                    : static_cast<uint64_t>(s.w) * (s.depth / 8);
  uint64_t stride = row_bytes + (row_bytes & 1);
  std::vector<unsigned char> row(runs ? stride : 0);
  RunStream in{r};
  for (int y = 0; y < s.h; y++) {
    const unsigned char* p;
    uint64_t got = 0;
    if (runs) {
      for (int v; got < stride && (v = in.next()) >= 0;) row[got++] = static_cast<unsigned char>(v);
      p = row.data();
    } else {
      got = r->left() < row_bytes ? r->left() : row_bytes;
      p = r->take(got);
      r->skip(stride - row_bytes);
    }
    if (!put_row(s, p, got, y, runs) || got < (runs ? stride : row_bytes)) return;
  }
}

}  // namespace

int load_sun() {
  ByteReader r = bin_reader();
  const unsigned char* b = r.take(4);
  if (!b) return bluescreen("file format error"), load_loaded;
  char msg[100];
  if (b[0] != 0x59 || b[1] != 0xA6 || b[2] != 0x6A || b[3] != 0x95) {
    say("filetype = %d\n", b[0] | b[1] << 8);
    if (b[0] != 0x59 || b[1] != 0xA6)
      snprintf(msg, sizeof msg, "wrong magic number (%d %d %d %d)", b[0], b[1], b[2], b[3]);
    else
      snprintf(msg, sizeof msg, "wrong magic number");
    bluescreen(msg);
    return load_loaded;
  }
  if (bin_size < 32) return bluescreen("file format error"), load_loaded;
  uint32_t w = r.u32be(), h = r.u32be(), depth = r.u32be(), length = r.u32be();
  uint32_t type = r.u32be(), map_type = r.u32be(), map_length = r.u32be();
  if (length > bin_size) {
    say("WARNING (possible truncated file)\n");
    say("expected size = %u\n", length);
    say("file size = %llu\n", static_cast<unsigned long long>(bin_size));
  }
  if (w > kMaxSide || h > kMaxSide) {
    snprintf(msg, sizeof msg, "res out of range: %u x %u\n", w, h);
    bluescreen(msg);
    return load_loaded;
  }

  Sun s;
  s.w = static_cast<int>(w), s.h = static_cast<int>(h);
  s.depth = static_cast<int>(depth), s.type = static_cast<int>(type);
  say("type=%u len=%u\n", map_type, map_length);
  uint64_t data = 32;
  if (map_type == 1 && map_length > 0) {
    data = 32 + static_cast<uint64_t>(map_length);
    s.n = map_length / 3;  // a map of fewer than three bytes is none
    const unsigned char* m = r.take(3 * static_cast<uint64_t>(s.n));
    if (!m) s.n = 0;
    s.map.resize(3 * static_cast<size_t>(s.n));
    for (uint32_t i = 0; i < s.n; i++)
      for (uint32_t c = 0; c < 3; c++) s.map[3 * i + c] = m[c * s.n + i];
  } else if (map_type == 2 && map_length >= 3) {
    data = 32 + 3 * static_cast<uint64_t>(map_length / 3);
  }

  // Run-length data codes at most 256 bytes of rows in three bytes.
  uint64_t fill = bytes_from(data) * 8 / (depth == 1 || depth == 8 || depth == 24 ? depth : 32);
  if (type == 2) fill = fill * 256 / 3;
  if (exceeds_data(s.w, s.h, depth == 1 || depth == 8 || depth == 24 || depth == 32 ? fill : 0) ||
      img_alloc(s.w, s.h))
    return load_loaded;
  img_fill(s.w, s.h);
  bool runs = type == 2;
  if (depth == 32 && runs) {
    snprintf(msg, sizeof msg, "color depth not supported (%u)", depth);
    bluescreen(msg);
    return load_loaded;
  }
  if (depth != 1 && depth != 8 && depth != 24 && depth != 32) {
    snprintf(msg, sizeof msg, "improper color depth (%u)", depth);
    bluescreen(msg);
    return load_loaded;
  }
  ByteReader px(bin_content, bin_size, data > bin_size ? bin_size : data);
  decode(s, &px, runs);
  image_post(s.w, s.h, 1);
  return load_loaded;
}

}  // namespace dax
