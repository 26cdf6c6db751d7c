// E57 point clouds and their pictures, read from the file buffer.
#pragma once

namespace dax {

extern int e57_image_to_load;  // sub-image asked for last; load_e57

// Sub-images of the open file: 1 (the cloud) plus its pictures; 0 when it is no E57 file with
// a /data3D vector.
int get_e57_count();
// Reads sub-image e57_image_to_load: 0 cloud loaded, 101 loaded in part (memory or a damaged
// file), 4000 a picture was shown, -1 failure (on the error screen).
int OpenE57File();

// The reader's page buffer: 0 when allocated (or already held), 1 when it cannot be.
int alloc_e57_tmp_buffer();
void free_e57_tmp_buffer();
// Frees every buffer the reader holds.
void free_tmp_buffers();

}  // namespace dax
