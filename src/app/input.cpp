/*
 * Turns the mouse, wheel, key and drop events of the image area (MyBox::handle) into view changes:
 * panning, zoom steps, rotating, rolling, moving and clipping 3-D scenes, paging through pictures,
 * surfaces and text, and readouts in the status line. Hovering marks the point, mesh triangle or
 * 2-D entity under the pointer by making its colour index in at_col negative; LastAtom, at_mark,
 * LastTriangle and triangle_mark remember the mark so the next hover can clear it. A press records
 * the button and position that each later drag event compares against and then updates, so drags
 * rely on the press coming first. Dropped or pasted file names are decoded and opened, and a right
 * press on a marked point offers a popup that deletes it.
 */
#include "app/input.h"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Menu_Item.H>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "app/hexview.h"
#include "app/layout.h"
#include "app/main_window.h"
#include "app/open.h"
#include "app/reader_table.h"
#include "app/startfile.h"
#include "app/zoom_cmds.h"
#include "core/content.h"
#include "core/display.h"
#include "core/filekind.h"
#include "core/font.h"
#include "core/image.h"
#include "core/status.h"
#include "core/terminal.h"
#include "core/ui.h"
#include "core/util.h"
#include "core/zoom.h"
#include "model_io/model_io.h"
#include "platform/platform.h"
#include "render3d/colour_schemes.h"
#include "render3d/dxf_entity.h"
#include "render3d/dxf_raster.h"
#include "render3d/frame.h"
#include "render3d/groups.h"
#include "render3d/raster_dispatch.h"
#include "render3d/render3d.h"
#include "render3d/scene.h"
#include "render3d/surface_analysis.h"

namespace dax {

namespace {

// Gesture state: the mouse position at the previous event of the gesture (window coordinates),
// the button that started it, and the view position of the previous hover event.
int x_last, y_last;
// Set together by press, so at most one of them is nonzero while a gesture runs.
int left_button, mid_button, right_button;
int x_last_drag, y_last_drag;

}  // namespace

// ---- Scene marks --------------------------------------------------------------------------------

int LastAtom;
// 0-based index of the marked point or entity. It is also 0 when nothing is marked, which is why
// press asks for marked_point() > 0.
int at_mark;
// -1 means no triangle is marked.
int LastTriangle = -1;

namespace {

// Point i shown highlighted (the renderer draws a negative colour index so) or plain again.
void set_point_mark(int i, bool on) {
  // Out-of-range indexes are ignored, so callers can pass stale values such as LastAtom - 1 or 3 *
  // t + 1 without checking them first.
  if (i < 0 || i >= n_atoms || !at_col) return;
  // c is the plain (positive) index. For example, at_col -5 gives c 5; marking stores -5 and
  // unmarking stores 5. Either call can repeat with the same result, and an index of 0 stays 0
  // either way.
  int16_t c = at_col[i] < 0 ? static_cast<int16_t>(-at_col[i]) : at_col[i];
  at_col[i] = on ? static_cast<int16_t>(-c) : c;
}

// The two first corners of mesh triangle t plain again.
void clear_triangle_corners(int t) {
  if (t < 0) return;
  // Unmarking only makes an index positive, so a corner that was never marked is left as it was.
  set_point_mark(3 * t, false);
  set_point_mark(3 * t + 1, false);
}

// The scene again with the marks as they are now, reusing the projection of the last frame.
void redraw_marks() {
  // The colours are refreshed before the repaint so the changed sign in at_col shows up; upd_rgb
  // and flush then put the frame on screen.
  ColorUpdate();
  PaintNew(1, 1, 0, 0);
  upd_rgb(0);
  ui->flush();
}

// Clears the hover mark (and the marked triangle) and redraws the scene.
void clear_hover_mark() {
  // LastAtom counts from 1, with 0 meaning none, hence the index LastAtom - 1.
  if (LastAtom >= 1 && LastAtom <= n_atoms) set_point_mark(LastAtom - 1, false);
  clear_triangle_corners(LastTriangle);
  LastAtom = 0;
  at_mark = 0;
  // Both are reset to -1, so the next triangle hover counts as a change and gets a redraw.
  triangle_mark = LastTriangle = -1;
  redraw_marks();
}

// Forgets the last marked object without a scene redraw (the pointer left the view).
void forget_hover_mark() {
  if (LastAtom >= 1 && LastAtom <= n_atoms) set_point_mark(LastAtom - 1, false);
  LastAtom = 0;
}

// The point of molecular, lens-surface or elevation content under view point (vx, vy): marks it,
// clears the previous mark, redraws and writes its readout.
void hover_point(int vx, int vy, char* status, size_t size) {
  status[0] = 0;
  // The pick buffer has twice the view's resolution and counts y from the bottom. For example,
  // view point (10, 0) in a view 300 high is looked up at (20, 598). The sign of the id is
  // dropped, and its size is the 1-based point number.
  int id = get_obj_clip_int(2 * vx, 2 * (height - 1 - vy), 0);
  int n = id < 0 ? -id : id;
  if (n < 1 || n > n_atoms) {  // the background, or a bond
    clear_hover_mark();
    return;
  }
  // The scene is redrawn only when the point changes; moving within the same point only rewrites
  // the readout.
  if (n != LastAtom) {
    at_mark = n - 1;
    if (LastAtom >= 1 && LastAtom <= n_atoms) set_point_mark(LastAtom - 1, false);
    set_point_mark(n - 1, true);
    LastAtom = n;
    redraw_marks();
  }
  // at_r holds three floats (x, y, z) per point.
  const float* p = at_r + 3 * (n - 1);
  if (is_content_molecular()) {
    char number[32];
    group_digits(static_cast<unsigned long long>(n), ' ', number);
    // The stored coordinates are turned back into the file's values: (stored + centre) / scale. A
    // scale of 0 is treated as 1 so the division stays finite.
    float s = stl_scale != 0 ? stl_scale : 1.0f;
    snprintf(status, size, "%s (x %.2f y %.2f z %.2f)", number, (p[0] + stl_center_x) / s,
             (p[1] + stl_center_y) / s, (p[2] + stl_center_z) / s);
  } else if (is_content_sdf()) {
    // The view letter of the surface chooses between the power readout, the astigmatism readout
    // and plain coordinates.
    char letter = view_of(views_sdf, choice_sdf);
    // The frame's grid cells reuse the scratch values: the value comes from the kept analysis.
    if (letter == 'P')
      snprintf(status, size, "x %.2f y %.2f:   mean power = %.3f Dp", p[0], p[1],
               surface_value(1, n - 1));
    else if (letter == 'I')
      snprintf(status, size, "x %.2f y %.2f:   astigmatism = %.3f Dp", p[0], p[1],
               surface_value(2, n - 1));
    else
      snprintf(status, size, "%d / %d (x %.2f y %.2f z %.2f)", vx, vy, p[0], p[1], p[2]);
  } else {
    // at_mark is read as a row-major grid index with nx columns; nx is at least 1 so the modulo is
    // defined. For example, at_mark 2405 with nx 1201 gives column 3 and row 2, shown as 0.003 /
    // 0.002.
    int nx = zmat_nx > 0 ? zmat_nx : 1;
    // Rounded half away from zero, so heights below sea level read as they are stored.
    const double z = p[2];
    // Only magnitudes below 2e9 go through lround, which keeps the result within int; larger
    // heights read as 0.
    const int alt = fabs(z) < 2e9 ? static_cast<int>(lround(z)) : 0;
    snprintf(status, size, "%.3f / %.3f: alt = %d m", (at_mark % nx) / 1200.0,
             (at_mark / nx) / 1200.0, alt);
  }
}

// The mesh triangle under view point (vx, vy): marks its first corner, clears the previous
// triangle, redraws and writes its readout.
void hover_triangle(int vx, int vy, char* status, size_t size) {
  status[0] = 0;
  // Three consecutive points make one triangle, so t = (a - 1) / 3. For example, id 7 gives t 2,
  // with corners 6, 7 and 8.
  int id = get_obj_screen(2 * vx, 2 * (height - 1 - vy));
  int a = id < 0 ? -id : id;
  int t = (a - 1) / 3;
  // All three corners, 3t to 3t + 2, must lie below n_atoms. The product is taken in 64 bits so a
  // large t cannot overflow.
  if (a < 1 || 3 * static_cast<int64_t>(t) + 2 >= n_atoms) {
    clear_hover_mark();
    return;
  }
  triangle_mark = t;
  at_mark = 3 * t;
  // The first corner of the new triangle is marked before the old one is cleared; since the
  // triangles differ, their corners do not overlap.
  if (t != LastTriangle) {
    set_point_mark(3 * t, true);
    clear_triangle_corners(LastTriangle);
    LastTriangle = t;
    LastAtom = a;
    redraw_marks();
  }
  char number[32];
  // The triangle is numbered from 1 in the readout, with its digits grouped by apostrophes.
  group_digits(static_cast<unsigned long long>(t) + 1, '\'', number);
  // Each triangle takes nine floats (three corners of x, y, z). The centre is added back, but
  // unlike hover_point nothing is divided by a scale.
  const float* p = at_r + 9 * static_cast<int64_t>(t);
  const float cx = stl_center_x, cy = stl_center_y, cz = stl_center_z;
  snprintf(status, size,
           "triangle %s:  x %.3f y %.3f z %.3f  |  x %.3f y %.3f z %.3f  |  x %.3f y %.3f z %.3f",
           number, p[0] + cx, p[1] + cy, p[2] + cz, p[3] + cx, p[4] + cy, p[5] + cz, p[6] + cx,
           p[7] + cy, p[8] + cz);
}

// Entity n - 1 of the 2-D drawing found under the pointer: marks it when it differs from the last
// one and writes its readout (the source line for g-code); empty when n - 1 is not an entity.
void hover_entity(int n, char* status, size_t size) {
  status[0] = 0;
  const int k = n - 1;
  // An id counts as an entity only when it lies within both the point count and the entity list.
  const bool entity = k >= 0 && k < n_atoms && k < static_cast<int>(dxf_entity_list.size());
  if (n != LastAtom) {
    at_mark = k;
    // An id beyond the entities marks nothing; the previous mark goes all the same, so no mark
    // outlives the readout.
    if (LastAtom >= 1 && LastAtom <= n_atoms) set_point_mark(LastAtom - 1, false);
    if (entity) {
      set_point_mark(k, true);
    } else {
      printf("out of range: %d %d\n", k, n_atoms);
      fflush(stdout);
    }
    // LastAtom takes n even when n names no entity, so hovering on over the same id causes no
    // further redraws or messages.
    LastAtom = n;
    redraw_marks();
  }
  if (!entity) return;
  const dxf_entity_type& d = dxf_entity_list[static_cast<size_t>(k)];
  EntityReadout e{};
  e.src_line = d.src_line;
  // A layer index outside the groups gives a null name, which entity_status shows as "[*]".
  e.layer = d.layer >= 0 && d.layer < kMaxGroups ? grp_nam[d.layer] : nullptr;
  // The sign is dropped first because the entity has just been marked. For example, at_col -4
  // reads as colour 3.
  e.colour = (at_col[k] < 0 ? -at_col[k] : at_col[k]) - 1;
  e.kind = static_cast<int>(d.kind);
  e.first = k == 0;
  e.x1 = d.x1, e.y1 = d.y1, e.x2 = d.x2, e.y2 = d.y2;
  e.radius = d.radius;
  e.angle1 = d.angle1, e.angle2 = d.angle2;
  e.bulge = d.bulge;
  // The bulge of the entity before this one, which only the vertex readout (kind 5) prints.
  e.prev_bulge = k > 0 ? dxf_entity_list[static_cast<size_t>(k) - 1].bulge : 0;
  entity_status(e, status, size);
  // For g-code the entity readout is replaced by "line: text". When the source line is not in the
  // text, the status stays empty.
  if (is_content_nc()) {
    status[0] = 0;
    if (e.src_line >= 1 && e.src_line <= text_lines()) {
      char line[255];
      get_line(e.src_line, line, sizeof line);
      snprintf(status, size, "%d: %s", e.src_line, line);
    }
  }
}

// The index of the marked point (0 when none).
int marked_point() {
  return at_mark;
}

// Deletes the marked point from the scene with everything that names it.
void delete_marked_point() {
  // When the deletion fails, the mark and the scene stay as they are.
  if (!delete_point(at_mark)) return;
  LastAtom = 0;  // the marked point is gone
  at_mark = 0;
  AllocMoreAtoms(n_atoms);
  PaintNew(0, 0, 0, 0);
  image_post(width, height, 1);
  set_status("deleted.");  // after image_post, which empties the status of a scene
  upd_rgb(1);
}

// ---- Helpers ----------------------------------------------------------------------------------

const signed char probe_offsets[][2] = {
    {0, 0},   {1, 0},   {0, 1},   {-1, 0}, {0, -1}, {1, 1},  {1, -1}, {-1, 1}, {-1, -1},
    {2, 0},   {0, 2},   {-2, 0},  {0, -2}, {2, 1},  {2, -1}, {1, 2},  {-1, 2}, {-2, 1},
    {-2, -1}, {1, -2},  {-1, -2}, {3, 0},  {-3, 0}, {0, 3},  {0, -3}, {3, 3},  {-3, 3},
    {3, -3},  {-3, -3}, {4, 0},   {-4, 0}, {0, 4},  {0, -4}, {4, 4},  {-4, 4}, {4, -4},
    {-4, -4}, {5, 0},   {-5, 0},  {0, 5},  {0, -5}, {6, 0},  {-6, 0}, {0, 6},  {0, -6}};

}  // namespace

// Tries the offsets in table order, which starts with the point itself and widens step by step up
// to 6 pixels away. Offsets that fall outside the bw x bh buffer are skipped, and the first
// nonzero id wins. Returns 0 when every probe finds nothing.
int probe_entity_id(int bx, int by, int bw, int bh, int (*id_at)(int x, int y)) {
  for (const auto& o : probe_offsets) {
    int x = bx + o[0], y = by + o[1];
    if (x < 0 || y < 0 || x >= bw || y >= bh) continue;
    int id = id_at(x, y);
    if (id) return id;
  }
  return 0;
}

void entity_status(const EntityReadout& e, char* out, size_t size) {
  std::string s;
  char buf[320];
  snprintf(buf, sizeof buf, "L%d: ", e.src_line);
  s += buf;
  // The layer name is cut to 63 characters, so together with its brackets it always fits buf.
  if (e.layer && e.layer[0])
    snprintf(buf, sizeof buf, "[%.63s] ", e.layer);
  else
    snprintf(buf, sizeof buf, "[*] ");
  s += buf;
  snprintf(buf, sizeof buf, "col%d ", e.colour);
  s += buf;
  switch (e.kind) {
    case 1:
      // The first entity never shows a bulge; the others show one only above 0.0001 in magnitude.
      if (e.first)
        snprintf(buf, sizeof buf, "(line)  %.3f / %.3f .. %.3f / %.3f", e.x1, e.y1, e.x2, e.y2);
      else if (fabs(e.bulge) > 0.0001)
        snprintf(buf, sizeof buf, "(line) %.3f / %.3f .. %.3f / %.3f  bulge %.2f", e.x1, e.y1, e.x2,
                 e.y2, e.bulge);
      else
        snprintf(buf, sizeof buf, "(line) %.3f / %.3f .. %.3f / %.3f", e.x1, e.y1, e.x2, e.y2);
      break;
    case 0:
      snprintf(buf, sizeof buf, "(arc) ctr %.3f / %.3f  rad %.3f  ang: %.2f .. %.2f)", e.x1, e.y1,
               e.radius, e.angle1, e.angle2);
      break;
    case 2:
      snprintf(buf, sizeof buf,
               "(ellipse) ctr %.3f / %.3f  major end %.3f / %.3f  ratio %.3f  ang %3ddeg .. %3ddeg",
               e.x1, e.y1, e.x2, e.y2, e.radius, static_cast<int>(e.angle1 * 180 / 3.14159265),
               static_cast<int>(e.angle2 * 180 / 3.14159265));
      break;
    case 5:
      snprintf(buf, sizeof buf, "(vertex) (%.3f / %.3f .. %.3f / %.3f)  bulge %.2f", e.x1, e.y1,
               e.x2, e.y2, e.prev_bulge);
      break;
    case 11:
      snprintf(buf, sizeof buf, "(circle) ctr %.3f / %.3f  rad %.3f)", e.x1, e.y1, e.radius);
      break;
    default:
      snprintf(buf, sizeof buf, "other");
  }
  s += buf;
  // The result is cut to fit out when it is longer than size allows.
  snprintf(out, size, "%s", s.c_str());
}

namespace {

// Returns -1 for a character that is not a hex digit, which dropped_path reads as "no escape
// here".
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

int dropped_path(const char* text, int len, char* path, size_t size) {
  if (!text || len < 1 || len > 399) return 0;
  std::string line(text, static_cast<size_t>(len));
  line = line.substr(0, line.find('\n'));  // several URIs: the first
  std::string s;
  for (char c : line)
    if (c != '\r' && c != '\n' && c != 0) s += c;
  if (s.compare(0, 7, "file://") == 0) {
    std::string d;
    for (size_t i = 7; i < s.size(); i++) {
      // i + 2 < size makes sure both digits exist, so a "%4" at the very end is kept as it is.
      int h = s[i] == '%' && i + 2 < s.size() ? hex_value(s[i + 1]) : -1;
      int l = h >= 0 ? hex_value(s[i + 2]) : -1;
      if (l >= 0 && (h | l)) {  // %00 would cut the name: it stays as it is
        d += static_cast<char>(h * 16 + l);
        i += 2;
      } else {
        d += s[i];
      }
    }
    s = d;
  }
  // The path must leave room for its terminating 0, hence >=.
  if (s.empty() || s.size() >= size) return 0;
  memcpy(path, s.c_str(), s.size() + 1);
  return 1;
}

namespace {

bool hex_or_text() {
  return view_is_hex() || view_is_text();
}

// Refreshes the shown image without repainting the scene.
void redraw() {
  upd_rgb(0);
  ui->flush();
}

}  // namespace

// ---- The drags --------------------------------------------------------------------------------

void drag_zoom_step(int up, int right) {
  // Does nothing at either end of the zoom table.
  if (up ? zoom >= kZoomRows - 1 : zoom <= 0) return;
  // Sizes at the old row, each at least 1: a small image far zoomed out scales to 0.
  int w0 = zoom_scaled(image_xres, zoom), h0 = zoom_scaled(image_yres, zoom);
  if (w0 < 1) w0 = 1;
  if (h0 < 1) h0 = 1;
  zoom += up ? 1 : -1;
  const zoom_level& z = zooms[zoom];
  char buf[80];
  snprintf(buf, sizeof buf, "%d x %d  (%d%%)", image_xres, image_yres,
           z.numerator * 100 / z.denominator);
  set_status(buf);
  int w1 = zoom_scaled(image_xres, zoom), h1 = zoom_scaled(image_yres, zoom);
  // For right drags, a shift is first set to 0 when the image at the new size fits the view on
  // that side.
  if (right) {
    if (width >= w1) shiftx = 0;
    if (height >= h1) shifty = 0;
  }
  // The shift is scaled with the size so the same image point stays in place. For example, shift
  // 100 with width 400 becoming 800 gives 200. The 64-bit product avoids overflow, and pan_keep
  // then keeps the shift in range.
  shiftx = static_cast<int>(static_cast<int64_t>(shiftx) * w1 / w0);
  shifty = static_cast<int>(static_cast<int64_t>(shifty) * h1 / h0);
  shiftx = pan_keep(shiftx, w1, width);
  shifty = pan_keep(shifty, h1, height);
}

namespace {

void roll_drag(int x, int y) {
  if (x != x_last || y != y_last) {
    // Horizontal movement rolls the scene; for example, 20 pixels to the left gives a = 1.0.
    float a = (x_last - x) * 0.05f;
    trackball_turn(a);
    rot_z -= a;
    UpdateAngles();
    PaintNew(0, 0, 0, 0);
    image_post(width, height, 1);
    UpdateAngles();
    upd_rgb(0);
  }
  x_last = x, y_last = y;
}

void right_drag(int x, int y, bool shift) {
  // dy is measured from the previous event, not from the press, so the 3-pixel thresholds below
  // apply to each event. A slow drag that moves 3 pixels or less per event does not zoom.
  int dy = y - y_last;
  if (is_content_render()) {
    if (shift) {
      roll_drag(x, y);
    } else {
      if (x != x_last || y != y_last) srtm3_move(x - x_last, dy);
      x_last = x, y_last = y;
      upd_rgb(0);
    }
  } else {
    // Dragging down zooms out and dragging up zooms in, one row per event.
    if (dy > 3 && zoom > 0) drag_zoom_step(0, 1);
    if (dy < -3 && zoom <= kZoomRows - 2) drag_zoom_step(1, 1);
    x_last = x, y_last = y;
    upd_rgb(0);
  }
  ui->flush();
}

void left_drag(int x, int y, bool shift, bool ctrl) {
  int dx = x - x_last, dy = y - y_last;
  bool render = is_content_render() != 0;
  if (is_content_svg()) {
    // SVG pans in even steps: an odd step is raised by one, so 3 becomes 4 and -3 becomes -2.
    if (dx & 1) dx++;
    if (dy & 1) dy++;
    dispX += dx;
    dispY += dy;
    x_last = x, y_last = y;
    upd_rgb(0);
  } else if (render && persp_plain) {
    // In this mode a left drag behaves like a right drag; right_drag updates the position and
    // flushes, hence the early return.
    right_drag(x, y, shift);
    return;
  } else if (render && shift && !ctrl && !show_dxf) {
    // Each pixel dragged down moves the clipping plane 0.09 closer; only y_last follows, since x
    // plays no part here.
    ClipDist -= dy * 0.09f;
    PaintNew(0, 0, 0, 0);
    image_post(image_xres, image_yres, 1);
    y_last = y;
    char buf[64];
    snprintf(buf, sizeof buf, "clipping plane at %.1f", ClipDist + camera_pos);
    set_status(buf);
    ui->check();
    upd_rgb(0);
  } else if (render && (ctrl || show_dxf)) {
    if (dx || dy) srtm3_move(dx, dy);
    x_last = x, y_last = y;
  } else if (render) {
    if (dx || dy) srtm3_rotate(dx, dy);
    x_last = x, y_last = y;
  } else if (ctrl) {
    int row = zoom;
    // With Ctrl on flat images, dragging down zooms in, the opposite of the right drag, with a
    // threshold of 2 pixels.
    if (dy > 2 && zoom <= kZoomRows - 2) drag_zoom_step(1, 0);
    if (dy < -2 && zoom > 0) drag_zoom_step(0, 0);
    x_last = x, y_last = y;
    if (zoom != row) upd_rgb(0);  // the new row is shown at once
  } else {
    // Otherwise the image is panned by the movement, limited by pan_clamp to the scaled image
    // size.
    shiftx = pan_clamp(shiftx + dx, width, scaled_side(image_xres, zoom));
    shifty = pan_clamp(shifty + dy, height, scaled_side(image_yres, zoom));
    x_last = x, y_last = y;
    upd_rgb(0);
  }
  ui->flush();
}

void middle_drag(int y) {
  // The middle button only zooms rendered scenes. Each event zooms one step, in when the pointer
  // moved up and out when it moved down, whatever the distance.
  if (!is_content_render()) return;
  if (y != y_last) {
    if (y < y_last)
      cb_zoom_in(nullptr, nullptr);
    else
      cb_zoom_out(nullptr, nullptr);
    ui->flush();
  }
  y_last = y;
}

void drag(int x, int y) {
  int state = Fl::event_state();
  bool shift = (state & FL_SHIFT) != 0, ctrl = (state & FL_CTRL) != 0;
  // When several flags could be set, the left button wins over the middle, and the middle over the
  // right.
  if (left_button)
    left_drag(x, y, shift, ctrl);
  else if (mid_button)
    middle_drag(y);
  else if (right_button)
    right_drag(x, y, shift);
}

// ---- Press, wheel, hover and drop --------------------------------------------------------------

bool letter_shows_readout() {
  char c = view_letter();
  // The X, B, E and T views give no hover readout and no delete popup.
  return c != 'X' && c != 'B' && c != 'E' && c != 'T';
}

void press(int button, int x, int y) {
  left_button = button == FL_LEFT_MOUSE;
  mid_button = button == FL_MIDDLE_MOUSE;
  right_button = button == FL_RIGHT_MOUSE;
  x_last = x, y_last = y;
  // A right press in mouse mode 1 over molecular content with a marked point opens the delete
  // popup.
  if (right_button && current_mouse_mode == 1 && letter_shows_readout() && is_content_molecular() &&
      marked_point() > 0)
    cb_popup_dlg();
}

void wheel(int dy) {
  if ((Fl::event_state() & FL_CTRL) && hex_or_text()) {
    // Ctrl plus the wheel in hex and text views changes the font size; wheel up or no movement
    // makes it larger.
    set_font_size(get_font_size() + (dy <= 0 ? 1 : -1));
    redraw();
    return;
  }
  // The direction is reversed in hex and text views compared with images and scenes.
  if (hex_or_text()) dy = -dy;
  if (dy == 0) return;
  if (dy > 0)
    cb_zoom_out(nullptr, nullptr);
  else
    cb_zoom_in(nullptr, nullptr);
  ui->check();
  // Images no larger than 799 pixels on both sides wait 6 ms after each wheel step.
  if (image_xres <= 799 && image_yres <= 799) sleep_msec(6);
}

bool is_mesh() {
  // Mesh content kinds, whose points are taken three at a time as triangle corners by
  // hover_triangle.
  return is_content_stl() || is_content_xb() || is_content_off() || is_content_obj() ||
         is_content_g3d() || is_content_ply();
}

int first_eye_id(int x, int y) {
  // Fits get_obj_clip_int to the id_at signature that probe_entity_id expects, with the third
  // argument fixed at 0.
  return get_obj_clip_int(x, y, 0);
}

}  // namespace

void hover_at(int vx, int vy) {
  // Readouts and marks only appear in mouse mode 1, with content open and a view that shows
  // readouts.
  if (current_mouse_mode != 1 || is_content_empty() || !letter_shows_readout()) return;
  x_last_drag = vx, y_last_drag = vy;
  char status[512];
  status[0] = 0;
  if (vx < 0 || vy < 0 || vx >= width || vy >= height) {
    // When the pointer is outside the view, the mark is dropped without repainting the scene, and
    // the status is then emptied.
    if (is_content_molecular() || is_content_nc()) {
      forget_hover_mark();
      redraw();
    }
  } else if (is_content_molecular() || is_content_sdf() || is_content_srtm3()) {
    hover_point(vx, vy, status, sizeof status);
  } else if (is_mesh()) {
    hover_triangle(vx, vy, status, sizeof status);
  } else if (is_content_dxf() || is_content_nc()) {
    // The probe uses the same doubled, bottom-up coordinates as the other picks.
    int id = probe_entity_id(2 * vx, 2 * (height - 1 - vy), 2 * width, 2 * height, first_eye_id);
    if (id) {
      hover_entity(id < 0 ? -id : id, status, sizeof status);
    } else {
      clear_hover_mark();
      // s is view pixels per drawing unit, used to turn the pointer's offset from the drawing's
      // centre into file coordinates.
      double s = fabs(new_magn / camera_pos);
      // The file's coordinates: the view counts from the drawing's origin.
      snprintf(status, sizeof status, "X = %.3f  Y = %.3f",
               (2.0 * vx - 0.5 * image_xres - (dispX + xcenter)) / s + dxf_shown_origin(0),
               (1.5 * image_yres - 2.0 * vy - (dispY + ycenter)) / s + dxf_shown_origin(1));
    }
  } else if (!hex_or_text() && uimage) {
    // uimage holds 3 bytes (RGB) per pixel in rows of width pixels, so a view point indexes it
    // directly.
    const unsigned char* p = uimage + (static_cast<size_t>(vy) * width + vx) * 3;
    snprintf(status, sizeof status, "%d / %d: %d / %d / %d", vx, vy, p[0], p[1], p[2]);
  }
  set_status(status);
}

namespace {

void drop(const char* text, int len) {
  // Returns while busy is set, so an open already in progress is not interrupted.
  if (busy) return;  // an open is running: the shown file keeps its name
  char path[kPathMax];
  if (!dropped_path(text, len, path, sizeof path)) return;
  // dropped_path has already checked that the path fits kPathMax with its terminator.
  memcpy(openfilename, path, strlen(path) + 1);
  do_open(1, -1, 1);
}

}  // namespace

// Returns 1 for the events it takes. Accepting FL_ENTER, FL_FOCUS and the FL_DND_* events is what
// FLTK requires before it sends moves, keys and the final FL_PASTE of a drop.
int MyBox::handle(int event) {
  switch (event) {
    case FL_PUSH:
      press(Fl::event_button(), Fl::event_x(), Fl::event_y());
      return 1;
    case FL_DRAG:
      drag(Fl::event_x(), Fl::event_y());
      return 1;
    case FL_RELEASE:
      // The release clears only the left and right flags.
      left_button = right_button = 0;
      return 1;
    case FL_MOVE:
      // The view position: the pointer less the image area's origin.
      hover_at(Fl::event_x() - x(), Fl::event_y() - y());
      return 1;
    case FL_MOUSEWHEEL:
      wheel(Fl::event_dy());
      return 1;
    case FL_KEYDOWN:
      return handle_key_down(Fl::event_key());
    case FL_LEAVE:
      // Leaving the area empties the status line so no readout stays behind.
      set_status("");
      return 1;
    case FL_ENTER:
    case FL_FOCUS:
    case FL_UNFOCUS:
    case FL_DND_ENTER:
    case FL_DND_DRAG:
    case FL_DND_RELEASE:
      return 1;
    case FL_PASTE:
      // A pasted picture from the clipboard is not a dropped name.
      if (Fl::event_clipboard_type() == Fl::clipboard_image) return 0;
      drop(Fl::event_text(), Fl::event_length());
      return 1;
    default:
      return 0;
  }
}

// ---- Keys -------------------------------------------------------------------------------------

namespace {

void set_window_title(int number, int count) {
  char title[kPathMax + 32];
  create_title(title, sizeof title, number, count);
  ui->set_title(title);
}

// A picture of a multi-picture file: the next (down) or previous one, round at the ends.
void page_picture(const ReaderRow& row, bool down) {
  // Goes round at the ends; for example, with 5 pictures, Page Down on picture 4 goes to picture
  // 0. A count below 1 is treated as 1.
  int n = n_img < 1 ? 1 : n_img;
  int k = current_subimage + (down ? 1 : -1);
  if (k >= n) k = 0;
  if (k < 0) k = n - 1;
  current_subimage = k;
  // A nonzero result is reported as an error, but the new index and title are kept.
  if (row.page(k, down, nullptr)) {
    say("error reading %d\n", k);
    fflush(stdout);
  }
  set_window_title(k + 1, n_img);
  upd_rgb(0);
}

// The first shown line a page on (down) or back, within the lines there are.
void page_lines(int* line, int lines, bool down) {
  int screen = text_view_lines.screen_lines();
  if (down) {
    *line += screen - 1;
    int top = lines - screen + 1;
    if (*line > top) *line = top;
  } else {
    *line -= screen - 1;
  }
  if (*line < 0) *line = 0;
  redraw();
}

int page_key(bool down) {
  ui->check();
  SaySpan span;
  int flag = extension_set();
  const ReaderRow* row = flag >= 0 ? row_of_flag(flag) : nullptr;
  // Readers that step through pages change current_subimage without an upper limit; the reader
  // reports the page it got, and the title shows that page counting from 1.
  if (row && row->page && row->pages == pages_stepped) {
    BusyGuard guard;
    // If the guard cannot be taken, the key is dropped and 0 is returned.
    if (!guard.ok) return 0;
    if (down)
      current_subimage++;
    else if (current_subimage > 0)
      current_subimage--;
    int got = 0;
    row->page(current_subimage, down, &got);
    char title[kPathMax + 32];
    snprintf(title, sizeof title, "%s (%d)", openfilename, got + 1);
    ui->set_title(title);
    upd_rgb(0);
    return 0;
  }
  if (row && row->page) {
    BusyGuard guard;
    if (!guard.ok) return 0;
    page_picture(*row, down);
    return 0;
  }
  // Surface files reopen the whole file with current_sdf_surface kept between 0 and
  // max_sdf_surface - 1.
  if (extension[ext_sdf] && !is_content_molecular() && !hex_or_text()) {
    BusyGuard guard;
    if (!guard.ok) return 0;
    if (down) {
      if (current_sdf_surface < max_sdf_surface - 1) current_sdf_surface++;
    } else if (current_sdf_surface > 0) {
      current_sdf_surface--;
    }
    OpenSdfFile(openfilename, 0);
    set_window_title(current_sdf_surface + 1, max_sdf_surface);
    upd_rgb(0);
    return 0;
  }
  if (view_is_hex()) {
    page_lines(text_view_lines.start_hex_line, text_view_lines.hex_lines(), down);
    return 1;
  }
  if (view_is_text()) {
    page_lines(text_view_lines.start_txt_line, text_view_lines.text_lines(), down);
    return 1;
  }
  if (view_is_html()) {
    page_lines(text_view_lines.start_txt_line, text_view_lines.n_lines(), down);
    return 1;
  }
  // Returns 1 only when a text view paged, so in other cases the key can still be handled further
  // on.
  return 0;
}

// The arrow keys of the hex and text views: Ctrl changes the font, else one line.
void arrow_line(int* line, bool down, bool ctrl) {
  if (ctrl) {
    // Ctrl+Down makes the font smaller and Ctrl+Up makes it larger.
    set_font_size(get_font_size() + (down ? -1 : 1));
  } else if (down) {
    *line += 1;
    // The bottom limit uses n_lines for both hex and text views, and the result is then kept at 0
    // or above.
    int top = text_view_lines.n_lines() - text_view_lines.screen_lines() + 1;
    if (*line > top) *line = top;
    if (*line < 0) *line = 0;
  } else {
    *line -= 1;
    if (*line < 0) *line = 0;
  }
  redraw();
}

int* shown_first_line() {
  return view_is_hex() ? text_view_lines.start_hex_line : text_view_lines.start_txt_line;
}

}  // namespace

int handle_key_down(int key) {
  // Ctrl is read from the current event, as the Home, End, z and arrow cases need it.
  bool ctrl = (Fl::event_state() & FL_CTRL) != 0;
  switch (key) {
    case 'h':
    case FL_Right:
      cb_right(nullptr, nullptr);
      return 1;
    case 'l':
    case FL_Left:
      cb_left(nullptr, nullptr);
      return 1;
    case 'j':
      cb_up(nullptr, nullptr);
      return 1;
    case 'k':
      cb_down(nullptr, nullptr);
      return 1;
    case FL_Down:
    case FL_Up: {
      bool down = key == FL_Down;
      if (view_is_hex())
        arrow_line(text_view_lines.start_hex_line, down, ctrl);
      else if (view_is_text())
        arrow_line(text_view_lines.start_txt_line, down, ctrl);
      else if (down)
        cb_up(nullptr, nullptr);
      else
        cb_down(nullptr, nullptr);
      return 1;
    }
    case FL_Page_Down:
    case FL_Page_Up:
      return page_key(key == FL_Page_Down);
    case FL_Home:
    case FL_End: {
      // Home and End only act with Ctrl in the hex and text views; otherwise 0 lets other handlers
      // see the key.
      if (!ctrl || !hex_or_text()) return 0;
      int top = text_view_lines.n_lines() - text_view_lines.screen_lines() + 1;
      *shown_first_line() = key == FL_Home ? 0 : (top > 0 ? top : 0);
      upd_rgb(0);
      return 1;
    }
    case 'z':
      if (!ctrl) return 0;
      // Ctrl+Z cycles global_ctrlz_state through 0, 1, 2 and 3; the licensing text adds its
      // compiler line at 3. Rendered scenes are repainted to match.
      global_ctrlz_state = (global_ctrlz_state + 1) % 4;
      if (is_content_render()) {
        PaintNew(0, 0, 0, 0);
        image_post(width, height, 1);
        upd_rgb(1);
      }
      return 0;  // it goes on to the menus
    case FL_Escape:
      if (have_fullscreen()) FullScreen_off();
      return 1;  // never closes the main window
    default:
      return 0;
  }
}

// ---- Menus and the popup -----------------------------------------------------------------------

void menubar_cb(Fl_Widget*, void*) {}

void mouse_cb(Fl_Widget* w, void*) {
  // The choice's index becomes the mouse mode; mode 1 turns on hover readouts and the delete
  // popup.
  if (w) set_mouse(static_cast<Fl_Choice*>(w)->value());
}

void handle_menu(Fl_Widget*, void* data) {
  // Popup data 1 means delete; any other value does nothing.
  if (reinterpret_cast<intptr_t>(data) == 1) delete_marked_point();
}

void cb_popup_dlg() {
  char label[16];
  // The label's two bytes 0xC3 0xB6 make one UTF-8 character, and the whole label fits the 16-byte
  // buffer.
  if (glob_lang == 1)
    snprintf(label, sizeof label, "L%c%cschen", 0xC3, 0xB6);
  else
    snprintf(label, sizeof label, "Delete");
  // The second item stays zeroed, which ends the menu array as FLTK expects.
  Fl_Menu_Item items[2] = {};
  items[0].label(label);
  items[0].callback(handle_menu, reinterpret_cast<void*>(static_cast<intptr_t>(1)));
  items[0].labelsize(text_sz());
  const Fl_Menu_Item* m = items[0].popup(Fl::event_x(), Fl::event_y());
  // popup() only returns the chosen item, or null when the menu is dismissed, so the item's
  // callback is called here.
  if (m) m->do_callback(nullptr, m->user_data());
}

}  // namespace dax
