// Screenshots, printing, the clipboard and the trash.
#pragma once

class Fl_Widget;

namespace dax {

void cb_screenshot(Fl_Widget*, void*);
void cb_copyclipboard_view(Fl_Widget*, void*);
void cb_pasteclipboard(Fl_Widget*, void*);
void cb_minimize(Fl_Widget*, void*);
void cb_copyclipboard(Fl_Widget*, void*);
void cb_print(Fl_Widget*, void*);
void cb_trash(Fl_Widget*, void*);

}  // namespace dax
