// LAS and LAZ point clouds. Stand-in until the LAS reader is written.
#pragma once

namespace dax {

int OpenLasFile(char* path);

}  // namespace dax
