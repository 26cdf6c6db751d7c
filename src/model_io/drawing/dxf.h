// DXF drawings: the ASCII DXF reader, which turns the file into the entity list of the drawing
// with one scene point per entity and its layers as named groups, and the DXF view zooms.
#pragma once

#include <stdint.h>

namespace dax {

constexpr int kDxfLine = 1008;  // bytes of a text line buffer, NUL included

extern int line_no;        // lines read; get_next_line
extern int have_eof;       // a 0x1A byte ended the text; get_next_line
extern double dxf_unit;    // millimetres per drawing unit ($INSUNITS); OpenDxfFile
extern int dxf_ins_units;  // the $INSUNITS code; OpenDxfFile
// Header extents ($EXTMIN, $EXTMAX times the unit); OpenDxfFile
extern double dxf_ext_xmin, dxf_ext_ymin, dxf_ext_xmax, dxf_ext_ymax;
// Working extents: the header's, or the measured ones when the header has none; OpenDxfFile
extern double ext_xmin, ext_ymin, ext_xmax, ext_ymax;
// Measured extents of the drawing with their margins; OpenDxfFile, read by the zooms
extern double auto_xmin, auto_ymin, auto_xmax, auto_ymax;

// Millimetres per unit of the $INSUNITS codes 0..24.
extern const double dxf_units_table[25];

// Reads bin_content (the path is not used). 0 when every entity has its point, else 1.
int OpenDxfFile(char* path);
// The next line of bin_content from *pos into out (kDxfLine bytes; a longer line is cut): 0 when
// nothing is left or a 0x1A byte ended the text.
int get_next_line(uint64_t* pos, char* out);

}  // namespace dax
