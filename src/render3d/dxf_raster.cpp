#include "render3d/dxf_raster.h"

namespace dax {

void DrawAbuf_dxf(int, int, int, int, int) {}

}  // namespace dax
