// Bond rasteriser of the wire style. Stand-in until the molecule display is written: no bonds
// are drawn.
#pragma once

namespace dax {

void DrawBondsA(int xc, int yc, int pitch, int eye, int half);
void DrawBondsA2(int xc, int yc, int pitch, int eye, int half);

}  // namespace dax
