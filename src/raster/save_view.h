// Savers of the image as the view shows it at 1:1 (PNG, TGA, BMP, PPM; JPEG through the JPEG
// savers) and the dithered bitmap of the stored image (PBM).
#pragma once

class Fl_Widget;

namespace dax {

// The formats of cb_save_true's user data.
enum TrueFormat {
  kTruePng = 0,  // PNG, 8-bit RGBA
  kTruePbm = 1,  // PBM P4, the stored image dithered
  kTrueJpeg = 2,
  kTrueTga = 3,  // TGA, 24-bit, rows bottom-up
  kTrueBmp = 4,  // BMP, 24-bit, rows bottom-up
  kTruePpm = 5,  // PPM P6
};

// Menu callback of Export > TrueColor and "png 8bit...": the save chooser for the format in the
// user data, then save_true.
void cb_save_true(Fl_Widget*, void* format);

// The command after the chooser. A name without a three-letter extension gets "." and the
// format's extension; a name ending in another extension (upper case included) writes nothing.
// JPEG follows save_jpeg's rules instead. Then the overwrite question, and the file: the whole
// image composed at 1:1 as the view shows it, or for PBM the stored image dithered. Sizes the
// format cannot hold are refused with a message. The view is restored whatever happens. Returns
// a SaveResult (raster/save_common.h).
int save_true(const char* chosen, int format);

}  // namespace dax
