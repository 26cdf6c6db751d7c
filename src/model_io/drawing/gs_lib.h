// Ghostscript: the interpreter of PostScript files, loaded when the first one opens.
#pragma once

#include <string>

#include "platform/lazy_lib.h"

namespace dax {

extern LazyLib gs_lib;  // libgs.so.10

// True when the library and every function its user calls are there; else false with *why
// naming what is missing ("cannot load libgs.so.10").
bool gs_available(std::string* why);

}  // namespace dax
