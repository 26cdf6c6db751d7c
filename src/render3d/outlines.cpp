#include "render3d/outlines.h"

namespace dax {

void initToon() {}

}  // namespace dax
