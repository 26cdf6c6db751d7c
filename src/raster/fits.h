// FITS files: the primary data array as a grey image (or three planes as colour), scaled by the
// header keywords of several producers.
#pragma once

namespace dax {

int load_fits();

}  // namespace dax
