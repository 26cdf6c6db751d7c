// Mouse and keyboard input of the main window and its image area.
#pragma once

#include <FL/Fl_Box.H>

class Fl_Widget;

namespace dax {

// The image area: shows the view and takes the mouse.
class MyBox : public Fl_Box {
 public:
  MyBox(int x, int y, int w, int h, const char* label = nullptr) : Fl_Box(x, y, w, h, label) {}
  int handle(int event) override;
};

extern int global_ctrlz_state;  // 3 while the renderer shows its drawing rate; the Ctrl+Z key

// A key press of the main window; returns 1 when the key was used.
int handle_key_down(int key);
void menubar_cb(Fl_Widget*, void*);
void mouse_cb(Fl_Widget*, void*);

}  // namespace dax
