// TGA, Sun raster and SGI files.
#pragma once

namespace dax {

int load_targa();
int load_sun();
int load_rgb();

}  // namespace dax
