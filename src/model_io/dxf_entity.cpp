#include "model_io/dxf_entity.h"

namespace dax {

std::vector<dxf_entity_type> dxf_entity_list;

// The AutoCAD palette belongs to the application core; until the drawing views use it every
// index shows a neutral grey.
void dxf_aci_rgb(int, float* rgb) {
  rgb[0] = rgb[1] = rgb[2] = 0.5f;
}

}  // namespace dax
