// Changing the view of the open file, Reload and Close.
#pragma once

#include <stdint.h>

class Fl_Widget;

namespace dax {

// The view chooser's callback: switches the side bar's button set when the hex view is left or
// entered, and decodes the open file again in the form the new view needs.
void cb_choice(Fl_Widget*, void*);
// File > Reload: opens the same file again, keeping the zoom and pan of a raster image.
void cb_reload(Fl_Widget*, void*);
// File > Close: empty buffer, 1 x 1 image, empty scene, the empty kind; title "dax-view".
void cb_close(Fl_Widget*, void*);
// Closes the open SVG or PostScript document; nothing for other kinds.
void CloseCurrentFile();

// The readers the view change and Reload call. They start as the real entries; tests replace
// them to see which reader runs with which arguments.
struct ViewChangeCalls {
  int (*load_jpg)(char reset, uint64_t offset, unsigned char* data, uint64_t size, int part);
  int (*load_jpg12)(int reset);
  void (*load_pts)(int keep);
  void (*load_pcd)(int keep);
  void (*load_ply)(int keep);
  void (*load_stl)(int keep);
  void (*load_xb)(int keep);
  void (*load_off)(int keep);
  void (*load_ptx)(int keep);
  void (*load_xyz)(int keep);
  void (*load_mypdb)(int keep);
  void (*load_obj)(int keep);
  void (*load_svg)(int keep);
  void (*load_ps)(int keep);
  void (*load_dxf)(int keep);
  void (*load_stp)(int keep);
  void (*load_iso)();
  void (*load_nc)();
  void (*load_sdf)();
  void (*load_g3d)();
  void (*load_hgt)();
  int (*load_las)(int keep);
  int (*load_e57)(int k, int keep);
  int (*do_interpret)(int reset, int render);
  double (*do_open)(int reset, int render, int refresh);
};
extern ViewChangeCalls view_change_calls;  // the real entries; replaced by tests only

}  // namespace dax
