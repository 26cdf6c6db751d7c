#include "app/folder.h"

namespace dax {

int dia_show;
long long dia_time;

// Folder stepping is not written yet; the buttons do nothing.
void cb_first(Fl_Widget*, void*) {}
void cb_prev(Fl_Widget*, void*) {}
void cb_next(Fl_Widget*, void*) {}
void cb_last(Fl_Widget*, void*) {}
void cb_next_round(Fl_Widget*, void*) {}
void cb_dia(Fl_Widget*, void*) {}

}  // namespace dax
