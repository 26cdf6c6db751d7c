#include "app/font.h"

namespace dax {

// Placeholder until the font module lands: sizes only, nothing is drawn.
const int font_wdt[kFontSizes] = {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
const int font_hgt[kFontSizes] = {8, 10, 11, 13, 15, 18, 20, 22, 24, 25, 28};
static int font_size = 4;

void set_font_size(int index) { font_size = index < 0 ? 0 : index > 10 ? 10 : index; }
int get_font_size() { return font_size; }
void font_row(int, int, float* out) {
  for (int k = 0; k < font_wdt[font_size]; k++) out[k] = 1.0f;
}
void print_char(int, int, int) {}
void print_char_line(int, int, int) {}
void print_char_nc(int, int, int) {}
void print_hex2_nc(int, int, int) {}
void print_char_img(int, int, int) {}
void print_char_img_x(float, int, int, int, float, float, float) {}
void print_char_img_y(float, int, int, int, float, float, float) {}
void print_char_img_xy(float, float, int, float, float, float) {}

}  // namespace dax
