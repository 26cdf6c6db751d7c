// The deblocking smoother of the JPEG readers: a 3 x 3 weighted filter on squared values whose
// strength follows the file's compression ratio.
#pragma once

namespace dax {

// One channel pass of the 8-bit reader. The working values are the squares of the colour channel
// being smoothed; the result goes into channel do_component.
struct SmoothPass {
  float* img;  // xres x yres RGBA floats
  int xres, yres;
  int do_component;  // 0 red, 1 green, 2 blue
  float k0;          // centre weight
  float limit;       // the smoothed value is blended in only below this difference
  // The working values, one float a pixel in rows of xres; null: channel 3 of img holds them.
  const float* work = nullptr;
};

// The 12-bit reader's twin: the plain weighted average, with a double centre weight.
struct SmoothPass12 {
  float* img;
  int xres, yres;
  int do_component;
  double k0;
  const float* work = nullptr;
};

// The strength for a ratio r of decoded samples to file bytes: k0 and limit of the 8-bit reader,
// and the 12-bit reader's k0.
void smooth_strength(double r, float* k0, float* limit);
double smooth_strength12(double r);

// Smooths the row band part of nparts (rows part*yres/nparts up to (part+1)*yres/nparts). The
// bands of one channel may run at the same time: each writes only its own rows of do_component
// and reads only the working values.
void smooth_comp(const SmoothPass& s, int part, int nparts);
void smooth_comp12(const SmoothPass12& s, int part, int nparts);

// The 8-bit reader's smoothing of the three colour channels of img (xres x yres RGBA floats) in one
// pass, on nparts row bands side by side: every channel comes out as smooth_comp makes it from the
// squares of the channel's values, and the alpha is not touched. Returns false, with img as it
// was, when the few rows of working space cannot be had.
bool smooth_rgb(float* img, int xres, int yres, float k0, float limit, int nparts);

// The plain square root of the working values into do_component, for every pixel.
void no_smooth(const SmoothPass& s);
void no_smooth12(const SmoothPass12& s);

}  // namespace dax
