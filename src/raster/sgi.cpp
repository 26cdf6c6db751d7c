#include "raster/sgi.h"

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

constexpr uint64_t kHeader = 512;

// Sample v of channel c into pixel (x, y): a one-channel file is grey, channel 3 is alpha.
inline void put(int w, int x, int y, int c, int channels, unsigned char v) {
  float* p = img_content + array4(w, y, x);
  if (channels == 1)
    p[0] = p[1] = p[2] = v / 255.0f;
  else
    p[c] = v / 255.0f;
}

// Verbatim planes: channel after channel, rows from the bottom.
void decode_verbatim(int w, int h, int channels) {
  for (int c = 0; c < channels && c < 4; c++)
    for (int y = 0; y < h; y++) {
      uint64_t at = kHeader + (static_cast<uint64_t>(c) * h + y) * w;
      ByteReader r = bin_reader(at);
      const unsigned char* row = r.take(static_cast<uint64_t>(w));
      if (!row) return;
      for (int x = 0; x < w; x++) put(w, x, h - 1 - y, c, channels, row[x]);
    }
}

// Run-length rows found through the offset table; each ends at a count of 0 or when full.
void decode_runs(int w, int h, int channels) {
  for (int c = 0; c < channels && c < 4; c++)
    for (int y = 0; y < h; y++) {
      ByteReader table = bin_reader(kHeader + 4 * (static_cast<uint64_t>(c) * h + y));
      uint32_t start = table.u32be();
      if (table.fail) return;
      ByteReader r = bin_reader(start);
      int x = 0;
      while (x < w) {
        int b = r.peek();
        if (b < 0) break;
        r.skip(1);
        int count = b & 127;
        if (count == 0) break;
        if (b >= 128) {
          for (int k = 0; k < count && x < w && !r.at_end(); k++)
            put(w, x++, h - 1 - y, c, channels, r.u8());
        } else {
          int v = r.peek();
          if (v < 0) break;
          r.skip(1);
          for (int k = 0; k < count && x < w; k++)
            put(w, x++, h - 1 - y, c, channels, static_cast<unsigned char>(v));
        }
      }
    }
}

}  // namespace

int load_rgb() {
  ByteReader r = bin_reader();
  if (r.u16be() != 474) return load_loaded;
  int storage = r.u8();
  r.skip(3);  // bytes per sample, dimension
  int w = r.u16be(), h = r.u16be(), channels = r.u16be();
  ByteReader m = bin_reader(104);
  if (m.u32be() != 0) {
    say("colormap not supported\n");
    return load_loaded;
  }
  // Verbatim planes take a byte a pixel; a run codes at most 127 pixels in two bytes.
  if (exceeds_data(w, h, bytes_from(kHeader) * (storage == 1 ? 64 : 1)) || img_alloc(w, h))
    return load_loaded;
  img_fill(w, h);
  if (storage == 1)
    decode_runs(w, h, channels);
  else
    decode_verbatim(w, h, channels);
  image_post(w, h, 1);
  return load_loaded;
}

}  // namespace dax
