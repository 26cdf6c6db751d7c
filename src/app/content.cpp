#include "app/content.h"

#include <FL/Fl_Choice.H>
#include <FL/Fl_Menu_Item.H>
#include <string.h>

#include "app/menus.h"

namespace dax {

// Placeholder registry: only the empty and image kinds are entered properly; the others set their
// code alone until the registry of every kind is written.

int content;
char views_current[32] = "EBA";
Fl_Choice* choice;
int choice_val = 2;
int choice_hex = 2, choice_image = 3, choice_jpeg = 4, choice_las = 5, choice_e57 = 6;
const char views_las[] = "EBGiIA", views_e57[] = "EBGiZIA", views_jpeg[] = "EBRIA",
           views_exr[] = "EBRIA";
static int chooser_entry = 2;  // the chooser's entry while there is no widget

static Fl_Menu_Item choices_empty[] = {{"none"}, {"hex"}, {"auto"}, {nullptr}};
static Fl_Menu_Item choices_image[] = {{"none"}, {"hex"}, {"img"}, {"auto"}, {nullptr}};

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
  content = kind_empty;
  strcpy(views_current, "EBA");
  if (choice) choice->menu(choices_empty);
  choice_set(2);
}

void set_content_other_image(int) {
  content = kind_image;
  strcpy(views_current, "EBIA");
  if (choice) choice->menu(choices_image);
  choice_set(choice_image);
}

void set_content_jpeg(int) {
  content = kind_jpeg;
}
void set_content_jxl(int) {
  content = kind_jxl;
}
void set_content_lgo(int) {
  content = kind_lgo;
}
void set_content_exr() {
  content = kind_exr;
}
void set_content_text() {
  content = kind_text;
}
void set_content_ttf() {
  content = kind_ttf;
}
void set_content_html() {
  content = kind_html;
}
void set_content_hex() {
  content = kind_hex;
}
void set_content_pdb() {
  content = kind_pdb;
}
void set_content_pts() {
  content = kind_pts;
}
void set_content_ptx() {
  content = kind_ptx;
}
void set_content_pcd() {
  content = kind_pcd;
}
void set_content_e57() {
  content = kind_e57;
}
void set_content_las() {
  content = kind_las;
}
void set_content_ply() {
  content = kind_ply;
}
void set_content_srtm3() {
  content = kind_srtm3;
}
void set_sdf() {
  content = kind_sdf;
}
void set_content_sdf() {
  content = kind_sdf;
}
void set_content_stl() {
  content = kind_stl;
}
void set_content_x() {
  content = kind_stl;
}
void set_content_stp() {
  content = kind_stp;
}
void set_content_xb() {
  content = kind_xb;
}
void set_content_off() {
  content = kind_off;
}
void set_content_iso() {
  content = kind_iso;
}
void set_content_g3d() {
  content = kind_g3d;
}
void set_content_obj() {
  content = kind_obj;
}
void set_content_dxf() {
  content = kind_dxf;
}
void set_content_nc() {
  content = kind_nc;
}
void set_content_ps() {
  content = kind_ps;
}
void set_content_svg() {
  content = kind_svg;
}
void set_content_xpm() {
  content = kind_xpm;
}
void set_content_xyz() {
  content = kind_xyz;
}

int is_content_empty() {
  return content == kind_empty;
}
int is_content_html() {
  return content == kind_html;
}
int is_content_g3d() {
  return content == kind_g3d;
}
int is_content_stl() {
  return content == kind_stl;
}
int is_content_off() {
  return content == kind_off;
}
int is_content_xb() {
  return content == kind_xb;
}
int is_content_iso() {
  return content == kind_iso;
}
int is_content_obj() {
  return content == kind_obj;
}
int is_content_sdf() {
  return content == kind_sdf;
}
int is_content_xpm() {
  return content == kind_xpm;
}
int is_content_nc() {
  return content == kind_nc;
}
int is_content_srtm3() {
  return content == kind_srtm3;
}
int is_content_pdb() {
  return content == kind_pdb;
}
int is_content_pts() {
  return content == kind_pts;
}
int is_content_ptx() {
  return content == kind_ptx;
}
int is_content_pcd() {
  return content == kind_pcd;
}
int is_content_e57() {
  return content == kind_e57;
}
int is_content_las() {
  return content == kind_las;
}
int is_content_ply() {
  return content == kind_ply;
}
int is_content_dxf() {
  return content == kind_dxf;
}
int is_content_svg() {
  return content == kind_svg;
}
int is_content_ps() {
  return content == kind_ps;
}
int is_content_jpeg() {
  return content == kind_jpeg;
}
int is_content_hex() {
  return content == kind_hex;
}
int is_content_text() {
  return content == kind_text;
}

int is_content_other_image() {
  return content == kind_image ? 1 : 0;
}
int is_content_gif() {
  return 0;
}
int is_content_image() {
  return content == kind_jpeg || content == kind_image;
}
int is_content_no_image() {
  return content == kind_empty;
}
int is_content_render() {
  return 0;
}
int is_content_molecular() {
  return 0;
}
int is_content_coords() {
  return 0;
}

void set_choice(int i) {
  choice_val = i;
}

int view_is_auto() {
  return letter() == 'A';
}
int view_is_indx_col() {
  return letter() == 'i';
}
int view_is_text() {
  return letter() == 'T' || (content == kind_text && letter() == 'A');
}
int view_is_html() {
  return content == kind_html && (letter() == 'A' || letter() == 'H');
}
int view_is_raw() {
  return 0;
}
int view_is_hex() {
  return content != kind_empty && letter() == 'B';
}

static int find_letter(char c) {
  const char* p = strchr(views_current, c);
  return p ? static_cast<int>(p - views_current) : -1;
}
int find_empty_menu() {
  return find_letter('E');
}
int find_hex_menu() {
  return find_letter('B');
}
int find_graphics_menu() {
  return find_letter('I');
}
int find_index_menu() {
  return find_letter('i');
}
int find_auto_menu() {
  return find_letter('A');
}

}  // namespace dax
