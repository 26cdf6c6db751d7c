#include "app/content.h"

#include <FL/Fl_Choice.H>
#include <FL/Fl_Menu_Item.H>
#include <string.h>

#include "app/menus.h"

namespace dax {

// The registry of every kind is not written yet; only the empty kind exists.

int content;
char views_current[32] = "EBA";
Fl_Choice* choice;
int choice_val = 2;
static int chooser_entry = 2;  // the chooser's entry while there is no widget

static Fl_Menu_Item choices_empty[] = {{"none"}, {"hex"}, {"auto"}, {nullptr}};

int choice_value() {
  return choice ? choice->value() : chooser_entry;
}

void choice_set(int entry) {
  chooser_entry = entry;
  if (choice) choice->value(entry);
}

static char letter() {
  int v = choice_value();
  return v >= 0 && v < static_cast<int>(strlen(views_current)) ? views_current[v] : 0;
}

void set_content_empty(int redraw_menu) {
  mainmenu_empty(redraw_menu);
  content = 0;
  strcpy(views_current, "EBA");
  if (choice) choice->menu(choices_empty);
  choice_set(2);
}

static Fl_Menu_Item choices_image[] = {{"none"}, {"hex"}, {"img"}, {"auto"}, {nullptr}};

void set_content_other_image(int n) {
  content = 1;
  strcpy(views_current, "EBIA");
  if (choice) choice->menu(choices_image);
  choice_set(3);
}

int is_content_empty() {
  return content == 0;
}
int is_content_hex() {
  return content == 10;
}
int is_content_html() {
  return content == 9;
}
int is_content_svg() {
  return content == 34;
}
int is_content_ps() {
  return content == 33;
}
int is_content_sdf() {
  return content == 22;
}
int is_content_gif() {
  return 0;
}
int is_content_render() {
  return 0;
}

int view_is_hex() {
  return content != 0 && letter() == 'B';
}
int view_is_text() {
  return letter() == 'T' || (content == 7 && letter() == 'A');
}
int view_is_html() {
  return content == 9 && (letter() == 'A' || letter() == 'H');
}
int view_is_auto() {
  return letter() == 'A';
}

}  // namespace dax
