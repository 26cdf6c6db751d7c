// The SVG colour keywords, looked up in the table shared with the X11 colour names.
#include "core/colour_names.h"
#include "model_io/drawing/svg_internal.h"

namespace dax {

// A colour keyword (ASCII case ignored, trailing blanks allowed) as 0x00BBGGRR; false when the
// text names none.
bool svg_named_color(const char* str, uint32_t* out) {
  size_t n = 0;
  while (str[n] && str[n] != ' ' && str[n] != '\t' && str[n] != '\n' && str[n] != '\r') n++;
  for (size_t k = n; str[k]; k++)
    if (str[k] != ' ' && str[k] != '\t' && str[k] != '\n' && str[k] != '\r') return false;
  char key[32];  // the longest keyword has 20 letters
  if (n == 0 || n >= sizeof key) return false;
  for (size_t k = 0; k < n; k++) {
    char c = str[k];
    key[k] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  key[n] = 0;
  unsigned char rgb[3];
  if (!colour_by_name(key, colour_names_svg, rgb)) return false;
  *out = static_cast<uint32_t>(rgb[0]) | static_cast<uint32_t>(rgb[1]) << 8 |
         static_cast<uint32_t>(rgb[2]) << 16;
  return true;
}

}  // namespace dax
