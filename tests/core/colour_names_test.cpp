// The colour-name table that X pixmaps and SVG drawings share: each list finds its own names
// with its own values, and only those.
#include "core/colour_names.h"

#include <gtest/gtest.h>

#include <string>

namespace dax {
namespace {

struct NameCase {
  const char* name;
  int set;
  bool found;
  unsigned char r, g, b;
};

TEST(ColourNames, EachListKeepsItsNamesAndValues) {
  const NameCase cases[] = {
      // Shared with one value.
      {"aliceblue", colour_names_x11, true, 240, 248, 255},
      {"aliceblue", colour_names_svg, true, 240, 248, 255},
      {"yellowgreen", colour_names_svg, true, 154, 205, 50},
      // The names the two lists give different values.
      {"gray", colour_names_x11, true, 190, 190, 190},
      {"gray", colour_names_svg, true, 128, 128, 128},
      {"green", colour_names_x11, true, 0, 255, 0},
      {"green", colour_names_svg, true, 0, 128, 0},
      {"maroon", colour_names_x11, true, 176, 48, 96},
      {"maroon", colour_names_svg, true, 128, 0, 0},
      {"purple", colour_names_svg, true, 128, 0, 128},
      // Names only one list knows.
      {"crimson", colour_names_svg, true, 220, 20, 60},
      {"crimson", colour_names_x11, false, 0, 0, 0},
      {"gray50", colour_names_x11, true, 127, 127, 127},
      {"gray50", colour_names_svg, false, 0, 0, 0},
      // The ends of the table and names it does not hold.
      {"aaa", colour_names_x11, false, 0, 0, 0},
      {"zzz", colour_names_svg, false, 0, 0, 0},
      {"", colour_names_x11, false, 0, 0, 0},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.set == colour_names_x11 ? " (X11)" : " (SVG)"));
    unsigned char rgb[3] = {1, 2, 3};
    ASSERT_EQ(colour_by_name(c.name, c.set, rgb), c.found);
    if (!c.found) continue;
    EXPECT_EQ(rgb[0], c.r);
    EXPECT_EQ(rgb[1], c.g);
    EXPECT_EQ(rgb[2], c.b);
  }
}

}  // namespace
}  // namespace dax
