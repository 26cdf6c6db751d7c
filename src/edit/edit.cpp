#include "edit/edit.h"

namespace dax {

bool edit_no_window = false;

}  // namespace dax
