/*
 * Turns glyphs of the simplex table into drawing line entities. draw_character walks one glyph's
 * points and calls font_line for each pen-down segment. font_line scales the font units by
 * font_scale, offsets them by font_x_pos and font_y_pos, appends the entity and adds a scene point
 * at its end.
 */
#include "model_io/drawing/stroke_font.h"

#include <new>

#include "render3d/dxf_entity.h"
#include "render3d/scene.h"

namespace dax {

float font_scale = 1.0f;
float font_x_pos, font_y_pos;

void font_line(int x1, int y1, int x2, int y2, int line) {
  dxf_entity_type e{};
  e.x1 = x1 * static_cast<double>(font_scale) + font_x_pos;
  e.y1 = y1 * static_cast<double>(font_scale) + font_y_pos;
  e.x2 = x2 * static_cast<double>(font_scale) + font_x_pos;
  e.y2 = y2 * static_cast<double>(font_scale) + font_y_pos;
  e.raw40 = 1.0;
  e.thickness = font_scale / 30.5f;
  e.src_line = line;
  e.layer = 0;
  e.colour = 0;
  e.kind = dxf_line;
  e.valid = 1;
  // Entity k goes with point k: the entity is kept only when its point could be stored.
  if (AddBall(100, e.x2, e.y2, 0) != 0) return;
  try {
    dxf_entity_list.push_back(e);
  } catch (const std::bad_alloc&) {
    return;
  }
  at_col[n_atoms] = 1;
  n_atoms++;
  set_zero_charge(n_atoms - 1);
}

int draw_character(int code, int line) {
  const int row = code - 32;
  if (row < 0 || row > 94) return 0;
  const int* g = simplex[row];
  const int n = g[0];
  int px = -1, py = -1;
  for (int i = 0; i < n && i < 55; i++) {
    const int x = g[2 + 2 * i], y = g[3 + 2 * i];
    const bool lift = x == -1 && y == -1;
    // A segment is drawn only when neither end is the (-1, -1) lift, so the first point after a
    // lift just moves the pen.
    if (!lift && !(px == -1 && py == -1)) font_line(px, py, x, y, line);
    px = x, py = y;
  }
  return g[1];
}

}  // namespace dax
