// G3D ("%GOM-3DH") indexed-triangle meshes into the scene's triangle list.
#pragma once

namespace dax {

// Reads the open file (bin_content) as G3D; 0 when read, 1 when the header is refused (the reason
// goes to the console).
int OpenG3dFile(char* path);

}  // namespace dax
