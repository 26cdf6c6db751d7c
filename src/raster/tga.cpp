#include "raster/tga.h"

#include <stdint.h>
#include <stdio.h>

#include "core/bytes.h"
#include "core/filebuf.h"
#include "core/image.h"
#include "core/load_result.h"
#include "core/terminal.h"
#include "raster/size_check.h"

namespace dax {
namespace {

constexpr int kMapEntries = 2100;  // colour map entries kept; later ones are skipped

// The header fields the decoding uses and the colour map.
struct Targa {
  int type = 0;        // image type
  int depth = 0;       // bits a pixel
  int descriptor = 0;  // bits 0-3 alpha bits, bit 5 top to bottom
  int w = 0, h = 0;
  unsigned char map[kMapEntries][3] = {};  // R, G, B
};

enum Kind { kTrue, kMapped, kGrey };

Kind kind_of(int type) {
  if (type == 1 || type == 9) return kMapped;
  if (type == 3 || type == 11) return kGrey;
  return kTrue;
}

bool is_rle(int type) {
  return type == 9 || type == 10 || type == 11;
}

// Bytes a pixel value takes, 0 when the depth has no decoding for the image type.
int pixel_bytes(const Targa& t) {
  switch (kind_of(t.type)) {
    case kMapped:
      return 1;
    case kGrey:
      return t.depth == 16 ? 2 : t.depth == 8 ? 1 : 0;
    case kTrue:
      break;
  }
  if (t.depth == 15 || t.depth == 16) return 2;
  if (t.depth == 24) return 3;
  if (t.depth == 32) return 4;
  return 0;
}

// A 5-5-5 value's channel as the eight-bit value the decoding uses.
inline float five(unsigned v, int shift) {
  return ((v >> shift) & 31) * 8 / 255.0f;
}

// Pixel value p into image pixel n (counted in stored order).
void put(const Targa& t, const unsigned char* p, int64_t n) {
  int64_t k = n / t.w;
  int x = static_cast<int>(n % t.w);
  int y = (t.descriptor & 32) ? static_cast<int>(k) : t.h - 1 - static_cast<int>(k);
  uint64_t i = array4(t.w, y, x);
  bool rle = is_rle(t.type);
  switch (kind_of(t.type)) {
    case kMapped: {
      const unsigned char* e = t.map[p[0]];
      if (rle)
        set_pixel_3f(i, e[0] * (1.0f / 256), e[1] * (1.0f / 256), e[2] * (1.0f / 256));
      else
        set_pixel_3b(i, e[0], e[1], e[2]);
      return;
    }
    case kGrey: {
      float g = t.depth == 16 ? (p[0] | p[1] << 8) * (1.0f / 65536)
                : rle         ? p[0] / 255.0f
                              : p[0] * (1.0f / 256);
      set_pixel_3f(i, g, g, g);
      return;
    }
    case kTrue:
      break;
  }
  if (t.depth == 15 || t.depth == 16) {
    unsigned v = p[0] | p[1] << 8;
    float a = 1;
    if (rle && (t.descriptor & 15) == 1 && t.depth == 16) a = (v & 0x8000) ? 1 : 0;
    set_pixel_4f(i, five(v, 10), five(v, 5), five(v, 0), a);
  } else if (t.depth == 24) {
    set_pixel_3b(i, p[2], p[1], p[0]);
  } else {
    bool alpha = rle ? (t.descriptor & 7) == 0 : (t.descriptor & 15) == 8;
    set_pixel_4b(i, p[2], p[1], p[0], alpha ? p[3] : 255);
  }
}

// The colour map of mapped images; r stands at its start and ends past it.
void read_map(Targa* t, ByteReader* r, unsigned entries, int bits) {
  uint64_t size = bits == 15 || bits == 16 ? 2 : bits == 32 ? 4 : 3;
  for (unsigned e = 0; e < entries && !r->fail; e++) {
    const unsigned char* p = r->take(size);
    if (!p || e >= kMapEntries) continue;
    unsigned char* m = t->map[e];
    if (size == 2) {
      unsigned v = p[0] | p[1] << 8;
      m[0] = ((v >> 10) & 31) * 8, m[1] = ((v >> 5) & 31) * 8, m[2] = (v & 31) * 8;
    } else {
      m[0] = p[2], m[1] = p[1], m[2] = p[0];
    }
  }
}

// The pixel data from r's position, until the image is full or the data ends.
void decode(const Targa& t, ByteReader* r) {
  int bytes = pixel_bytes(t);
  if (bytes == 0) return;
  const int64_t total = static_cast<int64_t>(t.w) * t.h;
  int64_t n = 0;
  if (!is_rle(t.type)) {
    for (; n < total; n++) {
      const unsigned char* p = r->take(bytes);
      if (!p) return;
      put(t, p, n);
    }
    return;
  }
  while (n < total) {
    const unsigned char* head = r->take(1);
    if (!head) return;
    int64_t count = (*head & 127) + 1;
    if (count > total - n) count = total - n;
    if (*head > 127) {
      const unsigned char* p = r->take(bytes);
      if (!p) return;
      for (int64_t j = 0; j < count; j++) put(t, p, n++);
    } else {
      for (int64_t j = 0; j < count; j++) {
        const unsigned char* p = r->take(bytes);
        if (!p) return;
        put(t, p, n++);
      }
    }
  }
}

}  // namespace

int load_targa() {
  // The 18-byte header is all a file needs: a 2 x 2 picture of 24 bits takes 30 bytes.
  if (bin_size < 18) return bluescreen("short file."), load_loaded;
  Targa t;
  ByteReader r = bin_reader();
  int id_length = r.u8();
  r.u8();  // colour map type
  t.type = r.u8();
  r.u16le();  // first map entry
  unsigned map_length = r.u16le();
  int map_bits = r.u8();
  r.skip(4);  // origin
  t.w = r.u16le();
  t.h = r.u16le();
  t.depth = r.u8();
  t.descriptor = r.u8();
  if (t.descriptor & 16) say("warning: mirror x\n");
  static const char* const interleave[] = {nullptr, "warning: interleave 1\n",
                                           "warning: interleave 2\n", "warning: reserved\n"};
  if (interleave[t.descriptor >> 6]) say("%s", interleave[t.descriptor >> 6]);

  r.seek(18 + static_cast<uint64_t>(id_length));
  if ((t.type == 1 || t.type == 9) && map_length >= 1) read_map(&t, &r, map_length, map_bits);

  // A run codes at most 128 pixels in a head byte and a pixel value.
  const uint64_t bytes = static_cast<uint64_t>(pixel_bytes(t)), data = r.fail ? 0 : r.left();
  const uint64_t fill = bytes == 0 ? 0 : is_rle(t.type) ? data * 128 / (1 + bytes) : data / bytes;
  if (exceeds_data(t.w, t.h, fill) || img_alloc(t.w, t.h)) return load_loaded;
  img_fill(t.w, t.h);
  if (!r.fail && !r.at_end()) decode(t, &r);
  image_post(t.w, t.h, 1);
  return load_loaded;
}

}  // namespace dax
