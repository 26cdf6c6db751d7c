// GIO, which moves files to the Trash, loaded the first time one is moved.
#pragma once

#include <string>

#include "platform/lazy_lib.h"

namespace dax {

extern LazyLib gio_lib;  // libgio-2.0.so.0

// True when the library and every function the Trash calls are there; else false with *why
// naming what is missing ("cannot load libgio-2.0.so.0").
bool gio_available(std::string* why);

}  // namespace dax
