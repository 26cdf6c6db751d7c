// The content kind of the open file, its view letters and the view chooser.
#pragma once

class Fl_Choice;

namespace dax {

extern int content;             // content kind code; set by the set_content_* functions
extern char views_current[32];  // view letters of the current kind, one per chooser entry
extern Fl_Choice* choice;       // the view chooser in the side bar; built by the main window
extern int choice_val;          // chooser entry picked last

// The chooser's entry (works without the widget too) and setting it.
int choice_value();
void choice_set(int entry);

void set_content_empty(int redraw_menu);
void set_content_other_image(int n);

int is_content_empty();
int is_content_hex();
int is_content_html();
int is_content_svg();
int is_content_ps();
int is_content_sdf();
int is_content_gif();
int is_content_render();

int view_is_hex();
int view_is_text();
int view_is_html();
int view_is_auto();

}  // namespace dax
