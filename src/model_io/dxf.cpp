#include "model_io/dxf.h"

#include "core/image.h"
#include "model_io/model_io.h"

namespace dax {

int OpenDxfFile(char*) {
  err_unsupported_fileformat();
  return 0;
}

void dxf_zoom() {}
void dxf_zoom_auto() {}
void dxf_zoom_1_1() {}

}  // namespace dax
