#include "raster/jpeg.h"

#include "app/image.h"

namespace dax {

// Not written yet: the file shows "unsupported file format.".
int load_jpg(char, uint64_t, unsigned char*, uint64_t, int) {
  err_unsupported_fileformat();
  return 1;
}

int load_jpg12(int) {
  err_unsupported_fileformat();
  return 1;
}

}  // namespace dax
