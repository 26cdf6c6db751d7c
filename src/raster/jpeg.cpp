#include "raster/jpeg.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/bytes.h"
#include "core/content.h"
#include "core/filebuf.h"
#include "core/image.h"
#include "core/imgops.h"
#include "core/load_result.h"
#include "core/openfile.h"
#include "core/settings.h"
#include "core/status.h"
#include "core/terminal.h"
#include "core/ui.h"
#include "core/wait_pointer.h"
#include "platform/memory.h"
#include "platform/platform.h"
#include "raster/exif.h"
#include "raster/jpeg_color.h"
#include "raster/jpeg_lib.h"
#include "raster/jpeg_smooth.h"

namespace dax {

char jpg_title[64];
char jpg_manufacturer[32];
char jpg_model[32];
char jpg_soft[64];
char jpg_date_file[32];
char jpg_date_orig[32];
char jpg_latitude[32];
char jpg_longitude[32];
int jpg_orientation = 1;
int jpg_have_orientation;
int64_t jpg_orientation_pos = -1;
int jpg_qual = 80;

void jpg_clear_metadata() {
  jpg_title[0] = jpg_manufacturer[0] = jpg_model[0] = jpg_soft[0] = 0;
  jpg_date_file[0] = jpg_date_orig[0] = jpg_latitude[0] = jpg_longitude[0] = 0;
  jpg_orientation = 1;
  jpg_have_orientation = 0;
  jpg_orientation_pos = -1;
}

namespace {

enum SampleKind { kYCbCr, kRGB, kGrey, kCMYK };

// How often the memory source offers the data again before it gives up.
const int kMaxOffers = 8;
// The ring of decoded rows waiting for their conversion: chunks of about a megabyte.
const size_t kChunkBytes = size_t(1) << 20;
const int kSlots = 8;

// ---------------------------------------------------------------------------------------------
// Memory source: the data from its start, offered again whenever the library asks for more.

struct MemSource {
  jpeg_source_mgr pub;  // first: the library's pointer to it is a pointer to the whole
  int offers;
  const JOCTET* start;  // first byte of the JPEG data
  uint64_t size;        // bytes from start to the end of the data
};

void offer_all(j_decompress_ptr ci) {
  MemSource* s = reinterpret_cast<MemSource*>(ci->src);
  if (s->size == 0) ERREXIT(ci, JERR_INPUT_EMPTY);
  // Data offered over and over again could keep the marker reader going for ever.
  if (++s->offers > kMaxOffers) ERREXIT(ci, JERR_INPUT_EOF);
  s->pub.next_input_byte = s->start;
  s->pub.bytes_in_buffer = s->size;
}

void init_source(j_decompress_ptr ci) {
  MemSource* s = reinterpret_cast<MemSource*>(ci->src);
  s->offers = 0;
  s->pub.next_input_byte = s->start;
  s->pub.bytes_in_buffer = s->size;
}

boolean fill_input_buffer(j_decompress_ptr ci) {
  offer_all(ci);
  return TRUE;
}

void skip_input_data(j_decompress_ptr ci, long n) {
  if (n <= 0) return;
  jpeg_source_mgr* s = ci->src;
  size_t k =
      static_cast<size_t>(n) < s->bytes_in_buffer ? static_cast<size_t>(n) : s->bytes_in_buffer;
  s->next_input_byte += k;
  s->bytes_in_buffer -= k;
}

boolean resync_to_restart(j_decompress_ptr ci, int) {
  offer_all(ci);
  return FALSE;
}

void term_source(j_decompress_ptr) {}

// ---------------------------------------------------------------------------------------------
// The state of one decode, owned by the call of load_jpg. The functions that call setjmp get it
// by pointer and touch only its plain data; the library object and the row ring are freed by
// release, which the destructor runs at every exit.

struct Decode {
  jpeg_decompress_struct dinfo;
  JpegError derr;
  MemSource src;
  unsigned char* row_buffer = nullptr;  // the ring of chunks (malloc)
  bool from_memory = false;             // the data is a block of the caller, not the file buffer
  int file_w = 0, file_h = 0;           // the picture's size as stored in the file
  int xres = 0, yres = 0;  // the picture's size as shown (swapped for orientations 5 to 8)
  int components = 3;      // component count of the file
  SampleKind sample_kind = kYCbCr;
  int orientation = 1;  // the EXIF orientation the rows are stored turned by
  int rows_stored = 0;  // source rows decoded and stored
  int chunk_rows = 0;   // rows of a chunk of the ring
  int samples = 0;      // samples a decoded pixel
  size_t stride = 0;    // bytes of a decoded row
  int slots = 0;        // chunks of the ring

  Decode() {
    // A zeroed library object is one the library's destroy call passes over.
    memset(&dinfo, 0, sizeof dinfo);
    memset(&derr, 0, sizeof derr);
    memset(&src, 0, sizeof src);
  }
  ~Decode() { release(); }
  Decode(const Decode&) = delete;
  Decode& operator=(const Decode&) = delete;

  void release() {
    free(row_buffer);
    row_buffer = nullptr;
    jpeg_destroy_decompress(&dinfo);
  }
};

// ---------------------------------------------------------------------------------------------
// Rows

// Where source row i starts in img_content and how far one source pixel moves on (in floats),
// so that the picture is stored already turned by the orientation.
void row_destination(const Decode& d, int i, int64_t* base, int64_t* step) {
  jpeg_row_destination(d.orientation, d.file_w, d.file_h, d.xres, d.yres, i, base, step);
}

inline float clamp01(float v) {
  v = v < 0.0f ? 0.0f : v;
  return v > 1.0f ? 1.0f : v;
}

// The colour conversion of the stored samples: R = Y + 1.40199 Cr, G = Y - (0.714128 Cr +
// 0.344125 Cb), B = Y + 1.77204 Cb, each clamped to 0..1 (float arithmetic). A channel is kept
// as the square root of its square, which in binary floating point is the clamped value itself
// (no square of a value the conversion gives underflows), so the pixels are stored in their final
// form R, G, B, alpha 1; the smoother squares a channel again when it takes it up.
inline void put_final(float* p, float r, float g, float b) {
  p[0] = clamp01(r), p[1] = clamp01(g), p[2] = clamp01(b), p[3] = 1.0f;
}
inline void put_ycc(float* p, float y, float cb, float cr) {
  put_final(p, y + 1.40199f * cr, y - (0.714128f * cr + 0.344125f * cb), y + 1.77204f * cb);
}

// Up to kBlock pixels of one row as three float planes: Y, Cb, Cr, or R, G, B (rgb).
const int kBlock = 256;
struct Planes {
  float a[kBlock], b[kBlock], c[kBlock];
};

// Stores count pixels of the planes from p on, one pixel every step floats.
void put_planes(float* p, int64_t step, const Planes& pl, int count, bool rgb) {
  int j = 0;
#if defined(__SSE2__)
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
  const __m128 kr = _mm_set1_ps(1.40199f), kgr = _mm_set1_ps(0.714128f),
               kgb = _mm_set1_ps(0.344125f), kb = _mm_set1_ps(1.77204f);
  for (; j + 4 <= count; j += 4) {
    __m128 r, g, b;
    const __m128 x = _mm_loadu_ps(pl.a + j), y = _mm_loadu_ps(pl.b + j), z = _mm_loadu_ps(pl.c + j);
    if (rgb) {
      r = x, g = y, b = z;
    } else {  // x = Y, y = Cb, z = Cr
      r = _mm_add_ps(x, _mm_mul_ps(kr, z));
      g = _mm_sub_ps(x, _mm_add_ps(_mm_mul_ps(kgr, z), _mm_mul_ps(kgb, y)));
      b = _mm_add_ps(x, _mm_mul_ps(kb, y));
    }
    r = _mm_min_ps(_mm_max_ps(r, zero), one);
    g = _mm_min_ps(_mm_max_ps(g, zero), one);
    b = _mm_min_ps(_mm_max_ps(b, zero), one);
    __m128 a = one;
    _MM_TRANSPOSE4_PS(r, g, b, a);
    float* q = p + j * step;
    _mm_storeu_ps(q, r), _mm_storeu_ps(q + step, g);
    _mm_storeu_ps(q + 2 * step, b), _mm_storeu_ps(q + 3 * step, a);
  }
#endif
  for (; j < count; j++) {
    if (rgb)
      put_final(p + j * step, pl.a[j], pl.b[j], pl.c[j]);
    else
      put_ycc(p + j * step, pl.a[j], pl.b[j], pl.c[j]);
  }
}

// The terms of the conversion for every byte value, as the float products the formulas give.
struct YccTables {
  float y[256], r_cr[256], g_cr[256], g_cb[256], b_cb[256];
  YccTables() {
    for (int v = 0; v < 256; v++) {
      const float c = (v - 128) * (1.0f / 256);
      y[v] = v * (1.0f / 256);
      r_cr[v] = 1.40199f * c, g_cr[v] = 0.714128f * c, g_cb[v] = 0.344125f * c;
      b_cb[v] = 1.77204f * c;
    }
  }
};
const YccTables& ycc_tables() {
  static const YccTables t;
  return t;
}

// Converts source row i (n samples a pixel) and stores it at its place in the turned picture.
// The samples are Y = b/256, Cb and Cr = (b - 128)/256; files coded as RGB give R, G, B = b/256.
void convert_row(const Decode& d, int i, const unsigned char* row) {
  const int n = d.samples;
  int64_t base, step;
  row_destination(d, i, &base, &step);
  const float s = 1.0f / 256;
  Planes pl;
  for (int x0 = 0; x0 < d.file_w; x0 += kBlock, row += static_cast<size_t>(kBlock) * n) {
    const int count = d.file_w - x0 < kBlock ? d.file_w - x0 : kBlock;
    switch (d.sample_kind) {
      case kYCbCr: {  // converted here already: the products come from tables
        const YccTables& t = ycc_tables();
        for (int j = 0; j < count; j++) {
          const float y = t.y[row[3 * j]];
          const int cb = row[3 * j + 1], cr = row[3 * j + 2];
          pl.a[j] = y + t.r_cr[cr];
          pl.b[j] = y - (t.g_cr[cr] + t.g_cb[cb]);
          pl.c[j] = y + t.b_cb[cb];
        }
        break;
      }
      case kRGB:
        for (int j = 0; j < count; j++)
          pl.a[j] = row[3 * j] * s, pl.b[j] = row[3 * j + 1] * s, pl.c[j] = row[3 * j + 2] * s;
        break;
      case kGrey:  // also the first component of files of 2 or more than 4 components
        for (int j = 0; j < count; j++) pl.a[j] = row[j * n] * s, pl.b[j] = pl.c[j] = 0;
        break;
      case kCMYK:  // the library's CMYK as the Adobe convention stores it: light, not ink
        for (int j = 0; j < count; j++) {
          const unsigned char* q = row + 4 * j;
          double k = q[3] / 256.0;
          double r = q[0] / 256.0 * k, g = q[1] / 256.0 * k, b = q[2] / 256.0 * k;
          pl.a[j] = static_cast<float>(0.299 * r + 0.587 * g + 0.114 * b);
          pl.b[j] = static_cast<float>(-0.1687 * r - 0.3313 * g + 0.5 * b);
          pl.c[j] = static_cast<float>(0.5 * r - 0.4187 * g - 0.0813 * b);
        }
        break;
    }
    put_planes(img_content + base + x0 * step, step, pl, count,
               d.sample_kind != kGrey && d.sample_kind != kCMYK);
  }
}

// Rows the library did not deliver keep the image's default colour, taken as Y, Cb, Cr like
// every stored sample.
void fill_rows_from(const Decode& d, int first) {
  for (int i = first; i < d.file_h; i++) {
    int64_t base, step;
    row_destination(d, i, &base, &step);
    float* p = img_content + base;
    for (int x = 0; x < d.file_w; x++, p += step) put_ycc(p, 0.3f, 0.35f, 0.4f);
  }
}

// ---------------------------------------------------------------------------------------------
// Decoding and conversion side by side: the calling thread decodes rows into a ring of chunks and
// a worker converts the chunks as they come, so that writing the float picture costs no time of
// its own (the decoder helps when it waits for a free chunk, and at the end). More workers would
// only slow the decoder down: they contend with it for memory while the one keeps up. A chunk's
// pixels are written only by whoever converts it.

struct RowRing {
  explicit RowRing(const Decode& dec) : d(dec) {}
  const Decode& d;
  std::mutex m;
  std::condition_variable cv;
  std::vector<int> first;    // per slot: first source row
  std::vector<int> count;    // per slot: rows
  std::vector<char> in_use;  // per slot: filled and not yet converted
  int filled = 0;            // chunks made ready
  int taken = 0;             // chunks handed to a converter
  bool finished = false;     // no more chunks will come
  std::thread::id decoder;
};

// Converts the next ready chunk, if there is one; called and returning with the lock held.
bool convert_next(RowRing& r, std::unique_lock<std::mutex>& lock) {
  if (r.taken >= r.filled) return false;
  const int slot = r.taken++ % r.d.slots;
  lock.unlock();
  const size_t stride = r.d.stride;
  const unsigned char* buf = r.d.row_buffer + slot * stride * r.d.chunk_rows;
  for (int i = 0; i < r.count[slot]; i++) convert_row(r.d, r.first[slot] + i, buf + i * stride);
  lock.lock();
  r.in_use[slot] = 0;
  r.cv.notify_all();
  return true;
}

void converter(RowRing& r) {
  // A part that could not get a thread of its own runs on the decoding thread before the
  // decoder: it leaves the chunks to the decoder.
  if (std::this_thread::get_id() == r.decoder) return;
  std::unique_lock<std::mutex> lock(r.m);
  for (;;) {
    if (convert_next(r, lock)) continue;
    if (r.finished) return;
    r.cv.wait(lock);
  }
}

// Reads up to want rows into buf. Returns 0 when all were read, 1 when the library delivered no
// further row, or the error code of a library error (2, 12). Holds no objects with destructors.
int read_chunk(Decode* d, unsigned char* buf, int want, int* got) {
  *got = 0;
  int code = setjmp(d->derr.env);
  if (code != 0) return code;
  while (*got < want) {
    JSAMPROW row = buf + *got * d->stride;
    if (jpeg_read_scanlines(&d->dinfo, &row, 1) != 1) return 1;
    ++*got;
  }
  return 0;
}

// Decodes every row and converts it. Returns 0, 1 when the rows stopped early (rows_stored tells
// how many were stored), or the library's error code.
int decode_and_convert(Decode* d) {
  const int slots = d->slots;
  RowRing r(*d);
  r.first.assign(slots, 0), r.count.assign(slots, 0), r.in_use.assign(slots, 0);
  r.decoder = std::this_thread::get_id();
  int result = 0;
  d->rows_stored = 0;
  // The image's pages are brought in from the top by the parts that neither decode nor convert,
  // so that the fresh memory's first-touch cost runs beside the decoder and not before it.
  PrefaultQueue f;
  f.start[0] = img_content;
  f.bytes[0] = static_cast<uint64_t>(d->xres) * static_cast<uint64_t>(d->yres) * 16;
  int fillers = num_proc() - 2;
  fillers = fillers < 0 ? 0 : (fillers > 6 ? 6 : fillers);
  split_work(2 + fillers, [&](int part) {
    if (part >= 2) return prefault_pieces(f);
    if (part != 0) return converter(r);
    for (int k = 0; d->rows_stored < d->file_h; k++) {
      const int slot = k % slots;
      {
        std::unique_lock<std::mutex> lock(r.m);
        while (r.in_use[slot])
          if (!convert_next(r, lock)) r.cv.wait(lock);
        r.in_use[slot] = 1;
      }
      const int left = d->file_h - d->rows_stored;
      const int want = left < d->chunk_rows ? left : d->chunk_rows;
      int got = 0;
      result = read_chunk(d, d->row_buffer + slot * d->stride * d->chunk_rows, want, &got);
      std::unique_lock<std::mutex> lock(r.m);
      r.first[slot] = d->rows_stored, r.count[slot] = got;
      d->rows_stored += got;
      r.filled = k + 1;
      r.cv.notify_all();
      if (result != 0) break;
    }
    std::unique_lock<std::mutex> lock(r.m);
    r.finished = true;
    r.cv.notify_all();
    while (convert_next(r, lock)) {
    }
  });
  return result;
}

// How the library's side of the decode up to the first row went.
enum Start {
  kStarted,        // the rows can be read
  kLibraryError,   // the library's message is in derr.message
  kTwelveBit,      // the data has 12-bit samples
  kTooLarge,       // the header claims a picture far larger than its data could code
  kNoImageMemory,  // the image could not be allocated
  kRefused,        // the image would not fit in memory: the error screen says so
  kNoRowMemory,    // not even one decoded row could be had
};

// The library's side of the decode up to the first row: header, image, the ring of rows. Holds
// no objects with destructors, since library errors come back by longjmp; what they leave behind
// is in *d, which its owner frees.
Start start_decode(Decode* d) {
  int code = setjmp(d->derr.env);
  if (code != 0) return code == 12 ? kTwelveBit : kLibraryError;
  cursor_wait();
  jpeg_error_setup(&d->dinfo, &d->derr);
  jpeg_create_decompress(&d->dinfo);
  MemSource& src = d->src;
  src.pub.init_source = init_source;
  src.pub.fill_input_buffer = fill_input_buffer;
  src.pub.skip_input_data = skip_input_data;
  src.pub.resync_to_restart = resync_to_restart;
  src.pub.term_source = term_source;
  src.pub.next_input_byte = nullptr;
  src.pub.bytes_in_buffer = 0;
  jpeg_decompress_struct& dinfo = d->dinfo;
  dinfo.src = &src.pub;
  if (jpeg_read_header(&dinfo, FALSE) != JPEG_HEADER_OK) ERREXIT(&dinfo, JERR_NO_IMAGE);
  if (dinfo.data_precision == 12) return kTwelveBit;
  d->file_w = static_cast<int>(dinfo.image_width);
  d->file_h = static_cast<int>(dinfo.image_height);
  d->components = dinfo.num_components;
  if (d->components == 3) {
    // The three samples as stored: the conversion to RGB is done here, not by the library.
    dinfo.out_color_space = dinfo.jpeg_color_space;
    d->sample_kind = dinfo.jpeg_color_space == JCS_RGB ? kRGB : kYCbCr;
  } else if (d->components == 4) {
    dinfo.out_color_space = JCS_CMYK;
    d->sample_kind = kCMYK;
  } else {
    d->sample_kind = kGrey;
  }
  d->xres = d->file_w, d->yres = d->file_h;
  if (d->orientation >= 5) d->xres = d->file_h, d->yres = d->file_w;

  // A header may claim a picture far larger than its data could ever code; such a claim would
  // only take memory and time. Its data is what follows the header of the first scan.
  const uint64_t scan_bytes = src.offers == 0 ? src.pub.bytes_in_buffer : 0;
  if (jpeg_frame_exceeds_data(jpeg_frame_of(dinfo), scan_bytes)) return kTooLarge;
  // The image, the row chunks and, for data of several scans, the library's coefficients of the
  // whole picture must fit in the memory the machine can give.
  if (img_check_memory(d->xres, d->yres,
                       uint64_t(kChunkBytes) * kSlots + jpeg_coefficient_bytes(&dinfo)))
    return kRefused;
  // The image's pages are brought in while the rows are decoded (decode_and_convert).
  if (img_alloc_lazy(d->xres, d->yres)) return kNoImageMemory;
  if (!jpeg_start_decompress(&dinfo)) ERREXIT(&dinfo, JERR_INPUT_EOF);
  d->samples = dinfo.output_components;
  if (d->sample_kind != kGrey && d->samples != d->components)
    ERREXIT(&dinfo, JERR_CONVERSION_NOTIMPL);
  d->stride = static_cast<size_t>(d->file_w) * d->samples;
  int chunk_rows = static_cast<int>(kChunkBytes / d->stride);
  chunk_rows = chunk_rows < 1 ? 1 : (chunk_rows > d->file_h ? d->file_h : chunk_rows);
  const int chunks = (d->file_h + chunk_rows - 1) / chunk_rows;
  int slots = chunks < kSlots ? chunks : kSlots;
  d->row_buffer = static_cast<unsigned char*>(malloc(d->stride * chunk_rows * slots));
  if (!d->row_buffer) {
    chunk_rows = slots = 1;
    d->row_buffer = static_cast<unsigned char*>(malloc(d->stride));
  }
  d->chunk_rows = chunk_rows, d->slots = slots;
  if (!d->row_buffer) {
    say("memory error (line)\n");
    return kNoRowMemory;
  }
  return kStarted;
}

// The reader's result after a library error: its message on the error screen (12-bit data
// excepted, which the 12-bit reader takes).
load_code library_failure(const Decode& d, int code) {
  if (code == 12) return load_twelve_bit;
  bluescreen(d.derr.message);
  return load_loaded;
}

// Header, image and rows: every row stored, or the reader's result when the decode ended early.
// Returns true with the rows stored.
bool decode_rows(Decode* d, load_code* result) {
  switch (start_decode(d)) {
    case kStarted:
      break;
    case kLibraryError:
      d->release();
      *result = library_failure(*d, 2);
      return false;
    case kTwelveBit:
      *result = load_twelve_bit;
      return false;
    case kTooLarge: {
      char msg[96];
      snprintf(msg, sizeof msg, "image too large for its data: %d x %d", d->file_w, d->file_h);
      d->release();
      bluescreen(msg);
      *result = load_loaded;
      return false;
    }
    case kNoImageMemory:
      *result = load_out_of_memory;
      return false;
    case kRefused:
      d->release();
      *result = load_loaded;
      return false;
    case kNoRowMemory:
      *result = load_failed;
      return false;
  }
  const int rows = decode_and_convert(d);
  d->release();
  if (rows >= 2) {
    *result = library_failure(*d, rows);
    return false;
  }
  // No further row means the data ran out in a way the library cannot get past (a restart
  // marker missing): the rest of the picture keeps the default colour.
  fill_rows_from(*d, d->rows_stored);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Colour conversion, channels, alpha

// Rows of band k of n over a picture of yres rows.
void band_rows(int yres, int k, int n, int64_t* y0, int64_t* y1) {
  *y0 = static_cast<int64_t>(static_cast<uint64_t>(k) * yres / n);
  *y1 = static_cast<int64_t>(static_cast<uint64_t>(k + 1) * yres / n);
}

// Channel c, squared, into the working values (band k of n): a plane of its own, or channel 3.
void square_to_working(const Decode& d, int c, float* plane, int k, int n) {
  const int64_t xres = d.xres;
  int64_t y0, y1;
  band_rows(d.yres, k, n, &y0, &y1);
  const float* p = img_content + y0 * xres * 4;
  const float* end = img_content + y1 * xres * 4;
  if (plane) {
    for (float* q = plane + y0 * xres; p < end; p += 4) *q++ = p[c] * p[c];
  } else {
    for (float* q = img_content + y0 * xres * 4; p < end; p += 4, q += 4) q[3] = p[c] * p[c];
  }
}

void fill_comp(const Decode& d, int k) {
  const int64_t xres = d.xres;
  int64_t y0, y1;
  band_rows(d.yres, k, 4, &y0, &y1);
  float* p = img_content + y0 * xres * 4;
  float* end = img_content + y1 * xres * 4;
  for (; p < end; p += 4) p[3] = 1.0f;
}

bool image_intact(const Decode& d) {
  return img_content && img_allocated >= static_cast<int64_t>(d.xres) * d.yres;
}

// GPS position and the date taken, from the open file's first EXIF segment.
void read_gps_and_date() {
  ExifGps g;
  if (exif_read_gps_file(openfilename, &g) != 0) return;
  if (g.has_latlon) {
    snprintf(jpg_longitude, sizeof jpg_longitude, "%.4f", g.longitude);
    snprintf(jpg_latitude, sizeof jpg_latitude, "%.4f", g.latitude);
  }
  if (g.date_orig[0]) snprintf(jpg_date_orig, sizeof jpg_date_orig, "%s", g.date_orig);
}

// The body of load_jpg, inside its wait pointer. *published tells that the picture went to the
// screen.
load_code read_picture(char reset, uint64_t offset, unsigned char* data, uint64_t size,
                       JpegWalk* walk, bool* published) {
  Decode d;
  d.from_memory = data != nullptr;
  if (d.from_memory) {
    d.src.start = data, d.src.size = size;
  } else if (bin_content) {
    // The file buffer from offset (at most its end) on, as one span the byte reader checked.
    ByteReader c = bin_reader(offset < bin_size ? offset : bin_size);
    d.src.size = c.left();
    d.src.start = c.take(d.src.size);
  }
  ui->flush();
  jpg_clear_metadata();
  jpeg_color_init();
  content = kind_empty;
  if (bin_size < 40) return load_failed;

  // Marker walk: JFIF density, EXIF texts and orientation.
  jpeg_marker_walk(d.src.start, d.src.size, walk);
  memcpy(jpg_title, walk->title, sizeof jpg_title);
  memcpy(jpg_manufacturer, walk->manufacturer, sizeof jpg_manufacturer);
  memcpy(jpg_model, walk->model, sizeof jpg_model);
  memcpy(jpg_soft, walk->soft, sizeof jpg_soft);
  memcpy(jpg_date_file, walk->date_file, sizeof jpg_date_file);
  jpg_orientation = d.orientation = walk->orientation;
  jpg_have_orientation = walk->have_orientation;
  if (walk->orientation_pos >= 0 && !d.from_memory)
    jpg_orientation_pos = static_cast<int64_t>(d.src.start - bin_content) + walk->orientation_pos;

  // The library: header, image, rows, converted to RGB as they come.
  load_code result = load_loaded;
  if (!decode_rows(&d, &result)) return result;
  do_wait();
  if (!image_intact(d)) return load_loaded;  // a callback run meanwhile replaced the image

  // Smoothing strength from the samples per byte of the file from the picture on.
  const int xres = d.xres, yres = d.yres;
  const uint64_t bytes = bin_size > offset ? bin_size - offset : (d.src.size > 0 ? d.src.size : 1);
  const double ratio = static_cast<double>(d.components) * xres * yres / static_cast<double>(bytes);
  SmoothPass pass = {img_content, xres, yres, 0, 0, 0};
  smooth_strength(ratio, &pass.k0, &pass.limit);

  // The three channels smoothed in one pass over the picture. Without memory for its few rows,
  // each channel is smoothed in a pass of its own: the working values go to a plane of their own,
  // which leaves the alpha as the rows set it; without memory for it they go to channel 3, and the
  // alpha is set again afterwards. Unsmoothed, the rows already hold each channel as the square
  // root of its square.
  const int n = num_proc();
  std::unique_ptr<float, decltype(&big_free)> plane(nullptr, big_free);
  bool alpha_used = false;
  set_content_jpeg(1);  // the kind's remembered view decides whether the channels are smoothed
  const bool raw = view_is_raw() || xres < 4 || yres < 4;
  const bool one_pass = !raw && smooth_rgb(img_content, xres, yres, pass.k0, pass.limit, n);
  for (int c = 0; c < 3; c++) {
    if (raw || one_pass) continue;
    if (!plane && !alpha_used) {
      // A kept block only: fresh memory costs more than the slower way through channel 3.
      plane.reset(
          static_cast<float*>(big_alloc_kept(static_cast<uint64_t>(xres) * yres * sizeof(float))));
      alpha_used = !plane;
    }
    float* work = plane.get();
    pass.do_component = c;
    pass.work = work;
    split_work(n, [&d, c, work, n](int k) { square_to_working(d, c, work, k, n); });
    split_work(n, [&pass, n](int k) { smooth_comp(pass, k, n); });
  }
  plane.reset();

  // The embedded profile, for three-component pictures that are the whole open file.
  if (d.components == 3 && offset == 0 && !d.from_memory &&
      jpeg_icc_convert(xres, yres, d.components, 254) != 0)
    return load_loaded;

  do_wait();
  if (!image_intact(d)) return load_loaded;  // a callback run meanwhile replaced the image
  if (alpha_used) split_work(4, [&d](int k) { fill_comp(d, k); });

  // Publish.
  image_post(xres, yres, reset);
  set_content_jpeg(1);
  *published = true;
  return load_loaded;
}

}  // namespace

int load_jpg(char reset, uint64_t offset, unsigned char* data, uint64_t size, int) {
  JpegWalk walk;
  bool published = false;
  load_code result;
  {
    WaitPointer wait;
    result = read_picture(reset, offset, data, size, &walk, &published);
  }
  if (published) {
    // A 2:1 pixel aspect doubles rows or columns; then the GPS position and date.
    if (walk.double_columns) multi_columns(2);
    if (walk.double_rows) multi_rows(2);
    read_gps_and_date();
  }
  return result;
}

void jpeg_row_destination(int orientation, int64_t W, int64_t H, int64_t X, int64_t Y, int64_t i,
                          int64_t* base, int64_t* step) {
  switch (orientation) {
    default:
    case 1:
      *base = i * X * 4, *step = 4;
      break;
    case 2:
      *base = (i * X + X - 1) * 4, *step = -4;
      break;
    case 3:
      *base = ((Y - 1 - i) * X + X - 1) * 4, *step = -4;
      break;
    case 4:
      *base = (Y - 1 - i) * X * 4, *step = 4;
      break;
    case 5:
      *base = i * 4, *step = X * 4;
      break;
    case 6:
      *base = (H - 1 - i) * 4, *step = X * 4;
      break;
    case 7:
      *base = ((W - 1) * X + H - 1 - i) * 4, *step = -X * 4;
      break;
    case 8:
      *base = ((W - 1) * X + i) * 4, *step = -X * 4;
      break;
  }
}

}  // namespace dax
