// The information window of the open file, and the help, licensing and about windows.
#pragma once

#include <string>

class Fl_Widget;
class Fl_Window;
class Fl_Text_Display;
class Fl_Text_Buffer;
class Fl_Button;

namespace dax {

// The windows, while shown (else null); each built by its command and deleted by its Close.
extern Fl_Window* info_window;         // "Info"; cb_info
extern Fl_Text_Display* info_text;     // its text; cb_info
extern Fl_Text_Buffer* info_msg;       // the text's buffer; cb_info
extern Fl_Button* info_orientation;    // "Orientation", for JPEG content outside the hex view
extern Fl_Button* info_gps;            // "GPS", with it
extern Fl_Window* help_window;         // "Help"; cb_help
extern Fl_Text_Buffer* help_msg;       // its text; cb_help
extern Fl_Window* licensing_window;    // "Licensing Information"; cb_licensing
extern Fl_Text_Buffer* licensing_msg;  // its text; cb_licensing

// Menu entries.
void cb_info(Fl_Widget*, void*);
void cb_help(Fl_Widget*, void*);
void cb_licensing(Fl_Widget*, void*);
void cb_about(Fl_Widget*, void*);

// Close buttons (also the windows' close boxes): delete the window and its text.
void cancel_info_view(Fl_Widget*, void*);
void cancel_help_view(Fl_Widget*, void*);
void cancel_licensing_view(Fl_Widget*, void*);

// The information window's text for the open file as the globals stand now.
std::string info_text_lines();
// 1 when the information window offers the orientation and GPS windows (JPEG content outside
// the hex view).
int info_has_jpeg_buttons();

// The help window's fixed text (1594 characters, no final line feed).
extern const char help_text[];

// The licensing window's text: the build date, the credits, the compiler line while
// global_ctrlz_state is 3, then the licence text of every library the program links.
std::string licensing_text();

// Year (two digits), month and day of a date written as the compiler's __DATE__ ("Mmm dd yyyy");
// 0 when it is not such a date.
int parse_build_date(const char* date, int* yy, int* mm, int* dd);

// The about box's text, unscrambled, with the build's year and month as its version.
std::string about_text();

}  // namespace dax
