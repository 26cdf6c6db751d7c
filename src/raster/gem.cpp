#include "raster/gem.h"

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

constexpr int kMaxRecords = 10000;

// The sixteen colours, components 0..63.
const unsigned char gem_map[16][3] = {
    {63, 63, 63}, {63, 0, 0},   {0, 63, 0},   {63, 63, 0}, {0, 0, 63}, {63, 0, 63},
    {0, 63, 63},  {43, 43, 43}, {21, 21, 21}, {43, 0, 0},  {0, 43, 0}, {43, 43, 0},
    {0, 0, 43},   {43, 0, 43},  {0, 43, 43},  {0, 0, 0},
};

// Pixels filled left to right, row by row, until the image is full.
struct Fill {
  int64_t n = 0, total = 0;
  bool full() const { return n >= total; }
  void put(float r, float g, float b) {
    if (n < total) set_pixel_3f(4 * static_cast<uint64_t>(n++), r, g, b);
  }
  void pattern(int count, int b) {
    for (int i = 0; i < count && !full(); i++) {
      const unsigned char* c = gem_map[i % 2 ? b >> 4 : b & 15];
      put(c[0] / 256.0f, c[1] / 256.0f, c[2] / 256.0f);
    }
  }
  void solid(int count, float v) {
    for (int i = 0; i < count && !full(); i++) put(v, v, v);
  }
};

void decode(ByteReader* r, Fill* f) {
  for (int record = 0; record < kMaxRecords && !f->full(); record++) {
    int c = r->peek();
    if (c < 0) return;
    if (c == 0) {
      if (!r->has(4)) return;
      if (r->peek(1) == 0) {
        if (r->peek(2) != 0xFF) return;
        say("todo: vertical replication code (%d)\n", r->peek(3));
      } else {
        f->pattern(r->peek(2), r->peek(3));
      }
      r->skip(4);
    } else if (c == 0x80) {
      if (!r->has(3)) return;
      f->pattern(r->peek(1), r->peek(2));
      r->skip(3);
    } else {
      r->skip(1);
      if (c < 128)
        f->solid(2 * c, 1.0f);
      else
        f->solid(2 * (c & 127), 0.0f);
    }
  }
}

}  // namespace

int load_gem() {
  bluescreen("gem/img not supported");
  if (bin_size < 20) return bluescreen("insufficient data"), load_loaded;
  ByteReader r = bin_reader();
  int version = r.u16be(), words = r.u16be();
  if (version != 1) return bluescreen("version not 1\n"), load_loaded;
  if (words != 8 && words != 9) return bluescreen("header length must be 8 or 9."), load_loaded;
  r.seek(12);
  int w = r.u16be(), h = r.u16be();
  // A one-byte record codes at most 254 pixels.
  if (exceeds_data(w, h, bytes_from(words == 9 ? 18 : 16) * 254) || img_alloc(w, h))
    return load_loaded;
  img_fill(w, h);
  r.seek(words == 9 ? 18 : 16);
  Fill f;
  f.total = static_cast<int64_t>(w) * h;
  decode(&r, &f);
  image_post(w, h, 1);
  display_error = 0;
  return load_loaded;
}

}  // namespace dax
