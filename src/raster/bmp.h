// BMP files.
#pragma once

namespace dax {

int load_bmp();

}  // namespace dax
