// Stepping through the open file's folder, and the slideshow.
#pragma once

class Fl_Widget;

namespace dax {

extern int dia_show;  // 1 while the slideshow runs; set by the slideshow command
extern long long
    dia_time;  // clock of the last slideshow step; set by the command and the main loop

void cb_first(Fl_Widget*, void*);
void cb_prev(Fl_Widget*, void*);
void cb_next(Fl_Widget*, void*);
void cb_last(Fl_Widget*, void*);
void cb_next_round(Fl_Widget*, void*);
void cb_dia(Fl_Widget*, void*);

}  // namespace dax
