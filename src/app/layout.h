// Sizes of the main window's parts at the screen's dpi, and the state of its bars.
#pragma once

namespace dax {

// Layout sizes; set at start-up from the getters, WB also by the side-bar toggle (0 while hidden).
extern int HM;  // menu bar height
extern int HS;  // status bar height
extern int HT;  // tool bar height
extern int WB;  // side bar width
extern int HH;  // vertical margin of the image area
extern int WW;  // horizontal margin of the image area

// The formulas at the current dpi (global_screen_dpi truncated).
int get_HM();
int get_HS();
int get_HT();
int get_WB();
int get_HH();
int get_WW();
int SCAL(int a);  // a * dpi / 96

// Bar and window state; written by the bar toggles, full screen and the resize rule.
extern unsigned char have_sidebar;      // the side bar is shown
extern unsigned char sidebar_right;     // the side bar stands right of the image area (always 1)
extern unsigned char g_have_toolbar;    // the tool bar is shown
extern unsigned char g_have_statusbar;  // the status bar is shown
extern int fullscreen_mode;             // 1 while full screen is on
extern int save_xres, save_yres;        // view size before full screen
extern int save_xpos, save_ypos;        // window position before full screen
extern int save_statusbar;              // status bar shown before full screen
extern int semaphore_1;                 // 1 while the window's resize rule runs
extern int semaphore_2;         // set while the program itself resizes the window (1 on, 2 off)
extern int critical_path;       // 1 while the view buffers are swapped
extern int current_mouse_mode;  // mouse mode of the side bar: 0 "std", 1 "info"; set_mouse

void init_sidebar(int flag);
void init_toolbar();
void init_statusbar();
char show_sidebar();
char get_sidebar();
int have_fullscreen();
void set_mouse(int mode);

// The view size that a window client area of w x h leaves for the image, with the bars as shown.
void view_size_for_window(int w, int h, int* vw, int* vh);

}  // namespace dax
