// Radiance HDR and OpenEXR files. Both open the file again by its path, first put up an empty
// error screen that a decoded picture replaces, and report 0 (the dispatch counts them loaded).
#pragma once

#include <stdint.h>
#include <stdio.h>

namespace dax {

struct ByteReader;

int load_hdr();
int load_exr();

// What the Radiance header tells beyond the size (reset by RGBE_ReadHeader).
struct rgbe_header_info {
  int valid;
  char programtype[16];
  float gamma;
  float exposure;
};

// Reads the first 128 bytes of file: -1 when they do not start "#?" ("RGBE bad file format" on
// standard error), else 0, with *height after "-Y" and *width after "+X" when present.
int RGBE_ReadHeader(FILE* file, int* width, int* height, rgbe_header_info* info);
// height scanlines of width RGBE pixels from r as three floats a pixel; 0 on success, -1 when the
// data ends or is malformed (the pixels decoded so far stay).
int RGBE_ReadPixels_RLE(ByteReader* r, float* data, int width, int height);
// The largest value, the mean and the standard deviation (over n - 1) of n floats, in single
// precision; and the gain the tone mapping gives a largest value so many deviations up.
void hdr_statistics(const float* v, int64_t n, float* max, float* mean, float* sd);
float hdr_gain(float max, float sd);

}  // namespace dax
