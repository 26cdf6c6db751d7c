#include "raster/bmp.h"

#include <stdint.h>
#include <stdio.h>

#include "core/bytes.h"
#include "core/filebuf.h"
#include "core/image.h"
#include "core/load_result.h"
#include "core/settings.h"
#include "core/status.h"
#include "core/ui.h"
#include "platform/platform.h"
#include "raster/icon.h"
#include "raster/jpeg.h"
#include "raster/size_check.h"

namespace dax {
namespace {

constexpr int64_t kMaxSide = 50000;  // larger sides are refused before any arithmetic on them

// The bitmap being read; owned by one call of load_bmp.
struct Bmp {
  bool os2 = false;    // the first picture of an OS/2 bitmap array ("BA")
  int64_t offset = 0;  // of the pixel data
  int64_t d = 0;       // header size
  int width = 0, height = 0;
  bool top_down = false;
  int planes = 1, bpp = 0;
  uint32_t comp = 0;
  uint32_t mask[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  int g = 1;                        // image rows a stored row fills
  int ncol = 0;                     // colour-table entries
  unsigned char pal[256][3] = {};   // red, green, blue
};

// A warning on the status line, given time to be read; the read goes on.
void warn(const char* text) {
  set_status(text);
  ui->check();
  if (g_have_statusbar) sleep_msec(2500);
}

// Writes pixel x of stored row r (in the image's row order) into its g image rows; positions
// outside the image are dropped.
inline void put(const Bmp& b, int64_t r, int64_t x, float red, float green, float blue,
                float alpha) {
  if (r < 0 || r >= b.height || x < 0 || x >= b.width) return;
  int64_t row = b.top_down ? r : b.height - 1 - r;
  for (int k = 0; k < b.g; k++) {
    float* p = img_content + array4(b.width, static_cast<int>(row * b.g + k), static_cast<int>(x));
    p[0] = red, p[1] = green, p[2] = blue, p[3] = alpha;
  }
}
inline void put_bytes(const Bmp& b, int64_t r, int64_t x, unsigned char red, unsigned char green,
                      unsigned char blue) {
  put(b, r, x, red / 255.0f, green / 255.0f, blue / 255.0f, 1.0f);
}
// A table entry, or grey of the index beyond the table.
inline void put_index_or_grey(const Bmp& b, int64_t r, int64_t x, int i) {
  if (i < b.ncol)
    put_bytes(b, r, x, b.pal[i][0], b.pal[i][1], b.pal[i][2]);
  else
    put_bytes(b, r, x, static_cast<unsigned char>(i), static_cast<unsigned char>(i),
              static_cast<unsigned char>(i));
}
// A table entry, the last one beyond the table.
inline void put_index_clamped(const Bmp& b, int64_t r, int64_t x, int i) {
  if (i >= b.ncol) i = b.ncol - 1;
  if (i < 0) return;
  put_bytes(b, r, x, b.pal[i][0], b.pal[i][1], b.pal[i][2]);
}

// A channel of word v under mask m: the bits m selects, as a fraction of their range.
inline float masked(uint32_t v, uint32_t m, int bits) {
  uint64_t value = 0, den = 1;
  for (int i = bits - 1; i >= 0; i--)
    if (m >> i & 1) den *= 2, value = value * 2 + (v >> i & 1);
  return static_cast<float>(static_cast<double>(value) / static_cast<double>(den));
}

enum class Rule16 { k565, k444, k555, kMasks, k4444 };

Rule16 rule16(const Bmp& b) {
  if (b.comp == 0) return Rule16::k555;
  uint32_t r = b.mask[0], g = b.mask[1], bl = b.mask[2];
  if (r == 0xF800 && g == 0x07E0 && bl == 0x001F) return Rule16::k565;
  if (r == 0xF800 && g == 0x07E0 && b.offset >= 66) return Rule16::kMasks;
  if (r == 0x0F00 && g == 0x00F0 && bl == 0x000F)
    return b.mask[3] == 0xF000 ? Rule16::k4444 : Rule16::k444;
  if (b.offset <= 65) return Rule16::k555;
  if (r || g || bl) return Rule16::kMasks;
  return Rule16::k4444;
}

void pixel16(const Bmp& b, Rule16 rule, int64_t r, int64_t x, unsigned v) {
  switch (rule) {
    case Rule16::k565:
      put_bytes(b, r, x, static_cast<unsigned char>((v >> 11 & 31) * 8),
                static_cast<unsigned char>((v >> 5 & 63) * 4),
                static_cast<unsigned char>((v & 31) * 8));
      break;
    case Rule16::k444:
      put_bytes(b, r, x, static_cast<unsigned char>((v >> 8 & 15) * 16),
                static_cast<unsigned char>((v >> 4 & 15) * 16),
                static_cast<unsigned char>((v & 15) * 16));
      break;
    case Rule16::k555:
      put_bytes(b, r, x, static_cast<unsigned char>((v >> 10 & 31) * 8),
                static_cast<unsigned char>((v >> 5 & 31) * 8),
                static_cast<unsigned char>((v & 31) * 8));
      break;
    case Rule16::kMasks:
      put(b, r, x, masked(v, b.mask[0], 16), masked(v, b.mask[1], 16), masked(v, b.mask[2], 16),
          b.mask[3] ? masked(v, b.mask[3], 16) : 1.0f);
      break;
    case Rule16::k4444:
      put(b, r, x, (v >> 8 & 15) * 16 / 255.0f, (v >> 4 & 15) * 16 / 255.0f, (v & 15) * 16 / 255.0f,
          (v >> 12 & 15) * 16 / 255.0f);
      break;
  }
}

// Bytes a stored row of the uncompressed depths takes.
int64_t row_bytes(int bpp, int64_t w) {
  switch (bpp) {
    case 1:
    case 2:
    case 4:
      return (bpp * w + 31) / 32 * 4;
    case 8:
      return (w + 3) / 4 * 4;
    case 16:
      return 2 * w + (w & 1 ? 2 : 0);
    case 24:
      return (3 * w + 3) / 4 * 4;
    default:
      return 4 * w;
  }
}

// The uncompressed depths, row by row until the data ends.
void decode_rows(const Bmp& b) {
  int64_t stride = row_bytes(b.bpp, b.width);
  ByteReader in = bin_reader(static_cast<uint64_t>(b.offset));
  Rule16 r16 = rule16(b);
  bool masks32 = b.bpp == 32 && b.comp != 0 && b.offset >= 66;
  for (int64_t r = 0; r < b.height && !in.at_end(); r++) {
    uint64_t n = in.left() < static_cast<uint64_t>(stride) ? in.left() : stride;
    const unsigned char* s = in.take(n);
    int64_t have = static_cast<int64_t>(n);
    for (int64_t x = 0; x < b.width; x++) {
      switch (b.bpp) {
        case 1:
          if (x / 8 >= have) break;
          put_index_or_grey(b, r, x, s[x / 8] >> (7 - x % 8) & 1);
          continue;
        case 2:
          if (x / 4 >= have) break;
          put_index_or_grey(b, r, x, s[x / 4] >> (6 - 2 * (x % 4)) & 3);
          continue;
        case 4:
          if (x / 2 >= have) break;
          put_index_clamped(b, r, x, x & 1 ? s[x / 2] & 15 : s[x / 2] >> 4);
          continue;
        case 8:
          if (x >= have) break;
          put_index_or_grey(b, r, x, s[x]);
          continue;
        case 16:
          if (2 * x + 2 > have) break;
          pixel16(b, r16, r, x, s[2 * x] | s[2 * x + 1] << 8);
          continue;
        case 24:
          if (3 * x + 3 > have) break;
          put_bytes(b, r, x, s[3 * x + 2], s[3 * x + 1], s[3 * x]);
          continue;
        default: {
          if (4 * x + 4 > have) break;
          const unsigned char* p = s + 4 * x;
          if (!masks32) {
            put_bytes(b, r, x, p[2], p[1], p[0]);
            continue;
          }
          uint32_t v = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
          float a = b.mask[3] ? masked(v, b.mask[3], 32) : 1.0f;
          put(b, r, x, masked(v, b.mask[0], 32), masked(v, b.mask[1], 32), masked(v, b.mask[2], 32),
              a);
          continue;
        }
      }
      return;  // the data ended inside this row
    }
  }
}

// RLE8 and RLE4: pairs of bytes, with the end-of-line, end-of-picture, delta and literal codes.
void decode_rle(const Bmp& b, bool four) {
  ByteReader in = bin_reader(static_cast<uint64_t>(b.offset));
  Bmp rows = b;
  if (four) rows.top_down = false;
  // Runs stop at the row's end: the width for RLE4, the padded width for RLE8, whose writers
  // often encode the pad pixels of a row before its end-of-line.
  int64_t stop = four ? b.width : (b.width + 3) / 4 * 4;
  int64_t x = 0, r = 0;
  while (r < b.height && in.has(2)) {
    int first = in.u8(), second = in.u8();
    if (first > 0) {
      for (int k = 0; k < first && x < stop; k++, x++) {
        int i = four ? (k & 1 ? second & 15 : second >> 4) : second;
        put_index_clamped(rows, r, x, i);
      }
    } else if (second == 0) {
      if (x > 0) r++, x = 0;
      continue;
    } else if (second == 1) {
      break;
    } else if (second == 2) {
      if (!in.has(2)) break;
      x += in.u8();
      r += in.u8();
    } else {
      int64_t nbytes = four ? (second + 1) / 2 : second;
      if (!in.has(static_cast<uint64_t>(nbytes))) break;
      const unsigned char* s = in.take(static_cast<uint64_t>(nbytes));
      for (int k = 0; k < second && x < stop; k++, x++) {
        int i = four ? (k & 1 ? s[k / 2] & 15 : s[k / 2] >> 4) : s[k];
        put_index_clamped(rows, r, x, i);
      }
      if (nbytes & 1) in.skip(1);
    }
    if (x >= stop) r++, x = 0;
  }
}

// The header; false when the read ended on the error screen.
bool read_header(Bmp* b) {
  char msg[80];
  ByteReader in = bin_reader();
  int magic = in.u16le();
  if (magic != ('B' | 'M' << 8) && magic != ('B' | 'A' << 8)) {
    bluescreen("bmp: filetype not BM");
    return false;
  }
  b->os2 = magic == ('B' | 'A' << 8);
  int base = b->os2 ? 14 : 0;
  in.seek(base + 2);
  int64_t file_size = in.s32le();
  int hot_x = in.u16le(), hot_y = in.u16le();
  b->offset = in.u32le();
  if (file_size != 0 && file_size > static_cast<int64_t>(bin_size))
    warn("WARNING: improper file size in bmp!");
  if (hot_x) warn("WARNING: x cursor pos must be zero!");
  if (hot_y) warn("WARNING: y cursor pos must be zero!");
  if (static_cast<uint64_t>(b->offset) >= bin_size) {
    bluescreen("wrong offset");
    return false;
  }
  if (b->offset > 0) {
    ByteReader at = bin_reader(static_cast<uint64_t>(b->offset));
    if (at.peek(0) == 0xFF && at.peek(1) == 0xD8 &&
        load_jpg(1, static_cast<uint64_t>(b->offset), nullptr, 0, 0) == load_loaded)
      return false;
    if (b->offset <= 0x7FFFFFFF && at.peek(0) == 0x89 && at.peek(1) == 'P' && at.peek(2) == 'N' &&
        at.peek(3) == 'G' && check_png(static_cast<int>(b->offset)))
      return false;
  }

  int64_t w, h;
  if (b->os2) {
    b->d = 12;
    in.seek(32);
    w = in.u16le(), h = in.u16le();
    b->planes = in.u16le(), b->bpp = in.u16le();
  } else {
    in.seek(14);
    b->d = in.s32le();
    if (in.fail) {
      bluescreen("short file.");
      return false;
    }
    if (b->d < 12) {
      bluescreen("");
      return false;
    }
    if (b->d == 12) {
      w = in.u16le(), h = in.u16le();
      b->planes = in.u16le(), b->bpp = in.u16le();
    } else {
      w = in.s32le(), h = in.s32le();
      b->planes = in.u16le(), b->bpp = in.u16le();
    }
    if (w == 0 || h == 0) {
      bluescreen("improper screen dimension");
      return false;
    }
  }
  if (in.fail) {
    bluescreen("short file.");
    return false;
  }
  if (w > kMaxSide || w < -kMaxSide || h > kMaxSide || h < -kMaxSide) {
    snprintf(msg, sizeof msg, "res=%d x %d\n", static_cast<int>(w), static_cast<int>(h));
    bluescreen(msg);
    return false;
  }
  b->top_down = h < 0;
  b->width = static_cast<int>(w < 0 ? -w : w);
  b->height = static_cast<int>(h < 0 ? -h : h);
  if (b->planes != 1) {
    snprintf(msg, sizeof msg, "planes: %d\n", b->planes);
    bluescreen(msg);
    return false;
  }
  int bpp = b->bpp;
  if (bpp > 100 && b->width > 0 && b->height > 0) {
    double q = static_cast<double>(bin_size - b->offset) * 8 / b->width / b->height;
    if (q >= 1 && q < 1.2) b->bpp = bpp = 1;
  }
  if (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
    bluescreen("invalid color depth");
    return false;
  }

  int64_t hres = 0, vres = 0, used = 0;
  if (b->d >= 17) {
    in.seek(30);
    b->comp = in.u32le();
    in.skip(4);
    hres = in.s32le(), vres = in.s32le(), used = in.s32le();
    if (in.fail) {
      bluescreen("short file.");
      return false;
    }
  }
  const char* refusal = nullptr;
  if (b->comp == 1 && bpp != 8) refusal = "rle8: col depth not 8";
  if (b->comp == 2 && bpp != 4) refusal = "rle4: col depth not 4";
  if (b->comp == 4) refusal = "unsupported jpeg compression";
  if (b->comp == 5) refusal = "unsupported png compression";
  if (b->comp > 6) {
    snprintf(msg, sizeof msg, "compression not supported: %d\n", static_cast<int>(b->comp));
    refusal = msg;
  }
  if (refusal) {
    bluescreen(refusal);
    return false;
  }
  // The 16-bit rules look at these words whatever the header says.
  if (b->comp == 3 || b->comp == 6 || bpp == 16) {
    ByteReader m = bin_reader(54);
    for (int i = 0; i < 3; i++) b->mask[i] = m.u32le();
    // The alpha mask: with compression 6, and in the long headers that hold one (56 bytes and
    // more), where bit fields with alpha are stored as compression 3.
    if (b->comp == 6 || (b->comp == 3 && b->d >= 56)) b->mask[3] = m.u32le();
  }
  if (hres > 0 && vres > 0) {
    double q = static_cast<double>(hres) / static_cast<double>(vres) + 0.5;
    b->g = q >= 1 && q < 1001 ? static_cast<int>(q) : 1;
  }
  if (used < 0) {
    snprintf(msg, sizeof msg, "color map size is %d", static_cast<int>(used));
    bluescreen(msg);
    return false;
  }
  b->ncol = used > 2000 ? 0 : used > 256 ? 256 : static_cast<int>(used);
  if (b->ncol == 0 && bpp <= 8) b->ncol = 1 << bpp;
  return true;
}

// The colour table; false when it runs past the end of the file.
bool read_table(Bmp* b) {
  bool three = b->d == 12;
  int64_t start = b->os2 ? 40 : 14 + b->d;
  if (!b->os2 && b->d == 40 && (b->comp == 3 || b->comp == 6)) start += b->comp == 6 ? 16 : 12;
  ByteReader in = bin_reader();
  if (!in.seek(static_cast<uint64_t>(start))) return false;
  for (int i = 0; i < b->ncol; i++) {
    const unsigned char* e = in.take(three ? 3 : 4);
    if (!e) return false;
    b->pal[i][0] = e[2], b->pal[i][1] = e[1], b->pal[i][2] = e[0];
  }
  return true;
}

}  // namespace

int load_bmp() {
  Bmp b;
  if (!read_header(&b)) return load_loaded;
  int64_t rows = static_cast<int64_t>(b.g) * b.height;
  // The stored rows against the data: run-length pairs code at most 255 pixels in two bytes.
  // Rows repeated for the pixel aspect are the same data shown taller.
  const uint64_t data = bytes_from(static_cast<uint64_t>(b.offset));
  const bool runs = (b.comp == 1 && b.bpp == 8) || (b.comp == 2 && b.bpp == 4);
  if (b.width >= 1 && b.height >= 1 &&
      (runs ? exceeds_data(b.width, b.height, data * 128)
            : exceeds_raw_data(b.width, b.height, data, static_cast<unsigned>(b.bpp))))
    return load_loaded;
  if (b.width < 1 || b.height < 1 || rows > kMaxSide * 2 ||
      img_alloc(b.width, static_cast<int>(rows))) {
    bluescreen("mem err");
    return load_loaded;
  }
  img_fill(b.width, static_cast<int>(rows));
  if (b.bpp <= 8 || (b.bpp == 16 && b.ncol > 0)) {
    if (!read_table(&b)) {
      bluescreen("short file.");
      return load_loaded;
    }
  }
  if (b.bpp == 16) b.ncol = 0;

  if (b.comp == 1 && b.bpp == 8)
    decode_rle(b, false);
  else if (b.comp == 2 && b.bpp == 4)
    decode_rle(b, true);
  else if (!((b.bpp == 4 || b.bpp == 8) && (b.comp == 3 || b.comp == 6)))
    decode_rows(b);

  if (b.bpp == 32) {
    int64_t n = static_cast<int64_t>(b.width) * rows;
    float a0 = img_content[3];
    bool uniform = true;
    for (int64_t i = 1; i < n && uniform; i++) uniform = img_content[4 * i + 3] == a0;
    if (uniform)
      for (int64_t i = 0; i < n; i++) img_content[4 * i + 3] = 1.0f;
  }
  image_post(b.width, static_cast<int>(rows), 1);
  return load_loaded;
}

}  // namespace dax
