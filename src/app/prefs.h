// The Preferences dialog: the JPEG save quality, the display colour space, printing without a
// border, and the renderer's and readers' settings. Settings live in memory only.
#pragma once

class Fl_Widget;
class Fl_Window;

namespace dax {

extern int rgb_mode_back;     // colour space the dialog last applied: 0 standard, 1 advanced
extern int print_min_border;  // "Min. Border": pages printed without margin; the dialog
extern int show_3d_axes;      // the coordinate-axes setting the dialog last applied

// The texts of the number fields as the dialog reads them: quality 1..100 (truncated), radius
// factor 0.2..8. Text that does not parse reads as 0; the clamps run in double, so huge and
// not-a-number texts give a bound.
int quality_from_text(const char* text);
float radius_from_text(const char* text);

// What the dialog's controls hold when "Close" is pressed.
struct PrefsState {
  const char* quality = "";      // "Jpeg Quality (1..100): "
  const char* rgb = "standard";  // "RGB Space: "
  int min_border = 0;            // "Min. Border"
  int axes = 0;                  // "Show Coordinate Axes"
  int stl_uni = 0;               // "stl uni color"
  int inch = 0;                  // "inch"
  int contours = 0;              // "Contours"
  const char* radius = "";       // "Particle radius factor: "
  int toe_in = 0;                // "Toe-in"
};

// Opening a dialog of type 0..5 (the menu entry's user data): notes the contour and inch settings
// the redraws compare with, and whether the "stl uni color" box is offered (type 3, STL content).
void options_begin(int options_type);
// Applies a closing dialog's state in the fixed order, with only the steps its type has.
void options_apply(const PrefsState& s);

// "Preferences" (Ctrl+comma): builds and shows the dialog of type data (0..5).
void cb_options(Fl_Widget*, void* data);
// "Close" of the three layouts: apply, then destroy the dialog. "Cancel" and the close box
// destroy it without applying anything.
void close_options_empty_view();
void close_options_image_view();
void close_options_view();
void cancel_options_view();

// The open dialog, or null (for tests).
Fl_Window* options_window();

}  // namespace dax
