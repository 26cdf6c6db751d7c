#include "app/label_text.h"

namespace dax {

std::string label_text(const char* text, LabelKind kind) {
  std::string shown;
  if (!text) return shown;
  for (const char* c = text; *c; c++) {
    // A doubled mark draws once, wherever it stands: at the start, in the middle, at the end.
    if (*c == '@' && kind != LabelKind::title) shown += '@';
    if (*c == '&' && kind == LabelKind::button) shown += '&';
    shown += *c;
  }
  return shown;
}

}  // namespace dax
