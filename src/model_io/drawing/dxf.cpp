/*
 * Reads a DXF drawing as pairs of lines, a group code and then its value, and turns the entities
 * of its ENTITIES section into records of dxf_entity_list, each with one scene point (an atom) at
 * its end point, coloured from the entity or its layer. get_next_line feeds DxfReader::run, which
 * hands each pair to pair. A group 0 stores the record built so far and starts the next one, while
 * header extents and units and the tables' layer colours are kept on the side. OpenDxfFile resets
 * the shared globals, runs the reader, frames the drawing from every entity's box, moves the scene
 * points next to an origin from origin_of, and fits the plot view. The zoom functions later refit
 * that view from the framing or from the header extents.
 */
#include "model_io/drawing/dxf.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <new>

#include "core/bytes.h"
#include "core/compose.h"
#include "core/content.h"
#include "core/display.h"
#include "core/filebuf.h"
#include "core/image.h"
#include "core/status.h"
#include "core/terminal.h"
#include "core/wait_pointer.h"
#include "model_io/drawing/stroke_font.h"
#include "model_io/model_io.h"
#include "model_io/scene_setup.h"
#include "render3d/camera.h"
#include "render3d/colour_schemes.h"
#include "render3d/dxf_entity.h"
#include "render3d/dxf_raster.h"
#include "render3d/frame.h"
#include "render3d/groups.h"
#include "render3d/navigate.h"
#include "render3d/palette.h"
#include "render3d/raster_dispatch.h"
#include "render3d/render3d.h"
#include "render3d/scene.h"
#include "render3d/shading.h"

namespace dax {

// Counts every line asked for, including failed reads; it becomes each record's src_line.
int line_no;
// Set once a 0x1A byte is met; every later get_next_line call then returns 0.
int have_eof;
// Multiplies every coordinate and radius read after the header's INSUNITS, and is set from
// dxf_units_table.
double dxf_unit = 1;
int dxf_ins_units;
double dxf_ext_xmin, dxf_ext_ymin, dxf_ext_xmax = 1, dxf_ext_ymax = 1;
// The header extents scaled by dxf_unit, or the framing of the entities when the header gives
// none.
double ext_xmin, ext_ymin, ext_xmax = 1, ext_ymax = 1;
// Widened by each entity as it is read; OpenDxfFile resets these to an empty (inverted) box before
// reading.
double auto_xmin = 1e6, auto_ymin = 1e6, auto_xmax = -1e6, auto_ymax = -1e6;

// Indexed by the header's INSUNITS code once it is clamped to 0..24; any other code gives a factor
// of 1.
const double dxf_units_table[25] = {1,
                                    25.4,
                                    304.8,
                                    1609344,
                                    1,
                                    10,
                                    1000,
                                    1000000,
                                    0.0000254,
                                    0.0254,
                                    914.4,
                                    0.0000001,
                                    0.000001,
                                    0.001,
                                    100,
                                    10000,
                                    100000,
                                    1e12,
                                    1.495978707e14,
                                    9.4607304725808e18,
                                    3.0857e19,
                                    304.8006096012192,
                                    25.4000508001016,
                                    914.4018288036576,
                                    1609347.2186944373};

// Reads one line from *pos into out, which must hold kDxfLine bytes, and advances *pos past it. It
// returns 0 at the end of data, on a read failure, or after an EOF byte. For example, "  10\r\n"
// comes out as "  10" and moves *pos by 6, because '\r' is dropped as a control byte.
int get_next_line(uint64_t* pos, char* out) {
  line_no++;
  out[0] = 0;
  if (have_eof) return 0;
  ByteReader r = bin_reader(*pos);
  if (r.fail || r.at_end()) return 0;
  const uint64_t left = r.left();
  const unsigned char* p = r.take(left);
  if (!p) return 0;
  // The line's bytes, and the three after the kDxfLine - 1 kept that tell where a character of
  // UTF-8 lies across the cut.
  char line[kDxfLine + 2];
  size_t n = 0;
  uint64_t i = 0;
  // The rest of the file is taken in one piece, but it is scanned only up to the first newline or
  // 0x1A.
  for (; i < left; i++) {
    const unsigned char c = p[i];
    if (c == '\n') {
      i++;
      break;
    }
    // The line cut short here is still returned; only later calls see the end.
    if (c == 0x1A) {
      have_eof = 1;
      i++;
      break;
    }
    // Skipping control bytes such as '\r' and tabs makes CRLF files read like LF ones.
    if (c < 32) continue;
    if (n < sizeof line) line[n++] = static_cast<char>(c);  // the rest of a long line is dropped
  }
  // Keeps at most kDxfLine - 1 bytes without splitting a character, which leaves room for the
  // terminator.
  n = utf8_prefix(line, n, kDxfLine - 1);
  memcpy(out, line, n);
  out[n] = 0;
  *pos += i;
  return 1;
}

namespace {

enum Section {
  sec_none = 0,
  sec_header = 1,
  sec_entities = 2,
  sec_tables = 3,
  sec_classes = 4,
  sec_blocks = 5
};
// CLASS entries (and their colour groups) whose console lines are shown; a file of nothing else
// would otherwise flood the console.
constexpr long long kShownClassLines = 5;

// Chosen by a group 9 in the header; it decides what the header's later groups 10, 20 and 70 set.
enum HeaderVar { var_none, var_extmin, var_extmax, var_insunits, var_textsize };
// After a group 0 of LAYER or SECTION, the next group 2 is a layer name or a section name. Any
// other group 0, and every group 2, clears this.
enum NextName { name_none, name_layer, name_section };

// An int from a number of the file, clamped to lo..hi (0 for not a number).
int clamp_int(double v, int lo, int hi) {
  // v == v is false only for NaN.
  if (!(v == v)) return 0;
  if (v < lo) return lo;
  if (v > hi) return hi;
  return static_cast<int>(v);
}

// Checks the text as well as the value: strtod reads "nan" and "inf" as numbers, and an
// overflowing "1e999" comes back infinite.
bool has_nan_or_inf(const char* s, double v) {
  return strstr(s, "nan") || strstr(s, "inf") || !std::isfinite(v);
}

// Holds all parse state across pairs. rec is the entity being built; it is stored when the next
// group 0 arrives, or, for splines, as each point completes. last70 keeps the latest group 70
// outside the header, and its bit 1 marks a closed polyline.
struct DxfReader {
  uint64_t pos = 0;
  char code_line[kDxfLine];
  char value[kDxfLine];
  char layer_name[kDxfLine] = {0};
  Section section = sec_none;
  HeaderVar var = var_none;
  NextName next_name = name_none;
  dxf_entity_type rec{};
  int last70 = 0;
  int spline_count = 0;
  bool spline_first = false;
  bool first_pending = false, after_first = false, in_polyline = false;
  double first_x = 0, first_y = 0;  // first vertex of the polyline
  int16_t poly_layer = -1, poly_colour = -1;
  // A light-weight polyline: its vertices so far, the first one and whether one is pending.
  int lw_count = 0;
  double lw_x0 = 0, lw_y0 = 0;
  bool lw_pending = false;
  double hdr_extmin[2] = {0, 0}, hdr_extmax[2] = {1, 1};
  bool out_of_memory = false;
  // The console lines of CLASS entries and their colours, shown for the first few only.
  long long class_lines = 0, class_colours = 0;

  DxfReader() { fresh_record(); }
  // One line for the console lines left out.
  void report_left_out() const {
    // For example, 8 CLASS lines and 2 CLASS colours give 3 + 0 = 3 lines left out.
    const long long left = std::max(class_lines - kShownClassLines, 0LL) +
                           std::max(class_colours - kShownClassLines, 0LL);
    if (left > 0) say("(%lld more CLASS lines not shown)\n", left);
  }
  // A layer or colour of -1 means none was given, so store falls back to the layer's colour and
  // then to colour 1.
  void fresh_record() {
    rec = dxf_entity_type{};
    rec.valid = 1;
    rec.layer = -1;
    rec.colour = -1;
    rec.kind = dxf_other;
  }
  double u() const { return dxf_unit; }

  // Non-finite places are skipped, so one bad coordinate cannot stretch the framing without bound.
  void widen_x(double x) {
    if (!std::isfinite(x)) return;
    auto_xmin = std::min(auto_xmin, x);
    auto_xmax = std::max(auto_xmax, x);
  }
  void widen_y(double y) {
    if (!std::isfinite(y)) return;
    auto_ymin = std::min(auto_ymin, y);
    auto_ymax = std::max(auto_ymax, y);
  }

  // Stores rec as kind with its scene point at (x2, y2); coloured unless plain.
  void store(uint32_t kind, bool coloured = true) {
    if (out_of_memory) return;
    dxf_entity_type e = rec;
    e.kind = kind;
    if (AddBall(100, e.x2, e.y2, 0) != 0) {
      out_of_memory = true;
      return;
    }
    try {
      dxf_entity_list.push_back(e);
    } catch (const std::bad_alloc&) {
      out_of_memory = true;
      return;
    }
    if (coloured) {
      int c = 1;
      if (e.colour >= 0)
        c = e.colour + 1;
      else if (e.layer >= 0)
        c = get_group_color(e.layer) + 1;
      at_col[n_atoms] = static_cast<int16_t>(c);
    }
    n_atoms++;
    set_zero_charge(n_atoms - 1);
  }

  // Coordinates and kind are kept, because the next vertex moves x2, y2 into x1, y1 and so chains
  // each segment onto the one before.
  void reset_after_store() {
    rec.bulge = 0;
    rec.layer = -1;
    rec.colour = -1;
    rec.valid = 1;
    rec.mirrored = 0;
  }

  // The light-weight polyline's vertex read last: the first becomes a first-vertex record, each
  // later one the segment from the vertex before it.
  void lw_flush() {
    // Called at each new group 10, once the previous vertex's 20 and 42 are in. For vertices A, B,
    // C: B's 10 stores A as the first vertex, C's 10 stores the segment A to B, and lw_finish
    // stores B to C.
    if (!lw_pending) return;
    lw_pending = false;
    if (lw_count == 0) {
      lw_x0 = rec.x2, lw_y0 = rec.y2;
      store(dxf_first_vertex, false);
    } else {
      store(dxf_vertex);
    }
    lw_count++;
  }
  void lw_finish() {
    lw_flush();
    // A closed polyline of at least two vertices gets one more segment, back to the first vertex.
    if ((last70 & 1) && lw_count >= 2) {
      // The closing segment takes the last vertex's bulge from the record before it.
      rec.x1 = rec.x2, rec.y1 = rec.y2;
      rec.x2 = lw_x0, rec.y2 = lw_y0;
      rec.bulge = 0;
      store(dxf_vertex);
    }
    lw_count = 0;
    reset_after_store();
  }

  // The pending record at the group 0 that ends it.
  void store_pending() {
    // Kinds without a case here (text, spline, insert, polyline header, seqend, other) store
    // nothing at their end. Text is drawn at its group 1, and spline segments are stored as their
    // points arrive.
    switch (rec.kind) {
      case dxf_line:
        if (rec.valid) {
          store(dxf_line);
          widen_x(rec.x2);
          widen_y(rec.y2);
        }
        reset_after_store();
        break;
      case dxf_arc:
        store(dxf_arc);
        // The arc's end points at its two angles widen the framing; the full arc box is added
        // later by dxf_entity_box.
        if (rec.valid) {
          const double d = 0.017453292519943;
          widen_x(rec.x1 + rec.radius * cos(rec.angle1 * d));
          widen_y(rec.y1 + rec.radius * sin(rec.angle1 * d));
          widen_x(rec.x1 + rec.radius * cos(rec.angle2 * M_PI / 180));
          widen_y(rec.y1 + rec.radius * sin(rec.angle2 * M_PI / 180));
        }
        reset_after_store();
        break;
      case dxf_circle:
      case dxf_ellipse:
        store(rec.kind);
        // Cleared so an angle read for this entity cannot carry into the next.
        rec.angle1 = rec.angle2 = 0;
        reset_after_store();
        break;
      case dxf_vertex:
        // The first VERTEX of a POLYLINE is stored uncoloured. The next one then has that vertex
        // in x1, y1 and records it as first_x, first_y for the closing line at SEQEND.
        if (first_pending) {
          store(dxf_first_vertex, false);
        } else {
          if (after_first) first_x = rec.x1, first_y = rec.y1;
          store(dxf_vertex);
        }
        poly_layer = rec.layer, poly_colour = rec.colour;
        after_first = first_pending;
        first_pending = false;
        reset_after_store();
        break;
      case dxf_lwpolyline:
        lw_finish();
        break;
      default:
        break;
    }
  }

  // Maps a group 0 name to a kind; a name not in the table leaves dxf_other, whose record is never
  // stored.
  void start_entity(const char* name) {
    rec.src_line = line_no;
    struct Name {
      const char* text;
      uint32_t kind;
    };
    static const Name names[] = {{"ARC", dxf_arc},
                                 {"LINE", dxf_line},
                                 {"AcDbLine", dxf_line},
                                 {"3DFACE", dxf_line},
                                 {"ELLIPSE", dxf_ellipse},
                                 {"AcDbEllipse", dxf_ellipse},
                                 {"VERTEX", dxf_vertex},
                                 {"AcDbVertex", dxf_vertex},
                                 {"POLYLINE", dxf_polyline},
                                 {"AcDb2dPolyline", dxf_polyline},
                                 {"LWPOLYLINE", dxf_lwpolyline},
                                 {"AcDbPolyline", dxf_lwpolyline},
                                 {"SEQEND", dxf_seqend},
                                 {"INSERT", dxf_insert},
                                 {"TEXT", dxf_text},
                                 {"CIRCLE", dxf_circle},
                                 {"AcDbCircle", dxf_circle},
                                 {"SPLINE", dxf_spline},
                                 {"AcDbSpline", dxf_spline},
                                 {"MTEXT", dxf_mtext},
                                 {"AcDbMText", dxf_mtext}};
    if (strcmp(name, "DIMENSION") == 0) return;  // keeps the kind before it
    uint32_t kind = dxf_other;
    for (const Name& n : names)
      if (strcmp(name, n.text) == 0) kind = n.kind;
    switch (kind) {
      case dxf_line:
        rec.valid = 1;
        break;
      case dxf_polyline:
        last70 = 0;
        first_pending = true;
        in_polyline = true;
        break;
      case dxf_lwpolyline:
        last70 = 0;
        lw_count = 0;
        lw_pending = false;
        break;
      case dxf_seqend:
        // Runs only when the flags read last are exactly 1. x2, y2 still hold the last vertex, so
        // the stored line joins it to the first.
        if (last70 == 1 && in_polyline) {
          // The closing line from the first vertex to the last, on the polyline's layer.
          rec.x1 = first_x, rec.y1 = first_y;
          rec.layer = poly_layer, rec.colour = poly_colour;
          if (line_no < 100) say("first: %f %f\n", first_x, first_y);
          if (rec.valid) store(dxf_line);
          reset_after_store();
        }
        in_polyline = false;
        break;
      default:
        break;
    }
    rec.kind = kind;
  }

  // LAYER, SECTION and CLASS are handled in every section; records are stored and started only
  // inside ENTITIES. ENDSEC stores the pending record but starts none.
  void group0(const char* name) {
    next_name = name_none;
    if (strcmp(name, "LAYER") == 0) {
      next_name = name_layer;
      return;
    }
    if (strcmp(name, "SECTION") == 0) {
      next_name = name_section;
      return;
    }
    if (strcmp(name, "CLASS") == 0) {
      if (++class_lines <= kShownClassLines) say("CLASS\n");
      return;
    }
    if (section != sec_entities) return;
    store_pending();
    rec.bulge = 0;
    if (strcmp(name, "ENDSEC") != 0) start_entity(name);
  }

  // The pen's place is kept in double precision: each character's strokes are drawn about the
  // stroke font's pen at 0, 0 and then moved to it, so that text far from the origin keeps its
  // shape.
  double pen_x = 0, pen_y = 0;
  // Only the entities draw_character appends, from index first on, are moved by the pen; the pen
  // then advances by the character's width times font_scale.
  void draw_char(char c) {
    const size_t first = dxf_entity_list.size();
    font_x_pos = font_y_pos = 0;
    const int advance = draw_character(static_cast<unsigned char>(c), line_no);
    for (size_t k = first; k < dxf_entity_list.size(); k++) {
      dxf_entity_type& e = dxf_entity_list[k];
      e.x1 += pen_x, e.y1 += pen_y, e.x2 += pen_x, e.y2 += pen_y;
    }
    pen_x += advance * font_scale;
  }

  // Text height (group 40) over 30 gives font_scale, and each \P line steps down by 40 times that
  // scale. For example, a height of 2.5 gives a scale of about 0.083 and a line step of about 3.3.
  // %%{ and %%} are dropped, %%x draws x, and a backslash code other than \P skips to just past
  // the next ';', so "\fArial;Hi" draws "Hi". Braces are never drawn.
  void draw_text(const char* t) {
    const double x0 = rec.x1;
    pen_x = x0, pen_y = rec.y1;
    font_scale = rec.radius > 0 ? static_cast<float>(rec.radius / 30) : 1.0f / 30;
    // Drawing stops when the scale or the pen place would not fit in a float.
    if (!std::isfinite(font_scale) || !std::isfinite(static_cast<float>(pen_x)) ||
        !std::isfinite(static_cast<float>(pen_y)))
      return;
    const char* semi = strchr(t, ';');
    const size_t len = strlen(t);
    for (size_t i = 0; i < len && !out_of_memory;) {
      char c = t[i];
      if (c == '%' && i + 2 < len && t[i + 1] == '%') {
        i += 2;
        c = t[i];
        if (c == '{' || c == '}') {
          i++;
          continue;
        }
        if (c != '\\') {
          draw_char(c);
          i++;
          continue;
        }
      }
      if (c == '\\') {
        if (t[i + 1] == 'P' && t[i + 2] != 0) {
          pen_x = x0;
          pen_y -= font_scale * 40;
          i += 2;
          continue;
        }
        if (semi && semi > t + i) {
          i = static_cast<size_t>(semi - t) + 1;
          continue;
        }
      }
      if (c == '{' || c == '}') {
        i++;
        continue;
      }
      draw_char(c);
      i++;
    }
  }

  // An x goes where its kind needs it. Vertices, lightweight-polyline points and later spline
  // points shift x2 into x1 and take x2. A polyline header sets x2 so the first vertex finds it in
  // x1. Every other kind, such as a line start, circle centre or text place, takes x1.
  void coordinate_10(double v, bool bad) {
    const uint32_t k = rec.kind;
    if (bad) rec.valid = 0;
    const double x = v * u();
    if (k == dxf_line || k == dxf_vertex || k == dxf_spline || k == dxf_lwpolyline) widen_x(x);
    if (k == dxf_lwpolyline) {
      lw_flush();
      rec.x1 = rec.x2, rec.x2 = x;
      rec.bulge = 0;
      lw_pending = true;
    } else if (k == dxf_vertex || (k == dxf_spline && spline_count > 0)) {
      rec.x1 = rec.x2, rec.x2 = x;
    } else if (k == dxf_polyline) {
      rec.x2 = x;
    } else {
      rec.x1 = x;
    }
  }

  // For a spline, group 73 sets how many points become segments. The first point only seeds the
  // chain, and each later one stores a line from the point before. With a count of 3: P0 seeds, P1
  // stores P0 to P1, and P2 stores P1 to P2. After that the count is 0, and further 20s go to y1.
  void coordinate_20(double v, bool bad) {
    const uint32_t k = rec.kind;
    if (bad) rec.valid = 0;
    const double y = v * u();
    if ((k == dxf_line || k == dxf_vertex || k == dxf_spline || k == dxf_lwpolyline) && rec.valid)
      widen_y(y);
    if (k == dxf_vertex || k == dxf_lwpolyline) {
      rec.y1 = rec.y2, rec.y2 = y;
    } else if (k == dxf_polyline) {
      rec.y2 = y;
    } else if (k == dxf_spline && spline_count > 0) {
      rec.y1 = rec.y2;
      spline_count--;
      rec.y2 = y;
      if (spline_first) {
        spline_first = false;
      } else {
        store(dxf_line);
        rec.kind = dxf_spline;
      }
    } else {
      rec.y1 = y;
    }
  }

  void pair(int code, const char* val) {
    // Text that is not a number gives 0, which the codes that read v then use.
    const double v = strtod(val, nullptr);
    const bool ent = section == sec_entities;
    switch (code) {
      case 0:
        group0(val);
        break;
      case 1:
        if ((ent || section == sec_tables || section == sec_blocks) &&
            (rec.kind == dxf_text || rec.kind == dxf_mtext))
          draw_text(val);
        break;
      case 2:
        if (next_name == name_layer) {
          snprintf(layer_name, sizeof layer_name, "%s", val);
        } else if (next_name == name_section) {
          section = strcmp(val, "HEADER") == 0     ? sec_header
                    : strcmp(val, "ENTITIES") == 0 ? sec_entities
                    : strcmp(val, "BLOCKS") == 0   ? sec_blocks
                    : strcmp(val, "TABLES") == 0   ? sec_tables
                    : strcmp(val, "CLASSES") == 0  ? sec_classes
                                                   : sec_none;
        }
        next_name = name_none;
        break;
      case 8:
        // The layer name becomes a group id, which store uses for colour when the entity has none.
        rec.layer = static_cast<int16_t>(set_grp_id(val));
        break;
      case 9:
        if (section == sec_header)
          var = strcmp(val, "$EXTMIN") == 0     ? var_extmin
                : strcmp(val, "$EXTMAX") == 0   ? var_extmax
                : strcmp(val, "$INSUNITS") == 0 ? var_insunits
                : strcmp(val, "$TEXTSIZE") == 0 ? var_textsize
                                                : var_none;
        break;
      case 10:
      case 20:
        if (section == sec_header) {
          const int axis = code == 10 ? 0 : 1;
          if (var == var_extmin) hdr_extmin[axis] = v;
          if (var == var_extmax) hdr_extmax[axis] = v;
        } else if (ent) {
          if (code == 10)
            coordinate_10(v, has_nan_or_inf(val, v));
          else
            coordinate_20(v, has_nan_or_inf(val, v));
        }
        break;
      case 11:
      case 21:
        if (ent) {
          if (has_nan_or_inf(val, v)) rec.valid = 0;
          (code == 11 ? rec.x2 : rec.y2) = v * u();
        }
        break;
      case 39:
        rec.thickness = static_cast<float>(v);
        break;
      case 40:
        // raw40 keeps the value as written; radius, which is also the text height, is scaled by
        // the unit.
        if (ent) rec.raw40 = v, rec.radius = v * u();
        break;
      case 41:
      case 50:
        if (ent) rec.angle1 = v;
        break;
      case 42:
        if (ent) rec.bulge = v, rec.angle2 = v;
        break;
      case 51:
        if (ent) rec.angle2 = v;
        break;
      case 62:
        colour_62(v, val);
        break;
      case 70:
        if (section == sec_header) {
          if (var == var_insunits) {
            // A code outside 0..24, such as 30 (clamped to 25), leaves a units code of 0 and a
            // factor of 1.
            const int c = clamp_int(v, -1, 25);
            dxf_ins_units = c >= 0 && c <= 24 ? c : 0;
            dxf_unit = c >= 0 && c <= 24 ? dxf_units_table[c] : 1;
          }
        } else {
          last70 = clamp_int(v, -0x7fffffff, 0x7fffffff);
        }
        break;
      case 73:
        if (rec.kind == dxf_spline)
          spline_count = clamp_int(v, -1, 0x7fffffff), spline_first = true;
        break;
      case 230:
        // A negative group 230 (the extrusion's z) marks the entity as mirrored.
        rec.mirrored = v < 0;
        break;
      default:
        break;
    }
  }

  // In ENTITIES, 256 becomes -1 (by layer) and other values are taken modulo 256, so 300 becomes
  // 44. A negative result such as -5 stays negative, and store then uses the layer's colour. In
  // TABLES the magnitude, clamped to 0..255, becomes the current layer's colour, so -3 gives 3.
  void colour_62(double v, const char* val) {
    if (section == sec_entities) {
      const int c = clamp_int(v, -1000000, 1000000);
      // 256 is "by layer" written out.
      rec.colour = static_cast<int16_t>(c == 256 ? -1 : c % 256);
    } else if (section == sec_tables) {
      // A negative colour marks a layer that is off; its colour is the magnitude.
      const int c = clamp_int(fabs(v), 0, 255);
      dxf_add_grp(layer_name, c);
    } else if (section == sec_classes) {
      if (++class_colours <= kShownClassLines) {
        say("\ncurrent section: (int) %d\n", static_cast<int>(section));
        say("(62: %s)\n", val);
      }
    }
  }

  // Reads two lines per pair until the data ends, a group 0 of EOF arrives, or memory runs out.
  // Codes 90, 210, 220 and every code above 90 except 230 are skipped, so 100 is dropped and 230
  // is kept.
  void run() {
    while (!out_of_memory) {
      if (!get_next_line(&pos, code_line)) break;
      if (!get_next_line(&pos, value)) break;
      const double c = strtod(code_line, nullptr);
      const int code = c == c && c > -1e6 && c < 1e6 ? static_cast<int>(c) : -1;
      if (code < 0 || code == 90 || code == 210 || code == 220 || (code > 90 && code != 230))
        continue;
      if (code == 0 && strcmp(value, "EOF") == 0) break;
      pair(code, value);
    }
  }
};

// The place a drawing spanning lo..hi (size its larger side) is drawn about: 0 for a drawing
// about the origin, else the multiple of the power of two above its size nearest its centre, so
// that the single-precision places within it keep the precision they have near the origin.
double origin_of(double lo, double hi, double size) {
  // For example, lo 1000000, hi 1000100 and size 100 give centre 1000050. frexp puts 100 below
  // 2^7, so grid is 128, and nearbyint(1000050 / 128) = 7813 gives an origin of 1000064. A drawing
  // spanning -50..50 gives 0.
  const double c = lo / 2 + hi / 2;
  if (!(size > 0)) size = 1;
  if (!std::isfinite(c) || !std::isfinite(size)) return 0;
  int e = 0;
  frexp(size, &e);
  const double grid = ldexp(1.0, e);
  const double k = nearbyint(c / grid);
  return std::isfinite(k * grid) ? k * grid : 0;
}

// Takes the drawing's place off the scene points in double precision and records it for the
// view and the exporters.
void place_drawing() {
  // Both axes use the larger side, so they share one grid size.
  const double size = std::max(auto_xmax - auto_xmin, auto_ymax - auto_ymin);
  dxf_origin_x = origin_of(auto_xmin, auto_xmax, size);
  dxf_origin_y = origin_of(auto_ymin, auto_ymax, size);
  // The smaller count bounds the loop, so neither array is read past its end.
  const int n = std::min(n_atoms, dxf_entities_size());
  for (int k = 0; k < n; k++) {
    const dxf_entity_type& e = dxf_entity_list[static_cast<size_t>(k)];
    at_r[3 * k] = static_cast<float>(e.x2 - dxf_origin_x);
    at_r[3 * k + 1] = static_cast<float>(e.y2 - dxf_origin_y);
  }
  record_file_units(1, dxf_origin_x, dxf_origin_y, 0);
}

// The scale and centring of the plot view that fit x0..x1, y0..y1 into the view, the pan counted
// from the drawing's origin.
void fit(double x0, double y0, double x1, double y1, bool new_scale) {
  // Scale: sx = 2L / w and sy = H * 2L / W / h, and 0.93 of the smaller one leaves a margin. For
  // example, L 80, a view of 800 by 600 and a box of 100 by 50 give sx 1.6 and sy 2.4, so
  // magn_user is 1.488. The pan is -c * magn_user * W / L, clamped to the int range.
  double w = x1 - x0, h = y1 - y0;
  double cx = (x0 + x1) / 2 - dxf_origin_x, cy = (y0 + y1) / 2 - dxf_origin_y;
  if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(w) || !std::isfinite(h))
    cx = cy = 0.5, w = h = 1;
  // A drawing of no extent (a single point) gets one of a unit around it.
  if (!(w > 0) && !(h > 0)) w = h = 1;
  // A zero camera_pos falls back to 80, and a zero view size to 1, so no division by zero follows.
  const double L = fabs(camera_pos) > 0 ? fabs(static_cast<double>(camera_pos)) : 80;
  const double W = width > 0 ? width : 1, H = height > 0 ? height : 1;
  if (new_scale) {
    double sx = w > 0 ? 2 * L / w : HUGE_VAL, sy = h > 0 ? H * 2 * L / W / h : HUGE_VAL;
    if (show_dxf_inch) sx *= 25.4, sy *= 25.4;
    const double m = 0.93 * std::min(sx, sy);
    magn_user = static_cast<float>(std::min(m, 1e30));
  }
  if (show_dxf_inch) cx /= 25.4, cy /= 25.4;
  auto shift = [&](double c) {
    const double d = c * static_cast<double>(magn_user) * W / L;
    return -clamp_int(d, -1000000000, 1000000000);
  };
  dispX = shift(cx);
  dispY = shift(cy);
  PaintNew(0, 0, 0, 0);
  UpdateAngles();
  PaintNew(0, 0, 0, 0);
  cursor_default();
  image_post(width, height, 1);
  upd_rgb(0);
  set_persp(persp_plot);
}

}  // namespace

// The argument is unused; the bytes come from bin_reader. It returns 1 when the reader cannot be
// allocated, or when the atom and entity counts differ at the end, and 0 otherwise.
int OpenDxfFile(char*) {
  say("==== OpenDxfFile ======\n");
  WaitPointer wait;
  SetContent(content_points);
  set_content_dxf();
  RadiusElement();
  dxf_entity_list.clear();
  std::vector<tri>().swap(gra_triangles);
  have_eof = 0;
  stereo_mode = 0;
  // Empty until an entity widens them, wherever the drawing lies (far from the origin too).
  auto_xmin = auto_ymin = HUGE_VAL;
  auto_xmax = auto_ymax = -HUGE_VAL;
  shade_mode = 0;
  show_surface = 0;
  show_triangles = 0;
  line_no = 0;
  dxf_ext_xmin = dxf_ext_ymin = ext_xmin = ext_ymin = 0;
  dxf_ext_xmax = dxf_ext_ymax = ext_xmax = ext_ymax = 1;
  dxf_ins_units = 0;
  dxf_unit = 1;
  dxf_origin_x = dxf_origin_y = 0;
  set_persp(persp_plot);
  show_dxf = 1;
  InitMolData();
  FreeAtoms();
  ClearColor();
  // The layers are named once the scene they number is in place.
  reset_groups();
  BackGfloat = (backg_r + backg_g + backg_b) / 3;
  set_dxf_color7();

  // Allocated without throwing, so a failure shows as a memory status instead of an exception.
  DxfReader* rd = new (std::nothrow) DxfReader;
  if (!rd) {
    set_status_mem_err();
    return 1;
  }
  rd->run();
  rd->report_left_out();
  if (rd->out_of_memory) set_status_mem_err();

  convert_dxf_groups();
  sort_groups();
  const double u = dxf_unit;
  // Header extents still at their start values of (0, 0) to (1, 1) count as absent; a file that
  // writes exactly those counts as absent too.
  const bool absent = rd->hdr_extmin[0] == 0 && rd->hdr_extmin[1] == 0 && rd->hdr_extmax[0] == 1 &&
                      rd->hdr_extmax[1] == 1;
  dxf_ext_xmin = ext_xmin = rd->hdr_extmin[0] * u;
  dxf_ext_ymin = ext_ymin = rd->hdr_extmin[1] * u;
  dxf_ext_xmax = ext_xmax = rd->hdr_extmax[0] * u;
  dxf_ext_ymax = ext_ymax = rd->hdr_extmax[1] * u;
  delete rd;
  // Every drawn entity frames the drawing as it is drawn: arcs, circles and ellipses by their
  // boxes, bulged segments by their arcs, text by its strokes.
  double box[4] = {auto_xmin, auto_ymin, auto_xmax, auto_ymax};
  for (int k = 0; k < dxf_entities_size(); k++)
    if (dxf_entity_list[static_cast<size_t>(k)].valid) dxf_entity_box(k, box);
  auto_xmin = box[0], auto_ymin = box[1], auto_xmax = box[2], auto_ymax = box[3];
  // Without header extents, each axis with a positive span takes the entities' framing.
  if (absent) {
    if (auto_xmax > auto_xmin) ext_xmin = auto_xmin, ext_xmax = auto_xmax;
    if (auto_ymax > auto_ymin) ext_ymin = auto_ymin, ext_ymax = auto_ymax;
  }
  // When nothing was drawn, the header extents frame the view instead.
  if (auto_xmin > auto_xmax || auto_ymin > auto_ymax) {
    auto_xmin = ext_xmin, auto_xmax = ext_xmax;
    auto_ymin = ext_ymin, auto_ymax = ext_ymax;
  } else {
    // Adds a tenth of each side on both ends, so 0..200 becomes -20..220.
    const double mx = static_cast<float>(auto_xmax - auto_xmin) * 0.1;
    const double my = static_cast<float>(auto_ymax - auto_ymin) * 0.1;
    auto_xmin -= mx, auto_xmax += mx;
    auto_ymin -= my, auto_ymax += my;
  }
  place_drawing();
  flat_drawing_defaults();
  dxf_zoom_auto();
  // 0 only when every entity got its scene point.
  return n_atoms == dxf_entities_size() ? 0 : 1;
}

void dxf_zoom_auto() {
  fit(auto_xmin, auto_ymin, auto_xmax, auto_ymax, true);
}

void dxf_zoom() {
  fit(auto_xmin, auto_ymin, auto_xmax, auto_ymax, false);
}

void dxf_zoom_1_1() {
  // Inverted header extents fall back to the entities' framing.
  if (dxf_ext_xmin > dxf_ext_xmax || dxf_ext_ymin > dxf_ext_ymax) return dxf_zoom_auto();
  fit(dxf_ext_xmin, dxf_ext_ymin, dxf_ext_xmax, dxf_ext_ymax, true);
}

}  // namespace dax
