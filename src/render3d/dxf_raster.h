// The DXF entity rasteriser: the entities of the drawing stamped as lines of pixels into the
// object-id buffer, each pixel holding the entity's index + 1. No depth: later entities win.
#pragma once

#include <stdint.h>

namespace dax {

extern int show_dxf_inch;  // drawing coordinates in inches (shown 1/25.4); the Preferences

// The place the drawing is drawn about, in the file's coordinates: the view's pan, the rulers and
// the scene points count from it in single precision, while the entity records keep the file's
// coordinates in double. The DXF reader puts it near a drawing that lies far from the origin
// (survey coordinates); 0 for every other drawing.
extern double dxf_origin_x, dxf_origin_y;
// The origin's x (axis 0) or y (axis 1) in the units the view shows (inches when show_dxf_inch is
// set) while a DXF drawing is shown; 0 for any other content.
double dxf_shown_origin(int axis);

// Draws the whole drawing into Abuffer (eye 0) or A2buffer; only part 0 draws.
void DrawAbuf_dxf(int xc, int yc, int eye, int part, int count);

// buffer[y * Axres + x] = k + 1 inside the buffer; nothing outside.
void dxf_pixel(int x, int y, int k, uint32_t* buffer);
// The 5 x 5 block around (x, y) without its four corners (21 pixels).
void dxf_point_5(int x, int y, int k, uint32_t* buffer);
// One stamp sized by the screen resolution and the line width (drawing mm on screen).
void dxf_point(int x, int y, int k, uint32_t* buffer, double width);

// Widens box (x min, y min, x max, y max, drawing units) by entity k as it is drawn: a segment by
// its ends (a bulged one by its arc), an arc, circle or ellipse by its own box; other kinds and
// entities that draw nothing leave it.
void dxf_entity_box(int k, double* box);

int dxf_entities_size();
// Layer of entity i, -1 for none or an index outside the list.
int dxf_get_group(int i);

}  // namespace dax
