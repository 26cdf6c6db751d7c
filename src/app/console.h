// The Lua console: a window in which typed lines of Lua run, one line per Enter, in one Lua state
// that lives until the program ends ("reset" replaces it). The window is shown beside the main
// window, with no event loop of its own, so the animation and the slideshow keep running.
#pragma once

#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Text_Editor.H>
#include <stddef.h>

class Fl_Widget;
class Fl_Text_Buffer;
struct lua_State;

namespace dax {

// The console window: a hide (the line "exit", the menu entry, the close box) only hides it.
class TerminalWindow : public Fl_Double_Window {
 public:
  TerminalWindow(int x, int y, int w, int h, const char* title);
  int handle(int event) override;
};

// The console's editor with the command line typed since the last prompt.
class MyTerminal : public Fl_Text_Editor {
 public:
  MyTerminal(int x, int y, int w, int h);
  int handle(int event) override;
  const char* command() const { return line; }
  void clear_command() { line[0] = 0, len = 0; }

 private:
  char line[1024];  // at most 1023 bytes and the terminating zero
  int len = 0;
};

extern Fl_Text_Buffer* console_buff;  // the console's text; made by the first change_terminal
extern TerminalWindow* p_win;         // the console window; made by the first change_terminal
extern MyTerminal* p_terminal;        // its editor; made with it
extern lua_State*
    console_L;             // the console's Lua state; made by the first opening, "reset" renews it
extern int show_terminal;  // 1 while the console window is shown; the console sets it

// The menu entry "Script": change_terminal().
void cb_terminal(Fl_Widget*, void*);
// Builds and shows the console the first time; later it hides the console when it is shown and
// shows it (with its text) when it is hidden. Returns 0.
int change_terminal();
// Builds the console window on console_buff, makes the Lua state when there is none yet, and shows
// the window. Returns 0.
int open_terminal();

// Appends len bytes of text at the end of the console's text (standard output while there is no
// console).
void console_writestring(const char* text, size_t len);

// What Enter does with a command line: "exit" hides the console, "reset" replaces the Lua state,
// anything else runs as a Lua chunk ("error=1" on standard output when it does not compile or
// fails). Then a new prompt.
void console_run_line(const char* line);

}  // namespace dax
