// Elevation tiles (SRTM HGT, DEM). Stand-in until the elevation reader is written.
#pragma once

namespace dax {

int OpenHgtFile();

}  // namespace dax
