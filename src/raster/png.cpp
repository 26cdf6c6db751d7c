#include "raster/png.h"

#include <math.h>
#include <png.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "core/bytes.h"
#include "core/display.h"
#include "core/filebuf.h"
#include "core/image.h"
#include "core/imgops.h"
#include "core/load_result.h"
#include "core/openfile.h"
#include "core/settings.h"
#include "core/terminal.h"
#include "platform/memory.h"
#include "platform/platform.h"
#include "raster/size_check.h"

namespace dax {
namespace {

constexpr int kMaxSide = 90000;  // the largest side the image store takes
// Deflate turns one byte into at most 1032 (a 258-byte match coded in two bits), so IDAT data
// smaller than its rows' bytes over this cannot hold them: the header lies.
constexpr uint64_t kMaxInflate = 1032;

struct By255 {
  float v[256];
  By255() {
    for (int i = 0; i < 256; i++) v[i] = i / 255.0f;  // as the pixel writers divide
  }
};
const By255 by255;

// libpng's messages, worded as its own handlers word them. An error leaves the reading by the
// long jump read_file set.
void png_warned(png_structp, png_const_charp text) {
  say_to(stderr, "libpng warning: %s\n", text);
}
void png_failed(png_structp png, png_const_charp text) {
  say_to(stderr, "libpng error: %s\n", text);
  png_longjmp(png, 1);
}

// The PNG being read, owned by the call of load_png: read_file fills its plain data (a libpng
// error leaves it by a long jump), and release, which the destructor runs, frees what it holds.
// The two conversion bands read it while the caller waits.
struct Reader {
  FILE* fp = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  unsigned char* block = nullptr;     // the rows' bytes
  png_bytep* row_pointers = nullptr;  // one per PNG row, into block (uheight x rowbytes bytes)
  double gamma = -1;                  // the file's gamma, -1 when it has none
  unsigned uwidth = 0, uheight = 0;   // the PNG's size
  int bit_depth = 0;                  // 8 or 16 after libpng's transformations
  int channels = 0;  // 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA after the transformations
  int aspect_x = 1,
      aspect_y = 1;  // image columns (1 or more) and rows (1 to 4) one PNG pixel fills

  Reader() = default;
  ~Reader() { release(); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  void release() {
    if (png) png_destroy_read_struct(&png, &info, nullptr);
    if (fp) fclose(fp);
    fp = nullptr;
    big_free(block);
    block = nullptr;
    free(row_pointers);
    row_pointers = nullptr;
  }
};

// kBroken ends on the error screen; kRefused is already on it (the image would not fit).
enum Outcome { kRead, kFailed, kBroken, kRefused };

// What the file buffer's chunks tell before libpng is asked: the header's size and the rows'
// least bytes against what the IDAT chunks could inflate to. kRead when the data can hold the
// rows (or the file is left to libpng to judge); kRefused, with "image too large for its data:
// W x H" on the error screen, when a picture above the floor of the measured formats claims
// more; kBroken when a smaller one does (it cannot be decoded either).
Outcome measure_data() {
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  ByteReader r = bin_reader();
  const unsigned char* sig = r.take(8);
  if (!sig || memcmp(sig, kSignature, 8) != 0) return kRead;
  if (r.u32be() != 13 || r.u32be() != 0x49484452u) return kRead;  // IHDR first, or not a PNG
  const uint32_t w = r.u32be(), h = r.u32be();
  const int depth = r.u8(), colour = r.u8();
  r.skip(3 + 4);  // compression, filter and interlace methods; the CRC
  // Samples a pixel; 0 for a depth the colour type does not take (libpng says so itself).
  const bool low = depth == 1 || depth == 2 || depth == 4;
  int samples = 0;
  if ((colour == 0 && (low || depth == 8 || depth == 16)) || (colour == 3 && (low || depth == 8)))
    samples = 1;
  else if ((colour == 2 || colour == 4 || colour == 6) && (depth == 8 || depth == 16))
    samples = colour == 2 ? 3 : colour == 4 ? 2 : 4;
  if (r.fail || samples == 0 || w < 1 || h < 1 || w > INT32_MAX || h > INT32_MAX) return kRead;
  // The IDAT bytes, each chunk's as far as the file holds it.
  uint64_t idat = 0;
  while (r.has(8)) {
    const uint64_t length = r.u32be();
    const uint32_t type = r.u32be();
    if (type == 0x49454E44u) break;  // IEND
    const uint64_t held = length < r.left() ? length : r.left();
    if (type == 0x49444154u) idat += held;
    r.skip(held);
    r.skip(r.left() < 4 ? r.left() : 4);  // the CRC
  }
  // The rows' bytes before Deflate, filter bytes aside: the interlaced form has more (each image
  // row split among passes takes at least as many bytes), never fewer. Six bytes of the IDAT
  // (the zlib header and check value) code nothing: they are the margin.
  const uint64_t row = (uint64_t(w) * samples * depth + 7) / 8;
  if (row <= idat * kMaxInflate / h) return kRead;  // rows x row <= idat x 1032
  if (int64_t(w) * h <= kDataCheckFloor) return kBroken;
  refuse_size(static_cast<int>(w), static_cast<int>(h));
  return kRefused;
}

// Every chunk goes on to libpng's own handling.
int read_chunk_callback(png_structp, png_unknown_chunkp) {
  return 0;
}

// The pixel aspect of the pHYs chunk. An aspect that would stretch the image past the largest
// side the image store takes is ignored (the width would overflow with it).
void set_aspect(Reader* r) {
  png_structp png = r->png;
  png_infop info = r->info;
  const unsigned uwidth = r->uwidth, uheight = r->uheight;
  int& aspect_x = r->aspect_x;
  int& aspect_y = r->aspect_y;
  aspect_x = aspect_y = 1;
  png_uint_32 xppi = png_get_x_pixels_per_inch(png, info);
  png_uint_32 yppi = png_get_y_pixels_per_inch(png, info);
  if (xppi == 0 && yppi == 0) return;
  float ratio = png_get_pixel_aspect_ratio(png, info);  // rows' density over the columns'
  if (!(ratio >= 0.0f && ratio < kMaxSide + 1.0f)) return;
  int ax = static_cast<int>(ratio);
  if (ax >= 1) {
    if (static_cast<uint64_t>(uwidth) * ax <= kMaxSide) aspect_x = ax;
    return;
  }
  int ay = 1;
  for (int k = 2; k <= 4; k++)
    if (xppi == static_cast<uint64_t>(yppi) * k) ay = k;
  if (static_cast<uint64_t>(uheight) * ay <= kMaxSide) aspect_y = ay;
}

// The reading proper; a libpng error leaves it by a long jump to read_file.
Outcome read_steps(Reader* r) {
  png_set_read_user_chunk_fn(r->png, nullptr, read_chunk_callback);
  png_init_io(r->png, r->fp);
  png_set_sig_bytes(r->png, 0);
  png_read_info(r->png, r->info);
  png_uint_32 w = 0, h = 0;
  int depth = 0, colour = 0;
  png_get_IHDR(r->png, r->info, &w, &h, &depth, &colour, nullptr, nullptr, nullptr);
  r->uwidth = w, r->uheight = h;
  set_aspect(r);

  if (colour == PNG_COLOR_TYPE_PALETTE || (colour == PNG_COLOR_TYPE_GRAY && depth < 8) ||
      png_get_valid(r->png, r->info, PNG_INFO_tRNS))
    png_set_expand(r->png);
  png_set_interlace_handling(r->png);
  png_read_update_info(r->png, r->info);
  png_get_IHDR(r->png, r->info, &w, &h, &r->bit_depth, &colour, nullptr, nullptr, nullptr);
  r->channels = png_get_channels(r->png, r->info);
  const int bit_depth = r->bit_depth, channels = r->channels;
  const unsigned uwidth = r->uwidth, uheight = r->uheight;
  size_t rowbytes = png_get_rowbytes(r->png, r->info);
  if ((bit_depth != 8 && bit_depth != 16) || channels < 1 || channels > 4 ||
      rowbytes < static_cast<size_t>(uwidth) * channels * (bit_depth / 8))
    return kFailed;

  // Sides the image store refuses end here, before any block is taken.
  const uint64_t image_w = static_cast<uint64_t>(uwidth) * r->aspect_x;
  const uint64_t image_h = static_cast<uint64_t>(uheight) * r->aspect_y;
  if (image_w < 1 || image_h < 1 || image_w > kMaxSide || image_h > kMaxSide) return kFailed;
  // The rows and the image together must fit in the memory the machine can give.
  const uint64_t row_bytes = static_cast<uint64_t>(uheight) * rowbytes;
  const uint64_t pointer_bytes = static_cast<uint64_t>(uheight) * sizeof(png_bytep);
  if (img_check_memory(static_cast<int>(image_w), static_cast<int>(image_h),
                       row_bytes + pointer_bytes))
    return kRefused;

  // The row block comes before the image, so a failure here leaves the shown image whole.
  r->block = static_cast<unsigned char*>(big_alloc(row_bytes));
  r->row_pointers = static_cast<png_bytep*>(malloc(static_cast<size_t>(pointer_bytes)));
  if (!r->block || !r->row_pointers) return kFailed;
  for (unsigned y = 0; y < uheight; y++)
    r->row_pointers[y] = r->block + static_cast<size_t>(y) * rowbytes;
  if (img_alloc(static_cast<int>(uwidth * r->aspect_x), static_cast<int>(uheight * r->aspect_y)))
    return kFailed;

  png_read_image(r->png, r->row_pointers);
  png_read_end(r->png, nullptr);
  png_get_gAMA(r->png, r->info, &r->gamma);
  return kRead;
}

Outcome read_file(Reader* r) {
  if (setjmp(png_jmpbuf(r->png))) return kBroken;
  return read_steps(r);
}

// One PNG pixel of C channels (16-bit samples big-endian) as four floats.
template <int C, bool Sixteen>
inline void pixel(const unsigned char* s, float* p) {
  if (!Sixteen) {
    if (C == 1) {
      p[0] = p[1] = p[2] = by255.v[s[0]], p[3] = 1.0f;
    } else if (C == 2) {
      p[0] = p[1] = p[2] = s[0] * (1.0f / 256), p[3] = s[1] * (1.0f / 256);
    } else {
      p[0] = by255.v[s[0]], p[1] = by255.v[s[1]], p[2] = by255.v[s[2]];
      p[3] = C == 4 ? by255.v[s[C - 1]] : 1.0f;
    }
  } else {
    auto v = [s](int i) { return ((s[2 * i] << 8) | s[2 * i + 1]) * (1.0f / 65536); };
    if (C == 1) {
      p[0] = p[1] = p[2] = v(0), p[3] = 1.0f;
    } else if (C == 2) {
      p[0] = p[1] = p[2] = v(0), p[3] = v(1);
    } else {
      p[0] = v(0), p[1] = v(1), p[2] = v(2), p[3] = C == 4 ? v(C - 1) : 1.0f;
    }
  }
}

// A PNG row of n pixels into the image, each pixel repeated ax times.
template <int C, bool Sixteen>
void convert_row(const unsigned char* s, float* d, unsigned n, int ax) {
  constexpr int step = Sixteen ? 2 * C : C;
  if (ax == 1) {
    for (unsigned x = 0; x < n; x++, s += step, d += 4) pixel<C, Sixteen>(s, d);
    return;
  }
  for (unsigned x = 0; x < n; x++, s += step) {
    pixel<C, Sixteen>(s, d);
    for (int i = 1; i < ax; i++) memcpy(d + 4 * i, d, 4 * sizeof(float));
    d += 4 * ax;
  }
}

using RowConverter = void (*)(const unsigned char*, float*, unsigned, int);

RowConverter row_converter(const Reader& r) {
  static const RowConverter table[2][4] = {
      {convert_row<1, false>, convert_row<2, false>, convert_row<3, false>, convert_row<4, false>},
      {convert_row<1, true>, convert_row<2, true>, convert_row<3, true>, convert_row<4, true>}};
  return table[r.bit_depth == 16][r.channels - 1];
}

// Converts band part[0] of part[1]: the PNG rows part[0] * uheight / part[1] up to the next
// band's.
void do_transfer_comp(const Reader& r, const int* part) {
  const unsigned uheight = r.uheight;
  unsigned y0 = static_cast<unsigned>(static_cast<uint64_t>(part[0]) * uheight / part[1]);
  unsigned y1 = static_cast<unsigned>(static_cast<uint64_t>(part[0] + 1) * uheight / part[1]);
  int w = static_cast<int>(r.uwidth) * r.aspect_x;
  RowConverter convert = row_converter(r);
  for (unsigned y = y0; y < y1; y++) {
    float* d = img_content + array4(w, static_cast<int>(y) * r.aspect_y, 0);
    convert(r.row_pointers[y], d, r.uwidth, r.aspect_x);
    for (int j = 1; j < r.aspect_y; j++)
      memcpy(d + static_cast<size_t>(j) * w * 4, d, static_cast<size_t>(w) * 4 * sizeof(float));
  }
}

// Opens, reads and shows the PNG; *r frees what it holds when the caller's call ends.
load_code show_png(Reader* r) {
  // A claim beyond the data ends here, before anything is taken for it.
  switch (measure_data()) {
    case kRefused:
      return load_failed;
    case kBroken:
      bluescreen("png reading error");
      return load_failed;
    default:
      break;
  }
  r->fp = dax_fopen(openfilename, "rb");
  if (!r->fp) return load_failed;
  struct stat st;
  if (fstat(fileno(r->fp), &st) != 0 || !S_ISREG(st.st_mode)) return load_failed;
  r->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_failed, png_warned);
  if (r->png) r->info = png_create_info_struct(r->png);
  if (!r->png || !r->info) return load_failed;
  Outcome outcome = read_file(r);
  if (outcome != kRead) {
    if (outcome == kBroken) {
      r->release();
      bluescreen("png reading error");
    }
    return load_failed;
  }
  fclose(r->fp);
  r->fp = nullptr;

  split_work(2, [r](int k) {
    int part[2] = {k, 2};
    do_transfer_comp(*r, part);
  });
  double g = r->gamma;
  const int w = static_cast<int>(r->uwidth) * r->aspect_x;
  const int h = static_cast<int>(r->uheight) * r->aspect_y;
  r->release();

  float e = g > 0 ? static_cast<float>(0.45454545454545453 / g) : 1.0f;
  image_post(w, h, 1);
  if (fabsf(e - 1.0f) > 0.1f && backup_current_img() == 0) {
    gamma_correction(e);
    upd_rgb(0);
    reset_img_backup();
  }
  return load_loaded;
}

}  // namespace

int load_png(int mode, int) {
  load_code result = load_failed;
  if (mode != -1) {
    Reader r;
    result = show_png(&r);
  }
  return result;
}

}  // namespace dax
