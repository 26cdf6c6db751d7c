// Data built into the program from data/ (data/embed.cmake): the licence texts of the libraries
// it links and the GPS window's world map.
#pragma once

namespace dax {

// One embedded file: its bytes, followed by a 0 that size does not count.
struct EmbeddedFile {
  const char* name;
  const unsigned char* data;
  unsigned long size;
};

extern const EmbeddedFile licence_files[];  // the licence texts, by library name; generated
extern const int licence_file_count;        // entries of licence_files; generated

// The world map: a baseline JPEG of 682 x 341 pixels with 3 components (checked by the build).
extern const unsigned char earth_jpg[];
extern const unsigned long earth_jpg_len;

}  // namespace dax
