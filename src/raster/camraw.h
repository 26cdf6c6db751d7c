// Camera raw files (nef, cr2, dng, raf, orf, rw2, arw) through LibRaw.
#pragma once

#include <libraw/libraw_datastream.h>
#include <stdint.h>

namespace dax {

// 0 loaded; 1 failed: not a raw file LibRaw knows ("Cannot decode file %s" on standard error,
// the image unchanged), or a decode error (on the error screen).
int load_raw();
int main_dcraw(const char* path);

// The bytes LibRaw reads, a block in memory (the file buffer). Positions outside it never fault:
// single bytes give -1, block reads give 0xFF bytes (the request is reported as filled), line
// reads copy nothing.
class MemoryStream : public LibRaw_abstract_datastream {
 public:
  MemoryStream(const unsigned char* data, uint64_t size) : data_(data), size_(data ? size : 0) {}
  int valid() override { return 1; }
  int read(void* out, size_t size, size_t count) override;
  // SEEK_SET and SEEK_CUR move anywhere; SEEK_END returns 1 when the position is not inside.
  int seek(INT64 offset, int whence) override;
  // The position, or -1 outside 0..size.
  INT64 tell() override;
  INT64 size() override;
  int get_char() override;
  // As fgets: up to n - 1 bytes, through a line feed or a zero byte, always terminated.
  char* gets(char* s, int n) override;
  int scanf_one(const char* format, void* value) override;
  int eof() override;
  void* make_jas_stream() override { return nullptr; }

 private:
  const unsigned char* data_;
  uint64_t size_;
  int64_t pos_ = 0;
};

}  // namespace dax
