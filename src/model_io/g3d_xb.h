// G3D and XB meshes. Stand-in until their readers are written.
#pragma once

namespace dax {

int OpenG3dFile(char* path);
int OpenXbFile(char* path);

}  // namespace dax
