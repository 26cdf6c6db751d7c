#include "edit/edit.h"

namespace dax {

// The tone, histogram and edge commands are not written yet; each does nothing.
void cb_bw(Fl_Widget*, void*) {}
void cb_invert(Fl_Widget*, void*) {}
void cb_smooth(Fl_Widget*, void*) {}
void cb_edge(Fl_Widget*, void*) {}
void cb_doc_enh(Fl_Widget*, void*) {}
void cb_mild_equalize(Fl_Widget*, void*) {}
void cb_min_max(Fl_Widget*, void*) {}
void cb_histogram(Fl_Widget*, void*) {}

}  // namespace dax
