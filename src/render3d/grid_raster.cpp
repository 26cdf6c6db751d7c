#include "render3d/grid_raster.h"

namespace dax {

void DrawAbuf_quads(int, int, int, int, int) {}

}  // namespace dax
