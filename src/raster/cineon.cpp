#include "raster/cineon.h"

#include <math.h>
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

// The film density curve's approximation: each channel above 0 raised to 2.2 / 1.7.
inline float film(float c) {
  return c > 0 ? static_cast<float>(exp(log(c) * 2.2 / 1.7)) : c;
}

// Why a file's layout is refused, on the console; false when it is the one read here.
bool refused(int orientation, int channels, int bits, int interleave, int packing) {
  if (orientation != 0) return say("unsupported orientation = %d\n", orientation), true;
  if (channels != 3) return say("channels = %d\n", channels), true;
  if (bits != 8 && bits != 10) return say("bits %d\n", bits), true;
  if (interleave != 0) {
    if (interleave == 1)
      say("line interleave rrr.ggg.bbb.rrr.ggg.bbb...");
    else if (interleave == 2)
      say("channel interleave rrr..ggg..bbb..");
    else
      say("user defined interleave");
    say("unsupported interleave %d\n", interleave);
    return true;
  }
  if (packing == 0) return say("packing: tightest"), say("unsupported packing %d\n", packing), true;
  if (packing != 5)
    return say("packing %d\n", packing), say("unsupported packing %d\n", packing), true;
  return false;
}

}  // namespace

int load_cin(int) {
  err_unsupported_fileformat();
  ByteReader r = bin_reader();
  if (r.u32be() != 0x802A5FD7) return load_loaded;
  uint32_t offset = r.u32be();
  ByteReader f = bin_reader(20);
  uint32_t nominal = f.u32be();
  if (nominal != bin_size)
    say("file size: nominal %d / read %d\n", static_cast<int>(nominal), static_cast<int>(bin_size));
  ByteReader h = bin_reader(192);
  int orientation = h.u8(), channels = h.u8();
  h.skip(4);
  int bits = h.u8();
  h.skip(1);
  uint32_t w = h.u32be(), ht = h.u32be();
  ByteReader p = bin_reader(680);
  int interleave = p.u8(), packing = p.u8();
  if (h.fail || p.fail) return load_loaded;
  if (refused(orientation, channels, bits, interleave, packing)) return load_loaded;
  if (w == 0 || ht == 0 || w > 0x7FFFFFFF || ht > 0x7FFFFFFF) return load_loaded;
  int width = static_cast<int>(w), height = static_cast<int>(ht);
  if (exceeds_raw_data(width, height, bytes_from(offset), bits == 8 ? 24 : 32)) return load_loaded;
  if (img_alloc(width, height)) return 1;
  img_fill(width, height);

  ByteReader d = bin_reader(offset);
  int64_t n = static_cast<int64_t>(width) * height;
  for (int64_t i = 0; i < n && d.has(bits == 8 ? 3 : 4); i++) {
    float* px = img_content + 4 * i;
    if (bits == 8) {
      for (int c = 0; c < 3; c++) px[c] = d.u8() / 256.0f;
    } else {
      const unsigned char* b = d.take(4);
      px[0] = (b[0] * 4 + (b[1] >> 6)) / 1024.0f;
      px[1] = ((b[1] & 63) * 16 + (b[2] >> 4)) / 1024.0f;
      px[2] = ((b[2] & 15) * 64 + (b[3] >> 2)) / 1024.0f;
    }
    for (int c = 0; c < 3; c++) px[c] = film(px[c]);
    px[3] = 1.0f;
  }
  image_post(width, height, 1);
  display_error = 0;
  return load_loaded;
}

}  // namespace dax
