// Shared steps of the GUI tests.
#pragma once

#include <vector>

namespace dax {

// Starts the viewer once in this process (start-up up to the shown window) and lets it draw.
void start_viewer_once();
// Runs pending events and waits a little so the X server has drawn everything.
void settle();
// The RGB pixels of a part of the main window as the screen shows them.
std::vector<unsigned char> read_window(int x, int y, int w, int h);

}  // namespace dax
