#include "app/console.h"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Text_Buffer.H>
#include <stdio.h>
#include <string.h>

#include <lua.hpp>

#include "app/lua_state.h"
#include "core/settings.h"

namespace dax {

Fl_Text_Buffer* console_buff;
TerminalWindow* p_win;
MyTerminal* p_terminal;
lua_State* console_L;
int show_terminal;

namespace {

// The end of the text in view, with the insert position there.
void scroll_to_end() {
  if (p_terminal == nullptr) return;
  p_terminal->insert_position(console_buff->length());
  p_terminal->show_insert_position();
}

void append_text(const char* text) {
  if (console_buff == nullptr) return;
  console_buff->append(text);
  scroll_to_end();
}

// A key's text joins the command only when it holds no control character (a Ctrl combination,
// Escape, Delete), so the command keeps to what the screen shows.
bool typed_text(const char* s, int n) {
  if (s == nullptr || n <= 0) return false;
  for (int i = 0; i < n; i++) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
  }
  return true;
}

bool is_enter(int key) {
  return key == FL_Enter || key == FL_KP_Enter;
}

}  // namespace

TerminalWindow::TerminalWindow(int x, int y, int w, int h, const char* title)
    : Fl_Double_Window(x, y, w, h, title) {}

int TerminalWindow::handle(int event) {
  if (event == FL_HIDE) show_terminal = 0;
  if (event == FL_SHOW) show_terminal = 1;
  return Fl_Double_Window::handle(event);
}

MyTerminal::MyTerminal(int x, int y, int w, int h) : Fl_Text_Editor(x, y, w, h) {
  line[0] = 0;
}

int MyTerminal::handle(int event) {
  if (event == FL_KEYBOARD) {
    int key = Fl::event_key();
    if (is_enter(key)) {
      console_run_line(line);
      clear_command();
      return 1;
    }
    if (key == FL_BackSpace) {
      if (len == 0) return 0;  // the prompt stays
      // One character off the end, as the editor erases it: a UTF-8 sequence goes whole.
      do {
        len--;
      } while (len > 0 && (static_cast<unsigned char>(line[len]) & 0xc0) == 0x80);
      line[len] = 0;
      return Fl_Text_Editor::handle(event);
    }
    const char* text = Fl::event_text();
    int n = Fl::event_length();
    if (typed_text(text, n) && len + n <= static_cast<int>(sizeof line) - 1) {
      memcpy(line + len, text, n);
      len += n;
      line[len] = 0;
    }
    return Fl_Text_Editor::handle(event);
  }
  if (event == FL_KEYUP) {
    int key = Fl::event_key();
    if (is_enter(key)) return 1;
    if (key == FL_BackSpace && len == 0) return 0;
  }
  return Fl_Text_Editor::handle(event);
}

void console_writestring(const char* text, size_t len) {
  if (console_buff == nullptr) {
    fwrite(text, 1, len, stdout);
    return;
  }
  // The buffer takes zero-terminated text: zero bytes inside Lua's string are left out.
  char chunk[1025];
  size_t n = 0;
  for (size_t i = 0; i < len; i++) {
    if (text[i] != 0) chunk[n++] = text[i];
    if (n == sizeof chunk - 1 || (i + 1 == len && n > 0)) {
      chunk[n] = 0;
      console_buff->append(chunk);
      n = 0;
    }
  }
}

void console_run_line(const char* line) {
  if (strcmp(line, "exit") == 0) {
    if (p_win != nullptr) p_win->hide();
    show_terminal = 0;
  } else if (strcmp(line, "reset") == 0) {
    if (console_L != nullptr) lua_close(console_L);
    console_L = dax_lua_open();
  } else {
    append_text("\n");
    fprintf(stderr, "EXECUTING: '%s'\n", line);
    if (console_L == nullptr) console_L = dax_lua_open();
    int err = 1;
    if (console_L != nullptr) {
      err = luaL_loadbufferx(console_L, line, strlen(line), "line", nullptr) != LUA_OK ||
            lua_pcall(console_L, 0, 0, 0) != LUA_OK;
      lua_settop(console_L, 0);  // the error message is not shown
    }
    if (err) {
      printf("error=%d\n", 1);
      fflush(stdout);
    }
  }
  append_text("\n> ");
}

int open_terminal() {
  p_win = new TerminalWindow(10, 10, 620, 520, "Console");
  p_terminal = new MyTerminal(10, 10, p_win->w() - 20, p_win->h() - 20);
  p_terminal->buffer(console_buff);
  p_terminal->clear_command();
  p_terminal->textfont(FL_COURIER);
  p_terminal->textsize(static_cast<int>(global_screen_dpi * 12.0 / 96));
  p_win->end();
  append_text("\n> ");
  if (console_L == nullptr) console_L = dax_lua_open();
  p_win->resizable(p_win);
  p_win->show();
  show_terminal = 1;
  return 0;
}

int change_terminal() {
  if (p_win == nullptr) {
    console_buff = new Fl_Text_Buffer(0, 1024);
    lua_print_sink = console_writestring;
    return open_terminal();
  }
  if (p_win->shown() && p_win->visible()) {
    p_win->hide();
    show_terminal = 0;
  } else {
    p_win->show();
    show_terminal = 1;
  }
  return 0;
}

void cb_terminal(Fl_Widget*, void*) {
  change_terminal();
}

}  // namespace dax
