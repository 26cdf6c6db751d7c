// The check of a header's image size against the data the file holds: a header may claim a
// picture far larger than its data could ever code, and such a claim would only take memory and
// time (a few bytes would have the image store fill gigabytes).
#pragma once

#include <stdint.h>
#include <stdio.h>

#include "core/filebuf.h"
#include "core/image.h"

namespace dax {

// Images up to this many pixels are always decoded, as far as their data goes.
constexpr int64_t kSizeCheckFloor = int64_t(1) << 25;
// Above it, the file must hold a byte for every this many pixels: no encoder packs run-length
// pictures that tightly.
constexpr int64_t kSizeCheckPixelsPerByte = 2048;

// Pictures up to this many pixels (16 MB of image store) are taken whatever their data: a
// truncated file of that size still shows the rows it has.
constexpr int64_t kDataCheckFloor = int64_t(1) << 20;

// A GIF's logical screen up to this many pixels (4096 x 4096, 256 MB of image store) is shown at
// its own size whatever its images hold: small frames placed or moving on a large screen are the
// usual output of GIF optimisers.
constexpr int64_t kGifScreenFloor = int64_t(1) << 24;
// A larger screen is cut to the part its images reach (to their far corners); that part is refused
// when it is more than this many times the pixels their data can paint (the frames would cover
// less than a thousandth of the part they span).
constexpr uint64_t kGifReachPerFill = 1024;

// The bytes of the file from offset at to its end.
inline uint64_t bytes_from(uint64_t at) {
  return at < bin_size ? bin_size - at : 0;
}

// True, with "image too large for its data: %d x %d" on the error screen, when w x h is refused.
inline bool refuse_size(int w, int h) {
  char msg[96];
  snprintf(msg, sizeof msg, "image too large for its data: %d x %d", w, h);
  bluescreen(msg);
  return true;
}

// True, with the message above, when w x h pixels exceed both the floor and `fillable`, the most
// pixels the file's data can fill (its bytes times the format's largest expansion).
inline bool exceeds_data(int w, int h, uint64_t fillable) {
  int64_t pixels = static_cast<int64_t>(w) * h;
  if (pixels <= kDataCheckFloor || static_cast<uint64_t>(pixels) <= fillable) return false;
  return refuse_size(w, h);
}

// As exceeds_data for data of `bits` bits a pixel (uncompressed) in `bytes` bytes.
inline bool exceeds_raw_data(int w, int h, uint64_t bytes, unsigned bits) {
  if (bits == 0) bits = 1;
  return exceeds_data(w, h, bytes > UINT64_MAX / 8 ? UINT64_MAX : bytes * 8 / bits);
}

// True when `pixels` break the generous rule of the formats whose data is not measured: always
// up to 2^25 pixels, above it a byte of the file for every 2048 pixels.
inline bool beyond_generous_rule(int64_t pixels) {
  return pixels > kSizeCheckFloor &&
         static_cast<uint64_t>(pixels / kSizeCheckPixelsPerByte) > bin_size;
}

// The same as exceeds_data with the generous rule.
inline bool too_large_for_data(int w, int h) {
  if (!beyond_generous_rule(static_cast<int64_t>(w) * h)) return false;
  return refuse_size(w, h);
}

}  // namespace dax
