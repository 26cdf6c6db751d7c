#include "core/filebuf.h"

#include <FL/fl_utf8.h>
#include <stdlib.h>
#include <string.h>

#include "core/status.h"
#include "platform/memory.h"

namespace dax {

unsigned char* bin_content;
uint64_t bin_size;
uint64_t bin_capacity;

void bin_clear() {
  big_free(bin_content);
  bin_content = nullptr;
  bin_size = bin_capacity = 0;
}

int bin_resize(uint64_t n) {
  if (n == 0) {
    bin_clear();
    return 0;
  }
  if (bin_content && n <= bin_capacity && bin_capacity / 2 < n) {
    bin_size = n;
    return 0;
  }
  bin_clear();
  bin_content = static_cast<unsigned char*>(big_alloc(n));
  if (!bin_content) {
    printf("allocation failed!\n");
    printf("   size: %u MBytes\n", static_cast<unsigned>(n >> 20));
    return 1;
  }
  bin_size = bin_capacity = n;
  return 0;
}

int bin_grow(uint64_t n) {
  if (n < bin_size) return 1;
  if (bin_content && n <= bin_capacity) {
    bin_size = n;
    return 0;
  }
  unsigned char* block = static_cast<unsigned char*>(big_alloc(n));
  if (!block) return 1;
  if (bin_size) memcpy(block, bin_content, bin_size);
  big_free(bin_content);
  bin_content = block;
  bin_size = bin_capacity = n;
  return 0;
}

int get_int2(int pos) {
  return bin_content[pos] | bin_content[pos + 1] << 8;
}
int get_int2o(int pos) {
  return bin_content[pos] << 8 | bin_content[pos + 1];
}

int get_int4(int pos) {
  uint32_t v = static_cast<uint32_t>(get_int2(pos)) | static_cast<uint32_t>(get_int2(pos + 2))
                                                          << 16;
  return static_cast<int>(v);
}

int get_int4o(int pos) {
  uint32_t v =
      static_cast<uint32_t>(get_int2o(pos)) << 16 | static_cast<uint32_t>(get_int2o(pos + 2));
  return static_cast<int>(v);
}

uint64_t get_int8(int pos) {
  return static_cast<uint32_t>(get_int4(pos)) |
         static_cast<uint64_t>(static_cast<uint32_t>(get_int4(pos + 4))) << 32;
}

uint64_t get_int8o(int pos) {
  return static_cast<uint64_t>(static_cast<uint32_t>(get_int4o(pos))) << 32 |
         static_cast<uint32_t>(get_int4o(pos + 4));
}

int find_strfix(int from, int to, const char* text, int len) {
  if (from > to || from < 0 || len < 0) return -1;
  for (int64_t p = from; p <= to; p++) {
    if (static_cast<uint64_t>(p) + static_cast<uint64_t>(len) > bin_size) return -1;
    if (memcmp(bin_content + p, text, static_cast<size_t>(len)) == 0) return static_cast<int>(p);
  }
  return -1;
}

static bool is_white(unsigned char c) {
  return c == 9 || c == 10 || c == 13 || c == 32;
}

void skip_white(uint64_t* pos) {
  while (*pos < bin_size && is_white(bin_content[*pos])) (*pos)++;
}

void skip_nonwhite(uint64_t* pos) {
  while (*pos < bin_size && !is_white(bin_content[*pos])) (*pos)++;
}

int do_save(const char* path) {
  FILE* f = fopen(path, "wb");
  if (!f) {
    set_status("cannot write file.");
    return 1;
  }
  size_t n = bin_size ? fwrite(bin_content, 1, bin_size, f) : 0;
  int closed = fclose(f);
  if (n != bin_size || closed != 0) {
    set_status("error writing file.");
    return 1;
  }
  set_status("saved file.");
  return 0;
}

FILE* dax_fopen(const char* path, const char* mode) {
  FILE* f = fl_fopen(path, mode);
  return f ? f : fopen(path, mode);
}

}  // namespace dax
