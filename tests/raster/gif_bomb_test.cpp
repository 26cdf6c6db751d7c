// GIF files whose headers claim far more than their data: a logical screen beyond what the
// images' data can fill (the file made large by comments), and long animations of frames that
// claim the whole screen with a few bytes each. Each opens in a child process under a 1 GB memory
// guard, as the viewer opens a file.
#include <gtest/gtest.h>
#include <stdio.h>

#include <array>
#include <string>
#include <vector>

#include "raster/gif.h"
#include "raster/size_check.h"
#include "support/guarded_open.h"
#include "support/reader_check.h"
#include "support/tools.h"

namespace dax {
namespace {

constexpr long kPeakLimitKb = 100 * 1024;  // what an open may add beyond the picture it shows

std::string le16(unsigned v) {
  return std::string{static_cast<char>(v & 255), static_cast<char>(v >> 8 & 255)};
}

// The header of a w x h screen with a global map of two colours.
std::string head(int w, int h) {
  return "GIF89a" + le16(w) + le16(h) + std::string("\x80\0\0\xff\0\0\0\0\xff", 9);
}

// A frame of w x h at (left, top) under a 40 ms control extension, with a local map of blue and
// green, whose data spells one green pixel: clear, 1, end in 3-bit codes.
std::string claim(int left, int w, int h, int top = 0) {
  return std::string("\x21\xf9\x04\0\x04\0\0\0\x2c", 9) + le16(left) + le16(top) + le16(w) +
         le16(h) + std::string("\x80\0\0\xff\0\xff\0\x02\x02\x4c\x01\0", 12);
}

// Comment extensions of n bytes in all.
std::string comments(size_t n) {
  std::string b;
  for (; n >= 259; n -= 259) b += "\x21\xfe\xff" + std::string(255, 'c') + std::string(1, '\0');
  return b;
}

std::string refused(int w, int h) {
  return "image too large for its data: " + std::to_string(w) + " x " + std::to_string(h);
}

// Screens larger than 4096 x 4096 beyond what the images' data can fill: cut to the part the
// images reach, or refused when even that part is far more than they can fill. A screen up to
// 4096 x 4096 is shown whole, claims and all, its frames bounded by their data.
TEST(GifClaims, ScreensBeyondWhatTheImagesCanFill) {
  std::string frames, wide;
  for (int k = 0; k < 2000; k++) frames += claim(0, 3000, 3000), wide += claim(0, 8000, 8000);
  const struct Case {
    const char* name;
    std::string file;
    std::string screen;  // the error screen's text; empty when the picture is shown
    int w, h;            // the picture shown
  } cases[] = {
      // One pixel of image on a screen of 10000 x 10000 (20000 x 20000), in 37 KB (148 KB).
      {"comments.gif", head(10000, 10000) + claim(0, 1, 1) + comments(37000) + ";", "", 1, 1},
      {"more_comments.gif", head(20000, 20000) + claim(0, 1, 1) + comments(148000) + ";", "", 1, 1},
      // 2000 frames of a pixel each claiming the 3000 x 3000 screen, in 46 KB: the whole screen.
      {"claims.gif", head(3000, 3000) + frames + ";", "", 3000, 3000},
      // The same claims on 8000 x 8000: beyond 4096 x 4096 the screen is cut to the one row
      // their data can paint.
      {"wide_claims.gif", head(8000, 8000) + wide + ";", "", 8000, 1},
      // A pixel in each far corner of 65535 x 65535.
      {"far_corners.gif", head(65535, 65535) + claim(0, 1, 1) + claim(65534, 1, 1, 65534) + ";",
       refused(65535, 65535), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GuardedOpen job;
    job.path = place_file(c.name, c.file);
    job.screen = c.screen;
    job.pixels = {{0, 0}};
    GuardedOutcome o = open_guarded(job);
    ASSERT_EQ(o.status, 0) << "the open did not end by itself";
    EXPECT_LT(o.peak_kb, c.w * c.h * 16L / 1024 + kPeakLimitKb) << o.ms << " ms";
    printf("%s: %ld ms, %ld KB\n", c.name, o.ms, o.peak_kb);
    if (!c.screen.empty()) {
      EXPECT_EQ(o.matches, 1) << "the error screen does not show \"" << c.screen << "\"\n"
                              << o.console;
      continue;
    }
    EXPECT_EQ(o.error_screen, 0) << o.console;
    EXPECT_EQ(o.w, c.w);
    EXPECT_EQ(o.h, c.h);
    ASSERT_EQ(o.pixels.size(), 1u);
    EXPECT_EQ(o.pixels[0], (std::array<float, 4>{0, 1, 0, 1}));
  }
}

// The frames of a GIF file, each its image block behind its control extension, its colour map
// made its own, to be placed at any row.
struct Frame {
  std::string control, descriptor, map, data;  // descriptor: left, top, width, height, packed
  std::string at(int top) const {
    std::string d = descriptor;
    d.replace(2, 2, le16(top));
    return control + "\x2c" + d + map + data;
  }
};

std::vector<Frame> frames_of(const std::string& gif) {
  std::vector<Frame> frames;
  auto byte = [&](size_t at) { return at < gif.size() ? static_cast<unsigned char>(gif[at]) : 0; };
  auto blocks_end = [&](size_t at) {  // behind the data sub-blocks from at
    while (at < gif.size() && byte(at) != 0) at += byte(at) + 1u;
    return at + 1;
  };
  std::string global, control;
  size_t at = 13;
  if (byte(10) & 0x80) global = gif.substr(at, 3u << ((byte(10) & 7) + 1)), at += global.size();
  while (at < gif.size() && byte(at) != ';') {
    if (byte(at) == 0x21) {
      size_t end = blocks_end(at + 2);
      if (byte(at + 1) == 0xF9) control = gif.substr(at, end - at);
      at = end;
      continue;
    }
    Frame f;
    f.control = control;
    f.descriptor = gif.substr(at + 1, 9);
    at += 10;
    if (byte(at - 1) & 0x80) {
      f.map = gif.substr(at, 3u << ((byte(at - 1) & 7) + 1)), at += f.map.size();
    } else {
      f.map = global;
      f.descriptor[8] = static_cast<char>(0x80 | (byte(10) & 7) | (byte(at - 1) & 0x40));
    }
    size_t end = blocks_end(at + 1);
    f.data = gif.substr(at, end - at);
    at = end;
    frames.push_back(f);
  }
  return frames;
}

// A 3000 x 3000 screen filled by 30 strips of ImageMagick's, the first transparent (so transparent
// pixels clear the canvas) and those over rows 100 .. 1499 red, then 1970 frames that claim the
// whole screen from column k (k = 1 ..) with one green pixel of data. Picture 300 is reached as
// the page keys reach it: each frame is drawn over the last, and the rows a frame's data never
// reached clear the red.
TEST(GifClaims, FramesTakeWhatTheirDataFills) {
  DAX_NEED_TOOLS("convert");
  const std::string dir = test_scratch().path;
  ASSERT_EQ(tools::sh("MAGICK_THREAD_LIMIT=1 convert -delay 4 -size 3000x100 xc:none xc:red " +
                      dir + "/strips.gif"),
            "");
  std::string strips = tools::slurp(dir + "/strips.gif");
  const std::vector<Frame> strip = frames_of(strips);
  ASSERT_EQ(strip.size(), 2u);
  std::string file = head(3000, 3000);
  for (int k = 0; k < 30; k++) file += strip[k >= 1 && k < 15 ? 1 : 0].at(100 * k);
  for (int k = 1; k <= 1970; k++) file += claim(k, 3000, 3000);
  file += ';';
  GuardedOpen job;
  job.path = place_file("claims.gif", file);
  // Frames 31 .. 300 claim the screen from columns 1 .. 270.
  job.then = [] {
    for (int i = 1; i <= 300; i++) load_gif(i, 0, 0);
  };
  job.pixels = {{1, 0}, {270, 0}, {271, 0}, {0, 0}, {5, 500}, {2999, 1499}, {5, 2000}};
  GuardedOutcome o = open_guarded(job);
  ASSERT_EQ(o.status, 0) << "the open or the paging did not end by itself";
  EXPECT_EQ(o.error_screen, 0) << o.console;
  EXPECT_EQ(o.pages, 2000);
  EXPECT_EQ(o.w, 3000);
  EXPECT_EQ(o.h, 3000);
  const long canvas_kb = 3000L * 3000 * 16 / 1024;
  EXPECT_LT(o.peak_kb, canvas_kb + kPeakLimitKb);
  EXPECT_LT(o.then_peak_kb, 8 * 1024) << "a frame took more than its data fills";
  printf("open: %ld ms, %ld KB (the canvas %ld KB); page 300: %ld ms, %ld KB more\n", o.ms,
         o.peak_kb, canvas_kb, o.then_ms, o.then_peak_kb);
  ASSERT_EQ(o.pixels.size(), job.pixels.size());
  const std::array<float, 4> green = {0, 1, 0, 1}, clear = {0, 0, 0, 0};
  EXPECT_EQ(o.pixels[0], green);
  EXPECT_EQ(o.pixels[1], green);
  for (size_t i = 2; i < o.pixels.size(); i++) EXPECT_EQ(o.pixels[i], clear) << i;
}

// Frames as large as screens beyond 4096 x 4096 whose data paints a few rows: ImageMagick's
// pictures of 12 rows of 12000, 20 rows of 3072 and 96 interlaced rows of 12000, each frame and
// screen re-headed to 12000 (31097) rows. A frame reaches only the rows its data can paint, so
// the screen is cut there: the file takes no more than a screen of 4096 x 4096 would, and what
// the data painted shows. A frame whose data paints nothing (an LZW code size above 11, or no
// data) reaches nothing.
TEST(GifClaims, FramesReachOnlyTheRowsTheirDataPaints) {
  DAX_NEED_TOOLS("convert");
  const std::string dir = test_scratch().path;
  // ImageMagick's one frame of w x h in colour, re-headed to `rows` rows on a screen as large.
  auto tall = [&dir](int w, int h, const char* colour, const char* options, int rows) {
    const std::string path = dir + "/tall.gif";
    EXPECT_EQ(tools::sh("convert -size " + std::to_string(w) + "x" + std::to_string(h) +
                        " xc:" + colour + " " + options + " " + path),
              "");
    std::vector<Frame> f = frames_of(tools::slurp(path));
    EXPECT_EQ(f.size(), 1u);
    if (f.empty()) return std::string();
    f[0].descriptor.replace(6, 2, le16(rows));
    return head(w, rows) + f[0].at(0) + ";";
  };
  // A frame of the whole screen with an LZW code size of 12 (its data spells nothing), and one
  // with no data at all.
  const std::string no_paint = std::string("\x2c\0\0\0\0", 5) + le16(20000) + le16(20000) +
                               std::string("\0\x0c\x05", 3) + "abcde" +
                               std::string("\0\x2c\0\0\0\0", 6) + le16(20000) + le16(20000) +
                               std::string("\0\x02\0", 3);
  const std::array<float, 4> red = {1, 0, 0, 1}, blue = {0, 0, 1, 1}, green = {0, 1, 0, 1},
                             clear = {0, 0, 0, 0};
  const struct Case {
    const char* name;
    std::string file;
    int w, max_h;  // the picture's width, and the most rows it may have
    std::vector<std::pair<int, int>> pixels;
    std::vector<std::array<float, 4>> want;
  } cases[] = {
      {"thin.gif", tall(12000, 12, "red", "", 12000), 12000, 64, {{0, 0}, {11999, 11}}, {red, red}},
      {"thin_tall.gif",
       tall(3072, 20, "blue", "", 31097),
       3072,
       64,
       {{0, 0}, {3071, 19}},
       {blue, blue}},
      // Its 96 rows of data land on rows 0, 8, .. 760, the first pass of an interlaced frame.
      {"interlaced.gif",
       tall(12000, 96, "red", "-interlace GIF", 12000),
       12000,
       2048,
       {{0, 0}, {0, 760}, {0, 1}, {0, 4}},
       {red, red, clear, clear}},
      {"no_paint.gif",
       head(20000, 20000) + claim(0, 10, 10) + no_paint + ";",
       10,
       2,
       {{0, 0}},
       {green}},
  };
  const long floor_kb = kGifScreenFloor * 16 / 1024 + kPeakLimitKb;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GuardedOpen job;
    job.path = place_file(c.name, c.file);
    job.pixels = c.pixels;
    GuardedOutcome o = open_guarded(job);
    ASSERT_EQ(o.status, 0) << "the open did not end by itself";
    printf("%s: %d x %d, %ld ms, %ld KB\n", c.name, o.w, o.h, o.ms, o.peak_kb);
    EXPECT_EQ(o.error_screen, 0) << o.console;
    EXPECT_EQ(o.w, c.w);
    EXPECT_GE(o.h, 1);
    EXPECT_LE(o.h, c.max_h);
    EXPECT_LT(o.peak_kb, floor_kb) << "more than a screen of 4096 x 4096 takes";
    ASSERT_EQ(o.pixels.size(), c.want.size());
    for (size_t i = 0; i < c.want.size(); i++) EXPECT_EQ(o.pixels[i], c.want[i]) << i;
  }
}

}  // namespace
}  // namespace dax
