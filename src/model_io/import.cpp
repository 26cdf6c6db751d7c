#include "model_io/import.h"

#include <stdio.h>

#include "core/bytes.h"
#include "core/content.h"
#include "core/display.h"
#include "core/filebuf.h"
#include "core/filekind.h"
#include "core/image.h"
#include "core/load_result.h"
#include "core/openfile.h"
#include "core/status.h"
#include "core/terminal.h"
#include "core/ui.h"
#include "model_io/cloud/e57.h"
#include "model_io/cloud/las.h"
#include "model_io/cloud/pointclouds.h"
#include "model_io/drawing/dxf.h"
#include "model_io/drawing/gcode.h"
#include "model_io/drawing/ps.h"
#include "model_io/drawing/svg.h"
#include "model_io/grid/hgt.h"
#include "model_io/mesh/g3d.h"
#include "model_io/mesh/obj.h"
#include "model_io/mesh/off.h"
#include "model_io/mesh/ply.h"
#include "model_io/mesh/stl.h"
#include "model_io/mesh/xb.h"
#include "model_io/model_io.h"
#include "model_io/molecule/molecule.h"
#include "render3d/camera.h"
#include "render3d/frame.h"
#include "render3d/navigate.h"
#include "render3d/overlays.h"
#include "render3d/raster_dispatch.h"

namespace dax {

int UseTrackball;

namespace {

// ---- The importers, one row per render mode
// ------------------------------------------------------

int import_hgt(char*) {
  if (OpenHgtFile() == 0) return 0;
  say("error loading hgt\n");
  cursor_default();
  return 1;
}
int import_molecule(char* path) {
  OpenMolFile(0, path, 0);
  return 0;
}
int import_e57(char*) {
  return OpenE57File();
}
// LAS clouds are shown without perspective; any failure counts as 1.
int import_las(char* path) {
  set_persp(persp_off);
  return OpenLasFile(path) ? 1 : 0;
}
// Importers whose result old_render does not hand on.
template <int (*F)(char*)>
int quiet(char* path) {
  F(path);
  return 0;
}

struct ImportRow {
  int mode;            // the render_mode
  int trackball;       // the trackball turns the view (else the two-angle turn, toe-in stereo)
  int (*open)(char*);  // the importer; what old_render returns
};

// clang-format off
const ImportRow import_rows[] = {
  {render_hgt,      0, import_hgt},
  {render_molecule, 1, import_molecule},
  {render_stl,      0, OpenStlFile},
  {render_stp,      1, quiet<OpenStpFile>},
  {render_xb,       0, OpenXbFile},
  {render_off,      0, OpenOffFile},
  {render_nc,       0, quiet<OpenNcFile>},
  {render_obj,      1, quiet<OpenObjFile>},
  {render_pcd,      1, quiet<OpenPcdFile>},
  {render_pts,      1, quiet<OpenPtsFile>},
  {render_ptx,      1, quiet<OpenPtxFile>},
  {render_e57,      1, import_e57},
  {render_las,      1, import_las},
  {render_ply,      1, OpenPlyFile},
  {render_g3d,      0, quiet<OpenG3dFile>},
  {render_dxf,      0, quiet<OpenDxfFile>},
  {render_svg,      0, quiet<OpenSvgFile>},
  {render_ps,       0, OpenPsFile},
  {render_xyz,      1, quiet<OpenXYZFile>},
};
// clang-format on

}  // namespace

int old_render(char* path, int mode) {
  plot_unit_inch = &show_dxf_inch;
  ClientX = screen_x = width;
  ClientY = screen_y = height;
  show_surface = 0;
  // Lens surfaces keep the camera the fit of the previous scene left.
  if (mode == render_sdf) {
    DoInit();
    UseTrackball = 0;
    toe_in = 1;
    OpenSdfFile(path, 0);
    return 0;
  }
  // A drawing's flat view (top view, plot perspective) stays with the drawing: the 3-D view it
  // took over comes back for the next 3-D file.
  const bool drawing =
      mode == render_nc || mode == render_dxf || mode == render_svg || mode == render_ps;
  if (!drawing) resume_3d_view();
  have_persp = 1;
  persp_plain = 0;
  AUTO_PERSP = auto_persp_default;
  AutoZoom(AUTO_PERSP);  // on the scene as it still stands
  DoInit();
  if (drawing) hold_3d_view();
  for (const ImportRow& row : import_rows) {
    if (row.mode != mode) continue;
    UseTrackball = row.trackball;
    toe_in = !row.trackball;
    return row.open(path);
  }
  say("ERROR: unhandled render mode\n");
  return 0;
}

// ---- The load-entry contract ----------------------------------------------------------------

namespace {

// The camera values a re-decode for another view keeps.
struct SavedView {
  float clip, cam, magn;
  int dx, dy;
};

SavedView save_view() {
  return SavedView{ClipDist, camera_pos, magn_user, dispX, dispY};
}

void restore_view(const SavedView& v) {
  ClipDist = v.clip, camera_pos = v.cam, magn_user = v.magn, dispX = v.dx, dispY = v.dy;
  PaintNew(0, 0, 0, 0);
}

// The canvas of the view size; 1 when it cannot be had (img_alloc reported it).
int make_canvas() {
  if (img_alloc(width, height)) return 1;
  img_fill(width, height);
  return 0;
}

// Publishes the canvas. An importer that put the error screen in its place (an image of another
// size) has published that already.
void post_canvas() {
  if (img_allocated >= static_cast<int64_t>(width) * height) image_post(width, height, 1);
}

bool starts_with(const char* text, int len) {
  return find_strfix(0, 0, text, len) == 0;
}

// The usual road of an entry: saved view, canvas, import, view back, publish. -1 when no canvas.
// The frames the import's steps ask for are drawn once, for the view it leaves (hold_frames).
int load_common(int mode, int keep) {
  SavedView v = save_view();
  if (make_canvas()) return -1;
  hold_frames();
  int r = old_render(openfilename, mode);
  if (keep) restore_view(v);
  release_frames();
  post_canvas();
  return r;
}

}  // namespace

void load_stl(int keep) {
  if (bin_size < 90) {
    bluescreen("");
    return;
  }
  // The dispatch enters the STL kind before the reader runs: only keep tells the reader that
  // the open file is decoded again for another view.
  stl_same_file = keep != 0;
  const int r = load_common(render_stl, keep);
  stl_same_file = 0;
  if (r > 0) set_status_mem_err();
}

void load_obj(int keep) {
  load_common(render_obj, keep);
}

void load_off(int keep) {
  if (!(bin_size > 21 && starts_with("OFF", 3))) {
    err_unsupported_fileformat();
    return;
  }
  if (load_common(render_off, keep) > 0) set_status_mem_err();
}

void load_xb(int keep) {
  ByteReader c = bin_reader();
  uint32_t w[5];
  for (uint32_t& v : w) v = c.u32le();
  if (!(bin_size > 21 && w[0] <= 4 && w[1] == 32 && w[2] == 12 && w[3] <= 20000000 &&
        w[4] <= 20000000)) {
    err_unsupported_fileformat();
    return;
  }
  if (load_common(render_xb, keep) > 0) set_status_mem_err();
}

void load_g3d() {
  load_common(render_g3d, 0);
}

void load_ply(int keep) {
  SavedView v = save_view();
  if (make_canvas()) return;
  if (!(bin_size > 16 && find_strfix(0, 10, "ply", 3) >= 0 &&
        find_strfix(0, 15, "format", 6) >= 0)) {
    bluescreen("not a ply file!");
    return;
  }
  hold_frames();
  int r = old_render(openfilename, render_ply);
  if (keep) restore_view(v);
  release_frames();
  post_canvas();
  if (r) set_status_mem_err();
}

void load_stp(int keep) {
  if (bin_size < 30) return;
  if (!starts_with("ISO-10303-21", 12)) {
    err_unsupported_fileformat();
    return;
  }
  load_common(render_stp, keep);
}

void load_mypdb(int keep) {
  load_common(render_molecule, keep);
  if (mol_note[0]) set_status(mol_note);  // publishing the view cleared the status line
}

void load_xyz(int keep) {
  load_common(render_xyz, keep);
}

void load_pcd(int keep) {
  load_common(render_pcd, keep);
}
void load_pts(int keep) {
  load_common(render_pts, keep);
}
void load_ptx(int keep) {
  load_common(render_ptx, keep);
}

int load_e57(int sub_image, int keep) {
  const int n = get_e57_count();
  if (sub_image == -1) return n;
  if (sub_image < 0 || sub_image >= n) return load_failed;
  e57_image_to_load = sub_image;
  SavedView v = save_view();
  if (!(bin_size >= 48 && starts_with("ASTM-E57", 8))) return load_failed;
  if (make_canvas()) return load_out_of_memory;
  int r = old_render(openfilename, render_e57);
  if (r == load_picture_shown) return load_loaded;
  if (keep) restore_view(v);
  post_canvas();
  if (r == load_partial) {
    set_status("memory error: only loaded in part!");
    ui->check();
    return load_partial;
  }
  if (r == load_loaded) return load_loaded;
  set_status_mem_err();
  ui->check();
  return r;
}

int load_las(int keep) {
  if (!(bin_size >= 48 && starts_with("LASF", 4))) {
    bluescreen("invalid header, not a lidar las file.");
    return load_failed;
  }
  SavedView v = save_view();
  if (img_alloc(width, height)) {
    bluescreen("memory error.");
    return load_failed;
  }
  img_fill(width, height);
  hold_frames();
  old_render(openfilename, render_las);
  if (keep) restore_view(v);
  release_frames();
  post_canvas();
  return load_loaded;
}

void load_nc() {
  load_common(render_nc, 0);
}

void load_iso() {
  if (detect_gcode() > 0.5)
    load_nc();
  else
    err_unsupported_fileformat();
}

void load_dxf(int) {
  say("***** load_dxf *****\n");
  load_common(render_dxf, 0);
}

void load_svg(int) {
  load_common(render_svg, 0);
}

void load_ps(int) {
  if (make_canvas()) return;
  // Without an interpreter the error screen stays.
  if (old_render(openfilename, render_ps) == 0) post_canvas();
}

void load_sdf() {
  // The canvas has the view size like every other kind: the frame is drawn at the view size.
  if (img_alloc(width, height)) {
    bluescreen("sdf: mem err");
    return;
  }
  img_fill(width, height);
  if (bin_size > 0 && bin_content[0] == 0x1F) {
    bluescreen("sdf: zip format not supported");
    return;
  }
  if (!is_content_sdf_surface()) {
    bluescreen("sdf: not a surface definition file");
    return;
  }
  old_render(openfilename, render_sdf);
  post_canvas();
}

}  // namespace dax
