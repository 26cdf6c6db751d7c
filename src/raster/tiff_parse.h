// The parts of the TIFF reader that its two files share: the file's byte order and the first
// directory's values, and the strip decoders of the program's own road.
#pragma once

#include <stdint.h>

#include <vector>

#include "core/filebuf.h"
#include "core/image.h"

namespace dax {
namespace tiff {

// One directory entry: where its values are and how they are stored.
struct Entry {
  bool present = false;
  int type = 0;
  uint64_t count = 0;
  uint64_t values = 0;  // file position of the first value (the value field when they fit)
};

// The values of the first directory, with the defaults they have before the walk.
struct tif_tags {
  int64_t width = 0, height = 0;
  int bits[4] = {8, 8, 8, 8};
  int eight_bit = 0;
  int compression = 1;
  int photometric = 2;
  Entry strip_offsets;
  Entry byte_counts;
  int samples = 1;
  int64_t rows_per_strip = 50000;
  int planar = 1;
  int matlab = 0;
  int predictor = 1;
  int64_t colormap = -1;  // file position of the colour map, -1 for none
  int64_t tile_w = -1, tile_h = -1;
  Entry tile_offsets;
  int ink_set = 0;
  int sample_format = 1;  // 1 unsigned integers, 3 IEEE floating point
  Entry icc;
};

// The file being read on the own road and where its pixels land.
struct File {
  bool mm = false;   // "MM": big-endian
  bool big = false;  // BigTIFF
  tif_tags t;
  int orientation = 1;
  int w = 0, h = 0;  // stored raster
  int W = 0, H = 0;  // image shown
  int depth = 0;     // the bits-per-sample entry that decides (the first, or the second when 0)
  std::vector<float> colormap;  // R, G, B triples
  int map_n = 0;
  int64_t strips = 0, rows_per_strip = 0;
  std::vector<uint64_t> offsets;  // strips x planes entries, 0 where the file has none
  bool cmyk_raw = false;          // the byte decoders store raw C, M, Y, K for the ICC transform

  // The byte at pos of the file, 0 at or beyond its end.
  unsigned get_byte(uint64_t pos) const { return pos < bin_size ? bin_content[pos] : 0; }
  // Two bytes in the file's order.
  unsigned get_short(uint64_t pos) const {
    unsigned a = get_byte(pos), b = get_byte(pos + 1);
    return mm ? (a << 8 | b) : (b << 8 | a);
  }
  uint32_t get_long(uint64_t pos) const {
    uint32_t a = get_short(pos), b = get_short(pos + 2);
    return mm ? (a << 16 | b) : (b << 16 | a);
  }
  uint64_t get_long8(uint64_t pos) const {
    uint64_t a = get_long(pos), b = get_long(pos + 4);
    return mm ? (a << 32 | b) : (b << 32 | a);
  }

  // Image index of stored pixel (x, y) through the orientation.
  int64_t index(int x, int y) const {
    int c = x, r = y;
    switch (orientation) {
      case 2:
        c = W - 1 - x;
        break;
      case 3:
        c = W - 1 - x, r = H - 1 - y;
        break;
      case 4:
        r = H - 1 - y;
        break;
      case 5:
        c = y, r = x;
        break;
      case 6:
        c = h - 1 - y, r = x;
        break;
      case 7:
        c = h - 1 - y, r = w - 1 - x;
        break;
      case 8:
        c = y, r = w - 1 - x;
        break;
      default:
        break;
    }
    return array4(W, r, c);
  }
};

// Writes stored pixel (x, y) through the orientation.
inline void tif_pixel(const File& f, int x, int y, float r, float g, float b, float a) {
  set_pixel_4f(static_cast<uint64_t>(f.index(x, y)), r, g, b, a);
}
// Writes component c (0 R, 1 G, 2 B, 3 A) of stored pixel (x, y).
inline void tif_pixel_plane(const File& f, int x, int y, int c, float v) {
  img_content[f.index(x, y) + c] = v;
}

// The decoders of the own road. Each returns load_loaded, or load_failed for a sample layout it
// does not decode (after its console line).
int decode_plain(File& f);
int decode_lzw(File& f);
int decode_packbits(File& f);
int decode_logluv32(File& f);
int decode_logluv24(File& f);

// True when the samples are IEEE floats (the LogLuv encodings excepted, whose sample format
// names the decoded values).
inline bool float_samples(const tif_tags& t) {
  return t.sample_format == 3 && t.compression != 34676 && t.compression != 34677;
}

}  // namespace tiff
}  // namespace dax
