// WebP pictures through libwebp, decoded from the file buffer: RGBA when the file says it has
// alpha, else RGB with alpha 1.
#include <stdint.h>
#include <webp/decode.h>

#include "core/filebuf.h"
#include "core/image.h"
#include "core/load_result.h"
#include "raster/modern.h"

namespace dax {
namespace {

// Gives the decoder's output buffer back on every way out.
struct Output {
  WebPDecBuffer* buffer;
  ~Output() { WebPFreeDecBuffer(buffer); }
};

}  // namespace

int load_webp() {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) {
    bluescreen("webp err");
    return load_loaded;
  }
  Output out{&config.output};
  if (!bin_content || WebPGetFeatures(bin_content, bin_size, &config.input) != VP8_STATUS_OK) {
    bluescreen("webp err");
    return load_loaded;
  }
  const bool alpha = config.input.has_alpha != 0;
  const int w = config.input.width, h = config.input.height;
  // The decoded bytes and the image must both fit before anything is decoded.
  if (img_check_memory(w, h, static_cast<uint64_t>(w) * h * (alpha ? 4 : 3))) return load_loaded;
  config.output.colorspace = alpha ? MODE_RGBA : MODE_RGB;
  config.options.use_threads = 1;
  if (WebPDecode(bin_content, bin_size, &config) != VP8_STATUS_OK) {
    bluescreen("webp err");
    return load_loaded;
  }
  const WebPRGBABuffer& rgba = config.output.u.RGBA;
  const int ow = config.output.width, oh = config.output.height;
  if (img_alloc(ow, oh)) {
    bluescreen("mem err");
    return load_loaded;
  }
  const int n = alpha ? 4 : 3;
  if (!rgba.rgba || rgba.stride < ow * n ||
      rgba.size < static_cast<size_t>(rgba.stride) * (oh - 1) + static_cast<size_t>(ow) * n) {
    bluescreen("webp err");
    return load_loaded;
  }
  for (int y = 0; y < oh; y++) {
    const uint8_t* p = rgba.rgba + static_cast<size_t>(y) * rgba.stride;
    for (int x = 0; x < ow; x++, p += n) {
      const uint64_t i = static_cast<uint64_t>(array4(ow, y, x));
      if (alpha)
        set_pixel_4b(i, p[0], p[1], p[2], p[3]);
      else
        set_pixel_3b(i, p[0], p[1], p[2]);
    }
  }
  image_post(ow, oh, 1);
  return load_loaded;
}

}  // namespace dax
