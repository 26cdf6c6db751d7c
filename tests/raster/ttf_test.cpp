// TrueType specimens of a font from Debian (fonts-dejavu-core): the sheet's size and glyph cells
// from the view size, glyphs drawn in their cells, and files that are not fonts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "core/image.h"
#include "raster/modern.h"
#include "support/reader_check.h"
#include "support/tools.h"

namespace dax {
namespace {

const char kFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

bool have_font() {
  struct stat st;
  return stat(kFont, &st) == 0;
}

// Pixels of the cell of character n that a glyph covered: grey, where the background is bluish.
int inked(int n, int s, int p) {
  int count = 0;
  for (int y = s * (n / 12); y < s * (n / 12 + 1); y++)
    for (int x = p * (n % 12); x < p * (n % 12 + 1); x++) {
      const float* q = img_content + array4(image_xres, y, x);
      if (q[1] == q[2]) count++;
    }
  return count;
}

TEST(Ttf, SheetSizeAndCellsFollowTheView) {
  struct Case {
    int vw, vh, w, h, s, p;
  } cases[] = {{800, 500, 800, 500, 40, 30},
               {360, 330, 384, 384, 50, 37},
               {300, 600, 384, 600, 30, 22},
               {500, 350, 500, 384, 40, 30}};
  for (const Case& c : cases) {
    int s = 0, p = 0;
    ttf_glyph_metrics(c.vw, c.vh, &s, &p);
    EXPECT_EQ(s, c.s) << c.vw << "x" << c.vh;
    EXPECT_EQ(p, c.p) << c.vw << "x" << c.vh;
  }
  if (!have_font()) GTEST_SKIP() << "no " << kFont << " (fonts-dejavu-core)";
  for (const Case& c : {cases[0], cases[1]}) {
    OpenHow how;
    how.view_w = c.vw, how.view_h = c.vh;
    ProbeResult r = open_as_viewer(place_file("f.ttf", SourceFile{kFont}), how);
    ASSERT_EQ(r.exit_code, 0);
    ASSERT_EQ(r.image_w, c.w);
    ASSERT_EQ(r.image_h, c.h);
    // Space leaves its cell empty; 'A' (n 33) and 'g' inks theirs; alpha stays 1.
    EXPECT_EQ(inked(0, c.s, c.p), 0);
    EXPECT_GT(inked('A' - 32, c.s, c.p), c.s);
    EXPECT_GT(inked('W' - 32, c.s, c.p), c.s);
    // Nothing is drawn below the eighth row of cells.
    int below = 0;
    for (int y = 8 * c.s; y < c.h; y++)
      for (int x = 0; x < c.w; x++) {
        const float* q = img_content + array4(c.w, y, x);
        below += q[1] == q[2];
        EXPECT_EQ(q[3], 1.0f);
      }
    EXPECT_EQ(below, 0);
  }
}

TEST(Ttf, NotAFontShowsTheEmptySheet) {
  const std::string path = place_file("x.ttf", std::string(300, '\x01'));
  ProbeResult r = open_as_viewer(path);
  EXPECT_EQ(r.image_w, 800);
  EXPECT_EQ(img_content[array4(800, 10, 10) + 0], 0.3f);  // the empty image store's colour
  if (!have_font()) return;
  DamageOptions opt;
  opt.every_prefix_up_to = 0;
  opt.sampled_prefixes = 30;
  opt.changed_copies = 60;
  const std::string font = tools::slurp(kFont);
  expect_survives_damage(place_file("d.ttf", font), {load_loaded}, opt);
}

}  // namespace
}  // namespace dax
