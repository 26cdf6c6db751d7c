// Frames of MPEG-1 video.
#pragma once

namespace dax {

int load_mpg(int frame, int* got);

}  // namespace dax
