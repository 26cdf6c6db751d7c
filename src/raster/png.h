// PNG files.
#pragma once

namespace dax {

int load_png(int mode, int reset);

}  // namespace dax
