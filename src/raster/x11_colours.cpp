// X11 colour names, looked up in the table shared with the SVG keywords.
#include "raster/x11_colours.h"

#include <stddef.h>

#include "core/colour_names.h"

namespace dax {

bool x11_colour(const char* name, unsigned char* r, unsigned char* g, unsigned char* b) {
  char key[64];
  size_t n = 0;
  for (const char* p = name; *p; p++) {
    if (*p == ' ' || *p == '\t') continue;
    if (n + 1 >= sizeof key) return false;
    char c = *p;
    key[n++] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  key[n] = 0;
  unsigned char rgb[3];
  if (!colour_by_name(key, colour_names_x11, rgb)) return false;
  *r = rgb[0], *g = rgb[1], *b = rgb[2];
  return true;
}

}  // namespace dax
