#include "app/reader_table.h"

#include <stdio.h>
#include <string.h>

#include "app/open.h"
#include "core/content.h"
#include "core/filebuf.h"
#include "core/filekind.h"
#include "core/image.h"
#include "core/load_result.h"
#include "core/openfile.h"
#include "core/terminal.h"
#include "model_io/model_io.h"
#include "raster/bmp.h"
#include "raster/camraw.h"
#include "raster/cineon.h"
#include "raster/cut.h"
#include "raster/embedded.h"
#include "raster/fits.h"
#include "raster/gem.h"
#include "raster/gif.h"
#include "raster/hdr.h"
#include "raster/icon.h"
#include "raster/jpeg.h"
#include "raster/macpaint.h"
#include "raster/modern.h"
#include "raster/mpeg.h"
#include "raster/mpo.h"
#include "raster/netpbm.h"
#include "raster/nopixels.h"
#include "raster/pcx.h"
#include "raster/png.h"
#include "raster/sgi.h"
#include "raster/sun.h"
#include "raster/tga.h"
#include "raster/tiff.h"

namespace dax {

namespace {

// ---- Adapters: every reader as int(reset, keep) -------------------------------------------------

// A reader of no arguments whose result the row may hand on.
template <int (*F)()>
int plain(int, int) {
  return F();
}
// A 3-D load entry that reports through the error screen and the status line.
template <void (*F)(int)>
int entry_keep(int, int keep) {
  F(keep);
  return load_loaded;
}
template <void (*F)()>
int entry(int, int) {
  F();
  return load_loaded;
}

// An MPO file shown in the JPEG kind (a view change) stays on the picture that is shown.
int read_jpeg(int reset, int) {
  uint64_t offset = extension[ext_mpo] ? mpo_offset(current_subimage + 1) : 0;
  int r = load_jpg(static_cast<char>(reset), offset, nullptr, 0, 0);
  if (r == load_twelve_bit) r = load_jpg12(reset);
  return r;
}
int read_lgo(int reset, int) {
  return load_lgo(static_cast<char>(reset));
}
int read_jxl(int reset, int) {
  return load_jxl(reset);
}
int read_j2k(int, int) {
  return load_j2k(-1);  // -1: the whole file, by its extension
}
int read_mpg(int, int) {
  int got = 0;
  return load_mpg(0, &got);
}
int read_tif(int, int) {
  return load_tif(1);
}
int count_tif() {
  return load_tif(-1);
}
int read_mpo(int, int) {
  return load_mpo(1);
}
int count_mpo() {
  return load_mpo(-1);
}
int read_cin(int reset, int) {
  return load_cin(reset);
}
int read_png(int reset, int) {
  return load_png(1, reset);
}
int read_x(int, int) {
  return load_x(0);
}
int read_las(int, int keep) {
  return load_las(keep);
}
int read_e57(int, int keep) {
  return load_e57(0, keep);
}
int count_e57() {
  return load_e57(-1, 0);
}

void image_kind() {
  set_content_other_image(1);
}
void image_pages() {
  set_content_other_image(n_img);
}
void jpeg_kind() {
  set_content_jpeg(1);
}
void lgo_kind() {
  set_content_lgo(1);
}
void jxl_kind() {
  set_content_jxl(1);
}

// ---- The rows the fields cannot tell ------------------------------------------------------------

// Arms the animation and shows the first frame; a first frame that fails leaves the bytes shown.
// Then the frames are counted and the first one shown again, also when only the kind is asked.
int gif_road(int, int render) {
  current_subimage = 0;
  if (render) {
    int r = load_gif(1, 1, 1);
    if (r == 0) r = load_gif(1, 1, 0);
    if (r) {
      say("no file in gif\n");
      enter_hex_kind();
      return load_loaded;
    }
  }
  n_img = load_gif(-1, 0, 0);
  load_gif(1, 1, 0);
  set_content_other_image(n_img);
  return load_loaded;
}

// A lens surface stays one even when "M  END" occurs further on; an SD file of molecules is read
// as one.
int sdf_road(int, int render) {
  if (render) load_sdf();
  set_content_sdf();
  if (!is_content_sdf_surface() && is_content_sdf_mol()) {
    // The molecule reader takes over: the lens-surface reader's error screen is gone.
    display_error = 0;
    set_content_pdb();
    if (render) load_mypdb(0);
    max_sdf_surface = 1;
  }
  return load_loaded;
}

// What the road shows of an .sdf file, read again for another view: a lens surface, or the
// molecules of an SD file through the molecule reader.
int read_sdf(int, int keep) {
  if (!is_content_sdf_surface() && is_content_sdf_mol())
    load_mypdb(keep);
  else
    load_sdf();
  return load_loaded;
}

// The reader always replaces the image (its picture, or the error screen); the hex view then
// shows the decoded bytes. Asked for the kind only, the file shows as bytes.
int hqx_road(int, int render) {
  if (!render) {
    enter_hex_kind();
    return load_loaded;
  }
  load_hqx();
  set_content_other_image(1);
  return load_loaded;
}

// Page readers: picture k (from 0) of the open file.
int page_tif(int k, bool, int*) { return load_tif(k + 1); }
int page_mpo(int k, bool, int*) { return load_mpo(k + 1); }
int page_e57(int k, bool, int*) { return load_e57(k, 0); }
int page_gif(int k, bool down, int*) {
  if (down) return load_gif(k + 1, 0, 0);
  // Frames are drawn one over the other: going back replays them from the first.
  int r = 0;
  for (int i = 1; i <= k + 1; i++) r |= load_gif(i, 0, 0);
  return r;
}
int page_mpg(int k, bool, int* shown) { return load_mpg(k, shown); }
// The frames of the open GIF, counted again on its logical screen (the road counts at the open).
int count_gif() {
  return load_gif(-1, 0, 0);
}

constexpr kind_order after = kind_after, first = kind_first;
constexpr failure_rule kept = failure_kept;
constexpr chooser_rule no_rule = chooser_none;
constexpr page_rule single = pages_single;
constexpr again_rule dispatch_again = again_dispatch, reader_again = again_reader;

// clang-format off
// The rows in the dispatch's order: the first flag set decides (at most one is).
// flag, name, kind, reader, kind entry, kind order, returned, failure, chooser, pages, count,
// always, view change[, road[, page reader]]
const ReaderRow rows[] = {
  {ext_jpeg,  "jpg",  kind_jpeg,  read_jpeg, jpeg_kind, after, true, kept, no_rule, single, nullptr, false, reader_again},
  {ext_lgo,   "lgo",  kind_lgo,   read_lgo, lgo_kind, after, true, kept, no_rule, single, nullptr, false, dispatch_again},
  {ext_jxl,   "jxl",  kind_jxl,   read_jxl, jxl_kind, after, true, kept, no_rule, single, nullptr, false, dispatch_again},
  {ext_j2k,   "j2k",  kind_image, read_j2k, image_kind, after, false, kept, no_rule, single, nullptr, false, dispatch_again},
  {ext_exr,   "exr",  kind_exr,   plain<load_exr>, set_content_exr, after, false, kept, no_rule, single, nullptr, false, dispatch_again},
  {ext_fits,  "fits", kind_image, plain<load_fits>, image_kind, after, false, kept, no_rule, single, nullptr, false, dispatch_again},
  {ext_dicom, "dcm",  kind_image, plain<load_dcm>, image_kind, after, false, kept, no_rule, single, nullptr, false, dispatch_again},
  {ext_ico,   "ico",  kind_image, plain<load_ico>, image_kind, after, true, failure_hex, no_rule, single, nullptr, false, dispatch_again},
  {ext_icns,  "icns", kind_image, plain<load_icns>, image_kind, after, true, failure_hex, no_rule, single, nullptr, false, dispatch_again},
  {ext_cur,   "cur",  kind_image, plain<load_ico>, image_kind, after, true, failure_hex, no_rule, single, nullptr, false, dispatch_again},
  {ext_webp,  "webp", kind_image, plain<load_webp>, image_kind, after, false, kept, no_rule, single, nullptr, false, dispatch_again},
  {ext_bmp,   "bmp",  kind_image, plain<load_bmp>, image_kind, after, false, kept, no_rule, single, nullptr, false, dispatch_again},
  {ext_pdf,   "pdf",  kind_image, plain<load_pdf>, image_kind, after, false, kept, no_rule, single, nullptr, false, dispatch_again},
  {ext_eps,   "eps",  kind_image, plain<load_eps>, image_kind, after, false, kept, no_rule, single, nullptr, false, dispatch_again},
  {ext_xps,   "xps",  kind_image, plain<load_xps>, image_kind, after, false, kept, no_rule, single, nullptr, false, dispatch_again},
  {ext_sun,   "ras",  kind_image, plain<load_sun>, image_kind, after, false, kept, no_rule, single, nullptr, false, dispatch_again},
  {ext_tga,   "tga",  kind_image, plain<load_targa>, image_kind, after, false, kept, no_rule, single, nullptr, false, dispatch_again},
  // Frames are numbered from 0 and not counted.
  {ext_mpg,   "mpg",  kind_image, read_mpg, image_kind, after, false, kept, no_rule, pages_stepped, nullptr, false, dispatch_again, nullptr, page_mpg},
  {ext_gif,   "gif",  kind_image, nullptr, image_pages, after, false, kept, no_rule, pages_counted, count_gif, false, dispatch_again, gif_road, page_gif},
  {ext_tiff,  "tif",  kind_image, read_tif, image_pages, after, true, kept, no_rule, pages_counted, count_tif, true, dispatch_again, nullptr, page_tif},
  {ext_mpo,   "mpo",  kind_image, read_mpo, image_pages, after, true, kept, no_rule, pages_counted, count_mpo, true, dispatch_again, nullptr, page_mpo},
  {ext_pcx,   "pcx",  kind_image, plain<load_pcx>, image_kind, after, false, kept, no_rule, single, nullptr, false, dispatch_again},
  {ext_cut,   "cut",  kind_image, plain<load_cut>, image_kind, after, false, kept, no_rule, single, nullptr, false, dispatch_again},
  {ext_cin,   "cin",  kind_image, read_cin, image_kind, after, false, kept, no_rule, single, nullptr, false, dispatch_again},
  {ext_ttf,   "ttf",  kind_ttf,   plain<load_ttf>, set_content_ttf, after, false, kept, no_rule, single, nullptr, false, dispatch_again},
  {ext_raw,   "dng",  kind_image, plain<load_raw>, image_kind, after, true, failure_bytes, no_rule, single, nullptr, false, dispatch_again},
  {ext_sgi,   "sgi",  kind_image, plain<load_rgb>, image_kind, after, false, kept, no_rule, single, nullptr, false, dispatch_again},
  {ext_hdr,   "hdr",  kind_image, plain<load_hdr>, image_kind, after, false, kept, no_rule, single, nullptr, false, dispatch_again},
  {ext_png,   "png",  kind_image, read_png, image_kind, after, true, failure_bytes, no_rule, single, nullptr, false, dispatch_again},
  {ext_stl,   "stl",  kind_stl,   entry_keep<load_stl>, set_content_stl, first, false, kept, chooser_a, single, nullptr, false, reader_again},
  // DirectX x files enter the STL kind and end on the error screen.
  {ext_x,     "x",    kind_stl,   read_x, set_content_x, first, false, kept, no_rule, single, nullptr, false, dispatch_again},
  {ext_iso,   "iso",  kind_iso,   entry<load_iso>, set_content_iso, first, false, kept, no_rule, single, nullptr, false, reader_again},
  {ext_xb,    "xb",   kind_xb,    entry_keep<load_xb>, set_content_xb, first, false, kept, chooser_a, single, nullptr, false, reader_again},
  {ext_off,   "off",  kind_off,   entry_keep<load_off>, set_content_off, first, false, kept, chooser_a, single, nullptr, false, reader_again},
  {ext_g3d,   "g3d",  kind_g3d,   entry<load_g3d>, set_content_g3d, after, false, kept, no_rule, single, nullptr, false, reader_again},
  {ext_ply,   "ply",  kind_ply,   entry_keep<load_ply>, set_content_ply, after, false, kept, no_rule, single, nullptr, false, reader_again},
  {ext_obj,   "obj",  kind_obj,   entry_keep<load_obj>, set_content_obj, after, false, kept, no_rule, single, nullptr, false, reader_again},
  {ext_nc,    "nc",   kind_nc,    entry<load_nc>, set_content_nc, after, false, kept, no_rule, single, nullptr, false, reader_again},
  {ext_pdb,   "pdb",  kind_pdb,   entry_keep<load_mypdb>, set_content_pdb, first, false, kept, no_rule, single, nullptr, false, reader_again},
  {ext_las,   "las",  kind_las,   read_las, set_content_las, first, true, kept, no_rule, single, nullptr, false, again_recolour},
  // Sub-image 0 is the cloud, 1.. the pictures the file holds.
  {ext_e57,   "e57",  kind_e57,   read_e57, set_content_e57, first, true, kept, chooser_a, pages_counted, count_e57, false, again_recolour, nullptr, page_e57},
  {ext_pcd,   "pcd",  kind_pcd,   entry_keep<load_pcd>, set_content_pcd, first, false, kept, no_rule, single, nullptr, false, reader_again},
  {ext_step,  "stp",  kind_stp,   entry_keep<load_stp>, set_content_stp, first, false, kept, no_rule, single, nullptr, false, reader_again},
  {ext_pts,   "pts",  kind_pts,   entry_keep<load_pts>, set_content_pts, first, false, kept, chooser_b, single, nullptr, false, reader_again},
  {ext_ptx,   "ptx",  kind_ptx,   entry_keep<load_ptx>, set_content_ptx, first, false, kept, chooser_b, single, nullptr, false, reader_again},
  {ext_xyz,   "xyz",  kind_xyz,   entry_keep<load_xyz>, set_content_xyz, after, false, kept, no_rule, single, nullptr, false, reader_again},
  {ext_dxf,   "dxf",  kind_dxf,   entry_keep<load_dxf>, set_content_dxf, after, false, kept, no_rule, single, nullptr, false, reader_again},
  {ext_ps,    "ps",   kind_ps,    entry_keep<load_ps>, set_content_ps, after, false, kept, no_rule, single, nullptr, false, reader_again},
  {ext_svg,   "svg",  kind_svg,   entry_keep<load_svg>, set_content_svg, after, false, kept, no_rule, single, nullptr, false, reader_again},
  {ext_sdf,   "sdf",  kind_sdf,   read_sdf, set_content_sdf, after, false, kept, no_rule, single, nullptr, false, reader_again, sdf_road},
  {ext_hgt,   "hgt",  kind_srtm3, entry<load_hgt>, set_content_srtm3, after, false, kept, no_rule, single, nullptr, false, reader_again},
  // ZIP archives are not opened: the bytes show.
  {ext_zip,   "zip",  kind_hex,   nullptr, enter_hex_kind, after, false, kept, no_rule, single, nullptr, false, dispatch_again},
  {ext_mac,   "mac",  kind_image, plain<load_mac>, image_kind, after, false, kept, no_rule, single, nullptr, false, dispatch_again},
  {ext_hqx,   "hqx",  kind_image, nullptr, image_kind, after, false, kept, no_rule, single, nullptr, false, dispatch_again, hqx_road},
  {ext_pbm,   "pbm",  kind_image, plain<load_pbm>, image_kind, after, false, failure_error_screen, no_rule, single, nullptr, false, dispatch_again},
  {ext_pfm,   "pfm",  kind_image, plain<load_pfm>, image_kind, after, false, kept, no_rule, single, nullptr, false, dispatch_again},
  {ext_pam,   "pam",  kind_image, plain<load_pam>, image_kind, after, false, kept, no_rule, single, nullptr, false, dispatch_again},
  {ext_img,   "img",  kind_image, plain<load_gem>, image_kind, after, false, kept, no_rule, single, nullptr, false, dispatch_again},
  {ext_ppm,   "ppm",  kind_image, plain<load_ppm>, image_kind, after, false, failure_error_screen, no_rule, single, nullptr, false, dispatch_again},
  {ext_xbm,   "xbm",  kind_xpm,   plain<load_xbm>, set_content_xpm, after, false, failure_error_image, no_rule, single, nullptr, false, dispatch_again},
  {ext_xpm,   "xpm",  kind_xpm,   plain<load_xpm>, set_content_xpm, after, false, failure_error_image, no_rule, single, nullptr, false, dispatch_again},
  // Text and HTML are shown, never decoded.
  {ext_text,  "txt",  kind_text,  nullptr, set_content_text, after, false, kept, no_rule, single, nullptr, false, dispatch_again},
  {ext_html,  "html", kind_html,  nullptr, set_content_html, after, false, kept, no_rule, single, nullptr, false, dispatch_again},
};
// clang-format on

}  // namespace

const ReaderTable program_readers = {rows, static_cast<int>(sizeof rows / sizeof rows[0])};
ReaderTable reader_table = program_readers;

const ReaderRow* row_of_flag(int flag) {
  for (int i = 0; i < reader_table.n; i++)
    if (reader_table.rows[i].flag == flag) return &reader_table.rows[i];
  return nullptr;
}

const ReaderRow* row_of_open_file() {
  int flag = extension_set();
  if (flag >= 0) return row_of_flag(flag);
  if (!strchr(openfilename, '.') && bin_size > 80 && bin_content[0] == 0xFF &&
      bin_content[1] == 0xD8)
    return row_of_flag(ext_jpeg);
  return nullptr;
}

}  // namespace dax
