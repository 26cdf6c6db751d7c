// The menu bar's tables: one per content kind, copied into the working table the bar shows.
#pragma once

#include <FL/Fl_Menu_Item.H>

class Fl_Menu_Bar;

namespace dax {

constexpr int kMenuTableSize = 1000;
extern Fl_Menu_Item menutable[kMenuTableSize];  // the items the menu bar shows; set by mainmenu_*
extern Fl_Menu_Bar* menubar;                    // the menu bar; built by the main window

extern const Fl_Menu_Item menutable_empty[];

void mainmenu_empty(int redraw);

// Tick updaters: restore the ticks of a freshly installed table from the program's state.
void upd_menu_toolbars();

// Index of the first item labelled label in menutable, or -1.
int find_menu_item(const char* label);

}  // namespace dax
