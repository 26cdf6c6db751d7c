#include "model_io/dxf_entity.h"

#include "app/file_cmds.h"

namespace dax {

std::vector<dxf_entity_type> dxf_entity_list;

void dxf_aci_rgb(int i, float* rgb) {
  const unsigned char* c = autocad_colors[i & 255];
  for (int k = 0; k < 3; k++) rgb[k] = c[k] / 255.0f;
}

}  // namespace dax
