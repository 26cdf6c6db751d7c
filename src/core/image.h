// The current image: one float RGBA picture that every kind of content ends up in, its pixel
// writers, publication to the view, the error screen, "New Image" and the start-up picture.
#pragma once

#include <stdint.h>

class Fl_Widget;

namespace dax {

extern float* img_content;     // RGBA floats, rows top to bottom; img_take_block, img_release
extern int image_xres;         // width of the current image; image_post
extern int image_yres;         // height of the current image; image_post
extern int64_t img_allocated;  // pixels in img_content's block, -1 when none; img_take_block
// Names img_content's block: each block it takes gets a number no block before it had, so a
// reader that keeps a block for its own tells it from a later one at the same address;
// img_take_block and img_release.
extern uint64_t img_block_id;
extern unsigned char contentview;  // 1 once an image was posted; image_post
extern int display_error;  // 1 while the error screen shows; bluescreen, cleared by the dispatch

// Float index of pixel (x, y) in a buffer of row width w, four (array4) or three floats a pixel.
inline int64_t array4(int w, int y, int x) {
  return (static_cast<int64_t>(w) * y + x) * 4;
}
inline int64_t array3(int w, int y, int x) {
  return (static_cast<int64_t>(w) * y + x) * 3;
}

// Makes img_content hold at least w x h pixels (sides 1..90000). 0 on success; 1 when refused or
// out of memory (then "out of memory, image size: %d x %d" on the error screen). On failure the
// previous block and sizes stay as they were. A new block's contents are undefined.
int img_alloc(int w, int h);
// As img_alloc, but the pages of a new block are not yet in place: the reader brings them in
// (big_prefault) side by side with its decoding, or its first writes fault them in.
int img_alloc_lazy(int w, int h);
// 0 when an image of w x h (unless the block already holds that many pixels) and `extra` bytes
// of the reader's own fit in the memory the machine can give; else 1, with "out of memory, image
// size: W x H needs N MB, M MB free" on the error screen.
int img_check_memory(int w, int h, uint64_t extra);
// As img_alloc, for a reader whose picture is in img_content's block and is about to be replaced:
// when another block is needed, the old one is given back before the new one is taken, so the two
// are never held together; but only once the new one's sides and memory are known to fit: sides
// out of range keep the picture, too little memory shows the error screen.
int img_alloc_instead(int w, int h);
// Gives img_content's block back to the system at once (no image is left), for a reader whose
// next block is larger, so the two are never held together.
void img_release();
// Makes block (of n pixels, from malloc_float_xy4 or big_alloc) img_content's block and gives the
// previous one back: every block becomes the image's through here.
void img_take_block(float* block, int64_t n);
// Paints the first w x h pixels in the default colour (0.3, 0.35, 0.4, 1), when they exist.
void img_fill(int w, int h);
// An uninitialised block of w x h RGBA floats, or null; img_content is not touched. Blocks that
// become img_content are taken with this (or big_alloc) and handed to img_take_block.
float* malloc_float_xy4(int w, int h);
// Publishes the image size; with reset the best zoom and a centred pan.
void image_post(int w, int h, char reset);

// Pixel writers at a float index of img_content (no bounds check).
inline float byte2float(unsigned char b) {
  return b / 255.0f;
}
inline void set_pixel_3b(uint64_t i, unsigned char r, unsigned char g, unsigned char b) {
  float* p = img_content + i;
  p[0] = r / 255.0f, p[1] = g / 255.0f, p[2] = b / 255.0f, p[3] = 1.0f;
}
inline void set_pixel_4b(uint64_t i, unsigned char r, unsigned char g, unsigned char b,
                         unsigned char a) {
  float* p = img_content + i;
  p[0] = r / 255.0f, p[1] = g / 255.0f, p[2] = b / 255.0f, p[3] = a / 255.0f;
}
inline void set_pixel_3f(uint64_t i, float r, float g, float b) {
  float* p = img_content + i;
  p[0] = r, p[1] = g, p[2] = b, p[3] = 1.0f;
}
inline void set_pixel_4f(uint64_t i, float r, float g, float b, float a) {
  float* p = img_content + i;
  p[0] = r, p[1] = g, p[2] = b, p[3] = a;
}
inline void set_pixel_rgb(uint64_t i, float r, float g, float b) {
  float* p = img_content + i;
  p[0] = r, p[1] = g, p[2] = b;
}
inline void set_pixel_rgb_clamp(uint64_t i, float r, float g, float b) {
  if (r > 1) r = 1;
  if (r < 0) r = 0;
  if (g > 1) g = 1;
  if (g < 0) g = 0;
  if (b > 1) b = 1;
  if (b < 0) b = 0;
  set_pixel_rgb(i, r, g, b);
}

// Coordinate writers; coordinates outside the buffer are ignored.
void set_pixel_img(unsigned x, unsigned y, float r, float g, float b, float a);
// Blends: colour = t * old + (1 - t) * new, alpha 1.
void set_a_pixel_img(int x, int y, float r, float g, float b, float t);
// Into the view frame fimage.
void set_pixel(int x, int y, float r, float g, float b, float a);

void opaque();
int have_alpha();

// The error screen: "Error" and the text below it, in lines that keep inside the screen; 0 when
// shown, non-zero when its image could not be had.
int bluescreen(const char* text);
void err_unsupported_fileformat();
void cb_new(Fl_Widget*, void*);
// The start-up picture: a blue-grey gradient into the view frame.
void test_image(int mode);

}  // namespace dax
