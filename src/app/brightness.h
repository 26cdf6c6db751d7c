// Brightness and contrast of the view.
#pragma once

class Fl_Widget;

namespace dax {

void cb_contr(Fl_Widget*, void*);
void cb_Contr(Fl_Widget*, void*);
void cb_bright(Fl_Widget*, void*);
void cb_Bright(Fl_Widget*, void*);

}  // namespace dax
