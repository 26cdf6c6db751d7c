#include "render3d/bond_raster.h"

namespace dax {

void DrawBondsA(int, int, int, int, int) {}
void DrawBondsA2(int, int, int, int, int) {}

}  // namespace dax
