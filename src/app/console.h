// The Lua console.
#pragma once

class Fl_Widget;

namespace dax {

void cb_terminal(Fl_Widget*, void*);

}  // namespace dax
