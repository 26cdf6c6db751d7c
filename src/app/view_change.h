// Changing the view of the open file, Reload and Close.
#pragma once

class Fl_Widget;

namespace dax {

void cb_choice(Fl_Widget*, void*);
void cb_reload(Fl_Widget*, void*);

}  // namespace dax
