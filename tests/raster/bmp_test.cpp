/*
 * Tests load_bmp, which reads the bytes placed in bin_content. On success it fills img_content
 * with four floats a pixel and sets image_xres and image_yres; otherwise it sets display_error and
 * shows an error screen. Some files are written by convert and compared against its own 16-bit
 * decode. Others are built by make_bmp from a Shape, which lets each case set the header fields,
 * masks, table, data offset and pixels it needs.
 */
#include "raster/bmp.h"

#include <gtest/gtest.h>
#include <lodepng.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/filebuf.h"
#include "core/image.h"
#include "core/openfile.h"
#include "raster/jpeg_fixture.h"
#include "support/reader_check.h"
#include "support/recorder.h"
#include "support/tools.h"
#include "support/view.h"

namespace dax {
namespace {

using Bytes = std::vector<unsigned char>;

// Writes v little-endian, growing the buffer first so a field can go past the current end.
void put16(Bytes* b, size_t at, unsigned v) {
  if (b->size() < at + 2) b->resize(at + 2);
  (*b)[at] = v & 255, (*b)[at + 1] = v >> 8 & 255;
}
void put32(Bytes* b, size_t at, uint32_t v) {
  if (b->size() < at + 4) b->resize(at + 4);
  for (int i = 0; i < 4; i++) (*b)[at + i] = v >> (8 * i) & 255;
}

// What a hand-built bitmap holds.
struct Shape {
  int w = 2, h = 2, bpp = 24;
  uint32_t comp = 0;
  // 12 writes a core header with 16-bit width, height, planes and depth. Other sizes write 32-bit
  // width and height, and 40 or more adds compression, resolutions and colours-used.
  int d = 40;  // header size
  int used = 0;
  int hres = 0, vres = 0;
  std::vector<uint32_t> masks;  // written at 54.. when given
  Bytes table;                  // the colour table's bytes, as stored
  uint32_t offset = 0;          // 0: right behind the header, masks and table
  int planes = 1;
};

// Lays out the file header, the info header, the masks at 54, the table, then the padding or cut
// down to the data offset, then the pixels. The offset at 10 and the size at 2 are written last,
// so they match what was built. Example: a default Shape has 14 + 40 = 54 header bytes, so the
// offset is 54, and 16 pixel bytes make a 70-byte file.
Bytes make_bmp(const Shape& s, const Bytes& pixels) {
  Bytes b(14 + s.d, 0);
  b[0] = 'B', b[1] = 'M';
  if (s.d == 12) {
    put32(&b, 14, 12);
    put16(&b, 18, s.w), put16(&b, 20, s.h), put16(&b, 22, s.planes), put16(&b, 24, s.bpp);
  } else {
    put32(&b, 14, s.d);
    put32(&b, 18, s.w), put32(&b, 22, s.h), put16(&b, 26, s.planes), put16(&b, 28, s.bpp);
    if (s.d >= 40) {
      put32(&b, 30, s.comp), put32(&b, 38, s.hres), put32(&b, 42, s.vres);
      put32(&b, 46, s.used);
    }
  }
  // With d above 40 these bytes fall inside the info header; with 40 they extend the file past it.
  for (size_t i = 0; i < s.masks.size(); i++) put32(&b, 54 + 4 * i, s.masks[i]);
  b.insert(b.end(), s.table.begin(), s.table.end());
  uint32_t off = s.offset ? s.offset : static_cast<uint32_t>(b.size());
  b.resize(off, 0);  // an offset inside the header or table overwrites the rest of it
  put32(&b, 10, off);
  b.insert(b.end(), pixels.begin(), pixels.end());
  put32(&b, 2, static_cast<uint32_t>(b.size()));
  return b;
}

// A table of n entries (blue, green, red, 0): entry i is red i*10, green 255-i, blue i.
Bytes grey_table(int n, int entry = 4) {
  // Entry 1, used often below, is red 10, green 254, blue 1; entry 0 is red 0, green 255, blue 0.
  Bytes t;
  for (int i = 0; i < n; i++) {
    t.push_back(static_cast<unsigned char>(i));
    t.push_back(static_cast<unsigned char>(255 - i));
    t.push_back(static_cast<unsigned char>(i * 10));
    if (entry == 4) t.push_back(0);
  }
  return t;
}

struct Bmp : ::testing::Test {
  ScopedRecorder rec;
  void SetUp() override {
    make_view(200, 150);
    display_error = 0;
    image_xres = image_yres = 0;
  }
  void place(const Bytes& file) {
    ASSERT_EQ(bin_resize(file.size()), 0);
    if (!file.empty()) memcpy(bin_content, file.data(), file.size());
  }
  void open(const Bytes& file) {
    place(file);
    display_error = 0;
    // load_bmp returns 0 even when it refuses a file, so a refusal shows only in display_error and
    // on the error screen.
    ASSERT_EQ(load_bmp(), 0);
  }
  const float* px(int x, int y) { return img_content + array4(image_xres, y, x); }
  void expect_px(int x, int y, float r, float g, float b, float a = 1.0f) {
    const float* p = px(x, y);
    EXPECT_NEAR(p[0], r, 1e-6) << "red at " << x << "," << y;
    EXPECT_NEAR(p[1], g, 1e-6) << "green at " << x << "," << y;
    EXPECT_NEAR(p[2], b, 1e-6) << "blue at " << x << "," << y;
    EXPECT_NEAR(p[3], a, 1e-6) << "alpha at " << x << "," << y;
  }
  void expect_bytes(int x, int y, int r, int g, int b) {
    expect_px(x, y, r / 255.0f, g / 255.0f, b / 255.0f);
  }
  // The error screen shows text.
  void expect_error(const char* text) { expect_error_screen(text); }
};

// ---- Against ImageMagick's decode ---------------------------------------------------------------

TEST_F(Bmp, FilesWrittenByImageMagickMatchItsDecode) {
  DAX_NEED_TOOLS("convert");
  tools::Scratch dir;
  tools::write_netpbm(dir / "rgb.ppm", tools::picture(37, 23, false));
  tools::write_netpbm(dir / "rgba.pam", tools::picture(37, 23, true));
  struct Case {
    const char* name;
    const char* source;
    const char* options;
    int tolerance;  // in 1/255: the 16-bit depths widen their fields by shifting
  } cases[] = {
      {"24-bit", "rgb.ppm", "BMP3:", 0},
      {"24-bit long header", "rgb.ppm", "BMP:", 0},
      {"8-bit palette", "rgb.ppm", "-colors 200 -type Palette BMP3:", 0},
      {"4-bit palette", "rgb.ppm", "-colors 16 -type Palette BMP3:", 0},
      {"1-bit", "rgb.ppm", "-monochrome BMP3:", 0},
      {"RLE8", "rgb.ppm", "-colors 100 -type Palette -compress RLE BMP3:", 0},
      {"core header 24-bit", "rgb.ppm", "BMP2:", 0},
      {"32-bit with alpha", "rgba.pam", "BMP:", 1},  // bit fields over 2^n, not 2^n - 1
      {"16-bit 5-6-5", "rgb.ppm", "-define bmp:subtype=RGB565 BMP:", 8},
      {"16-bit 5-5-5", "rgb.ppm", "-define bmp:subtype=RGB555 BMP:", 8},
      {"16-bit 4-4-4-4", "rgba.pam", "-define bmp:subtype=ARGB4444 BMP:", 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = dir / "x.bmp";
    std::string opts = c.options;
    // Each options string ends in a format prefix such as BMP3:, which is split off at the last
    // space and glued to the output path. For "-colors 16 -type Palette BMP3:" the options become
    // "-colors 16 -type Palette".
    size_t colon = opts.rfind(' ');
    std::string prefix = colon == std::string::npos ? opts : opts.substr(colon + 1);
    std::string before = colon == std::string::npos ? "" : opts.substr(0, colon);
    ASSERT_EQ(tools::sh("convert " + dir / c.source + " " + before + " " + prefix + out), "");
    // The reference is a decode of the same file at 16 bits a channel, so it is not rounded to 8
    // bits before the comparison.
    ASSERT_EQ(tools::sh("convert " + out + " -depth 16 PAM:" + dir / "ref.pam"), "");
    tools::Raster ref = tools::read_netpbm(dir / "ref.pam");
    ASSERT_FALSE(ref.empty());
    std::ifstream f(out, std::ios::binary);
    Bytes file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    open(file);
    ASSERT_EQ(display_error, 0);
    ASSERT_EQ(image_xres, ref.w);
    ASSERT_EQ(image_yres, ref.h);
    int bad = 0;
    for (int y = 0; y < ref.h && bad < 5; y++)
      for (int x = 0; x < ref.w && bad < 5; x++)
        for (int k = 0; k < 4; k++) {
          // Grey references (1 or 2 channels) give channel 0 for red, green and blue. Alpha is the
          // last channel when there are 2 or 4, and opaque 1 otherwise.
          double want = k < 3 ? ref.unit(x, y, ref.n >= 3 ? k : 0)
                              : (ref.n == 2 || ref.n == 4 ? ref.unit(x, y, ref.n - 1) : 1.0);
          // 0.6/255 on top of the case's tolerance absorbs rounding. Reporting stops after five
          // bad values so one broken case does not flood the log.
          if (fabs(px(x, y)[k] - want) > (c.tolerance + 0.6) / 255.0) {
            ADD_FAILURE() << "pixel " << x << "," << y << " channel " << k << ": " << px(x, y)[k]
                          << " != " << want;
            bad++;
          }
        }
  }
}

// ---- Hand-built files ---------------------------------------------------------------------------

TEST_F(Bmp, RowOrderAndRowRepeat) {
  // Two rows of one 24-bit pixel and a pad byte: the first stored row is red, the second green.
  Bytes rows = {0, 0, 255, 0, 0, 255, 0, 0};
  Shape s;
  s.w = 1, s.h = 2;
  open(make_bmp(s, rows));
  ASSERT_EQ(image_yres, 2);
  expect_bytes(0, 1, 255, 0, 0);  // bottom-up
  expect_bytes(0, 0, 0, 255, 0);
  // A negative height stores the rows top-down, so the same bytes come out in the opposite order.
  s.h = -2;
  open(make_bmp(s, rows));
  expect_bytes(0, 0, 255, 0, 0);
  expect_bytes(0, 1, 0, 255, 0);

  // A vertical resolution half the horizontal repeats each stored row twice: 2 rows give an
  // image_yres of 4, still bottom-up.
  s.h = 2, s.hres = 7874, s.vres = 3937;
  open(make_bmp(s, rows));
  ASSERT_EQ(image_yres, 4);
  expect_bytes(0, 0, 0, 255, 0);
  expect_bytes(0, 1, 0, 255, 0);
  expect_bytes(0, 2, 255, 0, 0);
  expect_bytes(0, 3, 255, 0, 0);
  // A vertical resolution above the horizontal does not drop rows.
  s.hres = 1000, s.vres = 3000;
  open(make_bmp(s, rows));
  EXPECT_EQ(image_yres, 2);
}

TEST_F(Bmp, ColourTables) {
  // 8-bit: colours-used 300 reads 256 entries; an index beyond a short table shows grey.
  Shape s;
  s.w = 4, s.h = 1, s.bpp = 8, s.used = 300, s.table = grey_table(256);
  open(make_bmp(s, {0, 5, 255, 1}));
  expect_bytes(1, 0, 50, 250, 5);
  // grey_table stores red 255 * 10 = 2550 through an unsigned char cast, so only its low byte is
  // expected.
  expect_bytes(2, 0, 2550 & 255, 0, 255);
  s.used = 3, s.table = grey_table(3);
  open(make_bmp(s, {0, 2, 200, 3}));
  expect_bytes(1, 0, 20, 253, 2);
  // Indexes 200 and 3 lie beyond the three entries, so each shows as a grey of its own index
  // value.
  expect_bytes(2, 0, 200, 200, 200);
  expect_bytes(3, 0, 3, 3, 3);

  // 4-bit: 3000 colours count as none, so 16 are read; an index beyond a table takes its last.
  s.bpp = 4, s.used = 3000, s.table = grey_table(16);
  // Nibbles are read high first: 0x1F gives indexes 1 then 15, so pixel 1 is entry 15, which is
  // red 150, green 240, blue 15.
  open(make_bmp(s, {0x1F, 0x20, 0, 0}));
  expect_bytes(0, 0, 10, 254, 1);
  expect_bytes(1, 0, 150, 240, 15);
  s.used = 2, s.table = grey_table(2);
  open(make_bmp(s, {0x1F, 0x20, 0, 0}));
  // With two entries, index 15 takes the last one, entry 1, the same colour as pixel 0.
  expect_bytes(1, 0, 10, 254, 1);

  // 1-bit behind a core header: three-byte entries.
  s = Shape();
  s.d = 12, s.w = 10, s.h = 1, s.bpp = 1, s.table = grey_table(2, 3);
  // Bits are read high first: 0x80 sets pixel 0 and the second byte's 0x40 sets pixel 9, both
  // entry 1. Every other pixel is entry 0.
  open(make_bmp(s, {0x80, 0x40, 0, 0}));
  expect_bytes(0, 0, 10, 254, 1);
  expect_bytes(1, 0, 0, 255, 0);
  expect_bytes(9, 0, 10, 254, 1);

  // RLE8: an index beyond the table takes the last entry.
  s = Shape();
  s.w = 3, s.h = 1, s.bpp = 8, s.comp = 1, s.used = 2, s.table = grey_table(2);
  // A run of three pixels of index 7, then end of bitmap; 7 lies beyond the two entries.
  open(make_bmp(s, {3, 7, 0, 1}));
  expect_bytes(2, 0, 10, 254, 1);
}

TEST_F(Bmp, RunLengthCodes) {
  Shape s;
  s.w = 4, s.h = 4, s.bpp = 8, s.comp = 1, s.table = grey_table(256);
  // A full row, an end-of-line right after it (no row skipped), a short run, a delta to the next
  // row, a run that fills it, and a literal with its pad byte.
  open(make_bmp(s, {4, 1, 0, 0, 2, 2, 0, 2, 1, 1, 1, 3, 0, 3, 4, 5, 6, 0, 0, 1}));
  // Trace, with stored row r being image row 3 - r: 4,1 fills stored row 0. 2,2 writes entry 2 at
  // x 0 and 1 of stored row 1. The delta 0,2,1,1 moves to x 3 of stored row 2, where 1,3 writes
  // entry 3. The literal then puts 4, 5, 6 at the start of stored row 3.
  ASSERT_EQ(image_yres, 4);
  expect_bytes(3, 3, 10, 254, 1);  // stored row 0 is the bottom row
  expect_bytes(0, 2, 20, 253, 2);
  expect_bytes(1, 2, 20, 253, 2);
  expect_px(2, 2, 0.3f, 0.35f, 0.4f);  // not written: the fill colour
  expect_px(0, 1, 0.3f, 0.35f, 0.4f);
  expect_bytes(3, 1, 30, 252, 3);
  expect_bytes(0, 0, 40, 251, 4);
  expect_bytes(1, 0, 50, 250, 5);
  expect_bytes(2, 0, 60, 249, 6);
  expect_px(3, 0, 0.3f, 0.35f, 0.4f);

  // RLE4 goes bottom-up even with a negative height; runs alternate the nibbles.
  s.bpp = 4, s.comp = 2, s.h = -2, s.table = grey_table(16);
  // Trace: 4,0x12 writes 1, 2, 1, 2 across stored row 0, which is image row 1. After the end of
  // line, the literal 0,4 puts the nibbles 3, 4, 5, 6 into image row 0.
  open(make_bmp(s, {4, 0x12, 0, 0, 0, 4, 0x34, 0x56, 0, 1}));
  expect_bytes(0, 1, 10, 254, 1);
  expect_bytes(1, 1, 20, 253, 2);
  expect_bytes(2, 1, 10, 254, 1);
  expect_bytes(3, 0, 60, 249, 6);
}

TEST_F(Bmp, SixteenAndThirtyTwoBits) {
  // Offset 54 and masks that are neither 5-6-5 nor 4-4-4: 5-5-5.
  Shape s;
  s.w = 1, s.h = 1, s.bpp = 16, s.comp = 3, s.d = 40;
  s.masks = {0x7C00, 0x03E0, 0x001F};
  s.offset = 54;
  open(make_bmp(s, {0xFF, 0x7F, 0, 0}));  // overwrites the masks: data at 54
  // All fifteen bits set: each 5-bit field of 31 is shifted left by 3 to 248, not scaled to 255.
  expect_bytes(0, 0, 248, 248, 248);
  // Data at 70 with zero words at 54..65: 4-4-4-4 with alpha.
  s.masks = {0, 0, 0};
  s.offset = 70;
  open(make_bmp(s, {0x34, 0x12, 0, 0}));
  // 0x1234 splits into alpha 1, red 2, green 3, blue 4, each shifted left by 4.
  expect_px(0, 0, 32 / 255.0f, 48 / 255.0f, 64 / 255.0f, 16 / 255.0f);
  // 5-6-5 masks, and BI_RGB is 5-5-5 whatever stands at 54.
  s.masks = {0xF800, 0x07E0, 0x001F};
  open(make_bmp(s, {0xFF, 0xFF, 0, 0}));
  // Green has six bits, so 63 shifted by 2 gives 252, while red and blue reach 248.
  expect_bytes(0, 0, 248, 252, 248);
  s.comp = 0, s.d = 108, s.offset = 0;
  open(make_bmp(s, {0x00, 0x7C, 0, 0}));
  expect_bytes(0, 0, 248, 0, 0);

  // 32 bits BI_RGB behind a long header is blue, green, red and a spare byte.
  s = Shape();
  s.w = 1, s.h = 1, s.bpp = 32, s.d = 124;
  open(make_bmp(s, {10, 20, 30, 0}));
  expect_bytes(0, 0, 30, 20, 10);
  // Masks with alpha; an alpha that is the same everywhere (here 0) comes out opaque.
  s.comp = 6, s.d = 56, s.w = 2;
  s.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
  open(make_bmp(s, {10, 20, 30, 0, 40, 50, 60, 0}));
  // 8-bit mask fields are divided by 256, so a byte of 30 becomes 30/256.
  expect_px(0, 0, 30 / 256.0f, 20 / 256.0f, 10 / 256.0f, 1.0f);
  open(make_bmp(s, {10, 20, 30, 0, 40, 50, 60, 255}));
  // Once the alpha bytes differ (0 and 255), they are used as read: 0 and 255/256.
  expect_px(0, 0, 30 / 256.0f, 20 / 256.0f, 10 / 256.0f, 0.0f);
  expect_px(1, 0, 60 / 256.0f, 50 / 256.0f, 40 / 256.0f, 255 / 256.0f);
}

TEST_F(Bmp, LargeBitCountIsOneBitWhenTheDataFits) {
  Shape s;
  // A depth of 200 is not refused outright; the number of data bytes per pixel decides whether the
  // file is read as one bit.
  s.w = 80, s.h = 10, s.bpp = 200, s.table = grey_table(2);
  open(make_bmp(s, Bytes(110, 0x80)));  // 1.1 bits a pixel
  EXPECT_EQ(display_error, 0);
  EXPECT_EQ(image_xres, 80);
  open(make_bmp(s, Bytes(120, 0x80)));  // 1.2
  expect_error("invalid color depth");
}

TEST_F(Bmp, Os2Array) {
  // An OS/2 array: a BA header, then the first image's file header from 14, whose offset at 24
  // gives data at 46. Width, height, planes and depth at 32 to 38 are all 1. A two-entry,
  // three-byte table sits at 40, and the top bit of byte 46 picks entry 1.
  Bytes b(40 + 6 + 4, 0);
  b[0] = 'B', b[1] = 'A';
  put32(&b, 24, 46);
  put16(&b, 32, 1), put16(&b, 34, 1), put16(&b, 36, 1), put16(&b, 38, 1);
  Bytes t = grey_table(2, 3);
  std::copy(t.begin(), t.end(), b.begin() + 40);
  b[46] = 0x80;
  open(b);
  ASSERT_EQ(display_error, 0);
  expect_bytes(0, 0, 10, 254, 1);
}

TEST_F(Bmp, JpegAtTheDataOffsetShowsWhateverTheCompressionSays) {
  testjpeg::Enc e;
  e.w = 24, e.h = 16;
  Bytes jpg = testjpeg::encode(e, testjpeg::pattern(e.w, e.h, 3));
  int w = 0, h = 0, n = 0;
  Bytes ref = testjpeg::decode_ref(jpg, JCS_RGB, &w, &h, &n);
  Shape s;
  // The header's 3 x 3 size and zero depth are ignored: the image takes the JPEG's 24 x 16.
  s.w = 3, s.h = 3, s.bpp = 0, s.comp = 4;
  open(make_bmp(s, jpg));
  ASSERT_EQ(display_error, 0);
  ASSERT_EQ(image_xres, 24);
  ASSERT_EQ(image_yres, 16);
  for (int i : {0, 5 * 24 + 7, 24 * 16 - 1})
    for (int c = 0; c < 3; c++)
      EXPECT_NEAR(img_content[4 * i + c], ref[3 * i + c] / 255.0f, 1.5f / 255);
}

TEST_F(Bmp, PngAtTheDataOffsetIsShown) {
  // A 2 x 1 RGBA PNG: red, then half-transparent blue.
  unsigned char rgba[] = {255, 0, 0, 255, 0, 0, 255, 128};
  unsigned char* png = nullptr;
  size_t size = 0;
  ASSERT_EQ(lodepng_encode32(&png, &size, rgba, 2, 1), 0u);
  Bytes stream(png, png + size);
  free(png);
  Shape s;
  s.w = 5, s.h = 5, s.bpp = 0, s.comp = 5;
  open(make_bmp(s, stream));
  ASSERT_EQ(display_error, 0);
  ASSERT_EQ(image_xres, 2);
  ASSERT_EQ(image_yres, 1);
  // Index 0 is pixel 0's red; 6 and 7 are pixel 1's blue and alpha, and the PNG alpha of 128 is
  // divided by 255.
  EXPECT_FLOAT_EQ(img_content[0], 1.0f);
  EXPECT_FLOAT_EQ(img_content[6], 1.0f);
  EXPECT_NEAR(img_content[7], 128 / 255.0f, 1e-3);
}

TEST_F(Bmp, Refusals) {
  Shape s;
  struct Case {
    const char* text;
    std::function<Bytes()> file;
  } cases[] = {
      {"bmp: filetype not BM",
       [] {
         return Bytes{'B', 'X', 0, 0};
       }},
      {"wrong offset",
       [&] {
         Bytes b = make_bmp(s, Bytes(16, 0));
         put32(&b, 10, 5000);
         return b;
       }},
      {"",
       [&] {
         Bytes b = make_bmp(s, Bytes(16, 0));
         // Only the header-size field is changed after building; the rest of the 40-byte header
         // stays valid.
         put32(&b, 14, 11);
         return b;
       }},
      {"improper screen dimension",
       [&] {
         Shape t = s;
         t.w = 0;
         return make_bmp(t, Bytes(16, 0));
       }},
      {"res=-2147483648 x 2\n",
       [&] {
         Shape t = s;
         t.w = INT32_MIN;
         return make_bmp(t, Bytes(16, 0));
       }},
      {"planes: 3\n",
       [&] {
         Shape t = s;
         t.planes = 3;
         return make_bmp(t, Bytes(16, 0));
       }},
      {"invalid color depth",
       [&] {
         Shape t = s;
         t.bpp = 12;
         return make_bmp(t, Bytes(16, 0));
       }},
      {"rle8: col depth not 8",
       [&] {
         Shape t = s;
         t.comp = 1;
         return make_bmp(t, Bytes(16, 0));
       }},
      {"rle4: col depth not 4",
       [&] {
         Shape t = s;
         t.comp = 2;
         return make_bmp(t, Bytes(16, 0));
       }},
      {"unsupported jpeg compression",
       [&] {
         Shape t = s;
         t.comp = 4;
         return make_bmp(t, Bytes(16, 0));
       }},
      {"unsupported png compression",
       [&] {
         Shape t = s;
         t.comp = 5;
         return make_bmp(t, Bytes(16, 0));
       }},
      {"compression not supported: 9\n",
       [&] {
         Shape t = s;
         t.comp = 9;
         return make_bmp(t, Bytes(16, 0));
       }},
      {"color map size is -5",
       [&] {
         Shape t = s;
         t.used = -5;
         return make_bmp(t, Bytes(16, 0));
       }},
      {"short file.",
       [&] {
         Shape t = s;
         // 200 four-byte entries are promised, but an offset of 60 plus 16 pixel bytes makes the
         // file only 76 bytes long.
         t.bpp = 8, t.used = 200, t.offset = 60;
         return make_bmp(t, Bytes(16, 0));
       }},
      {"mem err",
       [&] {
         Shape t = s;
         t.h = 50000, t.hres = 10, t.vres = 1;  // ten image rows a stored row
         return make_bmp(t, Bytes(16, 0));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    open(c.file());
    expect_error(c.text);
  }
}

TEST_F(Bmp, WarningsDoNotStopTheRead) {
  Shape s;
  s.w = 1, s.h = 1;
  Bytes b = make_bmp(s, {1, 2, 3, 0});
  // A wrong file-size field and a nonzero reserved word at 6 do not stop the read; bytes 1, 2, 3
  // are blue, green, red.
  put32(&b, 2, 100000);
  put16(&b, 6, 3);
  open(b);
  EXPECT_EQ(display_error, 0);
  expect_bytes(0, 0, 3, 2, 1);
}

TEST_F(Bmp, DamagedFilesEndCleanly) {
  std::vector<Bytes> files;
  Shape s;
  s.w = 5, s.h = 3, s.bpp = 8, s.table = grey_table(4), s.used = 4;
  files.push_back(make_bmp(s, Bytes(24, 3)));
  s.comp = 1;
  files.push_back(make_bmp(s, {5, 1, 0, 0, 0, 2, 200, 200, 0, 3, 1, 2, 3, 0, 0, 1}));
  s = Shape();
  s.w = 3, s.h = 3, s.bpp = 4, s.comp = 2, s.table = grey_table(16);
  files.push_back(make_bmp(s, {3, 0x12, 0, 0, 0, 5, 0x12, 0x34, 0x50, 0, 0, 0, 0, 1}));
  s = Shape();
  s.w = 3, s.h = 2, s.bpp = 32, s.comp = 6, s.d = 56;
  s.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
  files.push_back(make_bmp(s, Bytes(24, 77)));
  s.bpp = 16, s.comp = 3, s.d = 40, s.masks = {0x7C00, 0x3E0, 0x1F};
  files.push_back(make_bmp(s, Bytes(16, 77)));
  std::mt19937 rng(11);
  for (const Bytes& f : files) {
    // Every prefix, from empty to whole, must either set the error flag or give a positive image
    // size.
    for (size_t n = 0; n <= f.size(); n++) {
      open(Bytes(f.begin(), f.begin() + n));
      EXPECT_TRUE(display_error == 1 || (image_xres > 0 && image_yres > 0));
    }
    // 300 copies, each with three random bytes replaced; the fixed seed makes the copies the same
    // on every run.
    for (int k = 0; k < 300; k++) {
      Bytes g = f;
      for (int j = 0; j < 3; j++) g[rng() % g.size()] = static_cast<unsigned char>(rng());
      open(g);
      EXPECT_TRUE(display_error == 1 || (image_xres > 0 && image_yres > 0));
    }
  }
}

}  // namespace
}  // namespace dax
