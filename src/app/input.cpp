#include "app/input.h"

#include <FL/Enumerations.H>
#include <FL/Fl_Choice.H>

#include "app/layout.h"

namespace dax {

int global_ctrlz_state;

// Input handling is not written yet: the image area takes no gestures, and of the keys only
// Escape is used (so that it never closes the main window).
int MyBox::handle(int event) {
  return Fl_Box::handle(event);
}

int handle_key_down(int key) {
  return key == FL_Escape ? 1 : 0;
}

void menubar_cb(Fl_Widget*, void*) {}

void mouse_cb(Fl_Widget* w, void*) {
  if (w) set_mouse(static_cast<Fl_Choice*>(w)->value());
}

}  // namespace dax
