// WebP pictures through libwebp, decoded from the file buffer: RGBA when the file says it has
// alpha, else RGB with alpha 1. The data is handed to the library's incremental decoder piece by
// piece, and the rows it has finished are converted to floats on other threads meanwhile.
#include <stdint.h>
#include <webp/decode.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "core/filebuf.h"
#include "core/image.h"
#include "core/load_result.h"
#include "core/settings.h"
#include "platform/memory.h"
#include "platform/platform.h"
#include "raster/modern.h"

namespace dax {
namespace {

// Rows a converter takes at a time.
const int kRowsAtOnce = 16;

// Gives the decoder back on every way out.
struct Decoder {
  WebPIDecoder* idec = nullptr;
  ~Decoder() {
    if (idec) WebPIDelete(idec);
  }
};

// The decoded rows and who converts them; the mutex guards the counts.
struct Rows {
  const uint8_t* bytes = nullptr;  // the decoded picture, rows of stride bytes
  size_t stride = 0;
  int w = 0, h = 0, n = 3;  // size, bytes a pixel
  std::mutex m;
  std::condition_variable cv;
  int ready = 0;          // rows the decoder has finished
  int taken = 0;          // rows handed to a converter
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
  // A part that could not get a thread of its own runs on the decoding thread before the
  // decoder: it leaves the rows to the decoder.
  if (std::this_thread::get_id() == r.decoder) return;
  std::unique_lock<std::mutex> lock(r.m);
  for (;;) {
    if (convert_next(r, lock)) continue;
    if (r.finished) return;
    r.cv.wait(lock);
  }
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
  // The decoded bytes and the image must both fit before anything is decoded.
  if (img_check_memory(w, h, bytes)) return load_loaded;
  // Both blocks come without their pages, which spare threads bring in while the decoder runs.
  std::unique_ptr<uint8_t, decltype(&big_free)> out(static_cast<uint8_t*>(big_alloc_lazy(bytes)),
                                                    big_free);
  if (!out || img_alloc_lazy(w, h)) {
    bluescreen("mem err");
    return load_loaded;
  }
  // The library writes its rows into our block, which we give back ourselves.
  config.output.colorspace = alpha ? MODE_RGBA : MODE_RGB;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = out.get();
  config.output.u.RGBA.stride = w * n;
  config.output.u.RGBA.size = static_cast<size_t>(bytes);
  config.options.use_threads = 1;
  Decoder dec;
  dec.idec = WebPIDecode(nullptr, 0, &config);
  if (!dec.idec) {
    bluescreen("webp err");
    return load_loaded;
  }
  Rows r;
  r.bytes = out.get(), r.stride = static_cast<size_t>(w) * n;
  r.w = w, r.h = h, r.n = n;
  r.decoder = std::this_thread::get_id();
  VP8StatusCode status = VP8_STATUS_NOT_ENOUGH_DATA;
  PrefaultQueue fresh;
  fresh.start[0] = out.get(), fresh.bytes[0] = bytes;
  fresh.start[1] = img_content, fresh.bytes[1] = static_cast<uint64_t>(w) * h * 16;
  const int converters = 2;
  int fillers = num_proc() - 1 - converters;
  fillers = fillers < 0 ? 0 : (fillers > 4 ? 4 : fillers);
  split_work(1 + converters + fillers, [&](int part) {
    if (part > converters) return prefault_pieces(fresh);
    if (part != 0) return converter(r);
    status = decode_pieces(dec.idec, r);
    std::unique_lock<std::mutex> lock(r.m);
    r.finished = true;
    r.cv.notify_all();
    while (convert_next(r, lock)) {
    }
  });
  // A picture the data does not complete is an error, whatever rows were converted.
  if (status != VP8_STATUS_OK || r.ready < h || config.output.width != w ||
      config.output.height != h) {
    bluescreen("webp err");
    return load_loaded;
  }
  image_post(w, h, 1);
  return load_loaded;
}

}  // namespace dax
