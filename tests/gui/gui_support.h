// Shared steps of the GUI tests.
#pragma once

#include <string>
#include <vector>

namespace dax {

// Starts the viewer once in this process (start-up up to the shown window) and lets it draw.
// Message boxes are recorded instead of shown (a modal box would wait for a click forever);
// everything else goes to the FLTK seam.
void start_viewer_once();
// The message boxes asked for since start-up.
std::vector<std::string>& gui_messages();
// Runs pending events and waits a little so the X server has drawn everything.
void settle();
// The RGB pixels of a part of the main window as the screen shows them.
std::vector<unsigned char> read_window(int x, int y, int w, int h);
// Opens path as the command line does and lets the window draw it (a test failure when the open
// does not run).
void open_in_viewer(const std::string& path);
// Runs the program exe with "-h" and returns what it writes on standard output up to and including
// the first text holding marker (all of it when marker never comes); the program is then ended.
std::string viewer_output_until(const std::string& exe, const std::string& marker);

}  // namespace dax
