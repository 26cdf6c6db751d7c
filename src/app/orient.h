// The JPEG orientation window: another EXIF orientation for the open JPEG, shown at once and
// saved byte for byte as a new file.
#pragma once

class Fl_Widget;
class Fl_Button;
class Fl_Window;

namespace dax {

extern Fl_Window* rot_window;  // the window while shown; cb_jpeg_orientation

// The radio buttons' labels and tooltips, for the orientations 1..8 (index v - 1).
extern const char* const orientation_labels[8];
extern const char* const orientation_tips[8];

// The "Orientation" button of the information window: "No orientation flag found in file."
// without a tag, else the window.
void cb_jpeg_orientation();
// A radio button: the orientation is the digit after the "&" of its label.
void button_cb(Fl_Button* b, void*);
// "Save as": asks for a new name and writes the file buffer there.
void orientation_save();
// "Close" (and the close box).
void cancel_rot_view(Fl_Widget*, void*);

// Writes orientation v (1..8) into the open JPEG's orientation byte of the file buffer, decodes
// the buffer again keeping zoom and pan, and refreshes the view. 0 when done; 1 when refused: no
// orientation tag, its byte outside the buffer, v outside 1..8, or another operation running.
int set_jpeg_orientation(int v);

// Writes the whole file buffer to path as a new file; an existing file is never replaced.
// 0 when written ("saved file." on the status line); 1 when path exists ("file does exist!" in a
// message box); 2 when it cannot be created or written (the status line says which, and a
// partly written file is removed).
int save_buffer_as_new(const char* path);

}  // namespace dax
