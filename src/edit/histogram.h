// The brightness histogram of the current image (linear light, on row bands), its window and the
// mild histogram enhancement.
#pragma once

namespace dax {

// Counts the pixels of the current image into count bins of the linear brightness
// srgb2lin(0.3 R + 0.59 G + 0.11 B): bin = brightness * count truncated, at most count - 1; zero,
// negative and NaN brightness count in bin 0. total becomes the number of pixels counted. Returns
// 0, or 1 (bins and total untouched) when there is no image, count < 1 or the working table
// cannot be had.
int get_histogram(unsigned long long* bins, int count, unsigned long long& total);

// Closes the histogram window (its "Close" button and close box).
void cancel_hist_view();

}  // namespace dax
