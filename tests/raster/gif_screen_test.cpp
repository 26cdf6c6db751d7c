// GIF animations of small frames placed or moving on a larger logical screen, as gifsicle writes
// them: each opens at its screen's size (a screen beyond the floor at the part its frames reach),
// and shows what ImageMagick decodes of the same frames.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "core/image.h"
#include "support/guarded_open.h"
#include "support/reader_check.h"
#include "support/tools.h"

namespace dax {
namespace {

// Opaque tiles for the frames: a red disc on white, and a picture of ramps, ripples and sharp
// edges in 64 colours.
void make_tiles(const std::string& dir) {
  ASSERT_EQ(tools::sh("convert -size 60x60 xc:white -fill red -draw 'circle 30,30 30,2' " + dir +
                      "/ball.gif"),
            "");
  for (int side : {500, 1000}) {
    std::string pic = dir + "/pic" + std::to_string(side);
    tools::write_netpbm(pic + ".ppm", tools::picture(side, side, false));
    ASSERT_EQ(tools::sh("convert " + pic + ".ppm -colors 64 " + pic + ".gif"), "");
  }
}

using Places = std::vector<std::pair<int, int>>;

// gifsicle's animation of the tile at each place on a w x h screen.
std::string gifsicle(const std::string& out, int w, int h, const std::string& disposal,
                     const std::string& tile, const Places& places) {
  std::string cmd = "gifsicle --logical-screen " + std::to_string(w) + "x" + std::to_string(h) +
                    " --disposal " + disposal + " --delay 4";
  for (auto p : places)
    cmd += " --position " + std::to_string(p.first) + "," + std::to_string(p.second) + " " + tile;
  return tools::sh(cmd + " -o " + out);
}

// n places from (0, 0) to (last, last).
Places diagonal(int n, int last) {
  Places p;
  for (int k = 0; k < n; k++) p.push_back({k * last / (n - 1), k * last / (n - 1)});
  return p;
}

// Expects the stored image to be w x h, its top left corner as large as the reference equal to
// the reference (RGB and alpha of 8 bits; transparent pixels as transparent black), and the rest
// of it transparent black.
void expect_screen(int w, int h, const tools::Raster& ref) {
  ASSERT_EQ(image_xres, w);
  ASSERT_EQ(image_yres, h);
  ASSERT_FALSE(ref.empty());
  ASSERT_LE(ref.w, w);
  ASSERT_LE(ref.h, h);
  long wrong = 0;
  std::string first;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const float* p = img_content + array4(w, y, x);
      double want[4] = {0, 0, 0, 0};
      if (x < ref.w && y < ref.h) {
        want[3] = ref.n == 4 ? ref.unit(x, y, 3) : 1.0;
        for (int c = 0; c < 3 && want[3] > 0; c++) want[c] = ref.unit(x, y, c);
      }
      for (int c = 0; c < 4; c++)
        if (!(fabs(p[c] - want[c]) <= 0.5 / 255)) {
          if (wrong++ == 0)
            first = std::to_string(x) + "," + std::to_string(y) + " channel " + std::to_string(c) +
                    ": " + std::to_string(p[c]) + " for " + std::to_string(want[c]);
          break;
        }
    }
  EXPECT_EQ(wrong, 0) << "pixels differ, the first at " << first;
}

// Picture `page` of gif, a file of `pages` pictures, opened as the viewer opens it: w x h, showing
// frames 1 .. page of ref as ImageMagick flattens them (then with the given options, "" for none).
void expect_flattened(const std::string& gif, const std::string& ref, int page, int pages, int w,
                      int h, const std::string& options) {
  SCOPED_TRACE(page);
  const std::string pam = ref + ".pam";
  ASSERT_EQ(tools::sh("convert '" + ref + "[0-" + std::to_string(page - 1) +
                      "]' -background none -layers flatten " + options + " -depth 8 " + pam),
            "");
  OpenHow how;
  how.page = page;
  ProbeResult r = open_as_viewer(gif, how);
  EXPECT_EQ(r.exit_code, 0) << r.message_text;
  EXPECT_EQ(r.display_error, 0);
  EXPECT_EQ(r.pages, pages);
  expect_screen(w, h, tools::read_netpbm(pam));
}

// Small frames on large screens, under every disposal (the viewer draws each frame over the
// last). Each animation is also written on a screen just large enough for its frames, which
// ImageMagick flattens: frames 1 .. k drawn one over the other, what picture k shows. Screens up
// to 4096 x 4096 keep their size; a larger one is cut to the part its frames reach.
TEST(GifScreens, SmallFramesOnLargeScreens) {
  DAX_NEED_TOOLS("convert", "gifsicle");
  const std::string dir = test_scratch().path;
  make_tiles(dir);
  const Places corner_to_corner = diagonal(30, 1140), top_left = diagonal(30, 400);
  const struct Case {
    const char* name;
    int w, h;  // the logical screen
    const char* disposal;
    const char* tile;
    Places places;         // where the frames stand
    int ref_w, ref_h;      // the screen the frames need
    int shown_w, shown_h;  // the picture shown
    std::vector<int> pages;
  } cases[] = {
      {"ball_1200",
       1200,
       1200,
       "none",
       "ball",
       corner_to_corner,
       1200,
       1200,
       1200,
       1200,
       {1, 15, 30}},
      {"ball_1200_background",
       1200,
       1200,
       "background",
       "ball",
       corner_to_corner,
       1200,
       1200,
       1200,
       1200,
       {15, 30}},
      {"ball_1200_previous",
       1200,
       1200,
       "previous",
       "ball",
       corner_to_corner,
       1200,
       1200,
       1200,
       1200,
       {30}},
      {"top_left_2000", 2000, 2000, "none", "ball", top_left, 460, 460, 2000, 2000, {1, 30}},
      {"still_1500", 1500, 1000, "none", "pic1000", {{500, 0}}, 1500, 1000, 1500, 1000, {1}},
      {"placed_3000", 3000, 3000, "none", "pic500", {{100, 100}}, 600, 600, 3000, 3000, {1}},
      {"placed_5000", 5000, 5000, "none", "pic500", {{100, 100}}, 600, 600, 600, 600, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string gif = dir + "/" + c.name + ".gif", ref = dir + "/ref.gif";
    const std::string tile = dir + "/" + c.tile + ".gif";
    ASSERT_EQ(gifsicle(gif, c.w, c.h, c.disposal, tile, c.places), "");
    ASSERT_EQ(gifsicle(ref, c.ref_w, c.ref_h, c.disposal, tile, c.places), "");
    for (int page : c.pages)
      expect_flattened(gif, ref, page, static_cast<int>(c.places.size()), c.shown_w, c.shown_h, "");
  }
}

// Frames that overhang the right and bottom edges of their screen, as gifsicle places them (it
// writes a screen large enough for them, which is then made smaller in the file), plain and
// interlaced, down to a screen of a few columns: each picture is what ImageMagick flattens of the
// frames, cut to the screen.
TEST(GifScreens, FramesOverhangingTheScreensEdges) {
  DAX_NEED_TOOLS("convert", "gifsicle");
  const std::string dir = test_scratch().path;
  make_tiles(dir);
  const Places edges = {{0, 0}, {970, 100}, {500, 680}, {985, 690}, {300, 300}};
  Places beyond;  // corner to corner of 6000 x 3000, the last ball half over the far corner
  for (int k = 0; k < 30; k++) beyond.push_back({k * 5970 / 29, k * 2970 / 29});
  const struct Case {
    const char* name;
    int w, h;  // the screen the frames are cut to
    const char* tile;
    Places places;
    const char* options;
  } cases[] = {
      {"ball_edges", 1000, 700, "ball", edges, ""},
      {"ball_edges_interlaced", 1000, 700, "ball", edges, "--interlace"},
      {"picture_corner", 1000, 700, "pic500", {{700, 400}}, ""},
      {"picture_corner_interlaced", 1000, 700, "pic500", {{700, 400}}, "--interlace"},
      {"ball_beyond_the_floor", 6000, 3000, "ball", beyond, ""},
      // Five columns of the picture: its strings cross rows and land in many parts.
      {"picture_narrow", 5, 700, "pic500", {{0, 0}}, ""},
      {"picture_narrow_interlaced", 5, 700, "pic500", {{0, 0}}, "--interlace"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string gif = dir + "/" + c.name + ".gif", ref = dir + "/ref.gif";
    const std::string tile = dir + "/" + c.tile + ".gif";
    ASSERT_EQ(gifsicle(ref, c.w, c.h, "none", tile, c.places), "");
    ASSERT_EQ(tools::sh("gifsicle " + std::string(c.options) + " " + ref + " -o " + ref), "");
    std::string file = tools::slurp(ref);
    ASSERT_GT(file.size(), 10u);
    file[6] = static_cast<char>(c.w & 255), file[7] = static_cast<char>(c.w >> 8);
    file[8] = static_cast<char>(c.h & 255), file[9] = static_cast<char>(c.h >> 8);
    FILE* f = fopen(gif.c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(file.data(), 1, file.size(), f);
    fclose(f);
    const int n = static_cast<int>(c.places.size());
    const std::string cut =
        "-crop " + std::to_string(c.w) + "x" + std::to_string(c.h) + "+0+0 +repage";
    for (int page : {1, n}) expect_flattened(gif, ref, page, n, c.w, c.h, cut);
  }
}

// A 60 x 60 ball moving corner to corner over a 5000 x 5000 screen in 30 frames (the frames cover
// a 231st of it): the whole screen is shown, the ball drawn at each place it has been.
TEST(GifScreens, ASpriteOverAScreenBeyondTheFloor) {
  DAX_NEED_TOOLS("convert", "gifsicle");
  const std::string dir = test_scratch().path;
  make_tiles(dir);
  const Places places = diagonal(30, 4940);
  GuardedOpen job;
  job.path = dir + "/ball_5000.gif";
  ASSERT_EQ(gifsicle(job.path, 5000, 5000, "background", dir + "/ball.gif", places), "");
  job.page = 30;
  // The centres of the balls of frames 1, 16 and 30; a corner and a place between two balls.
  for (int k : {0, 15, 29}) job.pixels.push_back({places[k].first + 30, places[k].second + 30});
  job.pixels.insert(job.pixels.end(), {{4999, 0}, {2500, 30}});
  GuardedOutcome o = open_guarded(job);
  ASSERT_EQ(o.status, 0) << "the open did not end by itself";
  EXPECT_EQ(o.error_screen, 0) << o.console;
  EXPECT_EQ(o.w, 5000);
  EXPECT_EQ(o.h, 5000);
  EXPECT_EQ(o.pages, 30);
  const long canvas_kb = 5000L * 5000 * 16 / 1024;
  EXPECT_LT(o.peak_kb, canvas_kb + kGuardedPeakKb);
  printf("open and picture 30: %ld ms, %ld KB (the canvas %ld KB)\n", o.ms, o.peak_kb, canvas_kb);
  ASSERT_EQ(o.pixels.size(), job.pixels.size());
  const std::array<float, 4> red = {1, 0, 0, 1}, clear = {0, 0, 0, 0};
  for (size_t i = 0; i < 3; i++) EXPECT_EQ(o.pixels[i], red) << i;
  for (size_t i = 3; i < o.pixels.size(); i++) EXPECT_EQ(o.pixels[i], clear) << i;
}

}  // namespace
}  // namespace dax
