// FITS and Cineon files.
#pragma once

namespace dax {

int load_fits();
int load_cin(int flag);

}  // namespace dax
