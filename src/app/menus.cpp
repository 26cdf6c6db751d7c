#include "app/menus.h"

#include <FL/Enumerations.H>
#include <FL/Fl_Menu_Bar.H>
#include <string.h>

#include "app/console.h"
#include "app/desktop.h"
#include "app/file_cmds.h"
#include "app/image.h"
#include "app/info.h"
#include "app/layout.h"
#include "app/main_window.h"
#include "app/prefs.h"
#include "app/startup.h"

namespace dax {

Fl_Menu_Item menutable[kMenuTableSize];
Fl_Menu_Bar* menubar;

#define DATA(n) reinterpret_cast<void*>(static_cast<fl_intptr_t>(n))

const Fl_Menu_Item menutable_empty[] = {
    {"File", 0, nullptr, nullptr, FL_SUBMENU},
    {"Open...", FL_CTRL + 'o', cb_open_file},
    {"New Image", 0, cb_new},
    {"Screenshot", 0, cb_screenshot},
    {"Save", 0, nullptr, nullptr, FL_SUBMENU | FL_MENU_DIVIDER},
    {nullptr},
    {"Quit", FL_CTRL + 'q', cb_exit},
    {nullptr},
    {"Edit", 0, nullptr, nullptr, FL_SUBMENU},
    {"Copy Screen View", 0, cb_copyclipboard_view},
    {"Paste New Image", 0, cb_pasteclipboard},
    {nullptr},
    {"View", 0, nullptr, nullptr, FL_SUBMENU},
    {"Toolbar", 0, cb_toolbar, nullptr, FL_MENU_TOGGLE | FL_MENU_VALUE},
    {"Sidebar", 0, cb_sidebar, nullptr, FL_MENU_TOGGLE | FL_MENU_VALUE},
    {"Statusbar", 0, cb_statusbar, nullptr, FL_MENU_TOGGLE | FL_MENU_VALUE},
    {"Minimize", FL_CTRL + 'm', cb_minimize},
    {nullptr},
    {"Help", 0, nullptr, nullptr, FL_SUBMENU},
    {"Help", FL_F + 1, cb_help},
    {"Preferences", FL_CTRL + ',', cb_options, DATA(0)},
    {"Licensing", 0, cb_licensing},
    {"Script", 0, cb_terminal},
    {"About", 0, cb_about},
    {nullptr},
    {nullptr},
};

// Copies a table into menutable; items past its end are cleared so no updater finds a stale one.
static void install(const Fl_Menu_Item* table, int count) {
  memset(static_cast<void*>(menutable), 0, sizeof menutable);
  memcpy(static_cast<void*>(menutable), table, sizeof(Fl_Menu_Item) * count);
}

static void redraw_bar(int redraw) {
  if (redraw && menubar) menubar->redraw();
}

void mainmenu_empty(int redraw) {
  install(menutable_empty, sizeof menutable_empty / sizeof menutable_empty[0]);
  upd_menu_toolbars();
  redraw_bar(redraw);
}

int find_menu_item(const char* label) {
  for (int i = 0; i < kMenuTableSize; i++)
    if (menutable[i].text && strcmp(menutable[i].text, label) == 0) return i;
  return -1;
}

static void set_tick(const char* label, bool on) {
  int i = find_menu_item(label);
  if (i < 0) return;
  if (on)
    menutable[i].set();
  else
    menutable[i].clear();
}

void upd_menu_toolbars() {
  set_tick("Toolbar", g_have_toolbar != 0);
  set_tick("Sidebar", get_sidebar() != 0);
  set_tick("Statusbar", g_have_statusbar != 0);
}

}  // namespace dax
