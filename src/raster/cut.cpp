#include "raster/cut.h"

#include <stdint.h>
#include <stdio.h>

#include "core/bytes.h"
#include "core/filebuf.h"
#include "core/image.h"
#include "core/load_result.h"
#include "core/status.h"
#include "core/terminal.h"
#include "platform/platform.h"
#include "raster/size_check.h"

namespace dax {
namespace {

// The false-colour ramp: value d from the segment whose last value is d or above, linear from
// its start colour to its end colour.
struct Segment {
  int last, first;  // d from first - 1 (t = 0) to last (t = 1)
  int from[3], to[3];
};
const Segment kRamp[] = {
    {5, 0, {55, 55, 55}, {0, 255, 255}},    {30, 5, {0, 255, 255}, {255, 0, 255}},
    {35, 30, {255, 0, 255}, {0, 0, 255}},   {180, 35, {0, 0, 255}, {255, 255, 0}},
    {185, 180, {255, 255, 0}, {0, 255, 0}}, {210, 185, {0, 255, 0}, {255, 0, 0}},
    {215, 210, {255, 0, 0}, {0, 0, 0}},     {255, 215, {0, 0, 0}, {55, 55, 55}},
};

void put(uint64_t i, int d) {
  for (const Segment& s : kRamp) {
    if (d > s.last) continue;
    float t = static_cast<float>(d - s.first) / (s.last - s.first);
    float c[3];
    for (int k = 0; k < 3; k++) c[k] = (s.from[k] + t * (s.to[k] - s.from[k])) / 255.0f;
    set_pixel_rgb(i, c[0], c[1], c[2]);
    return;
  }
}

// The rows from offset 6; each ends when full, at its byte count or at the end of the data.
void decode(int w, int h) {
  uint64_t at = 6;
  for (int y = 0; y < h && at < bin_size; y++) {
    ByteReader r = bin_reader(at);
    uint64_t count = r.u16le();
    uint64_t end = at + 2 + count;
    if (end > bin_size) end = bin_size;
    ByteReader row(bin_content, end, r.pos);
    int x = 0;
    while (x < w && !row.at_end()) {
      int c = row.u8();
      int n = c & 127;
      if (c & 128) {
        if (row.at_end()) break;
        int v = row.u8();
        for (; n > 0 && x < w; n--) put(array4(w, y, x++), v);
      } else {
        for (; n > 0 && x < w; n--) {
          if (row.at_end()) {
            if (end == bin_size) return;
            break;
          }
          put(array4(w, y, x++), row.u8());
        }
      }
    }
    at += 2 + count;
  }
}

}  // namespace

int load_cut() {
  ByteReader r = bin_reader();
  int w = r.u16le(), h = r.u16le(), reserved = r.u16le();
  if (bin_size <= 9 || reserved != 0) return bluescreen("not a cut file\n"), load_loaded;
  say("%dx%d\n", w, h);
  // A run codes at most 127 pixels in two bytes.
  if (exceeds_data(w, h, bytes_from(6) * 64)) return load_loaded;
  if (img_alloc(w, h)) return bluescreen("mem err"), load_loaded;
  img_fill(w, h);
  decode(w, h);
  set_status("WARNING: palette image data not used.");
  sleep_msec(100);
  image_post(w, h, 1);
  return load_loaded;
}

}  // namespace dax
