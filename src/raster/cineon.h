// Kodak Cineon files: 8- and 10-bit RGB of the common packing.
#pragma once

namespace dax {

// 0, or 1 when the image store refused the size; the flag is not used.
int load_cin(int flag);

}  // namespace dax
