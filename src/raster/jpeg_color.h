// Colour management of the JPEG readers: a picture decoded from a file that carries an ICC
// profile is converted from that profile to sRGB with Little CMS.
#pragma once

namespace dax {

// Sets the name used in colour-management messages ("jpgicc") and installs the Little CMS
// error log, which writes "[jpgicc]: <message>" to standard error. Runs once; later calls do
// nothing.
void jpeg_color_init();

// Converts channels 0..2 of the xres x yres picture in img_content from the profile embedded in
// the JPEG file held in the file buffer to sRGB; channel 3 is not touched. components is the
// file's component count; scale maps a value of 1.0 to the sample handed to the transform (254
// in the 8-bit reader, 255 in the 12-bit one). A file without a profile is left as it is, and so
// is a picture whose profile cannot be used: then a line "[jpgicc fatal error]: <why>" goes to
// standard error. Returns 0; 2 when the library failed on the file's markers (its message is then
// on the error screen).
int jpeg_icc_convert(int xres, int yres, int components, double scale);
// The same conversion by a profile the caller read from the file's markers (length bytes at
// profile; null does nothing): from RGB, or from CIELab when lab is set. Returns 0.
int jpeg_icc_convert_profile(int xres, int yres, int components, double scale, bool lab,
                             const unsigned char* profile, unsigned int length);

}  // namespace dax
