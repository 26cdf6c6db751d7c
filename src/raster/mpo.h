// MPO files: the pictures of a multi-picture JPEG.
#pragma once

namespace dax {

int load_mpo(int k);

}  // namespace dax
