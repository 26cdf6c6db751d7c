#include "raster/tiff.h"

#include <lcms2.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tiffio.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "core/filebuf.h"
#include "core/image.h"
#include "core/load_result.h"
#include "core/openfile.h"
#include "core/status.h"
#include "core/terminal.h"
#include "raster/size_check.h"
#include "raster/tiff_parse.h"

namespace dax {
namespace {

using tiff::Entry;
using tiff::File;

constexpr int kMaxPages = 30000;
constexpr int kMaxSide = 90000;
// The image shows at most four samples of a pixel (five of CMYK with alpha); a file may carry
// further ones, up to this many in all (more channels than any image program writes).
constexpr int kMaxSamples = 64;

// The error screen for a sample count the reader does not show; true when refused.
bool refuse_samples(int samples) {
  if (samples >= 1 && samples <= kMaxSamples) return false;
  char msg[64];
  snprintf(msg, sizeof msg, "unsupported samples per pixel: %d", samples);
  bluescreen(msg);
  return true;
}

// The wait cursor from the start of a page to every way out of it.
struct Loading {
  Loading() { start_loading(); }
  ~Loading() { leave_loading(); }
  Loading(const Loading&) = delete;
  Loading& operator=(const Loading&) = delete;
};

// ---- What the data can fill --------------------------------------------------------------------

// How many bytes one byte of a compression's data decodes to at most; 0 when not bounded here.
uint64_t largest_expansion(int compression) {
  switch (compression) {
    case 1:
      return 1;
    case 32773:  // PackBits: two bytes repeat one 128 times
      return 64;
    case 5:
      // LZW: the k-th code after a clear adds the k-th entry to the table and stands for at most
      // k bytes; the table is full after 3838 codes, which take 43234 bits (9 to 12 bits each)
      // and give at most 3838 * 3839 / 2 bytes, 1363 for each byte they take.
      return 1365;
    case 8:
    case 32946:  // Deflate: a length and a distance code of a bit each repeat 258 bytes
      return 1032;
    default:
      return 0;
  }
}

// The most pixels `bytes` of data coded by `compression` can fill, in rows of `width` pixels of
// `bits` bits as stored; UINT64_MAX for codings without a bound here (their pictures take the
// generous rule of too_large_for_data).
uint64_t fillable_pixels(int compression, uint64_t bytes, uint64_t bits, uint64_t width) {
  if (bytes > (uint64_t(1) << 40)) return UINT64_MAX;  // no file is that large; no overflow below
  if (bits == 0) bits = 1;
  if (const uint64_t most = largest_expansion(compression)) return bytes * most * 8 / bits;
  switch (compression) {
    case 2:
    case 3:
    case 4:
    case 32771:  // CCITT: a row the same as the one above costs a code of one bit
      return bytes * 8 * width;
    case 6:
    case 7:
      // JPEG: every 8 x 8 block of the first component costs a bit at least (a progressive
      // file's first DC scan; a sequential one takes two).
      return bytes * 8 * 64;
    case 34676:  // SGI LogLuv runs: two bytes repeat one byte of a pixel 129 times
      return bytes * 65;
    case 34677:  // SGI LogLuv of 24 bits a pixel, uncoded
      return bytes;
    default:
      return UINT64_MAX;
  }
}

// True, with "image too large for its data: W x H" on the error screen, when a w x h picture of
// `samples` samples of `bits` bits (stored rows `width` wide) is more than the file can fill.
bool too_large_for_tiff_data(int w, int h, int compression, int samples, int bits, int width) {
  const uint64_t most =
      fillable_pixels(compression, bin_size, uint64_t(std::max(samples, 1)) * std::max(bits, 1),
                      uint64_t(std::max(width, 1)));
  return most == UINT64_MAX ? too_large_for_data(w, h) : exceeds_data(w, h, most);
}

// ---- Header and page count ----------------------------------------------------------------------

// Reads the header into f; the first directory's offset, or -1 with the message in *why.
int64_t read_header(File& f, const char** why) {
  auto b = [](uint64_t p) { return p < bin_size ? bin_content[p] : 0; };
  if (b(0) == 'M')
    f.mm = true;
  else if (b(0) == 'I')
    f.mm = false;
  else
    return *why = "improper byte order value", -1;
  if (b(1) != b(0)) return *why = "byte order: I or M expected\n", -1;
  unsigned version = f.get_short(2);
  if (version == 42) {
    f.big = false;
    return f.get_long(4);
  }
  if (version != 43) return *why = "TIFF signature not 42.\n", -1;
  f.big = true;
  if (f.get_short(4) != 8) return *why = "bigtiff: offsets size not 8!", -1;
  if (f.get_short(6) != 0) return *why = "bigtiff: field at offset 6 not zero!", -1;
  uint64_t off = f.get_long8(8);
  return off > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(off);
}

// Position of the next-directory offset of the directory at ifd, or 0 when it lies past the file.
uint64_t next_field(const File& f, uint64_t ifd) {
  uint64_t n = f.big ? f.get_long8(ifd) : f.get_short(ifd);
  uint64_t entry = f.big ? 20 : 12;
  if (n > bin_size / entry) return 0;
  uint64_t at = ifd + (f.big ? 8 : 2) + n * entry;
  return at < bin_size ? at : 0;
}

}  // namespace

int get_tif_npages() {
  File f;
  const char* why = nullptr;
  int64_t first = read_header(f, &why);
  if (first < 0) return 0;
  uint64_t ifd = static_cast<uint64_t>(first);
  std::set<uint64_t> seen;  // a chain that comes back to a directory ends there
  int n = 0;
  while (ifd != 0 && n < kMaxPages) {
    if (ifd >= bin_size) return 0;
    if (!seen.insert(ifd).second) break;
    n++;
    uint64_t at = next_field(f, ifd);
    if (at == 0) break;
    ifd = f.big ? f.get_long8(at) : f.get_long(at);
  }
  return n;
}

namespace {

// ---- Directory walk -----------------------------------------------------------------------------

enum class Road { own, library, done };

int type_size(int type) {
  switch (type) {
    case 1:
    case 2:
    case 6:
    case 7:
      return 1;
    case 3:
    case 8:
      return 2;
    case 4:
    case 9:
    case 11:
    case 13:
      return 4;
    case 5:
    case 10:
    case 12:
    case 16:
    case 17:
    case 18:
      return 8;
    default:
      return 0;
  }
}

// Value i of an entry, by its type (0 beyond the file).
uint64_t value_at(const File& f, const Entry& e, uint64_t i) {
  int size = type_size(e.type);
  if (size == 0) size = f.big ? 8 : 4;
  uint64_t p = e.values + i * static_cast<uint64_t>(size);
  switch (size) {
    case 1:
      return f.get_byte(p);
    case 2:
      return f.get_short(p);
    case 4:
      return f.get_long(p);
    default:
      // Rationals and doubles count by their first long; the 8-byte integers whole.
      return e.type >= 16 ? f.get_long8(p) : f.get_long(p);
  }
}

bool known_ignored(unsigned tag) {
  static const unsigned kTags[] = {
      254, 255, 263, 266, 269, 270, 271, 272, 280, 281,   282,   283,   290,   291,   296,   297,
      306, 315, 316, 318, 319, 325, 338, 531, 700, 33432, 33723, 34377, 34665, 34853, 37439, 330};
  for (unsigned t : kTags)
    if (t == tag) return true;
  return false;
}

bool accepted_compression(int c) {
  return (c >= 1 && c <= 8) || c == 32773 || c == 34676 || c == 34677;
}

// Walks the first directory into f.t. The error screen and Road::done for a refused directory.
Road walk(File& f, uint64_t ifd) {
  tiff::tif_tags& t = f.t;
  t = tiff::tif_tags();
  f.orientation = 1;
  const uint64_t n = f.big ? f.get_long8(ifd) : f.get_short(ifd);
  const uint64_t entry_size = f.big ? 20 : 12;
  const uint64_t field = f.big ? 8 : 4;
  int zeros = 0, unknown = 0;
  uint64_t pos = ifd + (f.big ? 8 : 2);
  for (uint64_t k = 0; k < n; k++, pos += entry_size) {
    const unsigned tag = f.get_short(pos);
    Entry e;
    e.present = true;
    e.type = static_cast<int>(f.get_short(pos + 2));
    e.count = f.big ? f.get_long8(pos + 4) : f.get_long(pos + 4);
    const uint64_t field_pos = pos + (f.big ? 12 : 8);
    const int size = type_size(e.type);
    // Values that fit are held in the field itself; a type of unknown size is read there too.
    if (size == 0 || e.count <= field / static_cast<uint64_t>(size))
      e.values = field_pos;
    else
      e.values = f.big ? f.get_long8(field_pos) : f.get_long(field_pos);
    const uint64_t v = value_at(f, e, 0);
    const int64_t iv = v > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int64_t>(v);

    if (e.type == 12 && e.values + 8 <= bin_size) {
      uint64_t raw = f.get_long8(e.values);
      double d;
      memcpy(&d, &raw, 8);
      say("data: %e\n", d);
    }
    switch (tag) {
      case 0:
        if (++zeros == 5) return bluescreen("improper file format."), Road::done;
        break;
      case 256:
        t.width = iv;
        break;
      case 257:
        t.height = iv;
        break;
      case 258:
        for (int i = 0; i < 4; i++)
          t.bits[i] = static_cast<int>(value_at(f, e, e.count >= 2 ? static_cast<uint64_t>(i) : 0) &
                                       0xFFFF);
        if (e.count == 2) t.bits[2] = t.bits[3] = t.bits[1];
        if (e.count == 3) t.bits[3] = t.bits[2];
        t.eight_bit = t.bits[0] == 8 || (t.bits[0] == 0 && t.bits[1] == 8);
        break;
      case 259:
        t.compression = static_cast<int>(iv);
        if (!accepted_compression(t.compression)) {
          char msg[64];
          snprintf(msg, sizeof msg, "unsupported compression: %d\n", t.compression);
          return bluescreen(msg), Road::done;
        }
        break;
      case 262:
        t.photometric = static_cast<int>(iv);
        if (t.photometric == 6) return Road::library;
        break;
      case 264:
        say("cellwidth\n");
        break;
      case 265:
        say("celllength\n");
        break;
      case 273:
        t.strip_offsets = e;
        break;
      case 274:
        f.orientation = static_cast<int>(iv);
        break;
      case 277:
        t.samples = static_cast<int>(v & 0xFFFF);
        break;
      case 278:
        t.rows_per_strip = iv;
        break;
      case 279:
        t.byte_counts = e;
        break;
      case 284:
        t.planar = static_cast<int>(iv);
        break;
      case 301:
        say("tag 301 transferfunction\n");
        break;
      case 305:
        if (e.count > 5) {
          char text[6];
          for (int i = 0; i < 6; i++) text[i] = static_cast<char>(f.get_byte(e.values + i));
          if (memcmp(text, "MATLAB", 6) == 0) t.matlab = 1;
        }
        break;
      case 317:
        t.predictor = static_cast<int>(iv);
        break;
      case 320:
        t.colormap = static_cast<int64_t>(std::min<uint64_t>(e.values, INT64_MAX));
        break;
      case 322:
        t.tile_w = iv;
        break;
      case 323:
        t.tile_h = iv;
        break;
      case 324:
        t.tile_offsets = e;
        break;
      case 332:
        t.ink_set = 1;
        break;
      case 342:
        say("tag 342 transferrange\n");
        break;
      case 347:
        say("todo: tag 347 (?)\n");
        break;
      case 529:
        say("tag 529 ycbcr coefficients\n");
        break;
      case 530:
        if (v > 4) return bluescreen("YCbCr not supported.\n"), Road::done;
        break;
      case 532:
        say("tag 532 reference bw\n");
        break;
      case 339:
        t.sample_format = static_cast<int>(iv);
        break;
      case 34675:
        t.icc = e;
        break;
      default:
        if (!known_ignored(tag) && ++unknown == 21)
          return bluescreen("improper file format."), Road::done;
        break;
    }
  }
  if (tiff::float_samples(t)) return Road::own;  // read here, or refused with its layout
  if (!t.strip_offsets.present && t.tile_offsets.present) return Road::library;  // tiles
  if (t.photometric == 6 || t.eight_bit) return Road::library;
  const int c = t.compression;
  if (c == 2 || c == 3 || c == 4 || c == 6 || c == 7 || c == 8) return Road::library;
  if (c == 32773 && t.bits[0] <= 8) return Road::library;
  return Road::own;
}

// ---- The libtiff road ---------------------------------------------------------------------------

// The file buffer as libtiff's file: it reads, seeks and maps the bytes in memory.
struct MemFile {
  const unsigned char* data;
  uint64_t size;
  uint64_t pos;
};

tmsize_t mem_read(thandle_t h, void* buf, tmsize_t n) {
  MemFile* m = static_cast<MemFile*>(h);
  if (n <= 0 || m->pos >= m->size) return 0;
  uint64_t k = std::min<uint64_t>(static_cast<uint64_t>(n), m->size - m->pos);
  memcpy(buf, m->data + m->pos, k);
  m->pos += k;
  return static_cast<tmsize_t>(k);
}
tmsize_t mem_write(thandle_t, void*, tmsize_t) {
  return 0;
}
toff_t mem_seek(thandle_t h, toff_t off, int whence) {
  MemFile* m = static_cast<MemFile*>(h);
  uint64_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->size : 0;
  uint64_t p = base + off;  // unsigned: a negative move wraps back into range
  if (p > (uint64_t(1) << 62)) return static_cast<toff_t>(-1);
  m->pos = p;
  return p;
}
int mem_close(thandle_t) {
  return 0;
}
toff_t mem_size(thandle_t h) {
  return static_cast<MemFile*>(h)->size;
}
int mem_map(thandle_t h, void** base, toff_t* size) {
  MemFile* m = static_cast<MemFile*>(h);
  *base = const_cast<unsigned char*>(m->data);
  *size = m->size;
  return 1;
}
void mem_unmap(thandle_t, void*, toff_t) {}

struct TiffCloser {
  void operator()(TIFF* t) const { TIFFClose(t); }
};
struct FreeBlock {
  void operator()(void* p) const { free(p); }
};

int libtiff_failure() {
  bluescreen("tiff reading error");
  return load_failed;
}

// Page `page` (from 1, at most `pages`) through libtiff's RGBA interface.
int read_with_libtiff(int page, int pages) {
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  MemFile m{bin_content, bin_size, 0};
  std::unique_ptr<TIFF, TiffCloser> tif(TIFFClientOpen(openfilename, "r", &m, mem_read, mem_write,
                                                       mem_seek, mem_close, mem_size, mem_map,
                                                       mem_unmap));
  if (!tif) return libtiff_failure();
  int k = std::max(1, std::min(page, pages));
  if (k > 1 && !TIFFSetDirectory(tif.get(), static_cast<tdir_t>(k - 1))) return libtiff_failure();
  uint32_t w = 0, h = 0;
  TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
  if (w < 1 || h < 1) return libtiff_failure();
  uint16_t samples = 1, compression = 1, bits = 1, photometric = 0;
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric);
  if (refuse_samples(samples)) return load_failed;
  // libtiff decodes a strip or tile at a time into a block of its size: one the file's data
  // cannot fill is refused before it is taken.
  const uint64_t block =
      TIFFIsTiled(tif.get()) ? TIFFTileSize64(tif.get()) : TIFFStripSize64(tif.get());
  const uint64_t most = largest_expansion(compression);
  if (most > 0 && block / most > bin_size) {
    char msg[128];
    snprintf(msg, sizeof msg, "tiff strip too large for its data: %llu bytes",
             static_cast<unsigned long long>(block));
    bluescreen(msg);
    return load_loaded;
  }
  char why[1024] = "";
  if (!TIFFRGBAImageOK(tif.get(), why)) {
    // A layout the RGBA interface cannot decode: its reason, not an empty picture.
    char msg[1100];
    snprintf(msg, sizeof msg, "tiff reading error: %s", why);
    bluescreen(msg);
    return load_failed;
  }
  if (w > kMaxSide || h > kMaxSide) {
    char msg[96];
    snprintf(msg, sizeof msg, "out of memory, image size: %u x %u", w, h);
    bluescreen(msg);
    return load_loaded;
  }
  const int iw = static_cast<int>(w), ih = static_cast<int>(h);
  const uint64_t raster_bytes = static_cast<uint64_t>(w) * h * 4;
  // YCbCr samples may be subsampled: a pixel then stores little more than its luma.
  const int stored = photometric == PHOTOMETRIC_YCBCR ? 1 : samples;
  if (too_large_for_tiff_data(iw, ih, compression, stored, bits, iw) ||
      img_check_memory(iw, ih, raster_bytes))
    return load_loaded;
  std::unique_ptr<uint32_t, FreeBlock> raster(static_cast<uint32_t*>(malloc(raster_bytes)));
  if (!raster) return load_out_of_memory;
  if (img_alloc(iw, ih)) return load_loaded;
  img_fill(iw, ih);
  memset(raster.get(), 0, raster_bytes);
  if (TIFFReadRGBAImage(tif.get(), w, h, raster.get(), 0)) {
    for (uint32_t r = 0; r < h; r++) {
      const uint32_t* s = raster.get() + static_cast<uint64_t>(r) * w;
      float* d = img_content + array4(iw, ih - 1 - static_cast<int>(r), 0);
      for (uint32_t x = 0; x < w; x++, d += 4) {
        uint32_t p = s[x];
        d[0] = TIFFGetR(p) / 256.0f, d[1] = TIFFGetG(p) / 256.0f, d[2] = TIFFGetB(p) / 256.0f;
        d[3] = TIFFGetA(p) / 255.0f;
      }
    }
  }
  image_post(iw, ih, 1);
  return load_loaded;
}

// ---- The u'v' rows of the LogLuv chroma code ----------------------------------------------------

constexpr int kUvRows = 163;
constexpr int kUvCodes = 16289;
constexpr double kUvStep = 0.0035, kVStart = 0.01694;

struct UvRow {
  float ustart;
  uint16_t cells;
  uint16_t before;  // cells of the rows above
};

// The rows of the chroma code, the same as libtiff's LogLuv codec: libtiff decodes a LogLuv 24
// row that holds every code once (luminance 1), and the rows are read off the colours.
struct UvTable {
  UvRow uv_row[kUvRows] = {};
  int rows = 0;

  UvTable() {
    std::vector<float> xyz;
    if (!decode_every_code(&xyz)) return;
    int last = -1;
    for (int c = 0; c < kUvCodes; c++) {
      const double X = xyz[c * 3], Y = xyz[c * 3 + 1], Z = xyz[c * 3 + 2];
      const double d = X + 15 * Y + 3 * Z;
      if (!(d > 0)) {
        rows = 0;
        return;
      }
      const double u = 4 * X / d, v = 9 * Y / d;
      const int r = static_cast<int>(lround((v - kVStart) / kUvStep - 0.5));
      if (r != last) {
        if (r != last + 1 || r >= kUvRows) {
          rows = 0;
          return;
        }
        uv_row[r].ustart = static_cast<float>(u - 0.5 * kUvStep);
        uv_row[r].before = static_cast<uint16_t>(c);
        rows = r + 1;
        last = r;
      }
      uv_row[r].cells++;
    }
  }

  static bool decode_every_code(std::vector<float>* xyz) {
    // A little-endian TIFF: one row of kUvCodes LogLuv 24 pixels at offset 8, then the directory.
    std::vector<unsigned char> b = {'I', 'I', 42, 0, 0, 0, 0, 0};
    for (int c = 0; c < kUvCodes; c++) {
      const uint32_t v = uint32_t(768) << 14 | static_cast<uint32_t>(c);
      b.push_back(static_cast<unsigned char>(v >> 16));
      b.push_back(static_cast<unsigned char>(v >> 8));
      b.push_back(static_cast<unsigned char>(v));
    }
    if (b.size() & 1) b.push_back(0);
    auto put = [&b](uint64_t v, int n) {
      for (int k = 0; k < n; k++) b.push_back(static_cast<unsigned char>(v >> (8 * k)));
    };
    const uint32_t ifd = static_cast<uint32_t>(b.size());
    for (int k = 0; k < 4; k++) b[4 + k] = static_cast<unsigned char>(ifd >> (8 * k));
    const uint32_t tags[][3] = {{256, 4, kUvCodes},     {257, 4, 1}, {258, 3, 32}, {259, 3, 34677},
                                {262, 3, 32845},        {273, 4, 8}, {277, 3, 3},  {278, 4, 1},
                                {279, 4, kUvCodes * 3}, {339, 3, 3}};
    put(sizeof tags / sizeof tags[0], 2);
    for (const auto& t : tags) put(t[0], 2), put(t[1], 2), put(1, 4), put(t[2], 4);
    put(0, 4);
    MemFile m{b.data(), b.size(), 0};
    std::unique_ptr<TIFF, TiffCloser> tif(TIFFClientOpen(
        "chroma", "r", &m, mem_read, mem_write, mem_seek, mem_close, mem_size, mem_map, mem_unmap));
    if (!tif) return false;
    TIFFSetField(tif.get(), TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_FLOAT);
    if (TIFFScanlineSize64(tif.get()) != static_cast<int64_t>(kUvCodes) * 12) return false;
    xyz->assign(static_cast<size_t>(kUvCodes) * 3, 0.0f);
    return TIFFReadScanline(tif.get(), xyz->data(), 0, 0) == 1;
  }
};

const UvTable& uv_table() {
  static const UvTable t;
  return t;
}

// ---- Colour map, strip layout, ICC and MATLAB ---------------------------------------------------

void read_colormap(File& f) {
  const int b = f.t.bits[0];
  const bool listed =
      b == 1 || b == 2 || b == 4 || b == 6 || b == 8 || b == 10 || b == 12 || b == 13;
  f.map_n = listed ? 1 << b : 65536;
  f.colormap.assign(static_cast<size_t>(f.map_n) * 3, 0.0f);
  const uint64_t base = static_cast<uint64_t>(f.t.colormap);
  for (int c = 0; c < 3; c++)
    for (int i = 0; i < f.map_n; i++)
      f.colormap[static_cast<size_t>(i) * 3 + c] =
          f.get_short(base + 2 * (static_cast<uint64_t>(c) * f.map_n + i)) / 65535.0f;
}

// Up to n values of an entry into a table of n (the rest 0).
std::vector<uint64_t> read_table(const File& f, const Entry& e, int64_t n) {
  std::vector<uint64_t> v(static_cast<size_t>(n), 0);
  if (!e.present) return v;
  const uint64_t k = std::min<uint64_t>(e.count, static_cast<uint64_t>(n));
  for (uint64_t i = 0; i < k; i++) v[i] = value_at(f, e, i);
  return v;
}

// The strip tables, or the tiles walked; false after the error screen.
bool layout(File& f) {
  tiff::tif_tags& t = f.t;
  int64_t rps = t.rows_per_strip;
  if (rps < 1) {
    say("invalid value for RowsPerStrip\n");
    rps = f.h;
  }
  rps = std::min<int64_t>(rps, f.h);
  f.rows_per_strip = rps;
  f.strips = (f.h + rps - 1) / rps;
  if (t.strip_offsets.present) {
    const int planes = t.planar == 2 ? std::max(1, std::min(t.samples, 4)) : 1;
    f.offsets = read_table(f, t.strip_offsets, f.strips * planes);
    return true;
  }
  if (!t.tile_offsets.present) return bluescreen("no strip/tiles offsets"), false;
  if (t.tile_w < 1 || t.tile_h < 1) return bluescreen("no strip offsets"), false;
  const int64_t across = (t.width + t.tile_w - 1) / t.tile_w;
  const int64_t down = (t.height + t.tile_h - 1) / t.tile_h;
  if (across * down <= 0) return bluescreen("no strip offsets"), false;
  if (t.planar != 1 && t.planar != 2) say("PlanarConfig, improper value: %d\n", t.planar);
  if (t.compression != 1 && t.compression != 6 && t.compression != 7)
    say("compression: %d\n", t.compression);
  return true;  // tiled files are read by libtiff; nothing to decode here
}

// An embedded profile turned into a transform to sRGB; none when it cannot be used.
struct Icc {
  cmsHTRANSFORM xform = nullptr;
  bool cmyk = false;
  ~Icc() {
    if (xform) cmsDeleteTransform(xform);
  }
};

void open_profile(const File& f, Icc* icc) {
  const Entry& e = f.t.icc;
  // The profile must lie wholly inside the file.
  if (!e.present || e.count == 0 || e.values > bin_size || e.count > bin_size - e.values) return;
  if (e.count > UINT32_MAX) return;
  cmsHPROFILE in =
      cmsOpenProfileFromMem(bin_content + e.values, static_cast<cmsUInt32Number>(e.count));
  if (!in) return;
  cmsHPROFILE out = cmsCreate_sRGBProfile();
  if (!out) {
    say("hOut is NULL\n");
    cmsCloseProfile(in);
    return;
  }
  icc->xform = cmsCreateTransform(in, TYPE_RGB_DBL, out, TYPE_RGB_DBL, INTENT_PERCEPTUAL,
                                  cmsFLAGS_NOOPTIMIZE);
  if (!icc->xform) {
    icc->xform = cmsCreateTransform(in, TYPE_CMYK_8, out, TYPE_RGB_DBL, INTENT_PERCEPTUAL,
                                    cmsFLAGS_NOOPTIMIZE);
    icc->cmyk = icc->xform != nullptr;
  }
  if (!icc->xform) say("xform == NULL\n");
  cmsCloseProfile(in);
  cmsCloseProfile(out);
}

void apply_profile(const File& f, const Icc& icc) {
  const int64_t n = static_cast<int64_t>(f.W) * f.H;
  std::vector<double> in(static_cast<size_t>(f.W) * 3), out(static_cast<size_t>(f.W) * 3);
  std::vector<unsigned char> in8(static_cast<size_t>(f.W) * 4);
  for (int64_t row = 0; row < n / f.W; row++) {
    float* p = img_content + row * f.W * 4;
    for (int x = 0; x < f.W; x++)
      for (int c = 0; c < 4; c++) {
        float v = p[x * 4 + c];
        if (c < 3) in[x * 3 + c] = v;
        in8[x * 4 + c] = static_cast<unsigned char>(v >= 0 && v <= 255 ? v : 0);
      }
    if (icc.cmyk)
      cmsDoTransform(icc.xform, in8.data(), out.data(), static_cast<cmsUInt32Number>(f.W));
    else
      cmsDoTransform(icc.xform, in.data(), out.data(), static_cast<cmsUInt32Number>(f.W));
    for (int x = 0; x < f.W; x++) {
      float c[3];
      for (int k = 0; k < 3; k++) {
        double v = out[x * 3 + k];
        c[k] = static_cast<float>(v > 1 ? 1 : v > 0 ? v : 0);
      }
      set_pixel_3f(static_cast<uint64_t>(x) * 4 + static_cast<uint64_t>(row) * f.W * 4, c[0], c[1],
                   c[2]);
    }
  }
}

// MATLAB data in false colour: red to yellow-green over the range of the red component.
void matlab_colours(const File& f) {
  const int64_t n = static_cast<int64_t>(f.W) * f.H;
  float lo = 1000, hi = 0;
  for (int64_t i = 0; i < n; i++) {
    float r = img_content[i * 4];
    lo = std::min(lo, r), hi = std::max(hi, r);
  }
  if (!(hi > lo)) return;
  for (int64_t i = 0; i < n; i++) {
    float* p = img_content + i * 4;
    float t = (p[0] - lo) / (hi - lo);
    float s = sqrtf(t > 0 ? t : 0);
    p[0] = expf(-3 * (1 - s) * (1 - s));
    p[1] = s;
    p[2] = 0.8f * sqrtf(s);
  }
}

// Float samples are read uncompressed or LZW-coded, 32 or 64 bits wide, in strips.
bool float_layout_read(const File& f) {
  const tiff::tif_tags& t = f.t;
  return (t.compression == 1 || t.compression == 5) && (f.depth == 32 || f.depth == 64) &&
         t.predictor == 1 && t.strip_offsets.present && t.colormap < 0;
}

// The single-page file on the program's own road.
int read_own(File& f) {
  tiff::tif_tags& t = f.t;
  if (t.width < 1 || t.height < 1) return bluescreen("improper file format."), load_loaded;
  if (t.width > kMaxSide || t.height > kMaxSide) {
    char msg[96];
    snprintf(msg, sizeof msg, "out of memory, image size: %lld x %lld",
             static_cast<long long>(t.width), static_cast<long long>(t.height));
    bluescreen(msg);
    return load_loaded;
  }
  f.w = static_cast<int>(t.width), f.h = static_cast<int>(t.height);
  const bool turned = f.orientation > 4 && f.orientation <= 8;
  f.W = turned ? f.h : f.w, f.H = turned ? f.w : f.h;
  f.depth = t.bits[0] != 0 ? t.bits[0] : t.bits[1];
  if (refuse_samples(t.samples)) return load_failed;
  if (tiff::float_samples(t) && !float_layout_read(f)) {
    char msg[128];
    snprintf(msg, sizeof msg,
             "unsupported sample format: IEEE floating point (%d bits, compression %d, "
             "predictor %d%s)",
             f.depth, t.compression, t.predictor, t.strip_offsets.present ? "" : ", tiled");
    bluescreen(msg);
    return load_failed;
  }

  Icc icc;
  open_profile(f, &icc);
  f.cmyk_raw = icc.cmyk;
  if (t.colormap >= 0) read_colormap(f);
  if (!layout(f)) return load_loaded;
  if (too_large_for_tiff_data(f.W, f.H, t.compression, t.samples, f.depth, f.w) ||
      img_check_memory(f.W, f.H, 0))
    return load_loaded;
  if (img_alloc(f.W, f.H)) return load_out_of_memory;
  img_fill(f.W, f.H);

  int r = load_loaded;
  if (t.strip_offsets.present) {
    switch (t.compression) {
      case 1:
        r = tiff::decode_plain(f);
        break;
      case 5:
        r = tiff::decode_lzw(f);
        break;
      case 32773:
        r = tiff::decode_packbits(f);
        break;
      case 34676:
        r = tiff::decode_logluv32(f);
        break;
      case 34677:
        r = tiff::decode_logluv24(f);
        break;
      default:
        break;
    }
  }
  if (r != load_loaded) {
    image_post(f.W, f.H, 1);  // the block now holds this image, whatever was decoded
    return r;
  }
  if (icc.xform) apply_profile(f, icc);
  if (t.matlab) matlab_colours(f);
  image_post(f.W, f.H, 1);
  return load_loaded;
}

// The directory of page k (from 1) of a chain that has at least k.
uint64_t page_ifd(const File& f, uint64_t first, int k) {
  uint64_t ifd = first;
  for (int i = 1; i < k && ifd != 0 && ifd < bin_size; i++) {
    const uint64_t at = next_field(f, ifd);
    if (at == 0) break;
    ifd = f.big ? f.get_long8(at) : f.get_long(at);
  }
  return ifd;
}

// Whether the directory at ifd holds float samples (libtiff's RGBA interface refuses them).
bool page_has_floats(const File& f, uint64_t ifd) {
  if (next_field(f, ifd) == 0) return false;
  tiff::tif_tags t;
  const uint64_t n = f.big ? f.get_long8(ifd) : f.get_short(ifd);
  const uint64_t entry_size = f.big ? 20 : 12;
  uint64_t pos = ifd + (f.big ? 8 : 2);
  for (uint64_t k = 0; k < n; k++, pos += entry_size) {
    const unsigned tag = f.get_short(pos);
    if (tag != 259 && tag != 339) continue;
    const uint64_t v = f.get_short(pos + (f.big ? 12 : 8));
    (tag == 259 ? t.compression : t.sample_format) = static_cast<int>(v);
  }
  return tiff::float_samples(t);
}

}  // namespace

int load_tif(int page) {
  if (page == -1) return get_tif_npages();
  Loading loading;
  const int pages = get_tif_npages();
  File f;
  const char* why = nullptr;
  int64_t first = read_header(f, &why);
  if (first < 0) return bluescreen(why), load_loaded;
  uint64_t ifd = static_cast<uint64_t>(first);
  if (pages >= 2) {
    // Pages of float samples are read here; the others by libtiff.
    ifd = page_ifd(f, ifd, std::max(1, std::min(page, pages)));
    if (!page_has_floats(f, ifd)) return read_with_libtiff(page, pages);
  }
  switch (walk(f, ifd)) {
    case Road::done:
      return load_loaded;
    case Road::library:
      return read_with_libtiff(pages >= 2 ? page : 1, std::max(pages, 1));
    case Road::own:
      break;
  }
  return read_own(f);
}

int do_uv_decode(double* u, double* v, int c) {
  const UvTable& t = uv_table();
  if (c < 0 || c > 16288 || t.rows == 0) {
    *u = 0.2105, *v = 0.4737;
    return -1;
  }
  int lo = 0, hi = t.rows;  // the row r with before[r] <= c < before[r + 1]
  while (hi - lo > 1) {
    int mid = (lo + hi) / 2;
    if (c >= t.uv_row[mid].before)
      lo = mid;
    else
      hi = mid;
  }
  *u = t.uv_row[lo].ustart + (c - t.uv_row[lo].before + 0.5) * kUvStep;
  *v = kVStart + (lo + 0.5) * kUvStep;
  return 0;
}

bool tif_uv_row(int r, float* ustart, int* cells, int* before) {
  const UvTable& t = uv_table();
  if (r < 0 || r >= t.rows) return false;
  *ustart = t.uv_row[r].ustart, *cells = t.uv_row[r].cells, *before = t.uv_row[r].before;
  return true;
}

}  // namespace dax
