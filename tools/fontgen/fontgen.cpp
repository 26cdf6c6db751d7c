// fontgen: renders the glyph tables of dax-view's built-in bitmap font (src/app/font_tables.cpp)
// from DejaVu Sans Mono with FreeType's monochrome, bytecode-hinted rasteriser.
//
//   fontgen DejaVuSansMono.ttf DejaVuSansMono-Bold.ttf OUT.cpp [SHEET.pgm]
//
// Every table has a fixed cell (W x H) and fixed vertical metrics: the rows of the capitals, the
// top row of the lower-case x and the last row of the descenders. Each table is rendered at the
// pixel size listed below, placed with its baseline under the last capital row and checked against
// those metrics; a table that misses them stops the run with a message, so a changed font or
// FreeType version cannot slip wrong tables in unnoticed. SHEET, when given, receives a picture
// of every table (one-bit, and the 2 x 2 reductions the viewer draws) for inspection.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H
#include FT_OUTLINE_H

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

struct TableShape {
  const char* name;
  int w, h;              // cell of one glyph
  int cap_top, cap_bot;  // first and last row of the capitals
  int x_top;             // first row of the lower-case x
  int desc_bot;          // last row of the descenders
  int ppem_x, ppem_y;    // FreeType pixel size giving these metrics
  bool bold;             // from the bold face
  bool coarse_x;         // hint columns on the grid of the halved size (see render_glyph)
};

// Pixel sizes found by trying sizes until the hinted capitals, x-height and descenders of the
// font landed on the rows of the table and the widest glyphs fitted the cell.
const TableShape kTables[] = {
    {"fixfont8", 8, 15, 3, 11, 5, 14, 12, 12, false, true},
    {"fixfont10", 10, 20, 4, 15, 7, 19, 16, 17, true, false},
    {"fixfont11", 11, 22, 4, 17, 8, 21, 18, 19, false, false},
    {"fixfont12", 12, 24, 4, 18, 8, 22, 18, 20, false, false},
    {"fixfont13", 13, 25, 4, 19, 8, 24, 21, 22, false, false},
    {"fixfont14", 14, 28, 4, 21, 9, 26, 22, 24, false, false},
    {"fixfont16", 16, 31, 5, 24, 10, 30, 24, 27, false, true},
    {"fixfont18", 18, 35, 6, 27, 12, 33, 28, 30, false, true},
};

constexpr int kGlyphs = 96;  // codes 32..127

struct Table {
  const TableShape* shape;
  std::vector<uint32_t> rows;  // kGlyphs * h words, bit k = column k from the left
  bool ink(int glyph, int row, int col) const { return (rows[glyph * shape->h + row] >> col) & 1u; }
};

[[noreturn]] __attribute__((format(printf, 1, 2))) void fail(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  fprintf(stderr, "fontgen: ");
  vfprintf(stderr, fmt, ap);
  fprintf(stderr, "\n");
  va_end(ap);
  exit(1);
}

// One glyph as a bitmap of the cell, before placement checks: ink at (row, col) relative to the
// cell, which may lie outside it.
struct Ink {
  std::vector<std::pair<int, int>> px;
  int top = 1 << 30, bot = -(1 << 30), left = 1 << 30, right = -(1 << 30);
  void add(int r, int c) {
    px.emplace_back(r, c);
    if (r < top) top = r;
    if (r > bot) bot = r;
    if (c < left) left = c;
    if (c > right) right = c;
  }
};

// Renders one glyph hinted at the table's size. With `coarse` the columns are hinted at half the
// horizontal size and then stretched 2 x: stems come out two pixels wide on even columns, so that
// the 2 x 2 reduction of the anti-aliased sizes draws them as solid one-pixel lines, while curves
// and diagonals keep the full resolution.
Ink render_glyph(FT_Face* faces, const TableShape& s, int code, bool coarse) {
  FT_Face face = faces[s.bold ? 1 : 0];
  if (FT_Set_Pixel_Sizes(face, coarse ? s.ppem_x / 2 : s.ppem_x, s.ppem_y))
    fail("cannot set size for %s", s.name);
  Ink ink;
  if (FT_Load_Char(face, code, FT_LOAD_TARGET_MONO)) fail("cannot load glyph %d", code);
  if (coarse) {
    FT_Matrix m = {2 << 16, 0, 0, 1 << 16};
    FT_Outline_Transform(&face->glyph->outline, &m);
  }
  if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO)) fail("cannot render glyph %d", code);
  const FT_Bitmap& bm = face->glyph->bitmap;
  if (bm.pixel_mode != FT_PIXEL_MODE_MONO) fail("unexpected pixel mode");
  const int baseline_row = s.cap_bot + 1;  // first row below the baseline
  for (unsigned r = 0; r < bm.rows; r++) {
    const unsigned char* line = bm.buffer + static_cast<long>(r) * bm.pitch;
    for (unsigned c = 0; c < bm.width; c++) {
      // FreeType packs the leftmost pixel into the most significant bit.
      if (line[c >> 3] & (0x80 >> (c & 7)))
        ink.add(baseline_row - face->glyph->bitmap_top + static_cast<int>(r),
                face->glyph->bitmap_left + static_cast<int>(c));
    }
  }
  return ink;
}

// The most separate runs of ink found in one row: a glyph whose coarse rendering has fewer than
// its fine one lost a gap (the middle of "m" or "M" filled in).
int max_runs(const Ink& ink) {
  int best = 0;
  for (int r = ink.top; r <= ink.bot; r++) {
    std::vector<bool> row(ink.right - ink.left + 2, false);
    for (auto& p : ink.px)
      if (p.first == r) row[p.second - ink.left] = true;
    int runs = 0;
    for (size_t c = 0; c + 1 < row.size(); c++)
      if (row[c] && !row[c + 1]) runs++;
    if (runs > best) best = runs;
  }
  return best;
}

// The number of separate pieces (8-connected) of a glyph: a coarse rendering with more pieces
// than the fine one broke a thin curve apart.
int components(const Ink& ink) {
  int w = ink.right - ink.left + 1, h = ink.bot - ink.top + 1;
  std::vector<int> grid(static_cast<size_t>(w) * h, 0);  // 1 ink, 2 visited
  for (auto& p : ink.px) grid[(p.first - ink.top) * w + (p.second - ink.left)] = 1;
  int n = 0;
  std::vector<int> stack;
  for (int i = 0; i < w * h; i++) {
    if (grid[i] != 1) continue;
    n++;
    stack.push_back(i);
    grid[i] = 2;
    while (!stack.empty()) {
      int j = stack.back();
      stack.pop_back();
      int y = j / w, x = j % w;
      for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) {
          int yy = y + dy, xx = x + dx;
          if (yy < 0 || yy >= h || xx < 0 || xx >= w || grid[yy * w + xx] != 1) continue;
          grid[yy * w + xx] = 2;
          stack.push_back(yy * w + xx);
        }
    }
  }
  return n;
}

// Width of a vertical stem: the ink of the row halfway down the glyph (used on "l").
int stem_width(const Ink& ink) {
  int mid = (ink.top + ink.bot) / 2, n = 0;
  for (auto& p : ink.px)
    if (p.first == mid) n++;
  return n;
}

Table make_table(FT_Face* faces, const TableShape& s) {
  Table t{&s, std::vector<uint32_t>(kGlyphs * s.h, 0)};

  // One horizontal offset for the whole table keeps the glyphs on a common pitch: centre the
  // advance of the font in the cell (on an even column for coarse tables).
  render_glyph(faces, s, 'H', false);
  FT_Face face = faces[s.bold ? 1 : 0];
  int advance = static_cast<int>((face->glyph->advance.x + 32) >> 6);
  int shift = (s.w - advance) / 2;
  if (s.coarse_x) shift &= ~1;

  // Glyphs whose coarse rendering lost a gap, broke apart or changed height (hinting at the
  // small horizontal size goes wrong now and then) are taken from the fine rendering instead,
  // made as heavy as the coarse ones by widening the ink to the right where that closes no gap.
  int bolden = s.coarse_x ? stem_width(render_glyph(faces, s, 'l', true)) -
                                stem_width(render_glyph(faces, s, 'l', false))
                          : 0;
  for (int code = 33; code < 127; code++) {
    Ink ink = render_glyph(faces, s, code, s.coarse_x);
    bool coarse = s.coarse_x;
    if (coarse) {
      Ink fine = render_glyph(faces, s, code, false);
      if (max_runs(ink) < max_runs(fine) || components(ink) > components(fine) ||
          ink.top != fine.top || ink.bot != fine.bot) {
        coarse = false;
        ink = fine;
        for (int i = 1; i <= bolden; i++) {
          Ink bold = ink;
          for (auto& p : ink.px) bold.add(p.first, p.second + 1);
          if (bold.right - bold.left + 1 > s.w || max_runs(bold) < max_runs(fine)) break;
          ink = bold;
        }
      }
    }
    if (ink.px.empty()) fail("%s: glyph %d has no ink", s.name, code);
    // The odd glyph that pokes out of the cell (brackets, underscore, wide letters) is moved
    // inside it as a whole, by an even step where the stems are on even columns; a glyph bigger
    // than the cell is an error.
    int dx = shift;
    int step = coarse ? 2 : 1;
    while (ink.left + dx < 0) dx += step;
    while (ink.right + dx > s.w - 1) dx -= step;
    if (ink.left + dx < 0) dx = -ink.left;
    if (ink.left + dx < 0 || ink.right + dx > s.w - 1)
      fail("%s: glyph %d too wide for the cell", s.name, code);
    int dy = 0;
    if (ink.bot > s.desc_bot) dy = s.desc_bot - ink.bot;
    if (ink.top + dy < 1) dy = 1 - ink.top;
    if (ink.bot + dy > s.h - 1) fail("%s: glyph %d too tall for the cell", s.name, code);
    for (auto& p : ink.px) t.rows[(code - 32) * s.h + p.first + dy] |= 1u << (p.second + dx);
  }

  // Code 127: a hollow box over the capital rows. Its sides are one pixel wide, or two on even
  // columns in coarse tables (one solid pixel once reduced).
  uint32_t* box = &t.rows[(127 - 32) * s.h];
  int stem = s.coarse_x ? 2 : 1;
  int left = s.coarse_x ? (s.w >= 12 ? 2 : 0) : 1, right = s.w - 1 - left;
  for (int r = s.cap_top; r <= s.cap_bot; r++) {
    bool edge = r < s.cap_top + stem || r > s.cap_bot - stem;
    for (int c = left; c <= right; c++)
      if (edge || c < left + stem || c > right - stem) box[r] |= 1u << c;
  }
  return t;
}

// Rows holding ink of a glyph: first and last, or -1.
void ink_rows(const Table& t, int code, int* first, int* last) {
  *first = *last = -1;
  for (int r = 0; r < t.shape->h; r++)
    if (t.rows[(code - 32) * t.shape->h + r]) {
      if (*first < 0) *first = r;
      *last = r;
    }
}

void check_table(const Table& t) {
  const TableShape& s = *t.shape;
  auto expect = [&](const char* chars, int top, int bot) {
    for (const char* p = chars; *p; p++) {
      int first, last;
      ink_rows(t, *p, &first, &last);
      if ((top >= 0 && first != top) || (bot >= 0 && last != bot))
        fail("%s: '%c' covers rows %d..%d, want %d..%d", s.name, *p, first, last, top, bot);
    }
  };
  expect("ABCDEFGHIJKLMNOPRSTUVWXYZ", s.cap_top, s.cap_bot);
  expect("Q", s.cap_top, -1);
  expect("acemnorsuvwxz", s.x_top, s.cap_bot);
  expect("gjpqy", -1, s.desc_bot);
  for (int g = 0; g < kGlyphs; g++) {
    if (t.rows[g * s.h]) fail("%s: row 0 of glyph %d is not blank", s.name, g + 32);
    for (int r = 0; r < s.h; r++)
      if (t.rows[g * s.h + r] >> s.w) fail("%s: glyph %d has ink outside the cell", s.name, g + 32);
    int first, last;
    ink_rows(t, g + 32, &first, &last);
    if (last > s.desc_bot) fail("%s: glyph %d reaches below the descenders", s.name, g + 32);
    if ((first < 0) != (g == 0)) fail("%s: glyph %d is blank or code 32 is not", s.name, g + 32);
  }
}

void write_tables(const std::vector<Table>& tables, const char* path) {
  FILE* f = fopen(path, "w");
  if (!f) fail("cannot write %s", path);
  fprintf(
      f,
      "// GENERATED by tools/fontgen from DejaVu Sans Mono (regular and bold). Do not edit by\n"
      "// hand: change the generator and run it again (tools/fontgen/README.md).\n"
      "//\n"
      "// The glyphs are rendered from the DejaVu fonts: Copyright (c) 2003 by Bitstream, Inc.\n"
      "// All Rights Reserved. Bitstream Vera is a trademark of Bitstream, Inc. DejaVu changes\n"
      "// are in public domain. Licence: tools/fontgen/README.md.\n"
      "//\n"
      "// Codes 32..127, H words a glyph, one word a row; bit k is column k from the left.\n"
      "\n"
      "// clang-format off\n"
      "#include \"app/font.h\"\n"
      "\n"
      "namespace dax {\n");
  for (const Table& t : tables) {
    const TableShape& s = *t.shape;
    int digits = (s.w + 3) / 4;
    fprintf(f, "\nconst uint32_t %s[96 * %d] = {\n", s.name, s.h);
    for (int g = 0; g < kGlyphs; g++) {
      int code = g + 32;
      // Each glyph starts a line, labelled with its code and character.
      char label[24];
      snprintf(label, sizeof label, code == 127 ? "/*127 box*/" : "/*%3d '%c'*/", code,
               code == 127 ? ' ' : code);
      std::string line = std::string("  ") + label;
      for (int r = 0; r < s.h; r++) {
        char word[24];
        snprintf(word, sizeof word, " 0x%0*x,", digits, t.rows[g * s.h + r]);
        if (line.size() + strlen(word) > 100) {
          fprintf(f, "%s\n", line.c_str());
          line = std::string(strlen(label) + 2, ' ');
        }
        line += word;
      }
      fprintf(f, "%s\n", line.c_str());
    }
    fprintf(f, "};\n");
  }
  fprintf(f, "\n}  // namespace dax\n");
  fclose(f);
}

// The inspection sheet: every table one-bit in its cells, then the anti-aliased reduction (the
// same 2 x 2 rule the viewer uses), then a line of text in each. Enlarged 2 x (reductions 4 x).
struct Sheet {
  int w = 1000, h = 0;
  std::vector<unsigned char> px;
  void grow(int rows) {
    h += rows;
    px.resize(static_cast<size_t>(w) * h, 255);
  }
  void set(int x, int y, float v) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    px[static_cast<size_t>(y) * w + x] = static_cast<unsigned char>(v * 255 + 0.5f);
  }
};

// Coverage value (1 background, 0 ink) of pixel (row, col) of a glyph, one-bit or reduced.
float glyph_value(const Table& t, int glyph, int row, int col, bool reduced) {
  if (!reduced) return t.ink(glyph, row, col) ? 0.0f : 1.0f;
  int clear = 0;
  for (int dy = 0; dy < 2; dy++)
    for (int dx = 0; dx < 2; dx++) {
      int r = 2 * row + dy;
      clear += (r >= t.shape->h || !t.ink(glyph, r, 2 * col + dx)) ? 1 : 0;
    }
  return clear * 0.25f;
}

void draw_text(Sheet& sh, int* y, const Table& t, bool reduced, const char* text) {
  const int scale = reduced ? 4 : 2;
  int gw = reduced ? t.shape->w / 2 : t.shape->w;
  int gh = reduced ? (t.shape->h + 1) / 2 : t.shape->h;
  int per_line = (sh.w / scale - 2) / (gw + 1);
  int n = static_cast<int>(strlen(text));
  int lines = (n + per_line - 1) / per_line;
  int y0 = *y;
  sh.grow(lines * (gh + 2) * scale + 8);
  for (int i = 0; i < n; i++) {
    int code = static_cast<unsigned char>(text[i]);
    if (code < 33 || code > 127) continue;
    int cx = (i % per_line) * (gw + 1) + 1, cy = (i / per_line) * (gh + 2) + 1;
    for (int r = 0; r < gh; r++)
      for (int c = 0; c < gw; c++) {
        float v = glyph_value(t, code - 32, r, c, reduced);
        for (int sy = 0; sy < scale; sy++)
          for (int sx = 0; sx < scale; sx++)
            sh.set((cx + c) * scale + sx, y0 + (cy + r) * scale + sy, v);
      }
  }
  *y = sh.h;
}

void write_sheet(const std::vector<Table>& tables, const char* path) {
  Sheet sh;
  std::string all;
  for (int c = 33; c < 128; c++) all += static_cast<char>(c);
  const char* sample =
      "The quick brown fox jumps over the lazy dog. Error: unsupported file format. 0x7F 1l|I O0o "
      "{[(gjpqy)]} rn m vv w cl d 5S 8B 2Z #@%&$";
  int y = 0;
  for (const Table& t : tables) {
    draw_text(sh, &y, t, false, all.c_str());
    draw_text(sh, &y, t, false, sample);
  }
  for (const Table& t : tables) {
    if (t.shape->w == 11 || t.shape->w == 13) continue;  // never reduced by the viewer
    draw_text(sh, &y, t, true, all.c_str());
    draw_text(sh, &y, t, true, sample);
  }
  FILE* f = fopen(path, "wb");
  if (!f) fail("cannot write %s", path);
  fprintf(f, "P5\n%d %d\n255\n", sh.w, sh.h);
  fwrite(sh.px.data(), 1, sh.px.size(), f);
  fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) {
    fprintf(stderr, "usage: fontgen REGULAR.ttf BOLD.ttf OUT.cpp [SHEET.pgm]\n");
    return 2;
  }
  FT_Library lib;
  if (FT_Init_FreeType(&lib)) fail("cannot start FreeType");
  // The classic TrueType interpreter hints in both directions, which one-bit glyphs need.
  FT_UInt interpreter = TT_INTERPRETER_VERSION_35;
  FT_Property_Set(lib, "truetype", "interpreter-version", &interpreter);
  FT_Face faces[2];
  for (int i = 0; i < 2; i++)
    if (FT_New_Face(lib, argv[1 + i], 0, &faces[i])) fail("cannot open font %s", argv[1 + i]);

  std::vector<Table> tables;
  for (const TableShape& s : kTables) {
    tables.push_back(make_table(faces, s));
    check_table(tables.back());
  }
  write_tables(tables, argv[3]);
  if (argc == 5) write_sheet(tables, argv[4]);
  FT_Done_Face(faces[0]);
  FT_Done_Face(faces[1]);
  FT_Done_FreeType(lib);
  return 0;
}
