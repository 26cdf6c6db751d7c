// Bond rasteriser of the wire style: every bond as a thin band carrying the depth of a stick
// around its axis, then a wider halo band behind it with negative ids. Two copies with their own
// scan tables draw the lower and the upper half of the rows at once.
#pragma once

namespace dax {

// Draw all bonds into the rows of one half of the id buffer of the eye (half 0 the rows
// 0 .. use_y / 2 - 1, half 1 the rest, any other value all rows) and into the depth buffer.
void DrawBondsA(int xc, int yc, int pitch, int eye, int half);
void DrawBondsA2(int xc, int yc, int pitch, int eye, int half);

}  // namespace dax
