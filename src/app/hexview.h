// The hex and text views of the open file.
#pragma once

namespace dax {

// The empty view's grey background gradient into fimage.
void do_clear();
// The hex view, composed and quantised into uimage.
void do_hexview();
// The text view, composed and quantised into uimage.
void do_textview();

}  // namespace dax
