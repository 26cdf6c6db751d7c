// Reading parts of an open file from several threads at once.
#pragma once

#include <stdint.h>
#include <stdio.h>

namespace dax {

// Reads up to `bytes` bytes of the open file fp from byte `offset` on into dst, without moving
// the stream's position (several threads may read parts of one file at once). Returns the number
// read: fewer at the file's end or on an error.
uint64_t read_at(FILE* fp, void* dst, uint64_t bytes, uint64_t offset);

}  // namespace dax
