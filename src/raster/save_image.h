// Savers of the stored image (16-bit PNG, 16-bit grey PNG, BMP with 11/11/10-bit fields) and of
// the view as the screen shows it (8-bit PNG).
#pragma once

class Fl_Widget;

namespace dax {

// Menu callbacks: the save chooser, then the matching save_* command below.
void cb_save_capture_view(Fl_Widget*, void*);
void cb_save_16(Fl_Widget*, void*);
void cb_save_16_bw(Fl_Widget*, void*);
void cb_save_bmp(Fl_Widget*, void*);

// The commands after the chooser, for the chosen path: the extension ("png" or "bmp") appended
// unless the name already ends in it (case ignored), the overwrite question, then the file.
// Samples are trunc(v * 65535) in single precision after clamping to 0..1 (not a number: 0).
// Each returns a SaveResult (raster/save_common.h).
// img_content as a 16-bit RGBA PNG.
int save_16(const char* chosen);
// The grey of img_content, trunc((R + G + B) * 21845) clamped to 0..65535, as a 16-bit grey PNG.
int save_16_bw(const char* chosen);
// img_content as a 32-bit BMP with bit fields: red 11 bits, green 11, blue 10, no alpha. Images
// whose file would exceed 4 GiB are refused with a message.
int save_bmp_deep(const char* chosen);
// The view (uimage, width x height) exactly as shown, as an 8-bit RGBA PNG with alpha 255.
int save_capture_view(const char* chosen);

}  // namespace dax
