// STL meshes, binary or ASCII, into the scene's triangle list.
#pragma once

#include <stdint.h>

namespace dax {

// Set by the load entry while the open STL is decoded again for another view: the reader then
// keeps the content registration and the perspective the user chose.
extern int stl_same_file;

// Reads the open file (bin_content) as STL; load_loaded when the mesh was read, load_failed when
// memory ran out or the points do not come out at three a triangle. The path is not read.
int OpenStlFile(char* path);

// 1 when the bytes are read as ASCII STL: a line feed in the first 80 bytes and "solid" starting
// within the first 257 bytes, unless the size is exactly that of a binary file of its count.
int stl_is_ascii(const unsigned char* data, uint64_t size);

}  // namespace dax
