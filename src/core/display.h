// The display pipeline: the view's buffers, error-diffusion quantisation to 8-bit RGB and the one
// refresh entry of the program.
#pragma once

namespace dax {

extern int width, height;      // view size; start-up, the window's resize rule, full screen
extern unsigned char* uimage;  // 8-bit RGB view, width x height; resize_view_buffers
extern int err_alloc;          // floats per error line; alloc_err_lines (start-up, resize)
extern float* err_lines_r;     // red error line; owns the block of 3 x err_alloc floats
extern float* err_lines_g;     // green error line, err_alloc floats after red
extern float* err_lines_b;     // blue error line, err_alloc floats after green
extern int col_high;           // the display has 15 or 16 bits a pixel; start-up
extern int col_palette;        // the display has 8 bits a pixel; start-up

// Compose, quantise and redraw the view; full = 1 after the view buffers were reallocated.
int upd_rgb(int full);
// Composes the frame of the current view and quantises it into uimage.
// The empty view's grey background gradient into fimage.
void do_clear();
// The light grey background of the hex and text views into fimage.
void do_clear_text();
void do_offscreen();
// Quantises fimage (width x height) into dest; always8bit forces 256 levels. Nothing is written
// when the error lines are too short for the width.
void quant_display(unsigned char* dest, int always8bit);
// The quantiser runs in vector form where the processor has it; 0 keeps it to the plain scalar
// form (tests hold the two against each other). Returns the previous setting.
int quant_use_vectors(int on);

// (Re)allocate fimage for w x h pixels; 0 on success, 1 on failure (the old block stays).
int alloc_fimage(int w, int h);
int realloc_fimage(int w, int h);
// The error-diffusion block with per_line floats a line; the old block stays on failure. 0/1.
int alloc_err_lines(int per_line);
// Makes the view w x h: frame, uimage and error lines (grown to 3w + 60 when needed). On any
// failure everything stays at the old size and 1 is returned.
int resize_view_buffers(int w, int h);

int view_is_none();
void image_post_c(int w, int h, int reset);
float short2float(int v);

}  // namespace dax
