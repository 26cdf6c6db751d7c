// E57 point clouds and their pictures. Stand-in until the E57 reader is written.
#pragma once

namespace dax {

extern int e57_image_to_load;  // sub-image asked for last; load_e57

// Sub-images of the open file: 1 (the cloud) plus its pictures.
int get_e57_count();
int OpenE57File();

}  // namespace dax
