// The GPS window: the open JPEG's position as a ring on a world map, at three zoom steps.
#pragma once

class Fl_Window;
class Fl_Box;
class Fl_RGB_Image;

namespace dax {

constexpr int kMapW = 682, kMapH = 341;       // the map's size in pixels
constexpr int kMapBytes = kMapW * kMapH * 3;  // three bytes a pixel
constexpr unsigned char kMapGrey = 100;       // the shade where the map has no pixels

extern unsigned char* gps_image;       // the map shown, kMapW x kMapH RGB; build_gps_map
extern unsigned char* earth_gps_data;  // the decoded map's Y, Cb, Cr samples while it is drawn
extern int gps_zoom_world;             // zoom step 0, 1 or 2; cb_gps_info, zoom_gps_view
extern Fl_Window* gps_window;          // the window while shown; cb_gps_info
extern Fl_Box* gps_box;                // the box showing the map; cb_gps_info
extern Fl_RGB_Image* gps_img;          // the picture over gps_image; cb_gps_info, zoom_gps_view

// Decodes a baseline JPEG of kMapW x kMapH pixels with three components into a new block of its
// Y, Cb, Cr samples (*out, to be freed with free). 0 on success; 1 when the data is not such a
// picture or cannot be decoded (the reason on the console), *out then null. Truncated data
// ends in a fake end marker; the rows not reached keep what the library gives them.
int decode_gps_map(const unsigned char* jpg, unsigned long len, unsigned char** out);
// Decodes the built-in map into earth_gps_data; 0 on success (else earth_gps_data is null).
int init_gps_jpg_map();

// The map position of a latitude and a longitude given as text: bx 0..1 from the left, by 0..1
// from the top. Both texts must be non-empty and finite; they are clamped to +-90 and +-180.
// Returns 0 with the middle of the bottom edge (0.5, 1) when there is no position.
int gps_position(const char* latitude, const char* longitude, double* bx, double* by);

// Draws the map at gps_zoom_world with the ring at the open JPEG's position into a new
// gps_image; the old block is freed. Map pixels that cannot be had are grey. 0 on success, 1 when
// there is no memory for the picture (gps_image is then null).
int build_gps_map();

// The "GPS" button of the information window, and the window's "Zoom" and "Close".
void cb_gps_info();
void zoom_gps_view();
void cancel_gps_view();

}  // namespace dax
