// Camera raw files.
#pragma once

namespace dax {

int load_raw();

}  // namespace dax
