// The first picture of a big JPEG named on the command line: a reduced copy decoded on a thread of
// its own while the window is set up, drawn fitted in the image area as soon as the window shows,
// and replaced by the full open.
#pragma once

namespace dax {

// The file argument of the command line (the first argument that is not an option), or null.
const char* command_line_file(int argc, char** argv);

// Starts the reduced decode of path on a thread of its own. The decode waits for the view's size.
void first_picture_begin(const char* path);
// The view's size is known (start-up): the decode picks its scale for it.
void first_picture_view_size(int w, int h);
// 1 while a file given at start-up waits for its first picture: start-up skips the empty view's
// test image then.
int first_picture_pending();
// The empty view's background, in 8-bit RGB into uimage.
void first_picture_backdrop();
// Called with the file named in openfilename and its kind flags set, before its open: waits for
// the decode and, when the open will decode it as a JPEG and the copy was made, draws the copy
// fitted in the image area and shows the window. Returns 1 when the copy was drawn.
int first_picture_show();
// Gives up the decode (if any) and waits for its thread.
void first_picture_end();

}  // namespace dax
