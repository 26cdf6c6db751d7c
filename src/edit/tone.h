// The tone commands of Tools > Color (invert, black and white, smooth, document enhancement, the
// brightness-range stretch) and the small pieces the histogram and edge commands share with them.
#pragma once

#include <stdint.h>

#include <functional>

namespace dax {

// Pixels of the current image when its block holds them all, else 0.
int64_t tone_pixels();

// Runs band(p, y0, y1) for p = 0..n-1 over rows h * p / n up to h * (p + 1) / n, with n =
// num_proc() (at least 1), each band on a worker thread of its own; returns when all are done.
// Returns n.
int tone_bands(int h, const std::function<void(int p, int y0, int y1)>& band);

// A working block of `bytes`, or null when it does not fit the memory the machine can give.
// Given back with big_free.
void* tone_alloc(uint64_t bytes);

// The document-enhancement curve of one stored value: 0 -> 0, 1 and above -> 1, darker ink and
// whiter paper in between.
float doc_enh_value(float v);

}  // namespace dax
