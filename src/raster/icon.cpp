#include "raster/icon.h"

#include <lodepng.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "core/bytes.h"
#include "core/display.h"
#include "core/filebuf.h"
#include "core/image.h"
#include "core/load_result.h"
#include "core/terminal.h"
#include "raster/bmp.h"
#include "raster/modern.h"
#include "raster/size_check.h"

namespace dax {
namespace {

bool png_signature_at(uint64_t at) {
  return at + 4 <= bin_size && bin_content[at] == 0x89 && bin_content[at + 1] == 'P' &&
         bin_content[at + 2] == 'N' && bin_content[at + 3] == 'G';
}

// Decodes the PNG stream from offset at to the end of the file into the image, every sample of
// 16 bits over 65535 (alpha too). False when it cannot be decoded or its image cannot be had.
bool decode_png_at(uint64_t at) {
  const unsigned char* data = bin_content + at;
  size_t size = static_cast<size_t>(bin_size - at);
  unsigned w = 0, h = 0;
  {
    LodePNGState state;
    lodepng_state_init(&state);
    unsigned err = lodepng_inspect(&w, &h, &state, data, size);
    lodepng_state_cleanup(&state);
    if (err || w < 1 || h < 1 || w > 90000 || h > 90000) return false;
  }
  // Deflate expands a byte to at most 1032, and a byte of 1-bit samples holds eight pixels.
  if (exceeds_data(static_cast<int>(w), static_cast<int>(h), uint64_t(size) * 1032 * 8))
    return false;
  // lodepng takes 8 bytes a pixel beside the image store's 16.
  if (img_check_memory(static_cast<int>(w), static_cast<int>(h), uint64_t(w) * h * 8)) return false;
  unsigned char* out = nullptr;
  unsigned err = lodepng_decode_memory(&out, &w, &h, data, size, LCT_RGBA, 16);
  if (err || !out) {
    free(out);
    return false;
  }
  if (img_alloc(static_cast<int>(w), static_cast<int>(h))) {
    free(out);
    return false;
  }
  uint64_t n = uint64_t(w) * h * 4;
  const unsigned char* p = out;
  for (uint64_t i = 0; i < n; i++, p += 2) img_content[i] = short2float(p[0] << 8 | p[1]);
  free(out);
  image_post(static_cast<int>(w), static_cast<int>(h), 1);
  return true;
}

void show_error(const char* text) {
  bluescreen(text);
}

// ---- ICO and CUR
// ---------------------------------------------------------------------------------

struct Entry {
  int index = 0;
  int width = 0;    // 0 stored means 256
  int colours = 0;  // 0 stored means 256
  uint32_t key = 0;
  uint64_t offset = 0;
};

// The bitmap of one entry: a 40-byte header, a colour table, colour rows bottom-up and the
// transparency mask. The header's bit count decides the decoding.
int decode_bitmap(uint64_t at) {
  ByteReader r = bin_reader();
  r.seek(at);
  uint32_t header = r.u32le();
  say("info header: %d\n", static_cast<int>(header));
  if (header != 40) {
    show_error(header == 64   ? "info header is 64"
               : header == 12 ? "info header is 12"
                              : "size of info header not 40");
    return load_loaded;
  }
  int32_t w = r.s32le();
  int32_t stored_h = r.s32le();
  int planes = r.u16le();
  int bits = r.u16le();
  uint32_t compression = r.u32le();
  if (planes != 1) {
    show_error("number of planes not 1");
    return load_loaded;
  }
  say("bit_count = %d\n", bits);
  if (compression != 0) {
    show_error("compression not supported");
    return load_loaded;
  }
  // The stored height covers the colour rows and the mask.
  int32_t h = stored_h / 2;
  if (w < 1 || h < 1 || w > 90000 || h > 90000) return load_failed;
  int entries = bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
  const bool known = bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32;
  if (exceeds_raw_data(w, h, bytes_from(at + 40 + uint64_t(entries) * 4),
                       known ? static_cast<unsigned>(bits) : 64))
    return load_loaded;
  if (img_alloc(w, h)) return load_failed;
  img_fill(w, h);

  unsigned char table[256][3] = {};  // R, G, B
  ByteReader t = bin_reader();
  t.seek(at + 40);
  for (int i = 0; i < entries; i++) {
    unsigned char e[4];
    t.read(e, 4);
    table[i][0] = e[2], table[i][1] = e[1], table[i][2] = e[0];
  }
  const uint64_t colour_at = at + 40 + uint64_t(entries) * 4;
  const uint64_t stride = (uint64_t(w) * bits + 31) / 32 * 4;
  if (!known) say("bits per pixel: %d\n", bits);
  for (int32_t row = 0; known && row < h; row++) {
    uint64_t start = colour_at + uint64_t(row) * stride;
    if (start >= bin_size) break;
    const unsigned char* p = bin_content + start;
    uint64_t avail = bin_size - start;
    int y = h - 1 - row;
    for (int32_t x = 0; x < w; x++) {
      uint64_t i = array4(w, y, x);
      if (bits == 24 || bits == 32) {
        uint64_t b = uint64_t(x) * (bits / 8);
        if (b + bits / 8 > avail) break;
        set_pixel_4b(i, p[b + 2], p[b + 1], p[b], bits == 32 ? p[b + 3] : 255);
        continue;
      }
      uint64_t bit = uint64_t(x) * bits;
      if (bit / 8 >= avail) break;
      unsigned v = p[bit / 8];
      v = bits == 8 ? v : bits == 4 ? (v >> (4 - bit % 8)) & 15 : (v >> (7 - bit % 8)) & 1;
      set_pixel_3b(i, table[v][0], table[v][1], table[v][2]);
    }
  }
  if (known && bits < 32) {
    const uint64_t mask_at = colour_at + stride * uint64_t(h);
    const uint64_t mask_stride = (uint64_t(w) + 31) / 32 * 4;
    for (int32_t row = 0; row < h; row++) {
      uint64_t start = mask_at + uint64_t(row) * mask_stride;
      if (start >= bin_size) break;
      uint64_t avail = bin_size - start;
      int y = h - 1 - row;
      for (int32_t x = 0; x < w && uint64_t(x) / 8 < avail; x++) {
        unsigned v = (bin_content[start + x / 8] >> (7 - x % 8)) & 1;
        img_content[array4(w, y, x) + 3] = v ? 0.0f : 1.0f;
      }
    }
  }
  image_post(w, h, 1);
  return load_loaded;
}

}  // namespace

int check_png(int a) {
  if (!bin_content || bin_size == 0) return 0;
  uint64_t at = 0;
  bool found = false;
  if (a > 0) {
    at = static_cast<uint64_t>(a);
    found = png_signature_at(at);
  } else {
    for (at = 0; at < 400 && at < bin_size && !found; at++) found = png_signature_at(at);
    at--;
  }
  if (!found) return 0;
  decode_png_at(at);
  return 1;
}

int load_ico() {
  if (check_png(-1)) return load_loaded;
  if (bin_size >= 2 && bin_content[0] == 'B' && bin_content[1] == 'M') {
    load_bmp();
    return load_loaded;
  }
  ByteReader r = bin_reader();
  int reserved = r.u16le(), type = r.u16le(), count = r.u16le();
  if (reserved != 0) {
    char msg[64];
    snprintf(msg, sizeof msg, "ico: file type must be 0, value is %d", reserved);
    show_error(msg);
    return load_loaded;
  }
  if (type != 1 && type != 2) {
    show_error("expected resource type: 1 (icons) or 2 (cursors)");
    return load_loaded;
  }
  if (count == 0) {
    show_error("wrong number of images");
    return load_loaded;
  }
  if (count > 32) {
    say("limit number images: %d\n", count);
    count = 32;
  }
  // The choice: an entry whose key lies beyond the end of the file takes no part in it.
  Entry best;
  bool chosen = false;
  for (int i = 0; i < count; i++) {
    ByteReader e = bin_reader(6 + 16 * uint64_t(i));
    Entry c;
    c.index = i;
    c.width = e.u8();
    e.u8();
    c.colours = e.u8();
    int res = e.u8();
    e.skip(8);
    c.offset = e.u32le();
    if (e.fail) break;
    if (res >= 1 && res <= 254) say("image %d: must be 0 (%d)\n", i, res);
    if (c.width == 0) c.width = 256;
    if (c.colours == 0) c.colours = 256;
    if (c.offset + 24 > bin_size) continue;
    ByteReader k = bin_reader(c.offset + 20);
    c.key = k.u32le();
    if (!chosen || c.key > best.key || c.width > best.width || c.colours > best.colours) {
      best = c;
      chosen = true;
    }
  }
  if (!chosen) best.offset = bin_reader(18).u32le();  // the first entry, read as far as it goes
  if (best.offset > 0 && best.offset < (uint64_t(1) << 31) && png_signature_at(best.offset)) {
    check_png(static_cast<int>(best.offset));
    return load_loaded;
  }
  return decode_bitmap(best.offset);
}

// ---- icns
// ------------------------------------------------------------------------------------------

namespace {

// One run-length coded channel of 128 x 128 bytes into component c; returns the position after
// the codes read.
uint64_t it32_channel(uint64_t pos, int c) {
  const int n = 128 * 128;
  int done = 0;
  while (done < n && pos < bin_size) {
    int code = bin_content[pos++];
    if (code < 128) {
      for (int k = 0; k <= code && pos < bin_size; k++, pos++)
        if (done < n) img_content[uint64_t(done++) * 4 + c] = byte2float(bin_content[pos]);
    } else {
      if (pos >= bin_size) break;
      unsigned char v = bin_content[pos++];
      for (int k = 0; k < code - 125 && done < n; k++)
        img_content[uint64_t(done++) * 4 + c] = byte2float(v);
    }
  }
  return pos;
}

int icns_it32() {
  if (img_alloc(128, 128)) return load_failed;
  img_fill(128, 128);
  uint64_t pos = 16;
  if (bin_size >= 20 && !bin_content[16] && !bin_content[17] && !bin_content[18] &&
      !bin_content[19])
    pos = 20;
  for (int c = 0; c < 3; c++) pos = it32_channel(pos, c);
  pos += 8;  // the mask element's head
  for (int i = 0; i < 128 * 128 && pos < bin_size; i++, pos++)
    img_content[uint64_t(i) * 4 + 3] = byte2float(bin_content[pos]);
  image_post(128, 128, 1);
  return load_loaded;
}

int icns_h8mk() {
  if (img_alloc(48, 48)) return load_failed;
  img_fill(48, 48);
  const int n = 48 * 48;
  int got = 0;
  for (; got < n && 16 + uint64_t(got) < bin_size; got++)
    img_content[uint64_t(got) * 4 + 3] = byte2float(bin_content[16 + got]);
  if (got < n) {
    image_post(48, 48, 1);
    return load_loaded;
  }
  std::vector<float> mask(n);
  for (int i = 0; i < n; i++) mask[i] = img_content[uint64_t(i) * 4 + 3];
  // The picture; a codestream that does not decode leaves its error screen.
  if (load_j2k(2447) != 0 || display_error) return load_loaded;
  const int W = image_xres, H = image_yres;
  if (W < 1 || H < 1 || int64_t(W) * H > img_allocated) return load_loaded;
  for (int y = 0; y < H; y++) {
    int v = static_cast<int>(int64_t(y) * 48 / H);
    if (v > 47) v = 47;
    for (int x = 0; x < W; x++) {
      int u = static_cast<int>(int64_t(x) * 48 / W);
      if (u > 47) u = 47;
      float sum = 0, weight = 0;
      for (int dv = -1; dv <= 1; dv++)
        for (int du = -1; du <= 1; du++) {
          int uu = u + du, vv = v + dv;
          if (uu < 0 || uu > 47 || vv < 0 || vv > 47) continue;
          float wgt = (du == 0 && dv == 0) ? 4.0f : (du == 0 || dv == 0) ? 2.0f : 1.0f;
          sum += wgt * mask[vv * 48 + uu];
          weight += wgt;
        }
      img_content[array4(W, y, x) + 3] = sum / weight;
    }
  }
  image_post(W, H, 1);
  return load_loaded;
}

}  // namespace

int load_icns() {
  if (bin_size <= 19 || memcmp(bin_content, "icns", 4) != 0) return load_failed;
  ByteReader r = bin_reader(4);
  uint32_t length = r.u32be();
  if (length & 0x80000000u)
    say("warning: possible overflow\n");
  else if (length > bin_size)
    return load_failed;
  const unsigned char* type = bin_content + 8;
  if (memcmp(type, "TOC ", 4) == 0) {
    if (bin_size > 40)
      for (uint64_t at = 21; at + 20 <= bin_size; at++)
        if (png_signature_at(at)) return decode_png_at(at) ? load_loaded : load_failed;
    show_error("--> icns: TOC not supported.");
    return load_loaded;
  }
  if (memcmp(type, "it32", 4) == 0) return icns_it32();
  if (memcmp(type, "h8mk", 4) == 0) return icns_h8mk();
  if (memcmp(type, "ics#", 4) == 0) {
    show_error("format ics# not supported!");
    return load_loaded;
  }
  char msg[64];
  snprintf(msg, sizeof msg, "icns: %c%c%c%c not supported.", type[0], type[1], type[2], type[3]);
  show_error(msg);
  return load_loaded;
}

}  // namespace dax
