// File and view menu commands: the open and save choosers, "Raster Image", the stereo and
// perspective choices, and the DXF colour table.
#pragma once

#include <stdint.h>

#include <string>

class Fl_Widget;

namespace dax {

constexpr int kChosenPathMax = 400;  // the longest path a chooser may hand back

// DXF colours by AutoCAD colour index (RGB bytes); entry 7 follows the 3-D background
// (set_dxf_color7). Read by the renderer and the DXF reader and exporters.
extern unsigned char autocad_colors[256][3];

// Closes the current file and asks for the next one: openfilename then holds the chosen path or
// is empty.
void select_open();
// File > Open and the tool bar's open button.
void cb_open_file(Fl_Widget*, void*);
// Asks for a path to save to, proposing the open file's name with its 3-letter extension
// swapped for ext (3 letters, no dot). dst holds 401 bytes. 0 with the path in dst; 0 with dst
// untouched when the chooser could not be shown; 1 on cancel or a path over 400 characters.
int dlg_get_save_filename(char* dst, const char* ext);
// "Raster Image": the current 3-D or SVG view becomes an ordinary raster image.
void cb_to_image(Fl_Widget*, void*);
// The stereo (0 no, 1 cross, 2 parallel) and perspective (0, 1, 2, 3, 8, 9) radio items.
void cb_stereo(Fl_Widget*, void* mode);
void cb_persp(Fl_Widget*, void* mode);
// Entry 7 of autocad_colors: black on a light background (grey above 0.3), else white.
void set_dxf_color7();

// The choosers' path rules, apart from the dialogs.
// The save proposal: name, with its last three characters replaced by ext when the fourth
// character from the end is '.'.
std::string propose_save_name(const char* name, const char* ext);
// Applies a save chooser's result (0 picked, 1 cancelled, -1 failed) and path to dst; returns
// what dlg_get_save_filename returns.
int take_save_path(int result, const char* path, char* dst);
// 1 when an open chooser's pick is taken: result 0 and a path of 1..400 characters.
int open_path_taken(int result, const char* path);

// Alpha of a rendered xres x yres image from the coverage of the double-size object-id buffers
// (rows bottom-up, axres ids a row): the share of non-zero ids among the 2 x 2 ids under each
// pixel. With stereo > 0 the right half of the image reads the second eye's buffer a2.
void coverage_alpha(float* img, int xres, int yres, const uint32_t* a, const uint32_t* a2,
                    int axres, int ayres, int stereo);

// The file chooser dialog: the type, title, filter and preset path; returns 0 with the path,
// 1 on cancel, -1 on failure. The native chooser unless a test replaced it.
struct FileChooserRequest {
  bool save;
  const char* title;
  const char* filter;
  const char* preset;
};
extern int (*run_file_chooser)(const FileChooserRequest& request, std::string* path);

}  // namespace dax
