// OBJ and OFF meshes. Stand-in until their readers are written.
#pragma once

namespace dax {

int OpenObjFile(char* path);
int OpenOffFile(char* path);

}  // namespace dax
