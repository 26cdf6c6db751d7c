// PLY meshes and clouds. Stand-in until the PLY reader is written.
#pragma once

namespace dax {

int OpenPlyFile(char* path);

}  // namespace dax
