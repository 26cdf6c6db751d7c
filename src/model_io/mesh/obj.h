// Wavefront OBJ meshes into the scene's triangle list.
#pragma once

namespace dax {

// Reads the open file (bin_content) as Wavefront OBJ: vertices, faces (fan-triangulated, negative
// indices counted from the end) and material colours. Always 0; problems go to the console.
int OpenObjFile(char* path);

}  // namespace dax
