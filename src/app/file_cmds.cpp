#include "app/file_cmds.h"

namespace dax {

// The open chooser is not written yet.
void cb_open_file(Fl_Widget*, void*) {}
void set_dxf_color7() {}

}  // namespace dax
