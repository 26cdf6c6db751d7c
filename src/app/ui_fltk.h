// The user-interface seam filled with FLTK: what the viewer installs.
#pragma once

namespace dax {

// Installs the FLTK implementation of the seam.
void install_fltk_ui();

// A question box with "Yes" and "No", as wide as its question (wrapped only when the question is
// wider than the screen): "No" is the default (Enter); Escape and the close box answer "No".
// 0 for Yes, 1 for No.
int fltk_yesno(const char* question);

}  // namespace dax
