// ICO, CUR and icns files, and PNG streams found inside icon and bitmap files.
#pragma once

namespace dax {

// ICO and CUR: one entry of the directory (PNG, or a bitmap with its transparency mask). 1 only
// when the image cannot be had; every other failure is on the error screen.
int load_ico();
// icns: the picture the first element names (a PNG, a 128 x 128 run-length picture or a 48 x 48
// mask over a JPEG 2000 picture). 1 for a file that is not one or a picture that cannot be had.
int load_icns();
// A PNG signature at offset a (a > 0), or at any offset below 400 (a <= 0): its stream decoded to
// the end of the file into the image, every sample over 65535. 0 without a signature, else 1
// (also when the stream does not decode: the view then stays as it was).
int check_png(int a);

}  // namespace dax
