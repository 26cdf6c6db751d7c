// The simplex stroke font: the Hershey simplex glyphs of the printable ASCII characters, drawn as
// line entities of the drawing (DXF text) or read straight from the table (SVG text).
#pragma once

namespace dax {

// One row per character code 32..126 (row = code - 32): point count (0..55), advance width in
// font units, then 55 (x, y) pairs; unused pairs are -1. Only the pair (-1, -1) lifts the pen.
// x grows to the right, y upward from the baseline.
extern const int simplex[95][112];

// Where draw_character places a glyph: drawing units per font unit and the glyph origin; the DXF
// reader sets them before each character.
extern float font_scale;
extern float font_x_pos, font_y_pos;

// Draws the glyph of code as line entities with their scene points; returns the advance width in
// font units (0 for a code outside 32..126). line is the source line given to every entity.
int draw_character(int code, int line);
// One stroke between two glyph points (font units): a line entity and a scene point at its end.
void font_line(int x1, int y1, int x2, int y2, int line);

}  // namespace dax
