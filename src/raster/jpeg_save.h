// Saving the image as JPEG: 8-bit colour and grey files of the image as the view shows it at 1:1,
// at the quality jpg_qual, and 12-bit colour files of the stored samples.
#pragma once

class Fl_Widget;

namespace dax {

// Menu callbacks: the save chooser, then save_jpeg.
void cb_save_jpeg(Fl_Widget*, void*);
void cb_save_jpeg_bw(Fl_Widget*, void*);
// The save chooser, then save_jpeg12.
void cb_save_jpeg12(Fl_Widget*, void*);

// The command after the chooser, for the chosen path: ".jpg" appended unless the name ends in it
// (case ignored), the overwrite question, the whole image composed at 1:1 as the view shows it,
// written in colour (grey 0) or grey (grey 1). The view is restored whatever happens. Returns a
// SaveResult (raster/save_common.h).
int save_jpeg(const char* chosen, int grey);

// Writes w x h RGB bytes (rows from the top) to path as a JPEG: in colour, or with grey 1 as the
// grey jpeg_grey of each pixel. Failures are reported ("error saving jpeg"); nothing is left
// under the name then. Returns a SaveResult.
int write_jpeg(const char* path, const unsigned char* rgb, int w, int h, int grey);

// The 12-bit command after the chooser: the name rule and overwrite question of save_jpeg, then
// the stored samples of img_content (not the view) written by write_jpeg12. Returns a SaveResult.
int save_jpeg12(const char* chosen);

// Writes the R, G, B of w x h RGBA floats (rows from the top) to path as a 12-bit colour JPEG
// at the quality jpg_qual, each sample as jpeg12_sample gives it. Failures are reported ("error
// saving jpeg"); nothing is left under the name then. Returns a SaveResult.
int write_jpeg12(const char* path, const float* rgba, int w, int h);

// A stored value as the 12-bit saver writes it: v x 4080 truncated toward zero, within 0..4095
// (not a number gives 0).
inline unsigned short jpeg12_sample(float v) {
  const float s = v * 4080.0f;
  if (!(s > 0.0f)) return 0;
  if (s >= 4095.0f) return 4095;
  return static_cast<unsigned short>(s);
}

// The grey level the grey saver writes for a pixel.
inline unsigned char jpeg_grey(unsigned char r, unsigned char g, unsigned char b) {
  return static_cast<unsigned char>((3 * r + 5 * g + 2 * b) / 10);
}

}  // namespace dax
