// The 12-bit JPEG codec's module (dax_jpeg12.so): what it gives, a table of plain functions.
#pragma once

#include "raster/jpeg12_codec.h"

namespace dax {

// jpeg12_decode and jpeg12_encode as the module does them.
struct Jpeg12Module {
  int (*decode)(const unsigned char* data, uint64_t size, const Jpeg12Header& h, uint16_t* out,
                char* msg, size_t cap);
  int (*encode)(const uint16_t* rgb, int w, int h, int quality, std::vector<unsigned char>* out,
                char* msg, size_t cap);
};

// The module's file name, and the name of its one exported function, which returns its table.
constexpr const char* kJpeg12ModuleFile = "dax_jpeg12.so";
constexpr const char* kJpeg12ModuleEntry = "dax_jpeg12_module";

}  // namespace dax
