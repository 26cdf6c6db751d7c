// DXF entity rasteriser. Stand-in until the DXF view is written: draws nothing.
#pragma once

namespace dax {

void DrawAbuf_dxf(int xc, int yc, int eye, int part, int count);

}  // namespace dax
