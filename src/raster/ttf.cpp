// TrueType fonts shown as a specimen sheet: the characters 32..127 in rows of 12, rendered by
// FreeType as grey coverage over the view's background.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <stdio.h>

#include <algorithm>

#include "core/compose.h"
#include "core/display.h"
#include "core/image.h"
#include "core/openfile.h"
#include "core/terminal.h"
#include "core/ui.h"
#include "raster/modern.h"

namespace dax {
namespace {

// Owns the FreeType library and face; the destructor frees the face before the library it belongs
// to, on every return from load_ttf.
struct Library {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  ~Library() {
    if (face) FT_Done_Face(face);
    if (lib) FT_Done_FreeType(lib);
  }
};

// The coverage (0..255) of bitmap pixel (x, y).
int coverage(const FT_Bitmap& b, int x, int y) {
  // The pitch is signed, so the row offset is taken as ptrdiff_t.
  const unsigned char* row = b.buffer + static_cast<ptrdiff_t>(y) * b.pitch;
  // Mono bitmaps pack 8 pixels a byte, leftmost in the top bit: x = 10 reads byte 1, bit 7 - 2 =
  // 5.
  if (b.pixel_mode == FT_PIXEL_MODE_MONO) return (row[x >> 3] >> (7 - (x & 7)) & 1) ? 255 : 0;
  return row[x];
}

}  // namespace

// Picks the cell height s and column pitch p from the view: 500 x 350 gives 40, 30, and 400 x 350
// gives 50, 37.
void ttf_glyph_metrics(int view_w, int view_h, int* s, int* p) {
  if (view_w <= 359 || view_h <= 319)
    *s = 30, *p = 22;
  else if (view_h > 399)
    *s = 40, *p = 30;
  else if (view_w > 443)
    *s = 40, *p = 30;
  else
    *s = 50, *p = 37;
}

int load_ttf() {
  const int xres = std::max(width, 384), yres = std::max(height, 384);
  int s = 0, p = 0;
  ttf_glyph_metrics(width, height, &s, &p);
  if (img_alloc(xres, yres)) {
    bluescreen("mem err");
    return 0;
  }
  img_fill(xres, yres);
  Library ft;
  // Glyphs are sized s - 2 pixels, so rows of cells keep a small gap.
  if (FT_Init_FreeType(&ft.lib) || FT_New_Face(ft.lib, openfilename, 0, &ft.face) ||
      FT_Set_Pixel_Sizes(ft.face, 0, static_cast<FT_UInt>(s - 2))) {
    say("Can't load font file.\n");
    // The filled image is still shown when the font fails.
    image_post(xres, yres, 1);
    return 0;
  }
  // The view's background, darker towards the bottom.
  for (int y = 0; y < yres; y++) {
    const float t = DBACK * (1.0f - static_cast<float>(y) / yres);
    for (int x = 0; x < xres; x++)
      set_pixel_4f(static_cast<uint64_t>(array4(xres, y, x)), RBACK + t, GBACK + t, BBACK + t, 1);
  }
  for (int code = 32; code <= 127; code++) {
    if (FT_Load_Char(ft.face, static_cast<FT_ULong>(code), FT_LOAD_RENDER)) continue;
    const FT_Bitmap& b = ft.face->glyph->bitmap;
    if (!b.buffer || (b.pixel_mode != FT_PIXEL_MODE_GRAY && b.pixel_mode != FT_PIXEL_MODE_MONO))
      continue;
    const int n = code - 32;
    // Twelve cells a row: code 45 gives n = 13, so left = p and bottom = 2s.
    const int left = p * (n % 12), bottom = s * (n / 12 + 1);
    const int rows = static_cast<int>(b.rows), cols = static_cast<int>(b.width);
    // The bitmap's last row sits on the cell's bottom.
    const int top = bottom - rows;
    // Glyphs are clipped to their s x p cell and to the image.
    for (int y = 0; y < std::min(rows, s); y++) {
      const int iy = top + y;
      if (iy < 0 || iy >= yres) continue;
      for (int x = 0; x < std::min(cols, p); x++) {
        const int ix = left + x;
        if (ix < 0 || ix >= xres) continue;
        const int v = coverage(b, x, y);
        // Zero coverage keeps the background; any other coverage replaces it with grey, unblended.
        if (v)
          set_pixel_rgb(static_cast<uint64_t>(array4(xres, iy, ix)), v / 255.0f, v / 255.0f,
                        v / 255.0f);
      }
    }
  }
  image_post(xres, yres, 1);
  upd_rgb(0);
  ui->flush();
  return 0;
}

}  // namespace dax
