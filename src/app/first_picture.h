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
// 1 from the start of a file given at start-up until its open: start-up does not compose the
// empty view then (the open composes the view); first_picture_redraw stands in for it.
int first_picture_pending();
// Once the copy shows: the view's background in uimage with the copy fitted in it, and the image
// area redrawn (after the view's size changed while first_picture_pending).
void first_picture_redraw();
// Called with the file named in openfilename and its kind flags set, before its open: waits for
// the decode and, when the open will decode it as a JPEG and the copy was made, draws the copy
// fitted in the image area and shows the window. Returns 1 when the copy was drawn; it then stays
// until first_picture_end.
int first_picture_show();
// Gives up the decode (if any), waits for its thread and lets the copy go (after the open). When
// no copy was shown, the view gets the empty view's background.
void first_picture_end();

}  // namespace dax
