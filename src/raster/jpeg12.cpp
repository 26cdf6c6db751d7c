// The 12-bit JPEG reader: the 8-bit reader's road (rows stored turned by the EXIF orientation,
// float colour conversion, smoothing per channel, the embedded profile, alpha) over samples of
// 12 bits, decoded by the 12-bit codec layer.
#include <stdio.h>
#include <string.h>

#include <memory>

#include "core/bytes.h"
#include "core/content.h"
#include "core/filebuf.h"
#include "core/image.h"
#include "core/load_result.h"
#include "core/settings.h"
#include "core/status.h"
#include "core/terminal.h"
#include "core/ui.h"
#include "core/wait_pointer.h"
#include "platform/memory.h"
#include "platform/platform.h"
#include "raster/jpeg.h"
#include "raster/jpeg12_codec.h"
#include "raster/jpeg_color.h"
#include "raster/jpeg_lib.h"
#include "raster/jpeg_smooth.h"

namespace dax {

namespace {

const char kReduced[] = "memory problem, reloading with lower resolution\n";

// What the frame header tells of the coding, for the check of the size against the data.
JpegFrame frame_of(const Jpeg12Header& hdr) {
  JpegFrame f;
  f.width = hdr.width, f.height = hdr.height, f.components = hdr.components;
  for (int k = 0; k < kJpegMaxComponents; k++) f.h[k] = hdr.h[k], f.v[k] = hdr.v[k];
  // Only Huffman-coded frames get here: arithmetic coding and the differential frames of a
  // hierarchical file are refused from the header.
  f.progressive = hdr.marker == 0xC2;
  f.lossless = hdr.marker == 0xC3;
  return f;
}

// ---------------------------------------------------------------------------------------------
// Marker walk: only the orientation, and only from little-endian EXIF.

bool walk_skips12(int m) {
  switch (m) {
    case 0xC0:
    case 0xC2:
    case 0xC4:
    case 0xC9:
    case 0xCC:
    case 0xDB:
    case 0xDD:
    case 0xE0:
    case 0xE2:
    case 0xE5:
    case 0xEC:
    case 0xED:
    case 0xEE:
    case 0xFE:
      return true;
    default:
      return false;
  }
}

// The orientation of a little-endian EXIF segment [seg, end) of d, or 0 when the walk ends here.
// Returns -1 when the segment leaves the orientation as it is.
int exif_orientation_le(const unsigned char* d, uint64_t seg, uint64_t end) {
  ByteReader s(d, end, seg);
  const unsigned char* id = s.take(6);
  if (!id || memcmp(id, "Exif", 5) != 0) return 0;
  const uint64_t tiff = seg + 6;
  if (end <= tiff) return 0;
  ByteReader t(d + tiff, end - tiff);
  const int b0 = t.u8(), b1 = t.u8();
  if (t.fail || b0 != 'I' || b1 != 'I') return 0;
  const int v8 = t.u8(), v9 = t.u8();
  if (t.fail || !(v8 == 0x2A || v9 == 0)) return 0;
  const uint32_t ifd = t.u32le() & 0xFFFFFF;
  if (t.fail || !t.seek(ifd)) return -1;
  int count = t.u16le();
  if (t.fail) return -1;
  if (count > 12) count = 12;
  int orientation = -1;
  for (int i = 0; i < count; i++) {
    if (!t.seek(ifd + 2 + 12ull * i) || !t.has(12)) break;
    const int tag = t.u16le();
    if (tag == 0x8769) break;
    if (tag != 0x112) continue;
    t.skip(6);  // type and count
    orientation = t.u8();
    if (orientation < 1 || orientation > 8) return 1;
  }
  return orientation;
}

// The EXIF orientation by the 12-bit reader's walk over the whole file buffer (1 without one).
int orientation12(const unsigned char* d, uint64_t n) {
  int orientation = 1;
  if (n < 67 || d[0] != 0xFF || d[1] != 0xD8) return orientation;
  uint64_t k = 2;
  while (k < n - 64) {
    ByteReader c(d, n, k);
    const int ff = c.u8(), m = c.u8();
    if (ff != 0xFF || m == 0) break;
    uint64_t seg, end;
    if (c.peek() == 0xFF) {  // a marker without a length
      seg = end = k + 2;
      k += 2;
    } else {
      const uint64_t len = c.u16be();
      seg = k + 4;
      end = k + 2 + len;
      if (end < seg) end = seg;
      if (end > n) end = n;
      k += len + 2;
    }
    if (m == 0xDA || walk_skips12(m)) continue;
    if (m != 0xE1) {
      say("app ver = %d\n", m);
      break;
    }
    const int o = exif_orientation_le(d, seg, end);
    if (o == 0) break;
    if (o > 0) orientation = o;
  }
  return orientation;
}

// ---------------------------------------------------------------------------------------------
// Rows

inline float clamp01(float v) {
  v = v < 0.0f ? 0.0f : v;
  return v > 1.0f ? 1.0f : v;
}

inline void put_rgb(float* p, float r, float g, float b) {
  p[0] = clamp01(r), p[1] = clamp01(g), p[2] = clamp01(b), p[3] = 1.0f;
}

inline void put_ycc12(float* p, float y, float cb, float cr) {
  put_rgb(p, y + 1.40199f * cr, y - 0.344125f * cb - 0.714128f * cr, y + 1.77204f * cb);
}

struct Rows {
  const uint16_t* frame;  // the decoded samples
  Jpeg12Space space;
  int n;           // samples a pixel
  int coded_w;     // pixels of a decoded row
  int w, h;        // the picture as stored (a third of the coded size when reduced)
  int xres, yres;  // the image as shown
  int orientation;
  bool reduced;
};

// One sample of stored pixel x of stored row y, component k: the mean of three coded pixels of
// the last of three coded rows when reduced.
inline float sample(const Rows& r, int64_t y, int64_t x, int k) {
  if (!r.reduced) return r.frame[(y * r.coded_w + x) * r.n + k] * (1.0f / 4096);
  const uint16_t* q = r.frame + ((3 * y + 2) * r.coded_w + 3 * x) * r.n + k;
  return (q[0] + q[r.n] + q[2 * r.n]) * (1.0f / 3 / 4096);
}

// Stores rows [y0, y1) of the picture, converted to R, G, B.
void store_rows(const Rows& r, int y0, int y1) {
  const float half = 2048.0f / 4096;
  for (int y = y0; y < y1; y++) {
    int64_t base, step;
    jpeg_row_destination(r.orientation, r.w, r.h, r.xres, r.yres, y, &base, &step);
    float* p = img_content + base;
    for (int x = 0; x < r.w; x++, p += step) {
      switch (r.space) {
        case jpeg12_ycc:
          put_ycc12(p, sample(r, y, x, 0), sample(r, y, x, 1) - half, sample(r, y, x, 2) - half);
          break;
        case jpeg12_rgb:
          put_rgb(p, sample(r, y, x, 0), sample(r, y, x, 1), sample(r, y, x, 2));
          break;
        case jpeg12_cmyk:
        case jpeg12_ycck: {
          double c0 = sample(r, y, x, 0), c1 = sample(r, y, x, 1), c2 = sample(r, y, x, 2);
          if (r.space == jpeg12_ycck) {  // to the CMYK an Adobe decoder gives: light, not ink
            const double yy = c0, cb = c1 - half, cr = c2 - half;
            c0 = 1.0 - (yy + 1.402 * cr);
            c1 = 1.0 - (yy - 0.344136 * cb - 0.714136 * cr);
            c2 = 1.0 - (yy + 1.772 * cb);
          }
          const double k = sample(r, y, x, 3);
          const double rr = c0 * k, gg = c1 * k, bb = c2 * k;
          put_ycc12(p, static_cast<float>(0.299 * rr + 0.587 * gg + 0.114 * bb),
                    static_cast<float>(-0.1687 * rr - 0.3313 * gg + 0.5 * bb),
                    static_cast<float>(0.5 * rr - 0.4187 * gg - 0.0813 * bb));
          break;
        }
        case jpeg12_grey:
        case jpeg12_other: {  // grey: the first component
          const float v = sample(r, y, x, 0);
          put_rgb(p, v, v, v);
          break;
        }
      }
    }
  }
}

void band(int yres, int k, int n, int64_t* y0, int64_t* y1) {
  *y0 = static_cast<int64_t>(static_cast<uint64_t>(k) * yres / n);
  *y1 = static_cast<int64_t>(static_cast<uint64_t>(k + 1) * yres / n);
}

// ---------------------------------------------------------------------------------------------

struct FrameFree {
  void operator()(uint16_t* p) const { big_free(p); }
};

load_code read12(char reset) {
  const bool was_hex = view_is_hex() != 0;
  if (!bin_content || bin_size < 40) return load_failed;
  content = kind_empty;
  jpeg_color_init();

  const int orientation = orientation12(bin_content, bin_size);

  Jpeg12Header hdr;
  char msg[200] = "";
  if (jpeg12_read_header(bin_content, bin_size, &hdr, msg, sizeof msg)) {
    bluescreen(msg);
    return load_loaded;
  }
  if (hdr.precision != 12) return load_failed;
  // A coding the codec never decodes is refused from the header, before the picture is taken.
  if (jpeg12_differential(hdr, msg, sizeof msg)) {
    bluescreen(msg);
    return load_loaded;
  }
  if (hdr.components > 10) {  // more than any JPEG decoder takes
    snprintf(msg, sizeof msg, "Too many color components: %d, max 10", hdr.components);
    bluescreen(msg);
    return load_loaded;
  }
  if (hdr.width < 1 || hdr.height < 1 || hdr.components < 1) {
    bluescreen(hdr.height < 1 ? "Empty JPEG image (DNL not supported)" : "Bogus marker length");
    return load_loaded;
  }
  if (jpeg12_arithmetic(hdr, msg, sizeof msg)) {
    bluescreen(msg);
    return load_loaded;
  }
  int xres = hdr.width, yres = hdr.height;
  if (orientation >= 5) xres = hdr.height, yres = hdr.width;
  const int64_t pixels = int64_t(hdr.width) * hdr.height;
  if (jpeg_frame_exceeds_data(frame_of(hdr), bin_size - hdr.scan_at)) {
    snprintf(msg, sizeof msg, "image too large for its data: %d x %d", hdr.width, hdr.height);
    bluescreen(msg);
    return load_loaded;
  }

  // The image, at a third of its size when the whole one and the decoded samples do not fit.
  const uint64_t frame_bytes = jpeg12_frame_samples(hdr) * 2;
  bool reduced = false;
  if (!memory_fits(uint64_t(pixels) * 16 + frame_bytes)) {
    img_check_memory(xres, yres, frame_bytes);  // the message of the allocator
    reduced = true;
  } else if (img_alloc(xres, yres)) {
    reduced = true;
  }
  if (reduced) {
    if (img_alloc(xres / 3, yres / 3)) return load_out_of_memory;
    display_error = 0;  // the reduced picture takes the place of the allocator's message
    set_status(kReduced);
    xres /= 3, yres /= 3;
  }
  img_fill(xres, yres);

  // The decoded samples, every one set (a short decode leaves zeros, never old memory).
  std::unique_ptr<uint16_t, FrameFree> frame(static_cast<uint16_t*>(big_calloc(frame_bytes)));
  if (!frame) {
    say("memory error (line)\n");
    return load_failed;
  }
  if (jpeg12_decode(bin_content, bin_size, hdr, frame.get(), msg, sizeof msg)) {
    bluescreen(msg);
    return load_loaded;
  }
  Rows rows = {frame.get(),
               hdr.space,
               hdr.components,
               hdr.width,
               reduced ? hdr.width / 3 : hdr.width,
               reduced ? hdr.height / 3 : hdr.height,
               xres,
               yres,
               orientation,
               reduced};
  split_work(4, [&rows](int k) {
    int64_t y0, y1;
    band(rows.h, k, 4, &y0, &y1);
    store_rows(rows, static_cast<int>(y0), static_cast<int>(y1));
  });
  frame.reset();
  do_wait();
  if (!img_content || img_allocated < int64_t(xres) * yres) return load_loaded;

  // Smoothing, channel by channel, with the strength of the samples per file byte.
  const double ratio =
      1.5 * hdr.components * xres * static_cast<double>(yres) / static_cast<double>(bin_size);
  SmoothPass12 pass = {img_content, xres, yres, 0, smooth_strength12(ratio)};
  set_content_jpeg(1);
  const bool raw = view_is_raw() || xres < 4 || yres < 4;
  if (!raw) {
    const int n = num_proc();
    std::unique_ptr<float, decltype(&big_free)> plane(
        static_cast<float*>(big_alloc(uint64_t(xres) * yres * sizeof(float))), big_free);
    float* work = plane.get();  // null: channel 3 holds the working values
    for (int c = 0; c < 3; c++) {
      pass.do_component = c;
      pass.work = work;
      split_work(n, [&](int k) {
        int64_t y0, y1;
        band(yres, k, n, &y0, &y1);
        const float* p = img_content + y0 * xres * 4;
        const float* end = img_content + y1 * xres * 4;
        if (work) {
          for (float* q = work + y0 * xres; p < end; p += 4) *q++ = p[c] * p[c];
        } else {
          for (float* q = img_content + y0 * xres * 4; p < end; p += 4, q += 4) q[3] = p[c] * p[c];
        }
      });
      split_work(n, [&pass, n](int k) { smooth_comp12(pass, k, n); });
    }
  }

  if (hdr.components == 3 && !hdr.icc.empty())
    jpeg_icc_convert_profile(xres, yres, 3, 255, hdr.fax, hdr.icc.data(),
                             static_cast<unsigned int>(hdr.icc.size()));
  do_wait();
  if (!img_content || img_allocated < int64_t(xres) * yres) return load_loaded;
  split_work(4, [xres, yres](int k) {
    int64_t y0, y1;
    band(yres, k, 4, &y0, &y1);
    for (float* p = img_content + y0 * xres * 4; p < img_content + y1 * xres * 4; p += 4)
      p[3] = 1.0f;
  });
  image_post(xres, yres, reset);
  if (reduced) set_status(kReduced);  // in place of the zoom: the picture is not whole
  set_content_jpeg(1);
  if (was_hex) choice_jpeg = 1;
  return load_loaded;
}

}  // namespace

int load_jpg12(int reset) {
  WaitPointer wait;
  return read12(static_cast<char>(reset));
}

}  // namespace dax
