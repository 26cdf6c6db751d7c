// JPEG files: the 8-bit reader, its metadata and the 12-bit reader.
#pragma once

#include <stdint.h>

namespace dax {

int load_jpg(char reset, uint64_t offset, unsigned char* data, uint64_t size, int part);
int load_jpg12(int reset);

}  // namespace dax
