// LAS and LAZ point clouds into the scene.
#pragma once

namespace dax {

int OpenLasFile(char* path);

// Test hook: when > 0, the number of points a file plausibly holds, in place of the estimate from
// its size: a larger count gets arrays of this size first, grown as points come.
extern int las_plausible_points;

}  // namespace dax
