// cairo: the filling and stroking of SVG drawings, loaded when the first one opens.
#pragma once

#include <string>

#include "platform/lazy_lib.h"

namespace dax {

extern LazyLib cairo_lib;  // libcairo.so.2

// True when the library and every function its user calls are there; else false with *why
// naming what is missing ("cannot load libcairo.so.2").
bool cairo_available(std::string* why);

}  // namespace dax
