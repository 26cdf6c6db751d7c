/*
 * Wires libjpeg to the readers and uses its header fields to judge a picture before decoding.
 * jpeg_error_setup installs handlers: an error formats its text, destroys the decompress object
 * and longjmps to the reader's setjmp; warnings are printed and trace messages dropped. After
 * jpeg_read_header, jpeg_frame_of copies the frame's size, sampling factors and coding mode into a
 * JpegFrame. jpeg_coefficient_bytes and jpeg_frame_exceeds_data then turn those figures into a
 * memory cost and a check against the bytes left for the scans.
 */
#include "raster/jpeg_lib.h"

#include <string.h>

#include <algorithm>

#include "core/terminal.h"
#include "raster/size_check.h"

namespace dax {

const char kJpegPrecision12[] = "Unsupported JPEG data precision 12";

namespace {

void my_error_exit(j_common_ptr ci) {
  JpegError* err = reinterpret_cast<JpegError*>(ci->err);
  (*ci->err->format_message)(ci, err->message);
  // The message is formatted first, while the object still exists; the object is freed here, so
  // the code after setjmp does not destroy it again.
  jpeg_destroy(ci);
  longjmp(err->env, strcmp(err->message, kJpegPrecision12) == 0 ? 12 : 2);
}

void my_warn_msg(j_common_ptr ci, int level) {
  if (level >= 0) return;  // trace messages
  char text[JMSG_LENGTH_MAX];
  (*ci->err->format_message)(ci, text);
  say("warning(%d): %s\n", level, text);
}

// The library's own way to show a message, kept for any path that still takes it.
void my_output_message(j_common_ptr ci) {
  char text[JMSG_LENGTH_MAX];
  (*ci->err->format_message)(ci, text);
  say_to(stderr, "%s\n", text);
}

uint64_t div_up(uint64_t a, uint64_t b) {
  return (a + b - 1) / b;
}

}  // namespace

void jpeg_error_setup(jpeg_decompress_struct* ci, JpegError* err) {
  ci->err = jpeg_std_error(&err->pub);
  err->pub.error_exit = my_error_exit;
  err->pub.emit_message = my_warn_msg;
  err->pub.output_message = my_output_message;
}

JpegFrame jpeg_frame_of(const jpeg_decompress_struct& ci) {
  JpegFrame f;
  f.width = static_cast<int>(ci.image_width), f.height = static_cast<int>(ci.image_height);
  f.components = ci.num_components;
  // The comp_info check keeps a header without component data from being read; factors past
  // kJpegMaxComponents stay 0.
  for (int k = 0; k < std::min(f.components, kJpegMaxComponents) && ci.comp_info; k++)
    f.h[k] = ci.comp_info[k].h_samp_factor, f.v[k] = ci.comp_info[k].v_samp_factor;
  f.progressive = ci.progressive_mode != 0;
  f.arithmetic = ci.arith_code != 0;
  return f;
}

uint64_t jpeg_coefficient_bytes(jpeg_decompress_struct* ci) {
  if (!jpeg_has_multiple_scans(ci)) return 0;
  uint64_t total = 0;
  for (int k = 0; k < ci->num_components; k++) {
    const jpeg_component_info& c = ci->comp_info[k];
    const uint64_t h = c.h_samp_factor > 0 ? c.h_samp_factor : 1;
    const uint64_t v = c.v_samp_factor > 0 ? c.v_samp_factor : 1;
    // Blocks are rounded up to whole multiples of the sampling factors. Example: 13 x 7 blocks
    // with factors 2 x 2 give 14 x 8 = 112 blocks of sizeof(JBLOCK) bytes each.
    total += (c.width_in_blocks + h - 1) / h * h * ((c.height_in_blocks + v - 1) / v * v) *
             sizeof(JBLOCK);
  }
  return total;
}

bool jpeg_frame_exceeds_data(const JpegFrame& f, uint64_t scan_bytes) {
  const int64_t pixels = static_cast<int64_t>(f.width) * f.height;
  // Zero or negative sizes and small pictures are never refused.
  if (f.width < 1 || f.height < 1 || pixels <= kDataCheckFloor) return false;
  if (f.arithmetic) return false;
  const int n = std::max(1, std::min(f.components, kJpegMaxComponents));
  int hmax = 1, vmax = 1;
  for (int k = 0; k < n; k++) hmax = std::max(hmax, f.h[k]), vmax = std::max(vmax, f.v[k]);
  // Each component's samples, then its blocks of 8 x 8 (those of a scan of that component alone:
  // an interleaved scan codes at least as many).
  const uint64_t bits_a_block = f.progressive ? 1 : 2;
  uint64_t bits = 0;
  for (int k = 0; k < n; k++) {
    // A subsampled component's size is rounded up. Example: width 1001, h 1, hmax 2 gives 501
    // columns, so div_up(501, 8) = 63 block columns.
    const uint64_t cw = div_up(uint64_t(f.width) * std::max(1, f.h[k]), uint64_t(hmax));
    const uint64_t ch = div_up(uint64_t(f.height) * std::max(1, f.v[k]), uint64_t(vmax));
    bits += f.lossless ? cw * ch : div_up(cw, 8) * div_up(ch, 8) * bits_a_block;
  }
  // The least bit count is rounded up to whole bytes before it is compared with the scan data.
  return (bits + 7) / 8 > scan_bytes;
}

}  // namespace dax
