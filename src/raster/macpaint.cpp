#include "raster/macpaint.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "core/bytes.h"
#include "core/filebuf.h"
#include "core/image.h"
#include "core/load_result.h"
#include "core/terminal.h"

namespace dax {
namespace {

constexpr int kWidth = 576, kHeight = 720;
constexpr int64_t kPixels = int64_t(kWidth) * kHeight;
constexpr uint64_t kData = 512;

// Eight pixels of byte b from pixel n on, the most significant bit first; false once full.
bool put_byte(int64_t* n, int b) {
  for (int bit = 7; bit >= 0 && *n < kPixels; bit--) {
    float v = (b >> bit) & 1 ? 0.0f : 1.0f;
    set_pixel_rgb(4 * static_cast<uint64_t>((*n)++), v, v, v);
  }
  return *n < kPixels;
}

}  // namespace

int load_mac() {
  if (img_alloc(kWidth, kHeight)) return load_loaded;
  img_fill(kWidth, kHeight);
  ByteReader r = bin_reader(bin_size > kData ? kData : bin_size);
  int64_t n = 0;
  while (r.has(2)) {
    int c = r.u8(), d = r.u8();
    bool more = true;
    if (c == 128) {
      more = put_byte(&n, d);
    } else if (c > 128) {
      for (int k = 0; k < 257 - c && more; k++) more = put_byte(&n, d);
    } else {
      more = put_byte(&n, d);
      for (int k = 0; k < c && more && !r.at_end(); k++) more = put_byte(&n, r.u8());
    }
    if (!more) break;
  }
  image_post(kWidth, kHeight, 1);
  return load_loaded;
}

int load_hqx() {
  bluescreen("");
  static const char kAlphabet[] =
      "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";
  ByteReader all = bin_reader();
  const unsigned char* text = all.take(bin_size);
  if (!text) return load_loaded;
  uint64_t colon[3];
  int colons = 0;
  for (uint64_t i = 0; i < bin_size && colons < 3; i++)
    if (text[i] == ':') colon[colons++] = i;
  if (colons == 3) {
    say("error: too many :\n");
    return load_loaded;
  }
  if (colons < 2) return load_loaded;
  say("coded text size: %d\n", static_cast<int>(colon[1] - colon[0] - 1));
  std::vector<unsigned char> values;
  for (uint64_t i = colon[0] + 1; i < colon[1]; i++) {
    unsigned char c = text[i];
    if (c == ' ' || c == 0 || c == 9 || c == 10 || c == 13 || c == 26) continue;
    const char* at = c ? strchr(kAlphabet, c) : nullptr;
    if (!at) {
      say("error decoding %c\n", c);
      return load_loaded;
    }
    values.push_back(static_cast<unsigned char>(at - kAlphabet));
  }
  say("decoded size after removing text formatting: %d\n", static_cast<int>(values.size()));
  std::vector<unsigned char> out;
  for (size_t g = 0; g < values.size(); g += 4) {
    size_t k = values.size() - g;
    unsigned a = values[g], b = k > 1 ? values[g + 1] : 0, c = k > 2 ? values[g + 2] : 0,
             d = k > 3 ? values[g + 3] : 0;
    if (k > 1) out.push_back(static_cast<unsigned char>(a * 4 + b / 16));
    if (k > 2) out.push_back(static_cast<unsigned char>((b % 16) * 16 + c / 4));
    if (k > 3) out.push_back(static_cast<unsigned char>((c % 4) * 64 + d));
  }
  // The decoded bytes take the file buffer's place from its start (never more than the text).
  memset(bin_content, 0, bin_size);
  if (!out.empty()) memcpy(bin_content, out.data(), out.size());
  say("decoded size after ascii to bin: %d\n", static_cast<int>(out.size()));

  ByteReader r(out.data(), out.size());
  int name = r.u8();
  if (name < 1 || name > 25 || !r.skip(name) || r.u8() != 0 || r.fail) return load_loaded;
  const unsigned char* type = r.take(3);
  if (!type || memcmp(type, "PNT", 3) != 0) return load_loaded;

  if (img_alloc(kWidth, kHeight)) return load_loaded;
  img_fill(kWidth, kHeight);
  ByteReader p(out.data(), out.size(), out.size() > 306 ? 306 : out.size());
  int64_t n = 0;
  while (p.has(2)) {
    int c = p.u8(), d = p.u8();
    bool more = true;
    if (c >= 128) {
      for (int k = 0; k < 257 - c && more; k++) more = put_byte(&n, d);
    } else {
      more = put_byte(&n, d);
      for (int k = 0; k < c && more && !p.at_end(); k++) more = put_byte(&n, p.u8());
    }
    if (!more) break;
  }
  image_post(kWidth, kHeight, 1);
  display_error = 0;
  return load_loaded;
}

}  // namespace dax
