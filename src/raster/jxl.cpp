// JPEG XL pictures through libjxl: the first frame as 8-bit RGBA, decoded from the file buffer.
#include <jxl/decode.h>
#include <jxl/thread_parallel_runner.h>
#include <stdint.h>
#include <stdio.h>

#include <exception>
#include <string>
#include <vector>

#include "core/filebuf.h"
#include "core/image.h"
#include "core/load_result.h"
#include "core/settings.h"
#include "core/terminal.h"
#include "platform/platform.h"
#include "raster/jxl_lib.h"
#include "raster/modern.h"

namespace dax {
namespace {

constexpr uint64_t kMaxSide = 90000;  // the largest side the image store takes

struct Decoder {
  JxlDecoder* dec = JxlDecoderCreate(nullptr);
  void* runner = nullptr;
  ~Decoder() {
    if (dec) JxlDecoderDestroy(dec);
    if (runner) JxlThreadParallelRunnerDestroy(runner);
  }
};

// What a decode takes beside the image: the frame of 8-bit RGBA it is delivered in, and the
// library's planes of floats for every channel of the frame. The size is not measured against
// the data: groups that code a flat area take a few bits, and a frame may be coded at an eighth
// of its size and drawn up, so a flat picture of any size codes in a few kilobytes.
uint64_t library_bytes(const JxlBasicInfo& info) {
  const uint64_t pixels = uint64_t(info.xsize) * info.ysize;
  return pixels * 4 + pixels * sizeof(float) * (info.num_color_channels + info.num_extra_channels);
}

}  // namespace

int load_jxl(int) {
  err_unsupported_fileformat();
  std::string missing;
  if (!jxl_available(&missing)) {
    say("ERROR\n");
    bluescreen(("Error: " + missing + "\n").c_str());
    return load_loaded;
  }
  Decoder d;
  if (!d.dec || !bin_content) return load_loaded;
  // The library's threads are its own: one that cannot be started throws out of the library, and
  // the picture is then decoded without them.
  if (library_threads_allowed()) {
    try {
      d.runner = JxlThreadParallelRunnerCreate(nullptr, static_cast<size_t>(num_proc()));
    } catch (const std::exception&) {
      d.runner = nullptr;
    }
  }
  if (d.runner) JxlDecoderSetParallelRunner(d.dec, JxlThreadParallelRunner, d.runner);
  // The samples as stored: the picture keeps the file's orientation.
  JxlDecoderSetKeepOrientation(d.dec, JXL_TRUE);
  if (JxlDecoderSubscribeEvents(d.dec, JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE) !=
          JXL_DEC_SUCCESS ||
      JxlDecoderSetInput(d.dec, bin_content, bin_size) != JXL_DEC_SUCCESS)
    return load_loaded;
  // The input stays open: the decoder then asks for more where the file ends too soon.

  const JxlPixelFormat format = {4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  std::vector<uint8_t> pixels;
  int w = 0, h = 0;
  bool frame = false;
  const char* error = nullptr;  // libjxl gives no texts: these are ours
  while (!frame && !error) {
    switch (JxlDecoderProcessInput(d.dec)) {
      case JXL_DEC_BASIC_INFO: {
        JxlBasicInfo info;
        if (JxlDecoderGetBasicInfo(d.dec, &info) != JXL_DEC_SUCCESS) {
          error = "invalid file";
          break;
        }
        // Sides the image store refuses are a refusal (result 1), as from img_alloc.
        if (info.xsize < 1 || info.ysize < 1 || info.xsize > kMaxSide || info.ysize > kMaxSide)
          return load_failed;
        w = static_cast<int>(info.xsize), h = static_cast<int>(info.ysize);
        if (img_check_memory(w, h, library_bytes(info)) || img_alloc(w, h)) return load_failed;
        img_fill(w, h);
        break;
      }
      case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
        size_t size = 0;
        if (w < 1 || JxlDecoderImageOutBufferSize(d.dec, &format, &size) != JXL_DEC_SUCCESS ||
            size != static_cast<size_t>(w) * h * 4) {
          error = "unexpected frame size";
          break;
        }
        pixels.assign(size, 0);
        if (JxlDecoderSetImageOutBuffer(d.dec, &format, pixels.data(), size) != JXL_DEC_SUCCESS)
          error = "invalid file";
        break;
      }
      case JXL_DEC_FULL_IMAGE:
        frame = !pixels.empty();
        if (!frame) error = "invalid file";
        break;
      case JXL_DEC_NEED_MORE_INPUT:
        error = "unexpected end of file";
        break;
      case JXL_DEC_SUCCESS:  // the stream ended without a frame
        say("ERROR\n");
        return load_loaded;
      default:
        error = "invalid file";
        break;
    }
  }
  if (error) {
    if (!frame) say("ERROR\n");
    char text[80];
    snprintf(text, sizeof text, "Error: %s\n", error);
    bluescreen(text);
    return load_loaded;
  }
  const uint8_t* p = pixels.data();
  float* o = img_content;
  for (size_t i = 0; i < static_cast<size_t>(w) * h; i++, p += 4, o += 4)
    o[0] = p[0] / 255.0f, o[1] = p[1] / 255.0f, o[2] = p[2] / 255.0f, o[3] = p[3] / 255.0f;
  image_post(w, h, 1);
  display_error = 0;
  return load_loaded;
}

}  // namespace dax
