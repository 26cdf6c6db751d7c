#include "app/menus.h"

#include <FL/Enumerations.H>
#include <FL/Fl_Menu_Bar.H>
#include <string.h>

#include <string>
#include <vector>

#include "app/console.h"
#include "app/desktop.h"
#include "app/file_cmds.h"
#include "app/folder.h"
#include "app/groups_dlg.h"
#include "app/info.h"
#include "app/layout.h"
#include "app/main_window.h"
#include "app/prefs.h"
#include "app/startup.h"
#include "app/view_change.h"
#include "app/zoom_cmds.h"
#include "core/compose.h"
#include "core/image.h"
#include "core/imgops.h"
#include "edit/edit.h"
#include "model_io/model_io.h"
#include "raster/jpeg_save.h"
#include "raster/save_image.h"
#include "raster/save_view.h"
#include "render3d/render3d.h"

namespace dax {

Fl_Menu_Item menutable[kMenuTableSize];
Fl_Menu_Bar* menubar;

// ---- Shared blocks ------------------------------------------------------------------------------

// clang-format off
#define DATA(n) reinterpret_cast<void*>(static_cast<fl_intptr_t>(n))
#define SUBMENU(label) {label, 0, nullptr, nullptr, FL_SUBMENU}
#define SUBMENU_DIV(label) {label, 0, nullptr, nullptr, FL_SUBMENU | FL_MENU_DIVIDER}
#define CLOSE {nullptr}
#define RADIO(label, cb, n) {label, 0, cb, DATA(n), FL_MENU_RADIO}
#define RADIO_ON(label, cb, n) {label, 0, cb, DATA(n), FL_MENU_RADIO | FL_MENU_VALUE}
#define TOGGLE_ON(label, cb) {label, 0, cb, nullptr, FL_MENU_TOGGLE | FL_MENU_VALUE}

#define OPEN {"Open...", FL_CTRL + 'o', cb_open_file}
#define RELOAD {"Reload", FL_F + 5, cb_reload}
#define SCREENSHOT {"Screenshot", 0, cb_screenshot}
#define FIRST_TO_LAST                                                                      \
  {"First", FL_Home, cb_first}, {"Previous", FL_CTRL + 'p', cb_prev},                      \
  {"Next", FL_CTRL + 'n', cb_next}, {"Last", FL_End, cb_last}
#define QUIT {"Quit", FL_CTRL + 'q', cb_exit}

// File: head, the Save submenu, tail.
#define FILE_HEAD                                                                          \
  OPEN, RELOAD, {"Info", FL_CTRL + 'i', cb_info},                                          \
  {"Close", FL_CTRL + 'w', cb_close, nullptr, FL_MENU_DIVIDER}, SCREENSHOT, FIRST_TO_LAST
#define SAVE                                                                               \
  SUBMENU_DIV("Save"),                                                                     \
    {"png 8bit (capture)...", 0, cb_save_capture_view},                                    \
    {"png 8bit...", 0, cb_save_true, DATA(0)},                                             \
    {"png 16bit...", 0, cb_save_16},                                                       \
    {"jpeg ...", 0, cb_save_jpeg},                                                         \
    CLOSE
#define FILE_TAIL {"Print...", 0, cb_print, nullptr, FL_MENU_DIVIDER}, QUIT

// Edit.
#define COPY_VIEW {"Copy Screen View", 0, cb_copyclipboard_view}
#define PASTE {"Paste New Image", 0, cb_pasteclipboard}
#define EDIT_2 SUBMENU("Edit"), {"Copy Image", 0, cb_copyclipboard}, COPY_VIEW, CLOSE

// View: the bars, Zoom (all five or a subset), Minimize, Backg, Perspective, Stereo.
#define VIEW_HEAD                                                                          \
  TOGGLE_ON("Toolbar", cb_toolbar), TOGGLE_ON("Sidebar", cb_sidebar),                      \
  TOGGLE_ON("Statusbar", cb_statusbar)
#define Z_FULL {"FullScreen", FL_F + 11, FullScreen_on}
#define Z_AUTO {"Auto", 'a', cb_autozoom}
#define Z_11 {"1:1", 'z', cb_11zoom}
#define Z_IN {"In", '+', cb_zoom_in}
#define Z_OUT {"Out", '-', cb_zoom_out}
#define ZOOM_5 SUBMENU("Zoom"), Z_FULL, Z_AUTO, Z_11, Z_IN, Z_OUT, CLOSE
#define ZOOM_4 SUBMENU("Zoom"), Z_FULL, Z_AUTO, Z_IN, Z_OUT, CLOSE
#define ZOOM_3 SUBMENU("Zoom"), Z_FULL, Z_IN, Z_OUT, CLOSE
#define MINIMIZE {"Minimize", FL_CTRL + 'm', cb_minimize}
#define BACKG                                                                              \
  SUBMENU("Backg"),                                                                        \
    RADIO("black", backg_cb, 0), RADIO("dk gray", backg_cb, 1),                            \
    RADIO_ON("gray", backg_cb, 2), RADIO("lt gray", backg_cb, 3),                          \
    RADIO("white", backg_cb, 4),                                                           \
    CLOSE
#define PERSPECTIVE                                                                        \
  SUBMENU("Perspective"),                                                                  \
    RADIO("high", cb_persp, 3), RADIO_ON("med", cb_persp, 2), RADIO("low", cb_persp, 1),   \
    RADIO("off", cb_persp, 0), RADIO("xy", cb_persp, 9), RADIO("Plot", cb_persp, 8),       \
    CLOSE
#define STEREO                                                                             \
  SUBMENU("Stereo"),                                                                       \
    RADIO_ON("no", cb_stereo, 0), RADIO("cross", cb_stereo, 1),                            \
    RADIO("parallel", cb_stereo, 2),                                                       \
    CLOSE
#define PROTRACTOR {"Protractor", 0, cb_protractor, nullptr, FL_MENU_TOGGLE}
#define VIEW_3D VIEW_HEAD, ZOOM_4, MINIMIZE, BACKG, PERSPECTIVE, STEREO
#define VIEW_2D VIEW_HEAD, ZOOM_5, MINIMIZE, BACKG, PROTRACTOR

// Tools.
#define HORIZON {"Horizon Leveling", 0, cb_no_roll}
#define REDUCE {"Reduce Points", 0, cb_reduce_pts}
#define RASTER {"Raster Image", 0, cb_to_image, nullptr, FL_MENU_DIVIDER}
#define TRASH {"Move to Trash  ", FL_Delete, cb_trash}

// Help, with the Preferences page n.
#define HELP_ITEM {"Help", FL_F + 1, cb_help}
#define PREFERENCES(n) {"Preferences", FL_CTRL + ',', cb_options, DATA(n)}
#define HELP(n)                                                                            \
  SUBMENU("Help"), HELP_ITEM, PREFERENCES(n), {"Licensing", 0, cb_licensing},              \
    {"About", 0, cb_about}, CLOSE
// clang-format on

// ---- The tables ---------------------------------------------------------------------------------

// clang-format off
const Fl_Menu_Item menutable_3d[] = {
  SUBMENU("File"),
    FILE_HEAD,
    SUBMENU_DIV("Export"),
      {"dxf (geometry)", 0, cb_export_dxf}, {"ply (triangle)", 0, cb_export_ply},
      {"pts (points)", 0, cb_export_pts}, {"svg (vector)", 0, cb_export_svg},
      CLOSE,
    SAVE, FILE_TAIL,
    CLOSE,
  EDIT_2,
  SUBMENU("View"), VIEW_3D, CLOSE,
  SUBMENU("Tools"), HORIZON, RASTER, TRASH, CLOSE,
  HELP(3),
  CLOSE,
};

const Fl_Menu_Item menutable_las[] = {
  SUBMENU("File"),
    FILE_HEAD,
    SUBMENU_DIV("Export"), {"pts", 0, cb_export_pts}, CLOSE,
    SAVE, FILE_TAIL,
    CLOSE,
  EDIT_2,
  SUBMENU("View"), VIEW_3D, CLOSE,
  SUBMENU("Tools"), HORIZON, REDUCE, RASTER, TRASH, CLOSE,
  HELP(3),
  CLOSE,
};

const Fl_Menu_Item menutable_e57[] = {
  SUBMENU("File"),
    FILE_HEAD,
    SUBMENU_DIV("Export"), {"pts", 0, cb_export_pts}, CLOSE,
    SAVE, FILE_TAIL,
    CLOSE,
  EDIT_2,
  SUBMENU("View"), VIEW_3D, CLOSE,
  SUBMENU("Tools"), {"Scans", 0, cb_groups}, HORIZON, REDUCE, RASTER, TRASH, CLOSE,
  HELP(3),
  CLOSE,
};

const Fl_Menu_Item menutable_pdb[] = {
  SUBMENU("File"), FILE_HEAD, SAVE, FILE_TAIL, CLOSE,
  EDIT_2,
  SUBMENU("View"), VIEW_3D, CLOSE,
  SUBMENU("Tools"), {"Chains", 0, cb_groups}, HORIZON, RASTER, TRASH, CLOSE,
  HELP(3),
  CLOSE,
};

const Fl_Menu_Item menutable_sdf[] = {
  SUBMENU("File"), FILE_HEAD, SAVE, FILE_TAIL, CLOSE,
  EDIT_2,
  SUBMENU("View"), VIEW_HEAD, ZOOM_3, MINIMIZE, BACKG, PERSPECTIVE, CLOSE,
  SUBMENU("Tools"), HORIZON, RASTER, TRASH, CLOSE,
  HELP(2),
  CLOSE,
};

const Fl_Menu_Item menutable_dxf[] = {
  SUBMENU("File"),
    FILE_HEAD,
    SUBMENU_DIV("Export"), {"nc (g-code)", 0, cb_export_nc}, {"svg", 0, cb_export_svg}, CLOSE,
    SAVE, FILE_TAIL,
    CLOSE,
  EDIT_2,
  SUBMENU("View"), VIEW_2D, CLOSE,
  SUBMENU("Tools"), {"Layers...", 0, cb_groups}, RASTER, TRASH, CLOSE,
  HELP(4),
  CLOSE,
};

const Fl_Menu_Item menutable_nc[] = {
  SUBMENU("File"),
    FILE_HEAD,
    SUBMENU_DIV("Export"), {"dxf", 0, cb_export_dxf}, {"svg", 0, cb_export_svg}, CLOSE,
    SAVE, FILE_TAIL,
    CLOSE,
  EDIT_2,
  SUBMENU("View"), VIEW_2D, CLOSE,
  SUBMENU("Tools"), RASTER, TRASH, CLOSE,
  HELP(4),
  CLOSE,
};

const Fl_Menu_Item menutable_svg[] = {
  SUBMENU("File"), FILE_HEAD, SAVE, FILE_TAIL, CLOSE,
  EDIT_2,
  SUBMENU("View"), VIEW_HEAD, ZOOM_3, MINIMIZE, BACKG, CLOSE,
  SUBMENU("Tools"), RASTER, TRASH, CLOSE,
  HELP(5),
  CLOSE,
};

const Fl_Menu_Item menutable_ttf[] = {
  SUBMENU("File"), FILE_HEAD, SAVE, FILE_TAIL, CLOSE,
  EDIT_2,
  SUBMENU("View"), VIEW_HEAD, ZOOM_5, MINIMIZE, CLOSE,
  SUBMENU("Tools"), TRASH, CLOSE,
  HELP(2),
  CLOSE,
};

// The File menu of the raster-image and g-code text menus.
#define FILE_IMG                                                                           \
  SUBMENU("File"),                                                                         \
    OPEN, RELOAD, {"Info", FL_CTRL + 'i', cb_info, nullptr, FL_MENU_DIVIDER},              \
    {"New Image", 0, cb_new}, SCREENSHOT, {"Slideshow", 's', cb_dia}, FIRST_TO_LAST,       \
    SUBMENU_DIV("Export"),                                                                 \
      {"capture view as png...", 0, cb_save_capture_view},                                 \
      SUBMENU("Grayscale"),                                                                \
        {"png...", 0, cb_save_16_bw}, {"jpeg...", 0, cb_save_jpeg_bw},                     \
        CLOSE,                                                                             \
      SUBMENU("TrueColor"),                                                                \
        {"jpeg...", 0, cb_save_true, DATA(2)}, {"pbm...", 0, cb_save_true, DATA(1)},       \
        {"png...", 0, cb_save_true, DATA(0)}, {"tga...", 0, cb_save_true, DATA(3)},        \
        {"bmp...", 0, cb_save_true, DATA(4)}, {"ppm...", 0, cb_save_true, DATA(5)},        \
        CLOSE,                                                                             \
      SUBMENU("DeepColor"),                                                                \
        {"png (16bit)...", 0, cb_save_16}, {"jpeg (12bit)...", 0, cb_save_jpeg12},         \
        {"bmp (11/11/10bit)...", 0, cb_save_bmp},                                          \
        CLOSE,                                                                             \
      CLOSE,                                                                               \
    {"Print...", 0, cb_print, nullptr, FL_MENU_DIVIDER},                                   \
    {"Close", FL_CTRL + 'w', cb_close}, QUIT,                                              \
    CLOSE

const Fl_Menu_Item menutable_img[] = {
  FILE_IMG,
  SUBMENU("Edit"), {"Copy Image", 0, cb_copyclipboard}, COPY_VIEW, PASTE, CLOSE,
  SUBMENU("View"), VIEW_HEAD, ZOOM_5, MINIMIZE, CLOSE,
  SUBMENU("Tools"),
    {"Channels", 0, cb_groups},
    SUBMENU("Transform"),
      SUBMENU("Upscale"),
        {" x 2 (double)", 0, cb_double_img},
        {" x 2 (bilinear)", 0, cb_bilin_img},
        {" x 2 (bicubic)", 0, cb_bicubic_img, DATA(2)},
        {" x 3 (bicubic)", 0, cb_bicubic_img, DATA(3)},
        {" x 5 (bicubic)", 0, cb_bicubic_img, DATA(5)},
        CLOSE,
      SUBMENU("Downscale"),
        {" / 2", 0, cb_half, DATA(2)}, {" / 3", 0, cb_half, DATA(3)},
        {" / 5", 0, cb_half, DATA(5)},
        CLOSE,
      SUBMENU("Downscale (raw)"),
        {" / 2", 0, cb_half, DATA(12)}, {" / 3", 0, cb_half, DATA(13)},
        {" / 5", 0, cb_half, DATA(15)},
        CLOSE,
      SUBMENU("Mirror"),
        {"at Ver", 0, cb_mirror_vert}, {"at Hor", 0, cb_mirror_hor},
        CLOSE,
      SUBMENU("Rotate"),
        {"Left (90)", 'e', cb_rot90, DATA(1)}, {"Right (90)", 'r', cb_rot90, DATA(2)},
        {"Left (0.25)", 'E', cb_rot1, DATA(1)}, {"Right (0.25)", 'R', cb_rot1, DATA(2)},
        CLOSE,
      SUBMENU("Crop (viewing area)"),
        {"Screen copy", 0, cb_crop, DATA(9)}, {"Image data", 0, cb_crop_image},
        CLOSE,
      SUBMENU("Border"),
        {"Add Border", 0, add_border}, {"Extend", 0, cb_extend},
        {"Remove Border", 0, cb_crop, DATA(99)},
        CLOSE,
      CLOSE,
    SUBMENU("Color"),
      SUBMENU("BW"),
        {"rgb", 0, cb_bw, DATA(1)}, {"red", 0, cb_bw, DATA(2)}, {"green", 0, cb_bw, DATA(3)},
        {"blue", 0, cb_bw, DATA(4)}, {"hue", 0, cb_bw, DATA(5)},
        CLOSE,
      {"Invert", 0, cb_invert},
      {"Smooth", 0, cb_smooth},
      {"Edge", 0, cb_edge, DATA(0)},
      {"Illustration", 0, cb_edge, DATA(1)},
      {"Red Eye (viewing area)", 0, cb_redeye_dlg},
      {"Gamma", 0, cb_gamma_dlg},
      {"Sharpen", 0, cb_sharpen_dlg},
      {"Overlay", 0, cb_overlay_dlg},
      {"Flatten", 0, cb_flatten_dlg},
      {"Enhance Documents", 0, cb_doc_enh},
      {"Enhance Histogram", 0, cb_mild_equalize},
      {"Maximize Brightness Range", 0, cb_min_max},
      CLOSE,
    SUBMENU("Show"), {"Histogram", 0, cb_histogram}, PROTRACTOR, CLOSE,
    TRASH,
    CLOSE,
  HELP(1),
  CLOSE,
};

const Fl_Menu_Item menutable_iso[] = {
  FILE_IMG,
  SUBMENU("Edit"), COPY_VIEW, PASTE, CLOSE,
  SUBMENU("View"), VIEW_HEAD, ZOOM_5, MINIMIZE, CLOSE,
  HELP(1),
  CLOSE,
};

const Fl_Menu_Item menutable_empty[] = {
  SUBMENU("File"),
    OPEN, {"New Image", 0, cb_new}, SCREENSHOT,
    SUBMENU_DIV("Save"), CLOSE,
    QUIT,
    CLOSE,
  SUBMENU("Edit"), COPY_VIEW, PASTE, CLOSE,
  SUBMENU("View"), VIEW_HEAD, MINIMIZE, CLOSE,
  SUBMENU("Help"),
    HELP_ITEM, PREFERENCES(0), {"Licensing", 0, cb_licensing}, {"Script", 0, cb_terminal},
    {"About", 0, cb_about},
    CLOSE,
  CLOSE,
};
// clang-format on

// ---- Installing a table -------------------------------------------------------------------------

namespace {

// Copies a table into menutable; the items past its end are cleared, so no updater finds an item
// of an earlier, longer table.
template <size_t N>
void install(const Fl_Menu_Item (&table)[N]) {
  static_assert(N <= kMenuTableSize, "menu table too long");
  memset(static_cast<void*>(menutable), 0, sizeof menutable);
  memcpy(static_cast<void*>(menutable), table, sizeof table);
}

void redraw_bar(int redraw) {
  if (redraw && menubar) menubar->redraw();
}

}  // namespace

void mainmenu_empty(int redraw) {
  install(menutable_empty);
  upd_menu_toolbars();
  upd_menu_backg();
  redraw_bar(redraw);
}

void mainmenu_img(int redraw) {
  install(menutable_img);
  upd_menu_toolbars();
  upd_menu_backg();
  upd_menu_angles();
  redraw_bar(redraw);
}

void mainmenu_ttf(int redraw) {
  install(menutable_ttf);
  upd_menu_toolbars();
  upd_menu_backg();
  upd_menu_persp();
  redraw_bar(redraw);
}

void mainmenu_sdf(int redraw) {
  install(menutable_sdf);
  upd_menu_toolbars();
  upd_menu_backg();
  upd_menu_persp();
  redraw_bar(redraw);
}

namespace {

// The point-cloud, molecule and mesh menus.
template <size_t N>
void install_3d(const Fl_Menu_Item (&table)[N], int redraw) {
  install(table);
  upd_menu_toolbars();
  upd_menu_stereo();
  upd_menu_backg();
  upd_menu_persp();
  redraw_bar(redraw);
}

}  // namespace

void mainmenu_e57(int redraw) {
  install_3d(menutable_e57, redraw);
}
void mainmenu_las(int redraw) {
  install_3d(menutable_las, redraw);
}
void mainmenu_pdb(int redraw) {
  install_3d(menutable_pdb, redraw);
}
void mainmenu_3d(int redraw) {
  install_3d(menutable_3d, redraw);
}

namespace {

// The vector-drawing and g-code menus.
template <size_t N>
void install_2d(const Fl_Menu_Item (&table)[N], int redraw) {
  install(table);
  upd_menu_toolbars();
  upd_menu_backg();
  upd_menu_persp();
  upd_menu_angles();
  redraw_bar(redraw);
}

}  // namespace

void mainmenu_dxf(int redraw) {
  install_2d(menutable_dxf, redraw);
}
void mainmenu_nc(int redraw) {
  install_2d(menutable_nc, redraw);
}
void mainmenu_svg(int redraw) {
  install_2d(menutable_svg, redraw);
}
void mainmenu_iso(int redraw) {
  install_2d(menutable_iso, redraw);
}

// ---- Tick updaters ------------------------------------------------------------------------------

int find_menu_item(const char* label) {
  for (int i = 0; i < kMenuTableSize; i++)
    if (menutable[i].text && strcmp(menutable[i].text, label) == 0) return i;
  return -1;
}

int find_menu_path(const char* path) {
  std::string prefix;               // the labels of the open submenus, each followed by "/"
  std::vector<size_t> depth_marks;  // prefix length before each open submenu
  for (int i = 0; i < kMenuTableSize; i++) {
    const Fl_Menu_Item& item = menutable[i];
    if (!item.text) {
      // The end of a submenu, or of the whole table when none is open.
      if (depth_marks.empty()) return -1;
      prefix.resize(depth_marks.back());
      depth_marks.pop_back();
      continue;
    }
    std::string name = prefix + item.text;
    if (name == path) return i;
    if (item.flags & FL_SUBMENU) {
      depth_marks.push_back(prefix.size());
      prefix = name + "/";
    }
  }
  return -1;
}

int run_menu_path(const char* path) {
  int i = find_menu_path(path);
  if (i < 0 || (menutable[i].flags & FL_SUBMENU) || !menutable[i].callback()) return -1;
  menutable[i].do_callback(reinterpret_cast<Fl_Widget*>(menubar), menutable[i].user_data());
  return 0;
}

namespace {

void tick(Fl_Menu_Item& item, bool on) {
  if (on)
    item.set();
  else
    item.clear();
}

void set_tick(const char* label, bool on) {
  int i = find_menu_item(label);
  if (i >= 0) tick(menutable[i], on);
}

// Unticks the n items after the one labelled label and ticks the one at offset pick (1..n);
// returns 0 when the table has no such item.
int tick_one_of(const char* label, int n, int pick) {
  int i = find_menu_item(label);
  if (i < 0 || i + n >= kMenuTableSize) return 0;
  for (int k = 1; k <= n; k++) menutable[i + k].clear();
  if (pick >= 1 && pick <= n) menutable[i + pick].set();
  return 1;
}

}  // namespace

void upd_menu_toolbars() {
  set_tick("Toolbar", g_have_toolbar != 0);
  set_tick("Sidebar", get_sidebar() != 0);
  set_tick("Statusbar", g_have_statusbar != 0);
}

void upd_menu_backg() {
  tick_one_of("Backg", 5, backg_menu + 1);
}

// Offsets of the perspective items after "Perspective".
enum { p_high = 1, p_med, p_low, p_off, p_xy, p_plot };

void upd_menu_persp() {
  int by_strength = persp_low ? p_low : persp_high ? p_high : p_med;
  int pick;
  if (have_persp)
    pick = persp_plain ? p_med : by_strength;
  else if (persp_plain)
    pick = have_coords ? p_plot : p_xy;
  else
    pick = have_coords ? p_med : p_off;
  tick_one_of("Perspective", 6, pick);
}

void upd_menu_stereo() {
  tick_one_of("Stereo", 3, stereo_mode == 3 ? 3 : stereo_mode == 7 ? 2 : 1);
}

void upd_menu_angles() {
  set_tick("Protractor", show_protractor != 0);
}

}  // namespace dax
