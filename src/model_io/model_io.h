// What the rest of the program uses of the model, point-cloud and vector formats: the load
// entries, the SVG and PostScript views, the 2-D zooms, the exporters and their settings.
#pragma once

class Fl_Widget;

namespace dax {

// Load entries: an image of the view size, the import, then the image is published. keep = 1
// reads the open file again for another view and keeps the camera.
void load_stl(int keep);
void load_xb(int keep);
void load_off(int keep);
void load_obj(int keep);
void load_pcd(int keep);
void load_pts(int keep);
void load_ptx(int keep);
void load_ply(int keep);
void load_xyz(int keep);
void load_dxf(int keep);
void load_svg(int keep);
void load_ps(int keep);
void load_stp(int keep);
void load_mypdb(int keep);
void load_g3d();
void load_nc();
void load_iso();
void load_sdf();
void load_hgt();
int load_las(int keep);         // 0 on success, 1 on failure
int load_e57(int k, int keep);  // k = -1 counts the items

extern int max_sdf_surface;      // surfaces of the lens-surface file; its reader
extern int current_sdf_surface;  // surface shown, from 0; the page keys
int OpenSdfFile(char* path, int mode);  // 0

void CloseSvgFile();
void ClosePsFile();

int ViewSvgFile(int w, int h, int margin, bool low_mem);
int ViewPsFile(int w, int h, int margin, bool low_mem);
void get_svg_point_of_interest(float* x, float* y);
void set_svg_point_of_interest(float x, float y);
void dxf_zoom();
void dxf_zoom_auto();
void dxf_zoom_1_1();

// Preferences read by the importers and views.
extern int show_dxf_inch;      // DXF coordinates in inches
extern float particle_radius;  // radius factor of point clouds, 0.2..8
extern int sdf_factor;         // refinement factor of lens-surface grids

// Shown by the information window.
extern int sdf_ncol, sdf_nrow;
extern double loading_time_only;

void cb_export_dxf(Fl_Widget*, void*);
void cb_export_ply(Fl_Widget*, void*);
void cb_export_pts(Fl_Widget*, void*);
void cb_export_svg(Fl_Widget*, void*);
void cb_export_nc(Fl_Widget*, void*);
void cb_reduce_pts(Fl_Widget*, void*);

}  // namespace dax
