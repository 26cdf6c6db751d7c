// Test helpers for the display pipeline without a window.
#pragma once

#include <vector>

namespace dax {

// Makes the view w x h with its frame, 8-bit view and error lines (as start-up does).
void make_view(int w, int h);

// A w x h x 4 frame of one value in every colour channel and alpha 1.
std::vector<float> flat_frame(int w, int h, float v);

}  // namespace dax
