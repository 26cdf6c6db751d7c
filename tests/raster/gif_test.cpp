// GIF files: hand-built files for the frame rules (count, delay, aspect, interlace, transparency,
// hostile LZW data), files written by ImageMagick against its own decode, and damaged files.
#include "raster/gif.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/filebuf.h"
#include "core/image.h"
#include "core/load_result.h"
#include "support/reader_check.h"
#include "support/recorder.h"
#include "support/tools.h"
#include "support/view.h"

namespace dax {
namespace {

using Bytes = std::vector<unsigned char>;

void le16(Bytes& b, unsigned v) {
  b.push_back(v & 255), b.push_back(v >> 8 & 255);
}

// Codes of any width packed least significant bit first into data sub-blocks.
struct CodeWriter {
  Bytes data;
  uint32_t acc = 0;
  int n = 0;
  void put(int code, int width) {
    acc |= static_cast<uint32_t>(code) << n;
    n += width;
    while (n >= 8) data.push_back(acc & 255), acc >>= 8, n -= 8;
  }
  // The sub-blocks with their terminator.
  Bytes blocks() {
    if (n > 0) data.push_back(acc & 255), acc = 0, n = 0;
    Bytes b;
    for (size_t i = 0; i < data.size(); i += 255) {
      size_t len = std::min<size_t>(255, data.size() - i);
      b.push_back(static_cast<unsigned char>(len));
      b.insert(b.end(), data.begin() + i, data.begin() + i + len);
    }
    b.push_back(0);
    return b;
  }
};

// LZW data that codes every index as a literal, with a clear code before the table would widen
// the codes (minimum code size 8: 9-bit codes throughout).
Bytes literal_lzw(const std::vector<int>& indices) {
  CodeWriter w;
  const int clear = 256, width = 9;
  int run = 0;
  w.put(clear, width);
  for (int v : indices) {
    if (run == clear - 2) w.put(clear, width), run = 0;
    w.put(v, width);
    run++;
  }
  w.put(clear + 1, width);
  Bytes b = {8};
  Bytes d = w.blocks();
  b.insert(b.end(), d.begin(), d.end());
  return b;
}

// LZW data as encoders write it: the longest string of the table for each code, the table grown
// by one entry a code (the codes widening as a decoder's table grows), a clear code whenever the
// table is full.
Bytes lzw(const std::vector<int>& indices, int min_size) {
  CodeWriter w;
  const int clear = 1 << min_size;
  std::map<std::pair<int, int>, int> table;
  int width = min_size + 1, next = clear + 2, decoder_next = clear + 2, place = 0, prefix = -1;
  auto emit = [&](int code) {
    w.put(code, width);
    if (place++ > 0 && decoder_next < 4096 && ++decoder_next >= (1 << width) && width < 12) width++;
  };
  w.put(clear, width);
  for (int v : indices) {
    if (prefix >= 0) {
      auto it = table.find({prefix, v});
      if (it != table.end()) {
        prefix = it->second;
        continue;
      }
      emit(prefix);
      if (next < 4096) {
        table[{prefix, v}] = next++;
      } else {
        w.put(clear, width);
        table.clear();
        width = min_size + 1, next = decoder_next = clear + 2, place = 0;
      }
    }
    prefix = v;
  }
  if (prefix >= 0) emit(prefix);
  w.put(clear + 1, width);
  Bytes b = {static_cast<unsigned char>(min_size)};
  Bytes d = w.blocks();
  b.insert(b.end(), d.begin(), d.end());
  return b;
}

// A 256-entry colour map: entry i is (i, 255 - i, i * 7 mod 256).
Bytes ramp_map() {
  Bytes m;
  for (int i = 0; i < 256; i++) {
    m.push_back(static_cast<unsigned char>(i));
    m.push_back(static_cast<unsigned char>(255 - i));
    m.push_back(static_cast<unsigned char>(i * 7));
  }
  return m;
}

struct Gif {
  Bytes b;
  Gif(int w, int h, int aspect = 0) {
    const char* sig = "GIF89a";
    b.assign(sig, sig + 6);
    le16(b, w), le16(b, h);
    b.push_back(0xF7), b.push_back(0), b.push_back(static_cast<unsigned char>(aspect));
    Bytes m = ramp_map();
    b.insert(b.end(), m.begin(), m.end());
  }
  // A graphic control extension: delay in hundredths, transparent index or -1.
  Gif& control(int delay, int transparent = -1) {
    b.insert(b.end(), {0x21, 0xF9, 4, static_cast<unsigned char>(transparent >= 0 ? 1 : 0)});
    le16(b, delay);
    b.push_back(static_cast<unsigned char>(transparent >= 0 ? transparent : 0));
    b.push_back(0);
    return *this;
  }
  Gif& image(int left, int top, int w, int h, const std::vector<int>& indices,
             bool interlace = false) {
    b.push_back(0x2C);
    le16(b, left), le16(b, top), le16(b, w), le16(b, h);
    b.push_back(interlace ? 0x40 : 0);
    Bytes d = literal_lzw(indices);
    b.insert(b.end(), d.begin(), d.end());
    return *this;
  }
  // An image whose data, LZW of the smallest code size, spells only `indices` of its w x h.
  Gif& short_image(int left, int top, int w, int h, const std::vector<int>& indices,
                   bool interlace = false) {
    b.push_back(0x2C);
    le16(b, left), le16(b, top), le16(b, w), le16(b, h);
    b.push_back(interlace ? 0x40 : 0);
    Bytes d = lzw(indices, 2);
    b.insert(b.end(), d.begin(), d.end());
    return *this;
  }
  Gif& raw(const Bytes& d) {
    b.insert(b.end(), d.begin(), d.end());
    return *this;
  }
  Bytes end() {
    Bytes f = b;
    f.push_back(0x3B);
    return f;
  }
};

std::vector<int> fill(int n, int v) {
  return std::vector<int>(n, v);
}

// Colour map entry i as the viewer stores it.
void expect_entry(int x, int y, int i, float a = 1) {
  const float* p = img_content + array4(image_xres, y, x);
  EXPECT_FLOAT_EQ(p[0], i / 255.0f) << x << "," << y;
  EXPECT_FLOAT_EQ(p[1], (255 - i) / 255.0f) << x << "," << y;
  EXPECT_FLOAT_EQ(p[2], (i * 7 & 255) / 255.0f) << x << "," << y;
  EXPECT_FLOAT_EQ(p[3], a) << x << "," << y;
}
void expect_clear(int x, int y) {
  const float* p = img_content + array4(image_xres, y, x);
  for (int c = 0; c < 4; c++) EXPECT_EQ(p[c], 0.0f) << x << "," << y << " channel " << c;
}

struct GifFrames : ::testing::Test {
  ScopedRecorder rec;
  void SetUp() override {
    make_view(200, 150);
    display_error = 0;
  }
  // The open as the dispatch does it: arm, frame 1, count, frame 1. Returns the count.
  int open(const Bytes& file) {
    EXPECT_EQ(bin_resize(file.size()), 0);
    if (!file.empty()) memcpy(bin_content, file.data(), file.size());
    EXPECT_EQ(load_gif(1, 1, 1), 0);
    EXPECT_EQ(load_gif(1, 1, 0), 0);
    int n = load_gif(-1, 0, 0);
    EXPECT_EQ(load_gif(1, 1, 0), 0);
    return n;
  }
};

TEST_F(GifFrames, CountAndDelay) {
  // One image: counted 1; the delay of a file without a control extension is 0.
  EXPECT_EQ(open(Gif(4, 2).image(0, 0, 4, 2, fill(8, 3)).end()), 1);
  EXPECT_EQ(delay_gif, 0);
  // Three images with delay 300: every frame waits 3000 ms.
  Gif three(4, 2);
  three.control(300).image(0, 0, 4, 2, fill(8, 1));
  three.image(0, 0, 4, 2, fill(8, 2)).image(0, 0, 4, 2, fill(8, 3));
  EXPECT_EQ(open(three.end()), 3);
  EXPECT_EQ(delay_gif, 3000);
  expect_entry(0, 0, 1);
  EXPECT_EQ(load_gif(3, 0, 0), 0);
  expect_entry(3, 1, 3);
  EXPECT_EQ(delay_gif, 3000);
  // The delay is the last control extension's, for every frame.
  Gif last(4, 2);
  last.control(5).image(0, 0, 4, 2, fill(8, 1)).control(7).image(0, 0, 4, 2, fill(8, 2));
  EXPECT_EQ(open(last.end()), 2);
  EXPECT_EQ(delay_gif, 70);
  // Header and trailer only: no frame to show, and a count of 0.
  Bytes none = Gif(4, 2).end();
  ASSERT_EQ(bin_resize(none.size()), 0);
  memcpy(bin_content, none.data(), none.size());
  EXPECT_EQ(load_gif(1, 1, 1), 0);
  EXPECT_NE(load_gif(1, 1, 0), 0);
  EXPECT_EQ(load_gif(-1, 0, 0), 0);
}

// An image command may give the canvas's block back and be handed the same address again, now a
// block of fewer pixels: the next frame takes a block that holds it, not that one.
TEST_F(GifFrames, TheNextFrameTakesABlockThatHoldsIt) {
  Gif three(40, 30);
  three.control(10).image(0, 0, 40, 30, fill(1200, 1));
  three.image(0, 0, 40, 30, fill(1200, 2)).image(0, 0, 40, 30, fill(1200, 3));
  ASSERT_EQ(open(three.end()), 3);
  float* block = img_content;
  img_content = nullptr, img_allocated = -1;
  img_take_block(block, 12 * 9);
  image_post(12, 9, 1);
  EXPECT_EQ(load_gif(2, 0, 0), 0);
  ASSERT_EQ(image_xres, 40);
  ASSERT_EQ(image_yres, 30);
  ASSERT_LE(int64_t{40} * 30, img_allocated);
  expect_entry(0, 0, 2);
  expect_entry(39, 29, 2);
}

TEST_F(GifFrames, ZeroDelayComposesEveryImageIntoOnePicture) {
  Gif g(4, 2);
  g.control(0).image(0, 0, 2, 1, fill(2, 1)).image(2, 0, 2, 1, fill(2, 2));
  g.image(0, 1, 4, 1, fill(4, 3));
  EXPECT_EQ(open(g.end()), 1);
  EXPECT_EQ(image_xres, 4);
  expect_entry(0, 0, 1);
  expect_entry(3, 0, 2);
  expect_entry(2, 1, 3);
}

TEST_F(GifFrames, AspectDoublesColumnsOrRows) {
  struct Case {
    int aspect, w, h;
  } cases[] = {{113, 200, 50}, {17, 100, 100}, {49, 100, 50}, {0, 100, 50}, {80, 100, 50}};
  std::vector<int> pix(100 * 50);
  for (int i = 0; i < 100 * 50; i++) pix[i] = i % 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.aspect);
    EXPECT_EQ(open(Gif(100, 50, c.aspect).image(0, 0, 100, 50, pix).end()), 1);
    ASSERT_EQ(image_xres, c.w);
    ASSERT_EQ(image_yres, c.h);
    int ax = c.w / 100, ay = c.h / 50;
    for (int x : {0, 1, 37, 99})
      for (int j = 0; j < ax; j++)
        for (int i = 0; i < ay; i++) expect_entry(x * ax + j, 10 * ay + i, x);
  }
}

TEST_F(GifFrames, InterlacedRowsComeInFourPasses) {
  // Stored row n carries index n: the picture's rows are 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
  std::vector<int> pix;
  for (int n = 0; n < 10; n++)
    for (int x = 0; x < 3; x++) pix.push_back(n);
  EXPECT_EQ(open(Gif(3, 10).image(0, 0, 3, 10, pix, true).end()), 1);
  const int row_of[10] = {0, 8, 4, 2, 6, 1, 3, 5, 7, 9};
  for (int n = 0; n < 10; n++) expect_entry(1, row_of[n], n);
  // Fewer rows than the first pass's step.
  EXPECT_EQ(open(Gif(1, 3).image(0, 0, 1, 3, {5, 6, 7}, true).end()), 1);
  expect_entry(0, 0, 5);
  expect_entry(0, 2, 6);
  expect_entry(0, 1, 7);
}

TEST_F(GifFrames, FrameOneDecidesWhetherTransparencyClears) {
  // 100 pixels; frame 2 is transparent on its left half.
  std::vector<int> half(100);
  for (int i = 0; i < 100; i++) half[i] = i % 10 < 5 ? 9 : 4;
  for (int transparent_in_first : {0, 1, 2}) {
    SCOPED_TRACE(transparent_in_first);
    std::vector<int> first = fill(100, 2);
    for (int i = 0; i < transparent_in_first; i++) first[i] = 9;
    Gif g(10, 10);
    g.control(10, 9).image(0, 0, 10, 10, first).image(0, 0, 10, 10, half);
    EXPECT_EQ(open(g.end()), 2);
    EXPECT_EQ(clear_background, transparent_in_first ? 1 : 0);
    if (transparent_in_first) expect_clear(0, 0);
    ASSERT_EQ(load_gif(2, 0, 0), 0);
    expect_entry(7, 3, 4);
    if (transparent_in_first)
      expect_clear(2, 3);  // at least 1%: transparent pixels clear the canvas
    else
      expect_entry(2, 3, 2);  // below 1%: the canvas shows through
    // Going on from the last frame to the first draws it over the last.
    ASSERT_EQ(load_gif(1, 0, 0), 0);
    expect_entry(5, 5, 2);
  }
}

// Frame 1's pixels beyond the screen count too, though they are not drawn: its transparent
// pixels past the right edge of a wide frame, or on the rows below the screen of a tall
// interlaced one (its data coded as encoders code it, strings running across the edges), decide
// whether later frames' transparent pixels clear the canvas.
TEST_F(GifFrames, FrameOneCountsItsPixelsBeyondTheScreen) {
  std::vector<int> half(100);
  for (int i = 0; i < 100; i++) half[i] = i % 10 < 5 ? 3 : 1;
  const struct Case {
    int w, h;
    bool interlace;
    int transparent;  // the last pixels of the data, all beyond the screen
  } cases[] = {{20, 10, false, 1}, {20, 10, false, 2}, {10, 20, true, 1}, {10, 20, true, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    std::vector<int> first = fill(c.w * c.h, 2);
    for (int i = 0; i < c.transparent; i++) first[first.size() - 1 - i] = 3;
    Gif g(10, 10);
    g.control(10, 3).short_image(0, 0, c.w, c.h, first, c.interlace).image(0, 0, 10, 10, half);
    EXPECT_EQ(open(g.end()), 2);
    const bool clears = c.transparent * 100 >= c.w * c.h;
    EXPECT_EQ(clear_background, clears ? 1 : 0);
    expect_entry(9, 9, 2);
    ASSERT_EQ(load_gif(2, 0, 0), 0);
    expect_entry(7, 3, 1);
    if (clears)
      expect_clear(2, 3);
    else
      expect_entry(2, 3, 2);
  }
}

TEST_F(GifFrames, FramesLandAtTheirPlaceAndAreCutToTheScreen) {
  Gif g(6, 4);
  g.control(10).image(0, 0, 6, 4, fill(24, 1)).image(4, 2, 5, 5, fill(25, 7));
  EXPECT_EQ(open(g.end()), 2);
  ASSERT_EQ(load_gif(2, 0, 0), 0);
  EXPECT_EQ(image_xres, 6);
  expect_entry(3, 3, 1);
  expect_entry(4, 2, 7);
  expect_entry(5, 3, 7);
}

// Frames whose data spells 5050 of their pixels, drawn over a 3000 x 40 picture whose rows 20 ..
// 39 have colour 2: the rows their data never reaches are transparent, and clear the canvas only
// when frame 1 decided transparent pixels do. Frame 2 stands at column 1000, so a row is cleared
// in part before frame 3 clears the rest of it.
TEST_F(GifFrames, FramesWhoseDataEndsEarly) {
  const int W = 3000, H = 40;
  for (int transparent_rows : {20, 0}) {
    SCOPED_TRACE(transparent_rows);
    std::vector<int> first(W * H, 2);
    std::fill(first.begin(), first.begin() + W * transparent_rows, 9);
    Gif g(W, H);
    g.control(10, 9).image(0, 0, W, H, first);
    g.short_image(1000, 0, W - 1000, H, fill(5050, 3));
    g.short_image(0, 0, W, H, fill(5050, 1), true);
    EXPECT_EQ(open(g.end()), 3);
    EXPECT_EQ(clear_background, transparent_rows ? 1 : 0);
    // A pixel no data reached: cleared, or still what the frames before left.
    auto unreached = [&](int x, int y, int before) {
      if (transparent_rows)
        expect_clear(x, y);
      else
        expect_entry(x, y, before);
    };
    ASSERT_EQ(load_gif(2, 0, 0), 0);
    // Rows 0 and 1 of 2000 pixels, then 1050 pixels of row 2.
    expect_entry(1000, 0, 3);
    expect_entry(2999, 1, 3);
    expect_entry(2049, 2, 3);
    unreached(2050, 2, 2);
    unreached(1005, 30, 2);
    unreached(2999, 39, 2);
    expect_entry(5, 30, 2);
    ASSERT_EQ(load_gif(3, 0, 0), 0);
    // Interlaced: its data fills row 0 and 2050 pixels of row 8.
    expect_entry(0, 0, 1);
    expect_entry(2999, 0, 1);
    expect_entry(2049, 8, 1);
    unreached(2050, 8, 2);
    unreached(1005, 1, 3);
    unreached(5, 30, 2);
    unreached(1005, 24, 2);
  }
}

// A logical screen up to 4096 x 4096 keeps its size whatever part of it the images cover. A
// larger one is cut to the part they reach (their places kept), and refused when even that part
// is far beyond what their data can paint.
TEST_F(GifFrames, ScreensAndThePartTheirImagesReach) {
  for (int side : {2000, 5000}) {
    SCOPED_TRACE(side);
    Gif placed(side, side);
    placed.control(10).image(300, 200, 100, 100, fill(10000, 5));
    placed.image(0, 0, 20, 20, fill(400, 6));
    EXPECT_EQ(open(placed.end()), 2);
    EXPECT_EQ(display_error, 0);
    EXPECT_EQ(image_xres, side == 2000 ? 2000 : 400);
    EXPECT_EQ(image_yres, side == 2000 ? 2000 : 300);
    expect_entry(300, 200, 5);
    expect_entry(399, 299, 5);
    expect_clear(0, 0);
    ASSERT_EQ(load_gif(2, 0, 0), 0);
    expect_entry(0, 0, 6);
    expect_entry(399, 299, 5);
    if (side == 2000) expect_clear(1999, 1999);
  }

  Gif corners(3000, 3000);
  corners.control(10).image(0, 0, 10, 10, fill(100, 5)).image(2990, 2990, 10, 10, fill(100, 6));
  EXPECT_EQ(open(corners.end()), 2);
  EXPECT_EQ(image_xres, 3000);
  ASSERT_EQ(load_gif(2, 0, 0), 0);
  expect_entry(0, 0, 5);
  expect_entry(2999, 2999, 6);
  expect_clear(1500, 1500);

  Gif far(5000, 5000);
  far.control(10).image(0, 0, 10, 10, fill(100, 5)).image(4990, 4990, 10, 10, fill(100, 6));
  Bytes file = far.end();
  ASSERT_EQ(bin_resize(file.size()), 0);
  memcpy(bin_content, file.data(), file.size());
  EXPECT_EQ(load_gif(1, 1, 1), 0);
  EXPECT_EQ(load_gif(1, 1, 0), 0);
  EXPECT_EQ(load_gif(-1, 0, 0), load_failed);
  EXPECT_EQ(load_gif(1, 1, 0), 0);
  expect_error_screen("image too large for its data: 5000 x 5000");
}

TEST_F(GifFrames, FramesAreFoundAgainForAnotherFileInTheBuffer) {
  Gif a(4, 2);
  a.control(10).image(0, 0, 4, 2, fill(8, 1)).image(0, 0, 4, 2, fill(8, 2));
  EXPECT_EQ(open(a.end()), 2);
  ASSERT_EQ(load_gif(2, 0, 0), 0);
  expect_entry(1, 1, 2);
  // The buffer now holds another file of three frames, counted without a new open (as the
  // background dialog gives the open file back): its own frames are shown.
  Gif b(4, 2);
  b.control(10).image(0, 0, 4, 2, fill(8, 5)).image(2, 0, 2, 2, fill(4, 6));
  b.image(0, 1, 4, 1, fill(4, 7));
  Bytes file = b.end();
  ASSERT_EQ(bin_resize(file.size()), 0);
  memcpy(bin_content, file.data(), file.size());
  EXPECT_EQ(load_gif(-1, 0, 0), 3);
  for (int k = 1; k <= 3; k++) ASSERT_EQ(load_gif(k, 0, 0), 0);
  expect_entry(0, 0, 5);
  expect_entry(3, 0, 6);
  expect_entry(0, 1, 7);
}

TEST_F(GifFrames, FilesThatEndEarly) {
  // No trailer: the first frame shows, the delay is 0, and the images met are counted.
  Gif g(4, 1);
  g.control(20).image(0, 0, 4, 1, fill(4, 5)).image(0, 0, 4, 1, fill(4, 6));
  EXPECT_EQ(open(g.b), 2);
  EXPECT_EQ(delay_gif, 0);
  expect_entry(2, 0, 5);
  // A single image cut inside its second data sub-block: one frame, the pixels of the first
  // sub-block decoded, the others transparent black.
  std::vector<int> many(300);
  for (int i = 0; i < 300; i++) many[i] = i % 200 + 1;
  Gif one(300, 1);
  one.image(0, 0, 300, 1, many);
  Bytes cut(one.b.begin(), one.b.end() - 20);
  EXPECT_EQ(open(cut), 1);
  expect_entry(10, 0, 11);
  expect_entry(200, 0, 1);
  expect_clear(299, 0);
  // Cut inside the next image's descriptor: still the frames before it.
  Bytes cut2 = Gif(4, 1).control(10).image(0, 0, 4, 1, fill(4, 5)).b;
  cut2.insert(cut2.end(), {0x2C, 0, 0});
  EXPECT_EQ(open(cut2), 1);
  expect_entry(1, 0, 5);
}

TEST_F(GifFrames, RefusedFiles) {
  struct Case {
    Bytes file;
    int arm, frame;
  } cases[] = {
      {{}, 1, 1},
      {{'G', 'I', 'F'}, 0, 1},
      {{'P', 'N', 'G', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B}, 0, 1},
      {{'G', 'I', 'F', '8', '9', 'a', 1, 0}, 0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bin_resize(c.file.size()), 0);
    if (!c.file.empty()) memcpy(bin_content, c.file.data(), c.file.size());
    EXPECT_EQ(load_gif(1, 1, 1), c.arm);
    EXPECT_EQ(load_gif(1, 1, 0), load_failed);
  }
}

TEST_F(GifFrames, HostileLzwData) {
  // Minimum code size 3 (4-bit codes): 1, then codes that tie entries 11 and 12 into a cycle, and
  // a code that walks it.
  CodeWriter w;
  for (int code : {1, 12, 11, 0, 11, 11, 9}) w.put(code, 4);
  Bytes lzw = {3};
  Bytes d = w.blocks();
  lzw.insert(lzw.end(), d.begin(), d.end());
  Gif g(8, 8);
  g.b.push_back(0x2C);
  for (int v : {0, 0, 0, 0, 8, 0, 8, 0}) g.b.push_back(static_cast<unsigned char>(v));
  g.b.push_back(0);
  g.raw(lzw);
  EXPECT_EQ(open(g.end()), 1);
  expect_entry(0, 0, 1);
  expect_clear(7, 7);

  // A self-referring entry (the codes widen to 4 bits once it is made), and a first code beyond
  // the literals.
  struct Stream {
    int min_size;
    std::vector<std::pair<int, int>> codes;  // code, width
  } streams[] = {{2, {{1, 3}, {7, 3}, {6, 3}, {7, 4}, {5, 4}}}, {3, {{12, 4}, {1, 4}, {9, 4}}}};
  for (const Stream& st : streams) {
    CodeWriter s;
    for (auto c : st.codes) s.put(c.first, c.second);
    Bytes l = {static_cast<unsigned char>(st.min_size)};
    Bytes sd = s.blocks();
    l.insert(l.end(), sd.begin(), sd.end());
    Gif h(4, 4);
    h.b.insert(h.b.end(), {0x2C, 0, 0, 0, 0, 4, 0, 4, 0, 0});
    h.raw(l);
    EXPECT_EQ(open(h.end()), 1);
    expect_clear(3, 3);
  }

  // A descriptor of 65535 x 65535 on a small screen: only the part of the image on the screen
  // is kept, from the first frame shown on (before the frames are counted) to the last.
  Gif big(16, 16);
  big.image(0, 0, 65535, 65535, fill(300, 4));
  Bytes file = big.end();
  ASSERT_EQ(bin_resize(file.size()), 0);
  memcpy(bin_content, file.data(), file.size());
  ASSERT_EQ(load_gif(1, 1, 1), 0);
  EXPECT_EQ(load_gif(1, 1, 0), 0);
  EXPECT_EQ(image_xres, 16);
  EXPECT_EQ(image_yres, 16);
  EXPECT_EQ(load_gif(-1, 0, 0), 1);
  EXPECT_EQ(load_gif(1, 1, 0), 0);
  EXPECT_EQ(image_xres, 16);
  expect_entry(15, 0, 4);
  expect_clear(0, 15);
  EXPECT_EQ(display_error, 0);
}

// ---- Files made by ImageMagick, through the viewer's open path ---------------------------------

// ImageMagick's decode of frame k (from 0), coalesced, as the viewer stores it: transparent
// pixels as transparent black.
Reference magick_frame(const std::string& gif, int k, const std::string& dir) {
  Reference r;
  EXPECT_EQ(tools::sh("rm -f " + dir + "/ref_*.pam && convert '" + gif +
                      "' -coalesce +adjoin -depth 8 " + dir + "/ref_%d.pam"),
            "");
  tools::Raster p = tools::read_netpbm(dir + "/ref_" + std::to_string(k) + ".pam");
  r.w = p.w, r.h = p.h;
  for (int y = 0; y < p.h; y++)
    for (int x = 0; x < p.w; x++) {
      bool alpha = p.n == 2 || p.n == 4;
      double a = alpha ? p.unit(x, y, p.n - 1) : 1.0;
      for (int c = 0; c < 3; c++) r.rgba.push_back(a > 0 ? p.unit(x, y, p.n >= 3 ? c : 0) : 0.0);
      r.rgba.push_back(a);
    }
  return r;
}

TEST(GifFiles, ImageMagickFilesMatchItsDecode) {
  DAX_NEED_TOOLS("convert");
  const std::string dir = test_scratch().path;
  tools::write_netpbm(dir + "/in.ppm", tools::picture(61, 37, false));
  struct Case {
    const char* name;
    std::string options;
  } cases[] = {
      {"plain.gif", ""},
      {"few.gif", "-colors 7"},
      {"interlaced.gif", "-interlace GIF"},
      {"mono.gif", "-monochrome"},
      {"grey.gif", "-colorspace Gray -colors 40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string gif = dir + "/" + c.name;
    ASSERT_EQ(tools::sh("convert " + dir + "/in.ppm " + c.options + " " + gif), "");
    Reference want = magick_frame(gif, 0, dir);
    expect_matches(gif, want, {0.5 / 255});
  }
}

// The densest data there is, one colour over a tall image (each code one pixel longer than the
// last), as ImageMagick writes it: every pixel is shown.
TEST(GifFiles, DensestDataIsDecodedToItsEnd) {
  DAX_NEED_TOOLS("convert");
  const std::string dir = test_scratch().path;
  std::string gif = dir + "/tall.gif";
  ASSERT_EQ(tools::sh("convert -size 2x16000 xc:red " + gif), "");
  Reference red;
  red.w = 2, red.h = 16000;
  for (int i = 0; i < red.w * red.h; i++) red.rgba.insert(red.rgba.end(), {1, 0, 0, 1});
  expect_matches(gif, red, {0.5 / 255});
}

TEST(GifFiles, AnimationsStepAsImageMagickCoalescesThem) {
  DAX_NEED_TOOLS("convert");
  const std::string dir = test_scratch().path;
  // Four frames that change in part; ImageMagick's optimiser stores the later ones as smaller,
  // partly transparent rectangles over the first.
  tools::Raster pic = tools::picture(48, 32, false);
  std::string frames;
  for (int k = 0; k < 4; k++) {
    tools::Raster f = pic;
    for (int y = 4 * k; y < 4 * k + 9; y++)
      for (int x = 10 * k; x < 10 * k + 12; x++)
        for (int c = 0; c < 3; c++)
          f.v[(static_cast<size_t>(y) * f.w + x) * 3 + c] = c == k % 3 ? 255 : 20;
    std::string name = dir + "/f" + std::to_string(k) + ".ppm";
    tools::write_netpbm(name, f);
    frames += " " + name;
  }
  for (const char* layers : {"", "-layers optimize"}) {
    SCOPED_TRACE(layers);
    std::string gif = dir + "/anim.gif";
    ASSERT_EQ(tools::sh("convert -delay 20" + frames + " -colors 64 " + layers + " " + gif), "");
    for (int k = 1; k <= 4; k++) {
      SCOPED_TRACE(k);
      OpenHow how;
      how.page = k;
      Match m = expect_matches(gif, magick_frame(gif, k - 1, dir), {0.5 / 255}, how);
      EXPECT_EQ(m.opened.pages, 4);
      EXPECT_EQ(delay_gif, 200);
    }
  }
}

TEST(GifFiles, DamagedFilesNeverCrash) {
  Gif g(12, 9);
  std::vector<int> a(108), b(30);
  for (int i = 0; i < 108; i++) a[i] = i * 5 % 256;
  for (int i = 0; i < 30; i++) b[i] = i;
  g.control(4, 3).image(0, 0, 12, 9, a, true).control(4).image(2, 3, 6, 5, b);
  const Bytes file = g.end();
  DamageOptions opt;
  opt.changed_copies = 80;
  expect_survives_damage(place_file("damage.gif", std::string(file.begin(), file.end())),
                         {load_loaded}, opt);
}

}  // namespace
}  // namespace dax
