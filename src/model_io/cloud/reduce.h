// Thinning a loaded point cloud, and the resize routine of the growable lists.
#pragma once

#include <stddef.h>

namespace dax {

// Resizes a block as realloc does; new_size 0 frees ptr and gives null. On failure the result is
// null and ptr is still the caller's, unchanged: callers keep their pointer and report it.
void* reallocate(void* ptr, size_t old_size, size_t new_size);

// Keeps every second point of the scene (0, 2, 4, ...) in place, with its group; the count
// halves, rounded down, and the point arrays shrink to it.
void reduce_points();

}  // namespace dax
