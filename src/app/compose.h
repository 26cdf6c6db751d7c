// Frame composition: the view frame `fimage` composed from the current image at a zoom row.
#pragma once

namespace dax {

extern float* fimage;  // the view frame, width x height RGBA floats; alloc_fimage, realloc_fimage

// The view background: rows get (RBACK + t, GBACK + t, BBACK + t) with t = DBACK * (1 - y/height).
constexpr float RBACK = 0.5411765f;
constexpr float GBACK = 0.5411765f;
constexpr float BBACK = 0.5568628f;
constexpr float DBACK = 0.05f;

// Composes fimage from img_content at the given zoom row.
int image2frame(int row);

}  // namespace dax
