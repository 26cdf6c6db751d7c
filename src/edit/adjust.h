// The adjustment dialogs (gamma, sharpen, overlay, red eye, flatten) and their effects. Each
// effect reads the undo copy img_backup and writes R, G and B of img_content, so applying a new
// value never compounds with the one before; alpha is never touched. Without an undo copy of the
// current size an effect does nothing.
#pragma once

class Fl_Button;
class Fl_Check_Button;
class Fl_Slider;
class Fl_Window;

namespace dax {

// Sharpening: each channel b becomes b + c (b - m) / (1 - c), clamped to 0..1, m the mean of the
// copy over the 5 x 5 neighbourhood inside the image with weights (|dy| + 1)(|dx| + 1). Rows are
// split into min(max(num_proc(), 1), 4) bands on threads.
void sharpen_correction(float c);
// The contrast S-curve about c: b < c gives b^2 / c, b > c gives 1 - (1 - b)^2 / (1 - c),
// clamped to 0..1 (NaN ends as 0).
void overlay_correction(double c);
// The inverse curve: b < c gives sqrt(b c), b > c gives 1 - sqrt((1 - b)(1 - c)), clamped to
// 0..1; a value with no real root (b below 0 or above 1, or NaN) ends as 0.
void flatten_correction(double c);

// The widgets of the open dialog, all null while none is open (tests drive them).
struct AdjustWidgets {
  Fl_Window* window;
  Fl_Slider* slider;
  Fl_Check_Button* update_view;
  Fl_Button* ok;
  Fl_Button* cancel;
};
AdjustWidgets adjust_widgets();

}  // namespace dax
