// Desktop services: the screen's pixels, the desktop clipboard's picture and the Trash. Needs the
// display (except the Trash).
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

namespace dax {

// Size of the whole screen (the root window) in pixels; 1 when there is no display.
int screen_size(int* w, int* h);

// The whole screen as 8-bit RGB, rows top to bottom, into rgb (resized to w * h * 3). The pixels
// are converted through the visual's channel masks in two row halves, the lower one on a worker
// thread. 0 on success; 1 without a display, 2 when the pixels cannot be read or held.
int capture_screen(std::vector<unsigned char>* rgb, int* w, int* h);

// A picture put on the clipboard by this program.
struct ClipboardPicture {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;  // w * h * 3 bytes, rows top to bottom
  std::vector<unsigned char> png;  // the same picture as a PNG file
  std::vector<unsigned char> bmp;  // the same picture as a 24-bit BMP file
};

// Makes this program the owner of the desktop clipboard with the picture: other programs get it
// as image/png or image/bmp (large data in increments), until another program takes the
// clipboard. 0 on success; 1 without a display or when the clipboard could not be had.
int clipboard_offer_picture(std::shared_ptr<ClipboardPicture> picture);

// The picture this program offers while it still owns the clipboard, else null.
std::shared_ptr<const ClipboardPicture> clipboard_own_picture();

// Who holds the desktop clipboard: 0 nobody (or no display), 1 this program with the picture it
// offers, 2 another window of this program (text), 3 another program.
int clipboard_holder();

// A 24-bit BMP file of w x h RGB bytes (rows top to bottom).
std::vector<unsigned char> bmp_of_rgb(const unsigned char* rgb, int w, int h);

// Moves a file into the user's Trash (the freedesktop.org Trash, with its .trashinfo record),
// by its whole path. 0 on success, else a non-zero error code with its text in *why.
int trash_file(const char* path, std::string* why);

}  // namespace dax
