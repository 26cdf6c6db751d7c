#include "edit/edit.h"

namespace dax {

// The adjustment dialogs are not written yet; each does nothing.
void cb_redeye_dlg(Fl_Widget*, void*) {}
void cb_gamma_dlg(Fl_Widget*, void*) {}
void cb_sharpen_dlg(Fl_Widget*, void*) {}
void cb_overlay_dlg(Fl_Widget*, void*) {}
void cb_flatten_dlg(Fl_Widget*, void*) {}

}  // namespace dax
