// PLY meshes and point clouds, ASCII or binary, into the scene.
#pragma once

namespace dax {

// Reads the open file (bin_content) as PLY: a mesh when it has faces, a point cloud (PTS content)
// when it has vertices only. 0 when read, and when the file is refused (the error screen says
// why); 1 when the triangle list could not be reserved; 9 when the points of a mesh could not be
// allocated. The path is not read.
int OpenPlyFile(char* path);

}  // namespace dax
