// OFF meshes into the scene's triangle list.
#pragma once

namespace dax {

// Reads the open file as OFF; 0 when read, 1 when memory for the mesh could not be had.
int OpenOffFile(char* path);

}  // namespace dax
