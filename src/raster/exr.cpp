// OpenEXR pictures through OpenEXR's RGBA interface: the data window placed in the display window
// (or shown alone in the raw view, and when the display window is beyond what the file's data
// could fill), XYZ files turned into sRGB, every sample clamped.
#include <ImfChannelList.h>
#include <ImfChromaticities.h>
#include <ImfHeader.h>
#include <ImfRgbaFile.h>
#include <ImfStandardAttributes.h>
#include <ImfThreading.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <exception>

#include "core/bytes.h"
#include "core/content.h"
#include "core/filebuf.h"
#include "core/image.h"
#include "core/load_result.h"
#include "core/openfile.h"
#include "core/terminal.h"
#include "platform/memory.h"
#include "raster/hdr.h"
#include "raster/size_check.h"

namespace dax {
namespace {

constexpr int64_t kMaxSide = 90000;  // the largest side the image store takes

// True when the file's chromaticities are the CIE XYZ primaries: its R, G and B hold X, Y and Z.
bool is_xyz(const Imf::Header& header) {
  if (!Imf::hasChromaticities(header)) return false;
  const Imf::Chromaticities& c = Imf::chromaticities(header);
  auto near = [](float a, float b) { return fabsf(a - b) < 1e-3f; };
  return near(c.red.x, 1) && near(c.red.y, 0) && near(c.green.x, 0) && near(c.green.y, 1) &&
         near(c.blue.x, 0) && near(c.blue.y, 0) && near(c.white.x, 1.0f / 3) &&
         near(c.white.y, 1.0f / 3);
}

float clamp_colour(double v) {
  if (!(v > 0)) return 0.0f;  // negative or not a number
  return v > 0.999 ? 0.999f : static_cast<float>(v);
}

// Walks the headers in the file buffer (one, or for a multi-part file each part's up to the empty
// one) and checks that every attribute's size fits in the bytes behind it, before the library
// reads them: it takes a block of the stated size first. False, with the attribute's name and its
// size on the error screen, when one does not.
bool headers_fit() {
  ByteReader r = bin_reader();
  if (r.u32le() != 20000630u) return true;  // not OpenEXR: the library says so itself
  const bool multipart = r.u32le() & 0x1000;
  // An attribute takes at least six bytes (a name, two terminators and the size), so the walk
  // ends with the data.
  for (;;) {
    if (r.fail || r.at_end() || r.peek() == 0) return true;  // the end of the list of parts
    while (r.peek() > 0) {
      // The attribute: its name, its type name, its size and its value.
      char name[256];
      size_t n = 0;
      while (r.peek() > 0) {
        int c = r.u8();
        if (n + 1 < sizeof name) name[n++] = static_cast<char>(c);
      }
      name[n] = 0;
      r.skip(1);
      while (r.peek() > 0) r.skip(1);
      r.skip(1);
      const int32_t size = r.s32le();
      if (r.fail) return true;  // a header cut short: the library reports the end of the file
      if (size < 0 || static_cast<uint64_t>(size) > r.left()) {
        char msg[360];
        snprintf(msg, sizeof msg, "exr attribute \"%s\" claims %d bytes, the file has %llu more",
                 name, size, static_cast<unsigned long long>(r.left()));
        bluescreen(msg);
        return false;
      }
      r.skip(static_cast<uint64_t>(size));
    }
    r.skip(1);  // the header's end
    if (!multipart) return true;
  }
}

// The most bytes one byte of a compression's data decodes to; 0 for one not measured here.
double largest_expansion(Imf::Compression c) {
  switch (c) {
    case Imf::NO_COMPRESSION:
      return 1;
    case Imf::RLE_COMPRESSION:  // two bytes repeat one 128 times
      return 64;
    case Imf::ZIPS_COMPRESSION:
    case Imf::ZIP_COMPRESSION:  // Deflate: a length and a distance code of a bit each, 258 bytes
      return 1032;
    case Imf::PIZ_COMPRESSION:
      // Huffman codes of 16-bit values: a run of 256 takes a code, the run code and a count
      // byte, 10 bits at least.
      return 410;
    case Imf::PXR24_COMPRESSION:  // Deflate of floats cut to 24 bits
      return 1032.0 * 4 / 3;
    case Imf::B44_COMPRESSION:
    case Imf::B44A_COMPRESSION:  // a flat block of 4 x 4 halves in 3 bytes
      return 32.0 / 3;
    case Imf::DWAA_COMPRESSION:
    case Imf::DWAB_COMPRESSION:
      // An 8 x 8 block of 64 floats: its DC value and its end of block, each deflated; the
      // channels coded by runs, deflated too.
      return 64.0 * 4 / (4.0 / 1032);
    default:
      return 0;
  }
}

// True, with "image too large for its data: W x H", when the data window is more than the file
// could fill by its compression and channels; the generous rule for compressions not measured.
bool data_window_too_large(const Imf::Header& header, int w, int h) {
  const double most = largest_expansion(header.compression());
  if (most == 0) return too_large_for_data(w, h);
  double bytes_a_pixel = 0;  // as the library decodes them
  for (Imf::ChannelList::ConstIterator i = header.channels().begin(); i != header.channels().end();
       ++i) {
    const Imf::Channel& c = i.channel();
    bytes_a_pixel +=
        (c.type == Imf::HALF ? 2.0 : 4.0) / std::max(1, c.xSampling) / std::max(1, c.ySampling);
  }
  const double fill = bytes_a_pixel > 0 ? static_cast<double>(bin_size) * most / bytes_a_pixel : 0;
  return exceeds_data(w, h, fill >= 1e18 ? uint64_t(1e18) : static_cast<uint64_t>(fill));
}

struct BlockGuard {
  void* p = nullptr;
  ~BlockGuard() { big_free(p); }
};

}  // namespace

int load_exr() {
  bluescreen("");
  const bool was_hex = view_is_hex();
  if (!headers_fit()) return load_loaded;
  try {
    Imf::RgbaInputFile file(openfilename, Imf::globalThreadCount());
    const Imath::Box2i dw = file.displayWindow(), data = file.dataWindow();
    const int64_t W = int64_t(dw.max.x) - dw.min.x + 1, H = int64_t(dw.max.y) - dw.min.y + 1;
    const int64_t w = int64_t(data.max.x) - data.min.x + 1,
                  h = int64_t(data.max.y) - data.min.y + 1;
    const bool xyz = is_xyz(file.header());
    const bool raw = view_is_raw();
    // A display window holds no data of its own: one larger than the file could ever fill (the
    // generous rule) would only take memory and time for its ground, so the data window is shown
    // alone, as in the raw view. A render region saved in a display window of 8192 x 8192 opens
    // so, and a header of a few bytes claiming a vast display window stays small.
    const int64_t display_pixels = W > INT32_MAX || H > INT32_MAX ? INT64_MAX : W * H;
    const bool alone =
        raw || (W >= 1 && H >= 1 && w >= 1 && h >= 1 && beyond_generous_rule(display_pixels));
    const int64_t iw = alone ? w : W, ih = alone ? h : H;
    // Windows the image store cannot take, or a data window no file of this size could fill,
    // end here before anything is taken for them.
    if (iw < 1 || ih < 1 || iw > kMaxSide || ih > kMaxSide || w < 1 || h < 1 || w > kMaxSide ||
        h > kMaxSide) {
      say("mem err\n");
      return load_loaded;
    }
    // The data window by what the file's data can fill.
    if (data_window_too_large(file.header(), static_cast<int>(w), static_cast<int>(h)))
      return load_loaded;
    if (alone && !raw)
      say("display window %lld x %lld beyond the file's data: the data window is shown\n",
          static_cast<long long>(W), static_cast<long long>(H));
    const uint64_t bytes = static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * sizeof(Imf::Rgba);
    if (img_check_memory(static_cast<int>(iw), static_cast<int>(ih), bytes)) return load_loaded;
    if (img_alloc(static_cast<int>(iw), static_cast<int>(ih))) {
      say("mem err\n");
      return load_loaded;
    }
    // Rows the library cannot read stay zero.
    BlockGuard block{big_calloc(bytes)};
    if (!block.p) {
      say("mem err\n");
      return load_loaded;
    }
    Imf::Rgba* pixels = static_cast<Imf::Rgba*>(block.p);
    try {
      // Data pixel (x, y) lands at (y - data.min.y) * w + (x - data.min.x).
      // (the library adds x + y * w to the base itself, so the base lies before the block).
      const intptr_t base =
          reinterpret_cast<intptr_t>(pixels) -
          (data.min.x + int64_t(data.min.y) * w) * static_cast<int64_t>(sizeof(Imf::Rgba));
      file.setFrameBuffer(reinterpret_cast<Imf::Rgba*>(base), 1, static_cast<size_t>(w));
      file.readPixels(data.min.y, data.max.y);
    } catch (const std::exception& e) {
      say_to(stderr, "%s\n", e.what());
    }
    if (!alone) {
      float* o = img_content;
      for (int64_t i = 0; i < iw * ih; i++, o += 4) o[0] = o[1] = o[2] = 0.5f, o[3] = 0.0f;
    }
    const int64_t ox = alone ? data.min.x : dw.min.x, oy = alone ? data.min.y : dw.min.y;
    for (int64_t y = 0; y < h; y++) {
      const int64_t ty = y + data.min.y - oy;
      if (ty < 0 || ty >= ih) continue;
      for (int64_t x = 0; x < w; x++) {
        const int64_t tx = x + data.min.x - ox;
        if (tx < 0 || tx >= iw) continue;
        const Imf::Rgba& p = pixels[y * w + x];
        double r = p.r, g = p.g, b = p.b;
        if (r != r) r = 0;
        if (g != g) g = 0;
        if (b != b) b = 0;
        if (xyz) {
          const double X = r, Y = g, Z = b;
          r = 3.2406 * X - 1.5372 * Y - 0.4986 * Z;
          g = -0.9689 * X + 1.8758 * Y + 0.0415 * Z;
          b = 0.0557 * X - 0.204 * Y + 1.057 * Z;
        }
        float a = p.a;
        if (a != a || a > 1) a = 1;
        if (a < 0) a = 0;
        set_pixel_4f(static_cast<uint64_t>((ty * iw + tx) * 4), clamp_colour(r), clamp_colour(g),
                     clamp_colour(b), a);
      }
    }
    set_content_exr();
    if (was_hex) choice_exr = 1;
    image_post(static_cast<int>(iw), static_cast<int>(ih), 1);
    display_error = 0;  // a picture replaces the empty error screen
  } catch (const std::exception& e) {
    say_to(stderr, "%s\n", e.what());
  }
  return load_loaded;
}

}  // namespace dax
