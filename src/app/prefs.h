// The Preferences dialog.
#pragma once

class Fl_Widget;

namespace dax {

extern int print_min_border;  // "Min. Border": pages printed without margin; the dialog

void cb_options(Fl_Widget*, void*);

}  // namespace dax
