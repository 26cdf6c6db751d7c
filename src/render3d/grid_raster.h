// Height-grid rasteriser. Stand-in until height grids are written: draws nothing.
#pragma once

namespace dax {

void DrawAbuf_quads(int xc, int yc, int eye, int part, int count);

}  // namespace dax
