#include "raster/png.h"

#include "app/image.h"

namespace dax {

// Not written yet: the file shows "unsupported file format.".
int load_png(int, int) {
  err_unsupported_fileformat();
  return 1;
}

}  // namespace dax
