// XB indexed-triangle meshes into the scene's triangle list.
#pragma once

namespace dax {

// Reads the open file (bin_content) as XB; 0 when read, 1 when memory for the mesh could not be
// had.
int OpenXbFile(char* path);

}  // namespace dax
