// File and view menu commands.
#pragma once

class Fl_Widget;

namespace dax {

void cb_open_file(Fl_Widget*, void*);

// Entry 7 of the DXF colours follows the 3-D background.
void set_dxf_color7();

}  // namespace dax
