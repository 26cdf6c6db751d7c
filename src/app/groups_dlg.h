// The groups, channels and background dialog.
#pragma once

class Fl_Widget;

namespace dax {

void cb_groups(Fl_Widget*, void*);

}  // namespace dax
