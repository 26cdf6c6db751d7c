// Camera raw files through LibRaw, which reads the file buffer through our memory stream: a
// fixed pipeline (default white balance, AHD demosaic, sRGB, gamma 0.45 / 4.5, white at the
// 99th percentile) and the 16-bit output, upright, into the float image.
#include "raster/camraw.h"

#include <libraw/libraw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>

#include "core/filebuf.h"
#include "core/image.h"
#include "core/load_result.h"
#include "core/openfile.h"
#include "core/status.h"
#include "core/terminal.h"
#include "core/wait_pointer.h"
#include "platform/memory.h"

namespace dax {

INT64 MemoryStream::size() {
  return static_cast<int64_t>(size_);
}

int MemoryStream::read(void* out, size_t size, size_t count) {
  unsigned char* o = static_cast<unsigned char*>(out);
  const uint64_t want = static_cast<uint64_t>(size) * count;
  uint64_t taken = 0;
  for (uint64_t i = 0; i < want; i++) {
    const int64_t at = pos_ + static_cast<int64_t>(i);
    if (at >= 0 && static_cast<uint64_t>(at) < size_) {
      o[i] = data_[at];
      taken++;
    } else {
      o[i] = 0xFF;
    }
  }
  pos_ += static_cast<int64_t>(taken);
  // The request is reported as filled: the bytes past the end read as 0xFF.
  return static_cast<int>(count);
}

int MemoryStream::seek(INT64 offset, int whence) {
  if (whence == SEEK_SET) {
    pos_ = offset;
  } else if (whence == SEEK_CUR) {
    pos_ += offset;
  } else {
    pos_ = static_cast<int64_t>(size_) + offset;
    return pos_ >= 0 && static_cast<uint64_t>(pos_) < size_ ? 0 : 1;
  }
  return 0;
}

INT64 MemoryStream::tell() {
  return pos_ >= 0 && static_cast<uint64_t>(pos_) <= size_ ? pos_ : -1;
}

int MemoryStream::get_char() {
  if (pos_ < 0 || static_cast<uint64_t>(pos_) >= size_) return -1;
  return data_[pos_++];
}

char* MemoryStream::gets(char* s, int n) {
  if (n < 1 || pos_ < 0 || static_cast<uint64_t>(pos_) >= size_) return nullptr;
  int k = 0;
  while (k < n - 1 && static_cast<uint64_t>(pos_) < size_) {
    const unsigned char c = data_[pos_++];
    s[k++] = static_cast<char>(c);
    if (c == '\n' || c == 0) break;
  }
  s[k] = 0;  // always terminated
  return s;
}

int MemoryStream::scanf_one(const char* format, void* value) {
  // A number of at most 31 characters after white space, as fscanf's "%d" or "%f" reads it.
  while (pos_ >= 0 && static_cast<uint64_t>(pos_) < size_ &&
         strchr(" \t\r\n", data_[pos_]) != nullptr && data_[pos_] != 0)
    pos_++;
  char text[32];
  int k = 0;
  while (k < 31 && pos_ >= 0 && static_cast<uint64_t>(pos_) + k < size_ &&
         strchr("+-.0123456789eE", data_[pos_ + k]) != nullptr && data_[pos_ + k] != 0) {
    text[k] = static_cast<char>(data_[pos_ + k]);
    k++;
  }
  text[k] = 0;
  if (k == 0) return pos_ >= 0 && static_cast<uint64_t>(pos_) < size_ ? 0 : -1;
  char* end = nullptr;
  if (strcmp(format, "%d") == 0)
    *static_cast<int*>(value) = static_cast<int>(strtol(text, &end, 10));
  else
    *static_cast<float*>(value) = strtof(text, &end);
  if (end == text) return 0;
  pos_ += end - text;
  return 1;
}

int MemoryStream::eof() {
  return pos_ < 0 || static_cast<uint64_t>(pos_) >= size_;
}

namespace {

// Fixed settings of the pipeline.
void set_params(libraw_output_params_t* p) {
  p->user_qual = 3;  // AHD
  p->threshold = 1.0f;
  for (double& a : p->aber) a = 1.0;
  p->use_camera_wb = 0;
  p->use_auto_wb = 0;
  p->output_color = 1;  // sRGB
  p->output_bps = 16;
  p->gamm[0] = 0.45;
  p->gamm[1] = 4.5;
  p->no_auto_bright = 0;
  p->auto_bright_thr = 0.01f;
  p->half_size = 0;
  p->highlight = 0;
  p->med_passes = 0;
  p->use_fuji_rotate = 1;
  p->shot_select = 0;
}

// LibRaw's messages, worded as its own handlers word them.
void raw_data_error(void*, const char* file, const int offset) {
  if (offset < 0)
    say_to(stderr, "%s: Unexpected end of file\n", file ? file : "unknown file");
  else
    say_to(stderr, "%s: data corrupted at %d\n", file ? file : "unknown file", offset);
}
void raw_memory_error(void*, const char* file, const char* where) {
  say_to(stderr, "%s: Out of memory in %s\n", file ? file : "unknown file", where);
}

struct Image {
  libraw_processed_image_t* p = nullptr;
  ~Image() {
    if (p) LibRaw::dcraw_clear_mem(p);
  }
};

}  // namespace

int main_dcraw(const char* path) {
  MemoryStream stream(bin_content, bin_size);  // outlives LibRaw, which reads it to the end
  std::unique_ptr<LibRaw> raw(new (std::nothrow) LibRaw(0));
  if (!raw) {
    say("memory error (init img)\n");
    return load_failed;
  }
  raw->set_dataerror_handler(raw_data_error, nullptr);
  raw->set_memerror_handler(raw_memory_error, nullptr);
  set_params(&raw->imgdata.params);
  int err = raw->open_datastream(&stream);
  if (err != LIBRAW_SUCCESS || !raw->imgdata.idata.raw_count) {
    say_to(stderr, "Cannot decode file %s\n", path);
    return load_failed;
  }
  // Sensor data no file of this size could hold (a damaged size, or data cut off) would only be
  // decoded from 0xFF fill: no raw format packs more than 16 samples into a byte.
  const libraw_image_sizes_t& s = raw->imgdata.sizes;
  if (static_cast<uint64_t>(s.raw_width) * s.raw_height > 16 * static_cast<uint64_t>(bin_size)) {
    char text[96];
    snprintf(text, sizeof text, "image too large for its data: %d x %d", s.raw_width, s.raw_height);
    bluescreen(text);
    return load_failed;
  }
  // The image and LibRaw's working copies (the sensor samples and four samples a pixel) must
  // fit before the work starts.
  const uint64_t working = static_cast<uint64_t>(s.raw_width) * s.raw_height * 2 +
                           static_cast<uint64_t>(s.width) * s.height * 8 * 2;
  if (img_check_memory(s.width, s.height, working)) return load_failed;

  Image out;
  err = raw->unpack();
  if (err == LIBRAW_SUCCESS) err = raw->dcraw_process();
  if (err == LIBRAW_SUCCESS) out.p = raw->dcraw_make_mem_image(&err);
  if (err != LIBRAW_SUCCESS || !out.p || out.p->type != LIBRAW_IMAGE_BITMAP || out.p->bits != 16 ||
      (out.p->colors != 1 && out.p->colors != 3) ||
      out.p->data_size < static_cast<uint64_t>(out.p->width) * out.p->height * out.p->colors * 2) {
    char text[160];
    snprintf(text, sizeof text, "%s: %s", path,
             err != LIBRAW_SUCCESS ? libraw_strerror(err) : "unsupported output");
    bluescreen(text);
    return load_failed;
  }
  const int w = out.p->width, h = out.p->height, n = out.p->colors;
  if (img_alloc(w, h)) {
    say("res: %d x %d\n", w, h);
    say("memory error (init img)\n");
    return load_failed;
  }
  const uint16_t* q = reinterpret_cast<const uint16_t*>(out.p->data);
  float* o = img_content;
  const float scale = 1.0f / 65536;
  for (uint64_t i = 0; i < static_cast<uint64_t>(w) * h; i++, q += n, o += 4) {
    // One sample a pixel (a monochrome sensor) is grey.
    o[0] = q[0] * scale;
    o[1] = q[n == 3 ? 1 : 0] * scale;
    o[2] = q[n == 3 ? 2 : 0] * scale;
    o[3] = 1.0f;
  }
  image_post(w, h, 1);
  return load_loaded;
}

int load_raw() {
  WaitPointer wait;
  return main_dcraw(openfilename);
}

}  // namespace dax
