// Edge detection: the brightness gradient at two scales, thresholds from the distribution of the
// gradient strengths, thinning, hysteresis and a three-level line drawing (Tools > Color > "Edge"
// and "Illustration").
#pragma once

namespace dax {

// |b - a| folded into 0..pi.
double d_ang(double a, double b);

// The gradient of the brightness table lum (w x h, row-major) on num_proc() row bands: its
// magnitude into mag and its direction sector (0 right, 2 down, 4 left, 6 up, odd the diagonals)
// into sector. Returns 0, or 1 when the working rows cannot be had (nothing written then).
int edge_gradients(const float* lum, int w, int h, float* mag, unsigned char* sector);

// The high and low thresholds from the 400-bin histogram of the normalised magnitudes of a w x h
// image.
void edge_limits(const unsigned long long* bins, int w, int h, float* high, float* low);

}  // namespace dax
