// JPEG 2000 files (JP2, JPT and raw codestreams) through OpenJPEG 2, read from the file buffer
// by a memory stream. The picture's size is the image area of the first component's grid;
// components of other sizes are sampled at their own spacing, and sYCC is turned into RGB here.
#include <openjpeg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <algorithm>

#include "core/filebuf.h"
#include "core/image.h"
#include "core/openfile.h"
#include "core/settings.h"
#include "core/terminal.h"
#include "raster/modern.h"

namespace dax {
namespace {

constexpr int64_t kMaxSide = 90000;  // the largest side the image store takes
const char kFailed[] = "ERROR -> j2k_to_image: failed to decode image!\n";

// The bytes a memory stream hands to OpenJPEG.
struct Memory {
  const unsigned char* data;
  uint64_t size;
  uint64_t pos;
};

OPJ_SIZE_T mem_read(void* out, OPJ_SIZE_T n, void* user) {
  Memory* m = static_cast<Memory*>(user);
  if (m->pos >= m->size) return static_cast<OPJ_SIZE_T>(-1);
  const uint64_t k = std::min<uint64_t>(n, m->size - m->pos);
  memcpy(out, m->data + m->pos, k);
  m->pos += k;
  return static_cast<OPJ_SIZE_T>(k);
}

OPJ_OFF_T mem_skip(OPJ_OFF_T n, void* user) {
  Memory* m = static_cast<Memory*>(user);
  if (n < 0) {
    if (static_cast<uint64_t>(-n) > m->pos) return -1;
    m->pos -= static_cast<uint64_t>(-n);
    return n;
  }
  // Skipping past the end is allowed; the next read then finds nothing.
  const uint64_t room = m->size - std::min(m->pos, m->size);
  const uint64_t k = std::min<uint64_t>(static_cast<uint64_t>(n), room);
  m->pos += k;
  return static_cast<OPJ_OFF_T>(k);
}

OPJ_BOOL mem_seek(OPJ_OFF_T to, void* user) {
  Memory* m = static_cast<Memory*>(user);
  if (to < 0 || static_cast<uint64_t>(to) > m->size) return OPJ_FALSE;
  m->pos = static_cast<uint64_t>(to);
  return OPJ_TRUE;
}

void info_callback(const char* msg, void*) {
  say("[INFO] %s", msg);
}
void warning_callback(const char* msg, void* client) {
  say_to(static_cast<FILE*>(client), "[WARNING] %s", msg);
}
void error_callback(const char* msg, void* client) {
  say_to(static_cast<FILE*>(client), "[ERROR] %s", msg);
}

// The codec of a file name's extension: 0 codestream, 1 JP2, 2 JPT, other codes for formats
// this reader does not decode, -1 for none of the table.
int format_of(const char* name) {
  const char* dot = strrchr(name, '.');
  if (!dot) return -1;
  static const struct {
    const char* ext;
    int code;
  } table[] = {{"pgx", 11}, {"pnm", 10}, {"pgm", 10}, {"ppm", 10}, {"bmp", 12},
               {"tif", 14}, {"raw", 15}, {"tga", 16}, {"png", 17}, {"j2k", 0},
               {"jp2", 1},  {"jpt", 2},  {"j2c", 0},  {"jpc", 0}};
  for (const auto& e : table)
    if (strncasecmp(dot + 1, e.ext, 3) == 0) return e.code;
  return -1;
}

struct Decoder {
  opj_codec_t* codec = nullptr;
  opj_stream_t* stream = nullptr;
  opj_image_t* image = nullptr;
  ~Decoder() {
    if (image) opj_image_destroy(image);
    if (stream) opj_stream_destroy(stream);
    if (codec) opj_destroy_codec(codec);
  }
};

// One component's sample under picture pixel (x, y), as a fraction of its range.
struct Plane {
  const OPJ_INT32* data = nullptr;
  int64_t w = 0, h = 0;
  int64_t dx = 1, dy = 1, x0 = 0, y0 = 0;  // spacing, and the component's first column and row
  float scale = 1.0f / 256;                // 1 / 2^precision
  int32_t offset = 0;                      // 2^(precision - 1) for signed samples

  bool set(const opj_image_comp_t& c) {
    if (!c.data || c.w < 1 || c.h < 1 || c.dx < 1 || c.dy < 1 || c.prec < 1 || c.prec > 31)
      return false;
    data = c.data, w = c.w, h = c.h, dx = c.dx, dy = c.dy, x0 = c.x0, y0 = c.y0;
    scale = 1.0f / static_cast<float>(int64_t(1) << c.prec);
    offset = c.sgnd ? static_cast<int32_t>(int64_t(1) << (c.prec - 1)) : 0;
    return true;
  }
  // The row of samples under absolute grid row gy, clamped to the component's rows.
  const OPJ_INT32* row(int64_t gy) const {
    return data + std::clamp<int64_t>(gy / dy - y0, 0, h - 1) * w;
  }
  // The sample of a row under absolute grid column gx.
  int64_t at(const OPJ_INT32* r, int64_t gx) const {
    return int64_t(r[std::clamp<int64_t>(gx / dx - x0, 0, w - 1)]) + offset;
  }
};

// What OpenJPEG takes to decode the picture: a plane of 32-bit samples for every component and,
// when the picture is cut in tiles, the planes of the tile it decodes.
uint64_t library_bytes(opj_codec_t* codec, const opj_image_t& hdr) {
  uint64_t planes = 0;
  for (uint32_t c = 0; c < hdr.numcomps; c++)
    planes += uint64_t(hdr.comps[c].w) * hdr.comps[c].h * sizeof(OPJ_INT32);
  uint64_t tile = 0;
  if (opj_codestream_info_v2_t* info = opj_get_cstr_info(codec)) {
    if (uint64_t(info->tw) * info->th > 1) {
      for (uint32_t c = 0; c < hdr.numcomps; c++) {
        const uint64_t dx = std::max<uint32_t>(hdr.comps[c].dx, 1);
        const uint64_t dy = std::max<uint32_t>(hdr.comps[c].dy, 1);
        tile += (info->tdx + dx - 1) / dx * ((info->tdy + dy - 1) / dy) * sizeof(OPJ_INT32);
      }
    }
    opj_destroy_cstr_info(&info);
  }
  return planes + tile;
}

}  // namespace

int load_j2k(int offset) {
  int format = 0;
  if (offset <= 0) {
    format = format_of(openfilename);
    if (format < 0) {
      say("decode format\n");
      err_unsupported_fileformat();
      return 0;
    }
  }
  OPJ_CODEC_FORMAT codec_format = OPJ_CODEC_J2K;
  if (format == 1) {
    codec_format = OPJ_CODEC_JP2;
  } else if (format == 2) {
    say("jpeg 2000 jpip\n");
    codec_format = OPJ_CODEC_JPT;
  } else if (format != 0) {
    say("unknown format\n");
    err_unsupported_fileformat();
    return 0;
  }
  const uint64_t start = offset > 0 ? static_cast<uint64_t>(offset) : 0;
  if (start >= bin_size) {
    bluescreen(kFailed);
    return 0;
  }

  opj_dparameters_t params;
  opj_set_default_decoder_parameters(&params);
  Decoder d;
  d.codec = opj_create_decompress(codec_format);
  if (!d.codec) return bluescreen(kFailed), 0;
  opj_set_info_handler(d.codec, info_callback, nullptr);
  opj_set_warning_handler(d.codec, warning_callback, stderr);
  opj_set_error_handler(d.codec, error_callback, stderr);
  if (!opj_setup_decoder(d.codec, &params)) return bluescreen(kFailed), 0;
  opj_codec_set_threads(d.codec, num_proc());

  Memory mem{bin_content + start, bin_size - start, 0};
  d.stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
  if (!d.stream) return bluescreen(kFailed), 0;
  opj_stream_set_user_data(d.stream, &mem, nullptr);
  opj_stream_set_user_data_length(d.stream, mem.size);
  opj_stream_set_read_function(d.stream, mem_read);
  opj_stream_set_skip_function(d.stream, mem_skip);
  opj_stream_set_seek_function(d.stream, mem_seek);

  if (!opj_read_header(d.stream, d.codec, &d.image) || !d.image || d.image->numcomps < 1) {
    bluescreen(kFailed);
    return 0;
  }
  const opj_image_t& hdr = *d.image;
  const int64_t W = int64_t(hdr.x1) - hdr.x0, H = int64_t(hdr.y1) - hdr.y0;
  if (W < 1 || H < 1 || W > kMaxSide || H > kMaxSide) {
    bluescreen(kFailed);
    return 0;
  }
  // The size is not measured against the data: code-blocks without data decode to zero, so a
  // flat picture of any size codes in a few bytes (opj_compress writes a grey one of 10000 x
  // 10000 in 141). The picture and what the library takes for it must fit in memory.
  if (img_check_memory(static_cast<int>(W), static_cast<int>(H), library_bytes(d.codec, hdr)))
    return 0;
  if (!opj_decode(d.codec, d.stream, d.image) || !opj_end_decompress(d.codec, d.stream)) {
    bluescreen(kFailed);
    return 0;
  }
  // The ICC profile is not used.
  const opj_image_t& image = *d.image;

  // Three components make a colour picture; fewer are grey. Every component used must be there.
  const int used = image.numcomps >= 3 ? 3 : 1;
  Plane planes[3];
  for (int c = 0; c < used; c++)
    if (!planes[c].set(image.comps[c])) return bluescreen(kFailed), 0;
  if (used == 1) planes[1] = planes[2] = planes[0];
  const bool sycc = image.color_space == OPJ_CLRSPC_SYCC && used == 3;

  if (img_alloc(static_cast<int>(W), static_cast<int>(H))) return 0;
  img_fill(static_cast<int>(W), static_cast<int>(H));
  float* o = img_content;
  for (int64_t y = 0; y < H; y++) {
    const int64_t gy = y + image.y0;
    const OPJ_INT32* rows[3] = {planes[0].row(gy), planes[1].row(gy), planes[2].row(gy)};
    for (int64_t x = 0; x < W; x++, o += 4) {
      const int64_t gx = x + image.x0;
      float r = planes[0].at(rows[0], gx) * planes[0].scale;
      float g = planes[1].at(rows[1], gx) * planes[1].scale;
      float b = planes[2].at(rows[2], gx) * planes[2].scale;
      if (sycc) {
        // Chroma centred on half the range.
        const float cb = g - 0.5f, cr = b - 0.5f, luma = r;
        r = luma + 1.402f * cr;
        g = luma - 0.344136f * cb - 0.714136f * cr;
        b = luma + 1.772f * cb;
      }
      o[0] = r, o[1] = g, o[2] = b, o[3] = 1.0f;
    }
  }
  image_post(static_cast<int>(W), static_cast<int>(H), 1);
  return 0;
}

}  // namespace dax
