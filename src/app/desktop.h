// Screenshots, printing, the clipboard and the trash: the menu commands that connect the viewer
// with the desktop.
#pragma once

#include <stdio.h>

class Fl_Widget;

namespace dax {

// Menu commands.
void cb_screenshot(Fl_Widget*, void*);          // "Screenshot": the whole screen as a new image
void cb_copyclipboard_view(Fl_Widget*, void*);  // "Copy Screen View"
void cb_pasteclipboard(Fl_Widget*, void*);      // "Paste New Image" (finished when the data comes)
void cb_minimize(Fl_Widget*, void*);            // "Minimize"
void cb_copyclipboard(Fl_Widget*, void*);  // "Copy Image": the image as the view shows it at 1:1
void cb_print(Fl_Widget*, void*);          // "Print..."
void cb_trash(Fl_Widget*, void*);          // "Move to Trash  "

extern int screenshot_fullscreen;  // 1 after a whole-screen capture; cb_screenshot

// Where Print sends its page: null (the default) is the system's printer through the print
// dialog; a file gets the page as PostScript in the page format print_file_format (an
// Fl_Paged_Device::Page_Format) without a dialog. Tests set these.
extern FILE* print_file;
extern int print_file_format;
// Device pixels an inch of the printed page.
constexpr int kPrintDpi = 300;

// The margin of a P x Q page: a fifth of its shorter side, none with "Min. Border".
int print_margin(int P, int Q, int min_border);
// The zoom row at which a W x H picture is printed on a P x Q page with margin m: the largest n:1
// of 20, 18, ..., 10, 9, ..., 2 at which it fits the printable area (P - m) x (Q - m), else 3:2
// when that fits, else the largest of 1:1, 1:2, 1:3, ... that fits (the smallest reduction when
// none does).
int print_zoom_row(int W, int H, int P, int Q, int m);
// Top-left corner of a v x h picture centred on a P x Q page: floor((P - v) / 2) and
// ceil((Q - h) / 2), each 0 when the picture is larger.
void print_placement(int P, int Q, int v, int h, int* left, int* top);

// Replaces the file buffer by a binary PPM of the w x h RGBA float image: w * h * 3 + 40 bytes,
// zero after the pixels, each channel (int)(v * 255). 0 on success, 1 when the buffer cannot be
// had (the buffer is then empty).
int screenshot_to_file_buffer(const float* img, int w, int h);

// The new image from w x h 8-bit RGB pixels (rows top to bottom, ld bytes a row, d bytes a
// pixel, d >= 3): each byte / 256, alpha 1; with rgb_mode 1 through the inverse colour-space
// conversion. The kind becomes the other-image kind; the file buffer and name stay. 0 on
// success; 1 when the image cannot be had (the old one stays).
int image_from_rgb(const unsigned char* px, int w, int h, int d, int ld);

}  // namespace dax
