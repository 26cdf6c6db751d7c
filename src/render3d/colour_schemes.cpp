#include "render3d/colour_schemes.h"

#include "render3d/render3d.h"

namespace dax {

int colSelection = 54;

void ColorUpdate() {}

}  // namespace dax
