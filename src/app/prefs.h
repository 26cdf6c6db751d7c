// The Preferences dialog.
#pragma once

class Fl_Widget;

namespace dax {

void cb_options(Fl_Widget*, void*);

}  // namespace dax
