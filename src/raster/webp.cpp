// WebP pictures through libwebp, decoded from the file buffer: RGBA when the file says it has
// alpha, else RGB with alpha 1. The data is handed to the library's incremental decoder piece by
// piece, and the rows it has finished are converted to floats on other threads meanwhile.
#include <stdint.h>
#include <string.h>
#include <webp/decode.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "core/bytes.h"
#include "core/filebuf.h"
#include "core/image.h"
#include "core/load_result.h"
#include "core/settings.h"
#include "platform/memory.h"
#include "platform/platform.h"
#include "raster/modern.h"
#include "raster/size_check.h"

namespace dax {
namespace {

// Rows a converter takes at a time.
const int kRowsAtOnce = 16;

// Lossy data codes every macroblock of 16 x 16 pixels in more than three bits: the modes of a key
// frame alone take that at their fixed probabilities (a flat picture made by cwebp takes 3.6).
// Two bits a macroblock is the most a file may claim.
const uint64_t kLossyPixelsPerByte = 8 / 2 * 256;

// How far ahead of the decoder's finished rows the fresh pages are brought in: about this many
// bytes of the decoded rows and the image together. Pages further on come in only as the data
// proves them, so a file that claims more than it holds takes little memory before it fails.
const uint64_t kFaultAhead = 32ull << 20;
// Bytes of decoded rows brought in at a time.
const uint64_t kFaultPiece = 4ull << 20;

// Gives the decoder back on every way out.
struct Decoder {
  WebPIDecoder* idec = nullptr;
  ~Decoder() {
    if (idec) WebPIDelete(idec);
  }
};

// The decoded rows and who converts them; the mutex guards the counts.
struct Rows {
  uint8_t* bytes = nullptr;  // the decoded picture, rows of stride bytes
  size_t stride = 0;
  int w = 0, h = 0, n = 3;  // size, bytes a pixel
  std::mutex m;
  std::condition_variable cv;
  int ready = 0;          // rows the decoder has finished
  int taken = 0;          // rows handed to a converter
  int faulted = 0;        // rows whose pages a filler has taken to bring in
  int fault_rows = 1;     // rows a filler takes at a time
  int fault_ahead = 1;    // rows the fillers may run ahead of the finished ones
  bool finished = false;  // the decoder has stopped (done or failed)
  std::thread::id decoder;
};

// b / 255 for every byte value, as the division gives it.
struct Units {
  float v[256];
  Units() {
    for (int b = 0; b < 256; b++) v[b] = byte2float(static_cast<unsigned char>(b));
  }
};

void convert_rows(const Rows& r, int y0, int y1) {
  static const Units units;
  const float* u = units.v;
  for (int y = y0; y < y1; y++) {
    const uint8_t* p = r.bytes + static_cast<size_t>(y) * r.stride;
    float* q = img_content + array4(r.w, y, 0);
    if (r.n == 4) {
      for (int x = 0; x < r.w; x++, p += 4, q += 4)
        q[0] = u[p[0]], q[1] = u[p[1]], q[2] = u[p[2]], q[3] = u[p[3]];
    } else {
      for (int x = 0; x < r.w; x++, p += 3, q += 4)
        q[0] = u[p[0]], q[1] = u[p[1]], q[2] = u[p[2]], q[3] = 1.0f;
    }
  }
}

// Converts the next finished rows, if there are any; called and returning with the lock held.
bool convert_next(Rows& r, std::unique_lock<std::mutex>& lock) {
  if (r.taken >= r.ready) return false;
  const int y0 = r.taken;
  const int y1 = r.ready - y0 < kRowsAtOnce ? r.ready : y0 + kRowsAtOnce;
  r.taken = y1;
  lock.unlock();
  convert_rows(r, y0, y1);
  lock.lock();
  return true;
}

void converter(Rows& r) {
  // A part that got no thread of its own runs on the decoding thread after the decoder, which
  // has converted every row itself.
  if (std::this_thread::get_id() == r.decoder) return;
  std::unique_lock<std::mutex> lock(r.m);
  for (;;) {
    if (convert_next(r, lock)) continue;
    if (r.finished) return;
    r.cv.wait(lock);
  }
}

// Brings in the pages of rows [y0, y1) of a block of h rows of `stride` bytes: from the huge-page
// boundary at or before row y0 to the one at or before row y1 (to the block's end for the last
// row), so that the pieces of neighbouring calls meet on whole pages.
void prefault_rows(void* block, uint64_t stride, int y0, int y1, int h) {
  const uint64_t kHuge = 2ull << 20;
  const uintptr_t base = reinterpret_cast<uintptr_t>(block);
  auto at = [&](int y) {
    if (y >= h) return base + static_cast<uint64_t>(h) * stride;
    const uintptr_t a = (base + static_cast<uint64_t>(y) * stride) / kHuge * kHuge;
    return a < base ? base : a;
  };
  const uintptr_t a = at(y0), b = at(y1);
  if (b > a) big_prefault(reinterpret_cast<void*>(a), b - a);
}

// Brings in the pages of the decoded rows and of the image a little ahead of the decoder, and
// stops the moment the decoder does.
void filler(Rows& r) {
  if (std::this_thread::get_id() == r.decoder) return;
  std::unique_lock<std::mutex> lock(r.m);
  for (;;) {
    if (r.finished) return;
    const int limit = r.h - r.ready < r.fault_ahead ? r.h : r.ready + r.fault_ahead;
    if (r.faulted >= limit) {
      r.cv.wait(lock);
      continue;
    }
    const int y0 = r.faulted;
    const int y1 = limit - y0 < r.fault_rows ? limit : y0 + r.fault_rows;
    r.faulted = y1;
    lock.unlock();
    prefault_rows(r.bytes, r.stride, y0, y1, r.h);
    prefault_rows(img_content, static_cast<uint64_t>(r.w) * 16, y0, y1, r.h);
    lock.lock();
  }
}

// The bytes of lossy data the file holds: its VP8 chunk's, as far as the file has them (the whole
// file for a bare stream, or when no chunk is found where the library found one).
uint64_t lossy_bytes() {
  ByteReader c = bin_reader();
  const unsigned char* head = c.take(12);
  if (!head || memcmp(head, "RIFF", 4) != 0 || memcmp(head + 8, "WEBP", 4) != 0) return bin_size;
  while (c.has(8)) {
    const unsigned char* fourcc = c.take(4);
    const uint64_t size = c.u32le();
    if (memcmp(fourcc, "VP8 ", 4) == 0) return size < c.left() ? size : c.left();
    if (!c.skip(size + (size & 1))) break;
  }
  return bin_size;
}

// Feeds the data to the decoder in pieces, telling the converters after each piece how many rows
// are finished. Returns the decoder's last status: VP8_STATUS_OK once the picture is complete.
VP8StatusCode decode_pieces(WebPIDecoder* idec, Rows& r) {
  const uint64_t piece = bin_size / 32 > (64 << 10) ? bin_size / 32 : (64 << 10);
  VP8StatusCode status = VP8_STATUS_NOT_ENOUGH_DATA;
  for (uint64_t fed = 0; fed < bin_size;) {
    fed = bin_size - fed > piece ? fed + piece : bin_size;
    status = WebPIUpdate(idec, bin_content, fed);
    if (status != VP8_STATUS_OK && status != VP8_STATUS_SUSPENDED) break;
    int last_y = 0;
    if (!WebPIDecGetRGB(idec, &last_y, nullptr, nullptr, nullptr)) continue;
    last_y = last_y < 0 ? 0 : (last_y > r.h ? r.h : last_y);
    std::lock_guard<std::mutex> lock(r.m);
    if (last_y > r.ready) {
      r.ready = last_y;
      r.cv.notify_all();
    }
    if (status == VP8_STATUS_OK) break;
  }
  return status;
}

// Decodes the file into out (w x h pixels of n bytes) and converts the rows into the image, the
// library running a thread of its own when `threads`. The decoder's last status and the rows it
// finished.
VP8StatusCode decode(WebPDecoderConfig* config, uint8_t* out, int w, int h, int n, bool threads,
                     int* rows) {
  const uint64_t bytes = static_cast<uint64_t>(w) * h * n;
  // The library writes its rows into our block, which we give back ourselves.
  config->output.colorspace = n == 4 ? MODE_RGBA : MODE_RGB;
  config->output.is_external_memory = 1;
  config->output.u.RGBA.rgba = out;
  config->output.u.RGBA.stride = w * n;
  config->output.u.RGBA.size = static_cast<size_t>(bytes);
  config->options.use_threads = threads ? 1 : 0;
  *rows = 0;
  Decoder dec;
  dec.idec = WebPIDecode(nullptr, 0, config);
  if (!dec.idec) return VP8_STATUS_INVALID_PARAM;
  Rows r;
  r.bytes = out, r.stride = static_cast<size_t>(w) * n;
  r.w = w, r.h = h, r.n = n;
  r.decoder = std::this_thread::get_id();
  const uint64_t row_bytes = r.stride + static_cast<uint64_t>(w) * 16;
  r.fault_rows = static_cast<int>((kFaultPiece + r.stride - 1) / r.stride);
  const uint64_t ahead = kFaultAhead / row_bytes;
  r.fault_ahead =
      ahead < static_cast<uint64_t>(r.fault_rows) ? r.fault_rows : static_cast<int>(ahead);
  VP8StatusCode status = VP8_STATUS_NOT_ENOUGH_DATA;
  const int converters = 2;
  int fillers = num_proc() - 1 - converters;
  fillers = fillers < 0 ? 0 : (fillers > 4 ? 4 : fillers);
  split_work(1 + converters + fillers, [&](int part) {
    if (part > converters) return filler(r);
    if (part != 0) return converter(r);
    status = decode_pieces(dec.idec, r);
    std::unique_lock<std::mutex> lock(r.m);
    r.finished = true;
    r.cv.notify_all();
    while (convert_next(r, lock)) {
    }
  });
  *rows = r.ready;
  return status;
}

}  // namespace

int load_webp() {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) {
    bluescreen("webp err");
    return load_loaded;
  }
  if (!bin_content || WebPGetFeatures(bin_content, bin_size, &config.input) != VP8_STATUS_OK) {
    bluescreen("webp err");
    return load_loaded;
  }
  const bool alpha = config.input.has_alpha != 0;
  const int w = config.input.width, h = config.input.height;
  const int n = alpha ? 4 : 3;
  const uint64_t bytes = static_cast<uint64_t>(w) * h * n;
  // Lossless data may code a flat picture of any size in a few bytes; lossy data cannot.
  if (config.input.format == 1 && exceeds_data(w, h, lossy_bytes() * kLossyPixelsPerByte))
    return load_loaded;
  // The decoded bytes and the image must both fit before anything is decoded.
  if (img_check_memory(w, h, bytes)) return load_loaded;
  // Both blocks come without their pages, which spare threads bring in while the decoder runs.
  std::unique_ptr<uint8_t, decltype(&big_free)> out(static_cast<uint8_t*>(big_alloc_lazy(bytes)),
                                                    big_free);
  if (!out || img_alloc_lazy(w, h)) {
    bluescreen("mem err");
    return load_loaded;
  }
  bool threads = library_threads_allowed() != 0;
  int rows = 0;
  VP8StatusCode status = decode(&config, out.get(), w, h, n, threads, &rows);
  // The library reports a thread it could not start as a lack of memory: the picture is decoded
  // again without one.
  if (status == VP8_STATUS_OUT_OF_MEMORY && threads)
    status = decode(&config, out.get(), w, h, n, false, &rows);
  // A picture the data does not complete is an error, whatever rows were converted.
  if (status != VP8_STATUS_OK || rows < h || config.output.width != w ||
      config.output.height != h) {
    bluescreen("webp err");
    return load_loaded;
  }
  image_post(w, h, 1);
  return load_loaded;
}

}  // namespace dax
