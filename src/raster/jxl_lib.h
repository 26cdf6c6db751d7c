// libjxl and its thread pool, loaded when the first JPEG XL file opens.
#pragma once

#include <string>

#include "platform/lazy_lib.h"

namespace dax {

extern LazyLib jxl_lib;          // libjxl: the decoder
extern LazyLib jxl_threads_lib;  // libjxl_threads: the runner of its parallel parts

// True when both libraries and every function the reader calls are there; else false with *why
// naming what is missing ("cannot load libjxl.so.0.7").
bool jxl_available(std::string* why);

}  // namespace dax
