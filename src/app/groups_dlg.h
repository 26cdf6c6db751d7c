// The groups, channels and background dialog: one check button per named group of a scene (the
// layers of a drawing, the chains of a molecule, the scans of a point cloud), or for a raster
// image its colour and alpha channels, the ground behind transparent pixels, and an alpha mask
// or a background picture loaded from another file.
#pragma once

#include <string>

class Fl_Widget;
class Fl_Window;

namespace dax {

// The group face's layout for n groups at row height r: columns, buttons per column, column
// width and window size.
struct GroupsLayout {
  int columns;
  int rows;
  int column_w;
  int win_w, win_h;
};
GroupsLayout groups_layout(int n, int r);
// "Layers", "Chains", "Channels" or "Groups" for the open content.
const char* groups_title();

// "Layers...", "Scans", "Chains" and "Channels": builds and shows the dialog.
void cb_groups(Fl_Widget*, void*);
// A group button (data: its position in the sorted list), "All" and "None".
void cb_btn(Fl_Widget* w, void* data);
void groups_all();
void groups_none();
// Shows or hides the group at sorted position i, then draws the scene again.
void set_group_shown(int i, int shown);
// Hides the group named "aux" (the About window opens with it hidden).
void deactivate_aux();

// A channel button (data 0 red, 1 green, 2 blue, 3 alpha) and the ground radio buttons.
void cb_btn_rgb(Fl_Widget* w, void* data);
void cb_btn_black();
void cb_btn_gray();
void cb_btn_white();
// The alpha row: invert, flatten over the ground (black 0, gray 0.7, white 1), opaque, and a
// grey mask from another file laid on the top-left corner.
void apply_invert();
void apply_alpha();
void clear_alpha();
void load_alpha();
// The background row: drop the picture, or load one from another file.
void cb_clear_bkg();
void load_bkg();

// Pixel passes on img_content (every valid pixel).
void invert_alpha_pass();
void flatten_alpha_pass(float ground);
// Alpha of pixel (x, y) = mask[y * a + x] inside the a x b mask, else 1.
void mask_alpha_pass(const float* mask, int a, int b);

// Decodes another raster file into img_content while the open file stays open: its buffer,
// name, kind flags, content kind, pictures and metadata are put back afterwards. img_content
// then holds the other file's picture (image_xres x image_yres). 0 on success; 1 when the file
// cannot be read or has no raster reader (the image is untouched); 2 when it does not decode
// (the image is then undefined).
int decode_other_raster(const std::string& path);

// "Close": destroys the dialog.
void cancel_groups_view();
// The open dialog, or null (for tests).
Fl_Window* groups_window();

}  // namespace dax
