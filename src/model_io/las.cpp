#include "model_io/las.h"

#include "app/image.h"

namespace dax {

int OpenLasFile(char*) {
  err_unsupported_fileformat();
  return 0;
}

}  // namespace dax
