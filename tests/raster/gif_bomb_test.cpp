// GIF files whose headers claim far more than their data: a logical screen beyond what the
// images' data can fill (the file made large by comments), and long animations of frames that
// claim the whole screen with a few bytes each. Each opens in a child process under a 1 GB memory
// guard, as the viewer opens a file.
#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/image.h"
#include "raster/gif.h"
#include "raster/size_check.h"
#include "support/guarded_open.h"
#include "support/reader_check.h"
#include "support/tools.h"

namespace dax {
namespace {

constexpr long kPeakLimitKb = 100 * 1024;  // what an open may add beyond the picture it shows
// AddressSanitizer keeps a byte of shadow for every 8 bytes the process touches: the shadow of n
// KB is n * kShadowEighths / 8 KB.
#ifdef __SANITIZE_ADDRESS__
constexpr long kShadowEighths = 1;
#else
constexpr long kShadowEighths = 0;
#endif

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
// screen re-headed to 12000 (31097) rows. A frame reaches only the rows its data paints, so the
// screen is cut there, to the row: the file takes no more than a screen of 4096 x 4096 would, and
// what the data painted shows. A frame whose data paints nothing (an LZW code size above 11, or no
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
    int w, h;  // the picture: the rows the data paints
    std::vector<std::pair<int, int>> pixels;
    std::vector<std::array<float, 4>> want;
  } cases[] = {
      {"thin.gif", tall(12000, 12, "red", "", 12000), 12000, 12, {{0, 0}, {11999, 11}}, {red, red}},
      {"thin_tall.gif",
       tall(3072, 20, "blue", "", 31097),
       3072,
       20,
       {{0, 0}, {3071, 19}},
       {blue, blue}},
      // Its 96 rows of data land on rows 0, 8, .. 760, the first pass of an interlaced frame.
      {"interlaced.gif",
       tall(12000, 96, "red", "-interlace GIF", 12000),
       12000,
       761,
       {{0, 0}, {0, 760}, {0, 1}, {0, 4}},
       {red, red, clear, clear}},
      {"no_paint.gif",
       head(20000, 20000) + claim(0, 10, 10) + no_paint + ";",
       10,
       1,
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
    EXPECT_EQ(o.h, c.h);
    EXPECT_LT(o.peak_kb, floor_kb) << "more than a screen of 4096 x 4096 takes";
    ASSERT_EQ(o.pixels.size(), c.want.size());
    for (size_t i = 0; i < c.want.size(); i++) EXPECT_EQ(o.pixels[i], c.want[i]) << i;
  }
}

// A frame of w x h at (left, top) on the global map, interlaced or not, whose LZW data (2-bit
// minimum code size) is `zeros` zero bytes: codes of the literal 0 in widening codes, a few
// thousand pixels at most.
std::string zero_frame(int left, int top, int w, int h, bool interlaced, size_t zeros) {
  std::string b = "\x2c" + le16(left) + le16(top) + le16(w) + le16(h) +
                  std::string(1, interlaced ? '\x40' : '\0') + "\x02";
  for (size_t left_ = zeros; left_ > 0; left_ -= std::min<size_t>(left_, 255)) {
    const size_t n = std::min<size_t>(left_, 255);
    b += static_cast<char>(n) + std::string(n, '\0');
  }
  return b + std::string(1, '\0');
}

// A 1 x 1 frame at (left, top) on the global map: clear, 0, end.
std::string pixel(int left, int top) {
  return "\x2c" + le16(left) + le16(top) + le16(1) + le16(1) +
         std::string("\0\x02\x02\x44\x01\0", 6);
}

// One frame of w x h at (left, top) on a screen of sw x sh, 8 colours (0 blue, 1 red, 2 green,
// the rest black), interlaced or not, whose LZW data is the given codes (code, width), packed at
// their widths.
std::string coded(int sw, int sh, int w, int h, int min_size,
                  const std::vector<std::pair<int, int>>& codes, int left = 0, int top = 0,
                  bool interlaced = false) {
  std::string data;
  uint32_t acc = 0;
  int bits = 0;
  for (auto [code, size] : codes) {
    acc |= static_cast<uint32_t>(code) << bits;
    for (bits += size; bits >= 8; bits -= 8) data += static_cast<char>(acc & 255), acc >>= 8;
  }
  if (bits > 0) data += static_cast<char>(acc & 255);
  std::string blocks;
  for (size_t at = 0; at < data.size(); at += 255) {
    const std::string block = data.substr(at, 255);
    blocks += static_cast<char>(block.size()) + block;
  }
  const std::string map = std::string("\0\0\xff\xff\0\0\0\xff\0", 9) + std::string(15, '\0');
  return "GIF89a" + le16(sw) + le16(sh) + std::string("\x82\0\0", 3) + map + "\x2c" + le16(left) +
         le16(top) + le16(w) + le16(h) + std::string(1, interlaced ? '\x40' : '\0') +
         static_cast<char>(min_size) + blocks + std::string(1, '\0') + ";";
}

// The file of the given bytes opened in a guarded child, picture `page` (0: the first) shown, the
// error screen compared with `screen` and the given pixels reported.
GuardedOutcome open_case(const char* name, const std::string& file, const std::string& screen,
                         int page, const std::vector<std::pair<int, int>>& pixels) {
  GuardedOpen job;
  job.path = place_file(name, file);
  job.screen = screen;
  job.page = page;
  job.pixels = pixels;
  return open_guarded(job);
}

// Screens beyond 4096 x 4096 whose frames claim far more than their data spells: the part of the
// screen a frame reaches comes from the pixels its data really spells, its codes read as the
// decoder reads them (codes beyond the table included) up to where the decoder stops. A screen
// this leaves too large for its data is refused before any canvas or frame is taken: the file
// costs what a small picture costs. Animations of gifsicle and ImageMagick above the floor, whose
// frames spell their whole rectangles, open at the part they reach.
TEST(GifClaims, TheReachIsWhatTheDataReallySpells) {
  DAX_NEED_TOOLS("convert", "gifsicle");
  const std::string dir = test_scratch().path;
  // What a small picture's open takes: the ground of the refusals' cost.
  const GuardedOutcome ground =
      open_guarded(place_file("small.gif", head(1, 1) + claim(0, 1, 1) + ";"));
  ASSERT_EQ(ground.status, 0);
  // A ball from corner to corner of 6000 x 3000 as gifsicle writes it, plain and optimised; and
  // ImageMagick's animation of three pictures of 300 x 200 placed on a 4800 x 4000 screen, the
  // last in its far corner.
  ASSERT_EQ(tools::sh("convert -size 60x60 xc:white -fill red -draw 'circle 30,30 30,2' " + dir +
                      "/ball.gif"),
            "");
  std::string sprite = "gifsicle --logical-screen 6000x3000 --disposal background --delay 4";
  for (int k = 0; k < 30; k++)
    sprite += " --position " + std::to_string(k * 5940 / 29) + "," + std::to_string(k * 2940 / 29) +
              " " + dir + "/ball.gif";
  ASSERT_EQ(tools::sh(sprite + " -o " + dir + "/sprite.gif"), "");
  ASSERT_EQ(tools::sh("gifsicle -O3 " + dir + "/sprite.gif -o " + dir + "/sprite_o3.gif"), "");
  ASSERT_EQ(tools::sh("MAGICK_THREAD_LIMIT=1 convert -delay 4 -page 4800x4000+0+0 -size 300x200 "
                      "gradient:red-blue -page +2000+1900 xc:blue -page +4500+3800 "
                      "gradient:blue-green -loop 0 " +
                      dir + "/pages.gif"),
            "");
  const std::array<float, 4> red = {1, 0, 0, 1}, blue = {0, 0, 1, 1}, green = {0, 1, 0, 1},
                             clear = {0, 0, 0, 0};
  const struct Case {
    const char* name;
    std::string file;
    std::string screen;  // the error screen's text; empty when the picture is shown
    int w, h;            // the picture shown
    int page;            // the picture, from 1; 0: the first
    std::vector<std::pair<int, int>> pixels;
    std::vector<std::array<float, 4>> want;
  } cases[] = {
      // 3000 zero bytes spell 2337 pixels of a 12000 x 600 frame, part of its first row; with a
      // pixel at the bottom of the screen they reach the whole screen, 60000 times what they
      // paint.
      {"two_frames_12000.gif",
       head(12000, 12000) + zero_frame(0, 0, 12000, 600, false, 3000) + pixel(0, 11999) + ";",
       refused(12000, 12000)},
      // The same data in an interlaced 65535 x 65535 frame paints part of row 0.
      {"interlaced_65535.gif",
       head(65535, 65535) + zero_frame(0, 0, 65535, 65535, true, 3000) + ";",
       "",
       65535,
       1,
       0,
       {{0, 0}, {65534, 0}},
       {red, clear}},
      // An interlaced 40000 x 40000 frame of the fuzzer's whose data spells less than a row.
      {"fuzzed_wide_reach.gif",
       tools::slurp(place_file("fuzzed.gif", SourceFile{"gif/fuzzed_wide_reach.gif"})), "", 40000,
       1},
      // Refused from the index, before the first frame's canvas (65535 x 600; or 4096 x 4096,
      // which a frame of the floor's size keeps whatever its data) is taken.
      {"refused_after_alloc_65535.gif",
       head(65535, 65535) + zero_frame(0, 0, 65535, 600, false, 3000) + pixel(0, 65534) + ";",
       refused(65535, 65535)},
      {"floor_frame_65535.gif",
       head(65535, 65535) + zero_frame(0, 0, 4096, 4096, false, 3000) + pixel(65534, 65534) + ";",
       refused(65535, 65535)},
      // A code beyond the table (12 where the next entry is 10) leaves an entry linking to one
      // made later: the string of code 11 grows to 4 pixels when entry 12 is made. The data
      // spells 10 pixels (1, 1 1, 1 1, 0, 1 1 0 1): a frame 9 wide paints a pixel of row 1.
      {"forward_link.gif",
       coded(65535, 65535, 9, 65535, 3,
             {{8, 4}, {1, 4}, {12, 4}, {10, 4}, {0, 4}, {11, 4}, {9, 4}}),
       "",
       9,
       2,
       0,
       {{0, 0}, {5, 0}, {0, 1}, {1, 1}},
       {red, blue, red, clear}},
      // A code beyond the table leaves an entry linking to itself: the decoder stops at it, after
      // 4 pixels (1, 1 1, 2).
      {"self_link.gif",
       coded(65535, 65535, 3, 65535, 2, {{4, 3}, {1, 3}, {7, 3}, {2, 3}, {7, 4}, {0, 4}, {5, 4}}),
       "",
       3,
       2,
       0,
       {{2, 0}, {0, 1}, {1, 1}},
       {red, green, clear}},
      {"sprite.gif",
       tools::slurp(dir + "/sprite.gif"),
       "",
       6000,
       3000,
       30,
       {{30, 30}, {5970, 2970}, {5999, 0}},
       {red, red, clear}},
      {"sprite_o3.gif",
       tools::slurp(dir + "/sprite_o3.gif"),
       "",
       6000,
       3000,
       30,
       {{5970, 2970}, {5999, 0}},
       {red, clear}},
      {"pages.gif",
       tools::slurp(dir + "/pages.gif"),
       "",
       4800,
       4000,
       3,
       {{0, 0}, {2100, 2000}, {4650, 3800}, {4799, 0}},
       {red, blue, blue, clear}},
  };
  const long floor_kb = kGifScreenFloor * 16 / 1024 + kPeakLimitKb;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GuardedOutcome o = open_case(c.name, c.file, c.screen, c.page, c.pixels);
    ASSERT_EQ(o.status, 0) << "the open did not end by itself";
    printf("%s: %d x %d, %ld ms, %ld KB (a small picture: %ld KB)\n", c.name, o.w, o.h, o.ms,
           o.peak_kb, ground.peak_kb);
    if (!c.screen.empty()) {
      EXPECT_EQ(o.matches, 1) << "the error screen does not show \"" << c.screen << "\"\n"
                              << o.console;
      EXPECT_LT(o.peak_kb, ground.peak_kb + 16 * 1024) << "the refusal took a canvas first";
      continue;
    }
    EXPECT_EQ(o.error_screen, 0) << o.console;
    EXPECT_EQ(o.w, c.w);
    EXPECT_EQ(o.h, c.h);
    EXPECT_LT(o.peak_kb, std::max(floor_kb, c.w * long{c.h} * 16 / 1024 + kPeakLimitKb));
    ASSERT_EQ(o.pixels.size(), c.want.size());
    for (size_t i = 0; i < c.want.size(); i++) EXPECT_EQ(o.pixels[i], c.want[i]) << i;
  }
  // 12-bit codes where each run of the table begins with a code beyond it (4095, the next entry
  // being 2050), so every later entry links back to one not yet made and each string is walked
  // link by link, 2045 of them a run, growing to 2045 pixels; 200 runs. The walk's steps are
  // bounded and no pixel beyond them is credited: the 65535 x 65535 frame's count ends where the
  // steps do, and it shows the rows walked within them, no more than a screen of the floor holds.
  std::vector<std::pair<int, int>> wild;
  for (int run = 0; run < 200; run++) {
    wild.insert(wild.end(), {{2048, 12}, {0, 12}, {4095, 12}});
    for (int code = 2051; code < 4095; code++) wild.push_back({code, 12});
  }
  wild.push_back({2049, 12});
  const GuardedOutcome o =
      open_guarded(place_file("wild_chains.gif", coded(65535, 65535, 65535, 65535, 11, wild)));
  ASSERT_EQ(o.status, 0) << "the open did not end by itself";
  printf("wild_chains.gif: %d x %d, %ld ms, %ld KB\n", o.w, o.h, o.ms, o.peak_kb);
  EXPECT_EQ(o.error_screen, 0) << o.console;
  EXPECT_EQ(o.w, 65535);
  EXPECT_GT(o.h, 1);
  EXPECT_LE(int64_t{o.w} * o.h, kGifScreenFloor + o.w);
  // The canvas, and a frame's store of at most a quarter of it.
  EXPECT_LT(o.peak_kb, kGifScreenFloor * 20 / 1024 + kPeakLimitKb);
}

// Codes of 2-bit literals (with their widths) that spell ever longer strings of the literal 1,
// each code the entry it makes, and once the table is full its longest string over and over,
// `bytes` bytes of them: about 4091 red pixels a code, 2.87 G pixels in 1 MB.
std::vector<std::pair<int, int>> full_table(size_t bytes) {
  std::vector<std::pair<int, int>> codes = {{4, 3}, {1, 3}};
  int width = 3, next = 6;
  for (size_t bits = 6; bits + 24 < bytes * 8; bits += static_cast<size_t>(width)) {
    codes.push_back({std::min(next, 4095), width});
    if (next < 4096 && ++next >= (1 << width) && width < 12) width++;
  }
  codes.push_back({5, width});
  return codes;
}

// Files whose frames spell far more than lands on their screens: a frame's store, its decoding
// and what it credits to the screen's reach follow only the pixels that land (its columns and
// rows on the screen, interlaced passes mapped to their rows), so each opens within a small
// picture's cost plus its own canvas, refused or shown, under a guard of 1 GB.
TEST(GifClaims, AFrameCostsWhatLandsOnTheScreen) {
  const GuardedOutcome ground =
      open_guarded(place_file("small.gif", head(1, 1) + claim(0, 1, 1) + ";"));
  ASSERT_EQ(ground.status, 0);
  const std::vector<std::pair<int, int>> mb = full_table(1 << 20);
  const std::array<float, 4> red = {1, 0, 0, 1}, green = {0, 1, 0, 1}, clear = {0, 0, 0, 0};
  const struct Case {
    const char* name;
    std::string file;
    std::string screen;  // the error screen's text; empty when the picture is shown
    int w, h, pages;     // the picture shown
    std::vector<std::pair<int, int>> pixels;
    std::vector<std::array<float, 4>> want;
    int page = 0;  // the picture, from 1; 0: the first
    // When set, the most the open takes beyond a small picture's open and the canvas.
    long store_kb = -1;
  } cases[] = {
      // 16 columns of a frame's 250,001 pixels land, and a corner pixel: 65 pixels reach the
      // whole 16000 x 16000 screen.
      {"overhang_cols_16000.gif",
       tools::slurp(place_file("o.gif", SourceFile{"gif/overhang_cols_16000.gif"})),
       refused(16000, 16000)},
      // A frame outside the screen is not read, so the walk's steps are not spent on it; the
      // 11 pixels of the next and a corner pixel reach 8000 x 8000.
      {"walk_budget_8000.gif",
       tools::slurp(place_file("w.gif", SourceFile{"gif/walk_budget_8000.gif"})),
       refused(8000, 8000)},
      // An interlaced frame taller than the screen is stored by the screen's rows.
      {"floor_interlaced_store_4096.gif",
       tools::slurp(place_file("f.gif", SourceFile{"gif/floor_interlaced_store_4096.gif"})),
       "",
       4096,
       4096,
       1,
       {{0, 0}, {1, 0}, {4095, 4095}},
       {green, clear, clear}},
      // A screen without a size has no canvas of its own: one frame, one page.
      {"screen0_one_frame.gif",
       tools::slurp(place_file("s.gif", SourceFile{"gif/screen0_one_frame.gif"})), "", 65535, 1, 1},
      {"screen0_three_frames.gif",
       head(0, 0) + claim(0, 5, 5) + claim(0, 5, 5) + claim(0, 5, 5) + ";",
       "",
       5,
       5,
       3,
       {{0, 0}},
       {green}},
      // One canvas at a time: the first frame's, before the count, is let go for the screen's.
      {"canvas_twice_65535x201.gif",
       tools::slurp(place_file("c.gif", SourceFile{"gif/canvas_twice_65535x201.gif"})), "", 65535,
       201, 1},
      // 1 MB of codes spelling 2.87 G pixels: on a 100 x 100 screen, in a frame wholly outside
      // it, and interlaced in a frame taller and wider than a 65535 x 256 screen, whose last
      // shown row (255, of the fourth pass) comes half way through the data.
      {"small_screen_1mb.gif",
       coded(100, 100, 65535, 65535, 2, mb),
       "",
       100,
       100,
       1,
       {{0, 0}, {99, 99}},
       {red, red}},
      {"outside_1mb.gif",
       coded(100, 100, 65535, 65535, 2, mb, 100),
       "",
       100,
       100,
       1,
       {{0, 0}},
       {clear}},
      {"interlaced_1mb.gif",
       coded(65535, 256, 65535, 65535, 2, mb, 0, 0, true),
       "",
       65535,
       256,
       1,
       {{0, 0}, {70, 1}, {65534, 255}},
       {red, red, red}},
      // An interlaced 4096 x 4096 frame whose data ends in its second pass (row 636, column
      // 2565): the rows it wrote are stored, in the order of the data, not the picture's rows down
      // to the lowest; the others clear the canvas.
      {"cut_interlaced_4096.gif",
       coded(4096, 4096, 4096, 4096, 2, full_table(2800), 0, 0, true),
       "",
       4096,
       4096,
       1,
       {{0, 0}, {4095, 4088}, {0, 628}, {2564, 636}, {2565, 636}, {0, 1}, {0, 644}, {0, 4092}},
       {red, red, red, red, clear, clear, clear, clear},
       0,
       32 * 1024},
      // 40 frames 3 columns wide on a screen of one column, composed: each string crosses many
      // rows and lands in many parts.
      {"narrow_frames_cut_40.gif",
       tools::slurp(place_file("n.gif", SourceFile{"gif/narrow_frames_cut_40.gif"})),
       "",
       1,
       40000,
       1,
       {{0, 0}, {0, 39999}},
       {green, green},
       0,
       16 * 1024},
      // A screen without a size: frame 2, 30000 x 4096 of real pixels, is composed onto frame 1's
      // canvas of one pixel and takes only that pixel; and pages of 4096 x 4096 and 4096 x 4095,
      // shown one canvas at a time.
      {"screen0_compose_big.gif",
       tools::slurp(place_file("b.gif", SourceFile{"gif/screen0_compose_big.gif"})),
       "",
       1,
       1,
       1,
       {{0, 0}},
       {green},
       0,
       16 * 1024},
      // A frame with a zero side on a screen without a size has no canvas: its page keeps the
      // picture shown before it.
      {"zero_w0_0x0.gif",
       tools::slurp(place_file("z.gif", SourceFile{"gif/zero_w0_0x0.gif"})),
       "",
       30,
       30,
       3,
       {},
       {},
       2},
      {"zero_h0_0x0.gif",
       head(0, 0) + claim(0, 5, 5) + claim(0, 5, 0) + ";",
       "",
       5,
       5,
       2,
       {{0, 0}, {1, 0}},
       {green, clear},
       2},
      {"screen0_pages.gif",
       tools::slurp(place_file("p.gif", SourceFile{"gif/screen0_pages.gif"})),
       "",
       4096,
       4095,
       40,
       {{0, 0}, {1, 0}, {4095, 4094}},
       {green, clear, clear},
       2,
       16 * 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GuardedOutcome o = open_case(c.name, c.file, c.screen, c.page, c.pixels);
    ASSERT_EQ(o.status, 0) << "the open did not end by itself";
    printf("%s: %d x %d, %ld ms, %ld KB\n", c.name, o.w, o.h, o.ms, o.peak_kb);
    if (!c.screen.empty()) {
      EXPECT_EQ(o.matches, 1) << "the error screen does not show \"" << c.screen << "\"\n"
                              << o.console;
      EXPECT_LT(o.peak_kb, ground.peak_kb + 16 * 1024);
      continue;
    }
    EXPECT_EQ(o.error_screen, 0) << o.console;
    EXPECT_EQ(o.w, c.w);
    EXPECT_EQ(o.h, c.h);
    EXPECT_EQ(o.pages, c.pages);
    // The canvas, and a frame's store of at most a quarter of it.
    EXPECT_LT(o.peak_kb, int64_t{c.w} * c.h * 20 / 1024 + kPeakLimitKb);
    if (c.store_kb >= 0) {
      const int64_t canvas_kb = int64_t{c.w} * c.h * 16 / 1024;
      EXPECT_LT(o.peak_kb,
                ground.peak_kb + canvas_kb + canvas_kb * kShadowEighths / 8 + c.store_kb);
    }
    ASSERT_EQ(o.pixels.size(), c.want.size());
    for (size_t i = 0; i < c.want.size(); i++) EXPECT_EQ(o.pixels[i], c.want[i]) << i;
  }
}

// The pixels LZW data of GIF spells as any decoder reads it (codes from min_size + 1 bits, least
// significant bit first, each a table entry one pixel longer than the entry before it or the
// literal it is), up to its end code or the end of its bytes.
int64_t spelled_pixels(const std::string& lzw, int min_size) {
  const int clear = 1 << min_size;
  std::vector<int64_t> length(4096, 1);
  int size = min_size + 1, next = clear + 2, old = -1;
  int64_t pixels = 0;
  for (size_t bit = 0; bit + static_cast<size_t>(size) <= lzw.size() * 8;) {
    int code = 0;
    for (int i = 0; i < size; i++, bit++)
      code |= (static_cast<unsigned char>(lzw[bit / 8]) >> (bit % 8) & 1) << i;
    if (code == clear) {
      size = min_size + 1, next = clear + 2, old = -1;
      continue;
    }
    if (code == clear + 1) break;
    const int64_t n = code < next ? (code < clear ? 1 : length[code]) : length[old] + 1;
    if (old >= 0 && next < 4096) {
      length[next] = (old < clear ? 1 : length[old]) + 1;
      if (++next == 1 << size && size < 12) size++;
    }
    pixels += n, old = code;
  }
  return pixels;
}

// One past the lowest row the first `pixels` pixels of a frame w wide and h high land on, its rows
// in order or in the four passes of an interlaced frame.
int reached_rows(int64_t pixels, int w, int h, bool interlaced) {
  const int64_t rows = std::min<int64_t>((pixels + w - 1) / w, h);
  if (!interlaced) return static_cast<int>(rows);
  const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
  int64_t lowest = -1, k = 0;
  for (int pass = 0; pass < 4; pass++)
    for (int y = start[pass]; y < h && k < rows; y += step[pass], k++)
      lowest = std::max<int64_t>(lowest, y);
  return static_cast<int>(lowest + 1);
}

// Encoder-made frames cut short on a screen beyond the floor: the screen is cut to exactly the
// rows the data paints, and its last row holds painted pixels, so the pixels the index counts are
// those the data spells. The frames are ImageMagick's picture of 4096 x 600 in 64 colours, plain
// and interlaced, and gifsicle's interlaced coding of it, each re-headed to 64 x 65535 (rows of 64
// pixels tell the count closely) and cut at seeded points of its data.
TEST(GifClaims, ACutFrameReachesTheRowsItsDataPaints) {
  DAX_NEED_TOOLS("convert", "gifsicle");
  const std::string dir = test_scratch().path;
  tools::write_netpbm(dir + "/pic.ppm", tools::picture(4096, 600, false));
  ASSERT_EQ(tools::sh("convert " + dir + "/pic.ppm -colors 64 " + dir + "/plain.gif"), "");
  ASSERT_EQ(
      tools::sh("convert " + dir + "/pic.ppm -colors 64 -interlace GIF " + dir + "/interlaced.gif"),
      "");
  ASSERT_EQ(tools::sh("gifsicle --interlace " + dir + "/plain.gif -o " + dir + "/gifsicle.gif"),
            "");
  // The last row of the stored image holding a painted pixel, -1 when none does.
  auto last_painted_row = [] {
    for (int y = image_yres - 1; y >= 0; y--)
      for (int x = 0; x < image_xres; x++)
        if (img_content[array4(image_xres, y, x) + 3] > 0) return y;
    return -1;
  };
  uint32_t seed = 12345;
  for (const char* name : {"plain.gif", "interlaced.gif", "gifsicle.gif"}) {
    const std::vector<Frame> f = frames_of(tools::slurp(dir + "/" + name));
    ASSERT_EQ(f.size(), 1u) << name;
    Frame frame = f[0];
    frame.descriptor.replace(4, 4, le16(64) + le16(65535));
    const bool interlaced = frame.descriptor[8] & 0x40;
    // The LZW bytes behind the code size, out of their sub-blocks.
    std::string lzw;
    for (size_t at = 1; at < frame.data.size() && frame.data[at] != '\0';
         at += static_cast<unsigned char>(frame.data[at]) + 1u)
      lzw += frame.data.substr(at + 1, static_cast<unsigned char>(frame.data[at]));
    for (int k = 0; k < 4; k++) {
      seed = seed * 1103515245u + 12345u;
      const size_t cut = lzw.size() / 10 + (seed >> 8) % (lzw.size() * 8 / 10);
      SCOPED_TRACE(std::string(name) + " cut at " + std::to_string(cut));
      Frame short_frame = frame;
      short_frame.data = frame.data.substr(0, 1);
      for (size_t at = 0; at < cut; at += 255) {
        const std::string block = lzw.substr(at, std::min<size_t>(255, cut - at));
        short_frame.data += static_cast<char>(block.size()) + block;
      }
      short_frame.data += '\0';
      const int rows =
          reached_rows(spelled_pixels(lzw.substr(0, cut), frame.data[0]), 64, 65535, interlaced);
      open_as_viewer(place_file("cut.gif", head(4096, 65535) + short_frame.at(0) + ";"));
      EXPECT_EQ(image_xres, 64);
      EXPECT_EQ(image_yres, rows);
      EXPECT_EQ(last_painted_row(), rows - 1);
    }
  }
}

}  // namespace
}  // namespace dax
