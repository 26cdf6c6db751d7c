// Frames of MPEG-1 video through libmpeg2, decoded from the file buffer: a video elementary
// stream, or the first video stream of a system stream (packs, system header and packets around
// it), which is taken out of its packets first. Frames are numbered in display order from the
// group and picture headers: a group starts one after the last decoded picture (two after a
// bidirectional one), a picture is its group's start plus its temporal reference. Each request
// decodes from the start of the stream up to the frame asked for; the Y, U and V planes of that
// frame become RGB, each chroma plane placed by its own size (4:2:0, 4:2:2 or 4:4:4).
#include "raster/mpeg.h"

#include <inttypes.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <new>
#include <vector>

extern "C" {
#include <mpeg2dec/mpeg2.h>
}

#include "core/bytes.h"
#include "core/filebuf.h"
#include "core/image.h"
#include "core/load_result.h"
#include "core/terminal.h"
#include "raster/size_check.h"

namespace dax {
namespace {

constexpr int kLastFrame = 1000;  // frames above this are never reached
constexpr int kRefused = 2;  // decode_mpeg: the picture size was refused (the error screen says)

// The fewest bytes an intra-coded macroblock takes, rounded down: its address, its type and the DC
// terms of its six blocks come to 19 bits in a DC-only picture (30 in a picture of flat colour).
// The first picture a stream shows is intra-coded, so the data after a sequence header holds at
// least this much for every macroblock of its picture size.
constexpr uint64_t kBytesPerMacroblock = 2;

// One request's hand-over state.
struct Request {
  int frame_no = 0;
  bool have_planes = false;
  bool image_ok = false;  // the image was allocated at the last sequence header
  int xres = 0, yres = 0;
};

struct Decoder {
  mpeg2dec_t* dec = mpeg2_init();
  ~Decoder() {
    if (dec) mpeg2_close(dec);
  }
};

// A sequence header: the image for its picture size.
void cb_transfer_dimensions(Request* r, int w, int h) {
  r->xres = w, r->yres = h;
  r->image_ok = img_alloc(w, h) == 0;
  if (!r->image_ok) {
    say("mem err\n");
    return;
  }
  img_fill(w, h);
}

// The planes of the requested frame: Y into R, G and B, then U into G and V into B. A chroma
// sample covers 2 x 2 pixels in 4:2:0, 2 x 1 in 4:2:2 and one pixel in 4:4:4; rows are the
// planes' stored widths apart.
void cb_transfer_yuv(Request* r, const mpeg2_sequence_t* seq, const mpeg2_fbuf_t* fbuf) {
  if (r->have_planes || !r->image_ok) return;
  const uint8_t *y = fbuf->buf[0], *u = fbuf->buf[1], *v = fbuf->buf[2];
  if (!y || !u || !v) return;
  const unsigned ys = seq->width, cs = seq->chroma_width;
  if (static_cast<unsigned>(r->xres) > seq->width || static_cast<unsigned>(r->yres) > seq->height)
    return;
  const int sx = seq->chroma_width < seq->width ? 1 : 0;
  const int sy = seq->chroma_height < seq->height ? 1 : 0;
  for (int row = 0; row < r->yres; row++)
    for (int x = 0; x < r->xres; x++) {
      float* p = img_content + array4(r->xres, row, x);
      const float l = y[static_cast<size_t>(row) * ys + x] / 255.0f;
      const size_t c = static_cast<size_t>(row >> sy) * cs + (x >> sx);
      p[0] = l, p[1] = u[c] / 255.0f, p[2] = v[c] / 255.0f, p[3] = 1.0f;
    }
  r->have_planes = true;
}

// ---- System streams ----------------------------------------------------------------------------

constexpr int kPackStart = 0xBA, kSystemHeader = 0xBB, kProgramEnd = 0xB9;

// Position of the next 00 00 01 at or after pos, or n.
uint64_t next_prefix(const unsigned char* d, uint64_t n, uint64_t pos) {
  while (pos + 3 <= n) {
    const void* z = memchr(d + pos, 0, n - pos);
    if (!z) return n;
    pos = static_cast<uint64_t>(static_cast<const unsigned char*>(z) - d);
    if (pos + 3 > n) return n;
    if (d[pos + 1] == 0 && d[pos + 2] == 1) return pos;
    pos++;
  }
  return n;
}

// Whether the data is a system stream: its first start code is a pack header.
bool is_system_stream(const unsigned char* d, uint64_t n) {
  const uint64_t p = next_prefix(d, n, 0);
  return p + 3 < n && d[p + 3] == kPackStart;
}

// Where the payload of a video packet begins, after the header fields of an MPEG-1 packet (up to
// 16 stuffing bytes, the decoder buffer size, no time stamp, PTS, or PTS and DTS) or of an MPEG-2
// one (flags and a header length); 0 when the header is malformed.
uint64_t payload_start(const unsigned char* d, uint64_t end, uint64_t pos) {
  ByteReader h(d, end, pos);
  int c = h.u8();
  for (int k = 0; c == 0xFF && k < 16; k++) c = h.u8();
  if ((c & 0xC0) == 0x80) {
    h.u8();
    h.skip(h.u8());
  } else {
    if ((c & 0xC0) == 0x40) {
      h.u8();
      c = h.u8();
    }
    if ((c & 0xF0) == 0x20)
      h.skip(4);
    else if ((c & 0xF0) == 0x30)
      h.skip(9);
    else if (c != 0x0F)
      return 0;
  }
  return h.fail ? 0 : h.pos;
}

// The payloads of the first video stream (0xE0..0xEF) of a system stream, in order. Packs and
// system headers are passed over by their sizes, packets of other streams (audio, padding,
// private data) by their lengths; bytes that are none of these are searched for the next start
// code. A packet cut off by the end of the file gives what it holds.
void demux_video(const unsigned char* d, uint64_t n, std::vector<uint8_t>* es) {
  int video = -1;
  uint64_t pos = 0;
  for (;;) {
    pos = next_prefix(d, n, pos);
    if (pos + 4 > n) return;
    const int id = d[pos + 3];
    pos += 4;
    if (id == kProgramEnd) return;
    if (id == kPackStart) {
      // MPEG-1: 8 bytes of clock and rate; MPEG-2: 10, the last naming up to 7 stuffing bytes.
      if (pos < n && (d[pos] & 0xC0) == 0x40)
        pos += pos + 10 <= n ? 10 + (d[pos + 9] & 7) : 10;
      else
        pos += 8;
      continue;
    }
    if (id < kSystemHeader) continue;  // not a packet: look further
    if (pos + 2 > n) return;
    const uint64_t end = std::min<uint64_t>(pos + 2 + (d[pos] << 8 | d[pos + 1]), n);
    pos += 2;
    if (id >= 0xE0 && id <= 0xEF && (video < 0 || id == video)) {
      video = id;
      const uint64_t at = payload_start(d, end, pos);
      if (at) es->insert(es->end(), d + at, d + end);
    }
    pos = end;
  }
}

// Runs the decoder over the stream from its start until frame r->frame_no was handed over.
// 0 when the decode ran; 1 on a decoder error; kRefused when a sequence header claims a picture
// larger than the data after it can code.
int decode_mpeg(Request* r, const uint8_t* data, uint64_t size) {
  Decoder d;
  if (!d.dec) return 12;
  const mpeg2_info_t* info = mpeg2_info(d.dec);
  mpeg2_buffer(d.dec, const_cast<uint8_t*>(data), const_cast<uint8_t*>(data) + size);
  // A sequence end behind the data completes the stream's last picture (the decoder knows a
  // picture is whole only when the next start code has come).
  uint8_t end_code[8] = {0, 0, 1, 0xB7, 0, 0, 1, 0xB7};
  bool end_given = false;
  int base = 0;            // the group's first frame
  int current = base - 2;  // number of the picture being decoded
  bool last_b = true;      // the last picture was bidirectional (so the first group starts at 0)
  bool pending = false;    // a picture header came and its picture is not yet complete
  bool started = false;    // a sequence header was read
  int seq_w = -1, seq_h = -1;  // the picture size of the last sequence header
  for (;;) {
    switch (mpeg2_parse(d.dec)) {
      case STATE_BUFFER:
        if (end_given) return 0;  // the stream ended
        end_given = true;
        mpeg2_buffer(d.dec, end_code, end_code + sizeof end_code);
        break;
      case STATE_SEQUENCE: {
        const int w = static_cast<int>(info->sequence->picture_width);
        const int h = static_cast<int>(info->sequence->picture_height);
        // A new size is checked against the data after the header (a macroblock of 256 pixels
        // for every kBytesPerMacroblock bytes) before the decoder makes its frames and the image
        // is allocated; a header repeated later in the stream has been checked already.
        if (w != seq_w || h != seq_h) {
          const uint64_t left = static_cast<uint64_t>(std::max(mpeg2_getpos(d.dec), 0));
          if (exceeds_data(w, h, left / kBytesPerMacroblock * 256)) return kRefused;
          seq_w = w, seq_h = h;
        }
        cb_transfer_dimensions(r, w, h);
        started = true;
        break;
      }
      case STATE_GOP:
        if (pending) break;
        base = current + (last_b ? 2 : 1);
        break;
      case STATE_PICTURE:
        if (!started || !info->current_picture) break;
        current = base + static_cast<int>(info->current_picture->temporal_reference % 1024);
        last_b = (info->current_picture->flags & PIC_MASK_CODING_TYPE) == PIC_FLAG_CODING_TYPE_B;
        pending = true;
        if (current > kLastFrame) return 0;
        break;
      case STATE_SLICE:
      case STATE_END:
      case STATE_INVALID_END:
        if (pending && info->current_fbuf && info->sequence && current == r->frame_no) {
          cb_transfer_yuv(r, info->sequence, info->current_fbuf);
          return 0;  // stop right after the requested frame
        }
        pending = false;
        break;
      case STATE_INVALID:
        return 1;
      default:
        break;
    }
  }
}

}  // namespace

int load_mpg(int frame, int* got) {
  Request r;
  r.frame_no = frame;
  const uint8_t* data = bin_content;
  uint64_t size = bin_content ? bin_size : 0;
  std::vector<uint8_t> es;  // the video stream of a system stream
  if (size > 0 && is_system_stream(data, size)) {
    try {
      demux_video(data, size, &es);
    } catch (const std::bad_alloc&) {
      es.clear();
    }
    data = es.data(), size = es.size();
  }
  for (;;) {
    r.have_planes = false;
    const int decoded = size > 0 ? decode_mpeg(&r, data, size) : 0;
    if (decoded == kRefused) return load_failed;
    if (decoded != 0) say("error: decode_mpeg\n");
    if (r.have_planes) break;
    if (frame != 0 || r.frame_no >= 9) {
      char text[48];
      snprintf(text, sizeof text, "no frame %d", r.frame_no + 1);
      bluescreen(text);
      return load_failed;
    }
    r.frame_no++;  // a first open tries frames 0 to 9
  }
  *got = r.frame_no;
  for (float *p = img_content, *end = p + static_cast<int64_t>(r.xres) * r.yres * 4; p < end;
       p += 4) {
    const double y = p[0], u = p[1] - 0.5, v = p[2] - 0.5;
    auto clamp = [](double x) { return static_cast<float>(x < 0 ? 0 : x > 1 ? 1 : x); };
    p[0] = clamp(y + 1.14 * v);
    p[1] = clamp(y - 0.395 * u - 0.581 * v);
    p[2] = clamp(y + 2.032 * u);
  }
  image_post(r.xres, r.yres, 1);
  return load_loaded;
}

}  // namespace dax
