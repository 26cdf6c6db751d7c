#include "raster/pcx.h"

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

constexpr uint64_t kData = 128;
constexpr uint64_t kPalette = 769;  // the byte 12 and 256 R, G, B entries at the end

// The run-length values: a byte of 0xC0 or more is (byte & 63) copies of the next byte.
struct Values {
  ByteReader r;
  int value = 0, left = 0;
  // The next value, or -1 at the end of the data.
  int next() {
    while (left == 0) {
      int b = r.peek();
      if (b < 0) return -1;
      r.skip(1);
      if (b < 0xC0) return b;
      int v = r.peek();
      if (v < 0) return -1;
      r.skip(1);
      value = v, left = b & 63;
    }
    left--;
    return value;
  }
};

// The run-length data into the w x ht image, until it is full or the data ends.
void decode(const unsigned char* head, const unsigned char* palette, int w, int ht) {
  int bits = head[3], planes = head[65], line = head[66] | head[67] << 8;
  Values in{bin_reader(kData)};
  for (int y = 0; y < ht; y++)
    for (int k = 0; k < planes; k++)
      for (int i = 0; i < line; i++) {
        int v = in.next();
        if (v < 0) return;
        if (bits == 4) {
          for (int half = 0; half < 2; half++) {
            int x = 2 * i + half;
            if (x >= w) break;
            const unsigned char* e = head + 16 + 3 * (half ? v & 15 : v >> 4);
            float* px = img_content + array4(w, y, x);
            if (planes == 1)
              px[0] = e[0] / 255.0f, px[1] = e[1] / 255.0f, px[2] = e[2] / 255.0f;
            else if (k < 3)  // the palette entry has three components
              px[k] = e[k] / 255.0f;
          }
        } else if (i < w) {
          float* px = img_content + array4(w, y, i);
          if (planes == 1) {
            const unsigned char* e = palette ? palette + 3 * v : nullptr;
            px[0] = (e ? e[0] : v) / 255.0f;
            px[1] = (e ? e[1] : v) / 255.0f;
            px[2] = (e ? e[2] : v) / 255.0f;
          } else if (k < 4) {  // a pixel has four components
            px[k] = v / 255.0f;
          }
        }
      }
}

}  // namespace

int load_pcx() {
  // Header bytes past the end of a short file read as 0.
  unsigned char head[kData];
  ByteReader h = bin_reader();
  h.read(head, h.left() < kData ? h.left() : kData);
  for (uint64_t i = bin_size; i < kData; i++) head[i] = 0;
  char msg[64];
  if (head[0] != 10) return bluescreen("not a pcx\n"), load_loaded;
  if (head[1] != 5) {
    snprintf(msg, sizeof msg, "version = %d\n", head[1]);
    return bluescreen(msg), load_loaded;
  }
  int encoding = head[2];
  if (encoding > 1) say("compression = %d\n", encoding);
  int w = (head[8] | head[9] << 8) - (head[4] | head[5] << 8) + 1;
  int ht = (head[10] | head[11] << 8) - (head[6] | head[7] << 8) + 1;
  // A run codes at most 63 values in two bytes, a value at most two pixels.
  if (exceeds_data(w, ht, bytes_from(kData) * 63)) return load_loaded;
  if (img_alloc(w, ht)) return bluescreen("mem err"), load_loaded;
  img_fill(w, ht);
  if (encoding > 1) return bluescreen("compression > 1\n"), load_loaded;
  if (encoding == 0) return bluescreen("no compression\n"), load_loaded;

  const unsigned char* palette = nullptr;  // the 256-colour palette
  if (bin_size >= kData + kPalette) {
    ByteReader p = bin_reader(bin_size - kPalette);
    const unsigned char* tail = p.take(kPalette);
    if (tail && tail[0] == 12) palette = tail + 1;
  }
  decode(head, palette, w, ht);
  image_post(w, ht, 1);
  display_error = 0;
  return load_loaded;
}

}  // namespace dax
