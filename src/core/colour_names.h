// The colour-name table shared by the X pixmap reader (X11 names) and the SVG parser (SVG
// keywords).
#pragma once

#include <stdint.h>

namespace dax {

// The name lists of the table.
enum colour_name_set : uint8_t {
  colour_names_x11 = 1,
  colour_names_svg = 2,
};

// The colour of a name (lower case, no blanks) in the list set (colour_names_x11 or
// colour_names_svg) as three bytes; false when that list does not know the name.
bool colour_by_name(const char* key, int set, unsigned char rgb[3]);

}  // namespace dax
