// Information, help and licence windows.
#pragma once

class Fl_Widget;

namespace dax {

void cb_help(Fl_Widget*, void*);
void cb_licensing(Fl_Widget*, void*);
void cb_about(Fl_Widget*, void*);
void cb_info(Fl_Widget*, void*);

}  // namespace dax
