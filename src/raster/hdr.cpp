// Radiance HDR pictures: the header's size lines, the RGBE pixels (run-length scanlines or flat)
// and a gain chosen from the pixels' statistics that maps them into 0..1.
#include "raster/hdr.h"

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "core/bytes.h"
#include "core/filebuf.h"
#include "core/image.h"
#include "core/load_result.h"
#include "core/openfile.h"
#include "core/terminal.h"
#include "platform/memory.h"
#include "raster/size_check.h"

namespace dax {
namespace {

constexpr int kMaxSide = 90000;  // the largest side the image store takes

// The decimal number after the two-byte marker at i (spaces skipped), within the n bytes.
int number_after(const unsigned char* b, int n, int i) {
  int p = i + 2;
  while (p < n && b[p] == ' ') p++;
  int64_t v = 0;
  while (p < n && b[p] >= '0' && b[p] <= '9') {
    if (v < 1000000000) v = v * 10 + (b[p] - '0');
    p++;
  }
  return v > 0x7fffffff ? 0x7fffffff : static_cast<int>(v);
}

// One RGBE pixel as three floats: the mantissas scaled by 2 to the exponent less 136.
void rgbe_to_float(const unsigned char* rgbe, float* out) {
  if (rgbe[3] == 0) {
    out[0] = out[1] = out[2] = 0.0f;
    return;
  }
  const float f = ldexpf(1.0f, rgbe[3] - 136);
  out[0] = rgbe[0] * f, out[1] = rgbe[1] * f, out[2] = rgbe[2] * f;
}

// width x height pixels from r into data (three floats a pixel, rows from the top). Scanlines
// of widths 8..32767 may be run-length coded (they start 2, 2 and the width); any other
// scanline is flat. 0 on success, -1 when the data ends or a scanline is malformed.
int read_pixels(ByteReader* r, float* data, int width, int height) {
  std::vector<unsigned char> line(static_cast<size_t>(width) * 4);
  for (int y = 0; y < height; y++) {
    float* out = data + array3(width, y, 0);
    const bool rle_width = width >= 8 && width <= 0x7fff;
    if (!rle_width || r->peek(0) != 2 || r->peek(1) != 2 || (r->peek(2) & 0x80)) {
      // Flat: four bytes a pixel. A file that is not run-length coded stays flat.
      const unsigned char* p = r->take(static_cast<uint64_t>(width) * 4);
      if (!p) {
        say_to(stderr, "RGBE read error: %s\n", "premature end of file");
        return -1;
      }
      for (int x = 0; x < width; x++) rgbe_to_float(p + 4 * x, out + 3 * x);
      continue;
    }
    const unsigned char* head = r->take(4);
    if (!head || (head[2] << 8 | head[3]) != width) {
      say_to(stderr, "RGBE data error: %s\n", "wrong scanline width");
      return -1;
    }
    // Each of the four components in turn, as runs and literal spans.
    for (int c = 0; c < 4; c++) {
      int x = 0;
      while (x < width) {
        int count = r->u8();
        if (r->fail) break;
        if (count > 128) {
          count -= 128;
          int v = r->u8();
          if (count > width - x || r->fail) {
            say_to(stderr, "RGBE data error: %s\n", "bad scanline data");
            return -1;
          }
          for (int k = 0; k < count; k++)
            line[static_cast<size_t>(x++) * 4 + c] = static_cast<unsigned char>(v);
        } else {
          const unsigned char* p = count > 0 && count <= width - x ? r->take(count) : nullptr;
          if (!p) {
            say_to(stderr, "RGBE data error: %s\n", "bad scanline data");
            return -1;
          }
          for (int k = 0; k < count; k++) line[static_cast<size_t>(x++) * 4 + c] = p[k];
        }
      }
      if (r->fail) {
        say_to(stderr, "RGBE read error: %s\n", "premature end of file");
        return -1;
      }
    }
    for (int x = 0; x < width; x++) rgbe_to_float(&line[static_cast<size_t>(x) * 4], out + 3 * x);
  }
  return 0;
}

struct FileCloser {
  FILE* f = nullptr;
  ~FileCloser() {
    if (f) fclose(f);
  }
};

struct BlockGuard {
  float* p = nullptr;
  ~BlockGuard() { big_free(p); }
};

}  // namespace

int RGBE_ReadHeader(FILE* file, int* width, int* height, rgbe_header_info* info) {
  if (info) {
    info->valid = 0;
    info->programtype[0] = 0;
    info->gamma = 1.0f;
    info->exposure = 1.0f;
  }
  unsigned char b[128];
  const int n = static_cast<int>(fread(b, 1, sizeof b, file));
  if (n < 2 || b[0] != '#' || b[1] != '?') {
    say_to(stderr, "RGBE bad file format: %s\n", "bad initial token");
    return -1;
  }
  for (int i = 0; i <= 111 && i + 1 < n; i++)
    if (b[i] == '-' && b[i + 1] == 'Y') {
      *height = number_after(b, n, i);
      break;
    }
  for (int i = 0; i <= 117 && i + 1 < n; i++)
    if (b[i] == '+' && b[i + 1] == 'X') {
      *width = number_after(b, n, i);
      break;
    }
  return 0;
}

int RGBE_ReadPixels_RLE(ByteReader* r, float* data, int width, int height) {
  return read_pixels(r, data, width, height);
}

// The gain for a largest value that many standard deviations high.
float hdr_gain(float max, float sd) {
  float g = 1.0f;
  if (max > 2 * sd) g = 1.4f;
  if (max > 5 * sd) g = 2.5f;
  if (max > 25 * sd) g = 5.0f;
  if (max > 50 * sd) g = 7.0f;
  if (max > 100 * sd) g = 10.0f;
  if (max > 200 * sd) g = 16.0f;
  return g;
}

void hdr_statistics(const float* v, int64_t n, float* max, float* mean, float* sd) {
  float m = n > 0 ? v[0] : 0.0f, sum = 0.0f;
  for (int64_t i = 0; i < n; i++) {
    if (v[i] > m) m = v[i];
    sum += v[i];
  }
  const float mu = n > 0 ? sum / static_cast<float>(n) : 0.0f;
  float sq = 0.0f;
  for (int64_t i = 0; i < n; i++) sq += (v[i] - mu) * (v[i] - mu);
  *max = m;
  *mean = mu;
  *sd = n > 1 ? sqrtf(sq / static_cast<float>(n - 1)) : 0.0f;
}

int load_hdr() {
  bluescreen("");
  int width = 0, height = 0;
  {
    FileCloser in{dax_fopen(openfilename, "rb")};
    if (!in.f) {
      say("error opening file %s\n", openfilename);
      return load_loaded;
    }
    if (RGBE_ReadHeader(in.f, &width, &height, nullptr) == -1) return load_loaded;
    say("resolution %d x %d\n", width, height);
  }
  // The header's numbers are checked before anything is taken for them.
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
    img_alloc(width, height);  // refuses, as the image store does for such sides
    return load_loaded;
  }
  // A run-length scanline codes at most 127 pixels of each of the four components in two bytes.
  if (exceeds_data(width, height, bin_size * 16)) return load_loaded;
  const uint64_t floats = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 3;
  if (img_check_memory(width, height, floats * sizeof(float))) return load_loaded;
  BlockGuard buffer{static_cast<float*>(big_calloc(floats * sizeof(float)))};
  if (!buffer.p) {
    say("error allocating memory");
    return load_loaded;
  }
  if (img_alloc(width, height)) return load_loaded;
  img_fill(width, height);

  FileCloser in{dax_fopen(openfilename, "rb")};
  if (!in.f) {
    image_post(width, height, 1);
    display_error = 0;  // a picture replaces the empty error screen
    return load_loaded;
  }
  // As many header lines as the first 128 bytes of the file hold line feeds.
  int lines = 0;
  for (uint64_t i = 0; i < 128 && i < bin_size; i++)
    if (bin_content[i] == 0x0A) lines++;
  char text[256];
  for (int i = 0; i < lines; i++)
    if (!fgets(text, sizeof text, in.f)) break;
  const long at = ftell(in.f);
  ByteReader r = bin_reader(at < 0 ? bin_size : static_cast<uint64_t>(at));
  if (RGBE_ReadPixels_RLE(&r, buffer.p, width, height) != 0) say("error reading pixels");

  float max = 0, mean = 0, sd = 0;
  hdr_statistics(buffer.p, static_cast<int64_t>(floats), &max, &mean, &sd);
  const float s = max > 0 ? 1.0f / max : 1.0f;
  const float g = hdr_gain(max, sd);
  const float* p = buffer.p;
  float* o = img_content;
  for (uint64_t i = 0; i < floats / 3; i++, p += 3, o += 4) {
    for (int c = 0; c < 3; c++) {
      const float v = p[c] * s;
      float t = v > 0 ? sqrtf(v) * g : 0.0f;
      o[c] = t < 1.0f ? t : 1.0f;
    }
    o[3] = 1.0f;
  }
  image_post(width, height, 1);
  display_error = 0;  // a picture replaces the empty error screen
  return load_loaded;
}

}  // namespace dax
