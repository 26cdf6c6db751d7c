// The menu bar's tables: one per content kind, copied into the working table the bar shows.
#pragma once

#include <FL/Fl_Menu_Item.H>

class Fl_Menu_Bar;

namespace dax {

constexpr int kMenuTableSize = 1000;
extern Fl_Menu_Item menutable[kMenuTableSize];  // the items the menu bar shows; set by mainmenu_*
extern Fl_Menu_Bar* menubar;                    // the menu bar; built by the main window

// The kinds' menus, each a complete FLTK menu (closing items included).
extern const Fl_Menu_Item menutable_svg[52];
extern const Fl_Menu_Item menutable_nc[59];
extern const Fl_Menu_Item menutable_dxf[60];
extern const Fl_Menu_Item menutable_las[71];
extern const Fl_Menu_Item menutable_e57[72];
extern const Fl_Menu_Item menutable_pdb[68];
extern const Fl_Menu_Item menutable_3d[73];
extern const Fl_Menu_Item menutable_sdf[61];
extern const Fl_Menu_Item menutable_ttf[46];
extern const Fl_Menu_Item menutable_img[127];
extern const Fl_Menu_Item menutable_iso[59];
extern const Fl_Menu_Item menutable_empty[26];

// Install a table into menutable, set its ticks from the program's state and, with redraw, redraw
// the menu bar. Every other item of menutable is cleared.
void mainmenu_empty(int redraw);
void mainmenu_img(int redraw);
void mainmenu_ttf(int redraw);
void mainmenu_sdf(int redraw);
void mainmenu_e57(int redraw);
void mainmenu_las(int redraw);
void mainmenu_pdb(int redraw);
void mainmenu_3d(int redraw);
void mainmenu_dxf(int redraw);
void mainmenu_nc(int redraw);
void mainmenu_svg(int redraw);
void mainmenu_iso(int redraw);

// Tick updaters: restore the ticks of a freshly installed table from the program's state. Each
// looks for its item by label and does nothing when the table has none.
void upd_menu_toolbars();  // "Toolbar", "Sidebar", "Statusbar"
void upd_menu_backg();     // the "Backg" preset backg_menu
void upd_menu_persp();     // "Perspective" from the projection flags
void upd_menu_stereo();    // "Stereo" from stereo_mode
void upd_menu_angles();    // "Protractor" from show_protractor

// Index of the first item labelled label in menutable, or -1.
int find_menu_item(const char* label);

// Index of the item of menutable at path, named as FLTK names menu paths: the labels of its
// submenus and its own, joined by "/" (for example "Tools/Color/Invert"); -1 when there is none.
int find_menu_path(const char* path);

// Runs the callback of the item at path with its user data, as choosing it does. Returns 0, or -1
// when menutable has no such item (or it is a submenu).
int run_menu_path(const char* path);

}  // namespace dax
