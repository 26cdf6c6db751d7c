#include "app/groups_dlg.h"

namespace dax {

// The dialog is not written yet.
void cb_groups(Fl_Widget*, void*) {}

}  // namespace dax
