// LAS and LAZ point clouds into the scene.
#pragma once

namespace dax {

int OpenLasFile(char* path);

}  // namespace dax
