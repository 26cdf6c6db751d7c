#include "raster/png.h"

#include <gtest/gtest.h>
#include <math.h>
#include <png.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "app/open.h"
#include "core/content.h"
#include "core/filebuf.h"
#include "core/image.h"
#include "core/imgops.h"
#include "core/openfile.h"
#include "platform/memory.h"
#include "raster/png_fixture.h"
#include "support/recorder.h"
#include "support/view.h"

namespace dax {
namespace {

using namespace testpng;

struct Png : ::testing::Test {
  ScopedRecorder rec;
  std::string path = ::testing::TempDir() + "dax_png_" + std::to_string(getpid()) + ".png";

  void SetUp() override {
    make_view(200, 150);
    display_error = 0;
    set_content_other_image(1);
  }
  void TearDown() override { unlink(path.c_str()); }

  // Puts the file where the dispatch would have it: on disk under openfilename and in the buffer.
  void place(const Bytes& file) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!file.empty()) {
      ASSERT_EQ(fwrite(file.data(), 1, file.size(), f), file.size());
    }
    fclose(f);
    snprintf(openfilename, kPathMax, "%s", path.c_str());
    ASSERT_EQ(bin_resize(file.size()), 0);
    if (!file.empty()) memcpy(bin_content, file.data(), file.size());
  }
  int open(const Bytes& file) {
    place(file);
    return load_png(1, 1);
  }

  // The image holds the reference decode of file, each pixel repeated ax x ay times.
  void expect_image(const Bytes& file, int ax = 1, int ay = 1) {
    Decoded d;
    ASSERT_TRUE(reference_decode(file, &d));
    ASSERT_EQ(image_xres, d.w * ax);
    ASSERT_EQ(image_yres, d.h * ay);
    int bad = 0;
    for (int y = 0; y < image_yres && bad < 5; y++)
      for (int x = 0; x < image_xres && bad < 5; x++) {
        float want[4];
        expected_pixel(d, x / ax, y / ay, want);
        const float* got = img_content + array4(image_xres, y, x);
        for (int c = 0; c < 4; c++)
          if (got[c] != want[c]) {
            ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c << ": " << got[c]
                          << " != " << want[c];
            bad++;
          }
      }
  }

  // The error screen shows "png reading error", or the text given.
  void expect_reading_error(const std::string& text = "png reading error") {
    ASSERT_EQ(display_error, 1);
    int w = image_xres, h = image_yres;
    std::vector<float> shown(img_content, img_content + static_cast<size_t>(w) * h * 4);
    ASSERT_EQ(bluescreen(text.c_str()), 0);
    ASSERT_EQ(image_xres, w);
    ASSERT_EQ(image_yres, h);
    EXPECT_EQ(memcmp(shown.data(), img_content, shown.size() * sizeof(float)), 0);
  }
};

const int G = PNG_COLOR_TYPE_GRAY, GA = PNG_COLOR_TYPE_GRAY_ALPHA, RGB = PNG_COLOR_TYPE_RGB,
          RGBA = PNG_COLOR_TYPE_RGB_ALPHA, P = PNG_COLOR_TYPE_PALETTE;

TEST_F(Png, SampleScaling) {
  struct Case {
    int colour, depth;
    bool trns;
    std::vector<unsigned> samples;  // one pixel
    float want[4];
  } cases[] = {
      {G, 16, false, {65535}, {65535 / 65536.0f, 65535 / 65536.0f, 65535 / 65536.0f, 1}},
      {GA, 8, false, {255, 255}, {255 / 256.0f, 255 / 256.0f, 255 / 256.0f, 255 / 256.0f}},
      {RGBA, 8, false, {255, 255, 255, 255}, {1, 1, 1, 1}},
      {RGBA, 16, false, {0, 32768, 65535, 65535}, {0, 0.5f, 65535 / 65536.0f, 65535 / 65536.0f}},
      {G, 8, false, {51}, {0.2f, 0.2f, 0.2f, 1}},
      {G, 2, false, {1}, {85 / 255.0f, 85 / 255.0f, 85 / 255.0f, 1}},
      {RGB, 8, false, {255, 0, 51}, {1, 0, 0.2f, 1}},
      // A transparent grey becomes grey and alpha, over 256.
      {G, 8, true, {255}, {255 / 256.0f, 255 / 256.0f, 255 / 256.0f, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "colour " << c.colour << " depth " << c.depth);
    PngShape s = {1, 1, c.colour, c.depth, false, c.trns};
    Bytes file;
    ASSERT_TRUE(write_png(s, c.samples, &file));
    ASSERT_EQ(open(file), 0);
    for (int i = 0; i < 4; i++) EXPECT_EQ(img_content[i], c.want[i]) << i;
  }
  // Palette entry 0 carries alpha 0, entry 1 alpha 255.
  PngShape s = {2, 1, P, 8, false, true};
  Bytes file;
  ASSERT_TRUE(write_png(s, {0, 1}, &file));
  ASSERT_EQ(open(file), 0);
  EXPECT_EQ(img_content[3], 0.0f);
  EXPECT_EQ(img_content[7], 1.0f);
}

TEST_F(Png, PixelAspectRepeatsColumnsOrRows) {
  struct Case {
    int w, unit;
    png_uint_32 ppu_x, ppu_y;
    int ax, ay;
  } cases[] = {
      {5, 1, 7874, 3937, 1, 2},      // twice the density across: twice as high
      {5, 1, 3937, 7874, 2, 1},      // twice as wide
      {5, 1, 11811, 3937, 1, 3},     // 300 and 100 ppi
      {5, 1, 15748, 3937, 1, 4},     // 400 and 100 ppi
      {5, 1, 5000, 3937, 1, 1},      // not a whole multiple
      {5, 1, 2000, 3000, 1, 1},      // a ratio of 1.5
      {5, 1, 2000, 6500, 3, 1},      // a ratio of 3.25 is cut to 3
      {5, 0, 3937, 7874, 1, 1},      // no unit: no aspect
      {5, 1, 1, 0x7fffffff, 1, 1},   // a ratio that would overflow the width is ignored
      {50000, 1, 3937, 7874, 1, 1},  // twice 50000 is wider than an image can be
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.ppu_x << " x " << c.ppu_y << " unit " << c.unit);
    PngShape s = {c.w, 3, RGB, 8};
    s.unit = c.unit, s.ppu_x = c.ppu_x, s.ppu_y = c.ppu_y;
    Bytes file = make_png(s);
    ASSERT_EQ(open(file), 0);
    expect_image(file, c.ax, c.ay);
  }
}

TEST_F(Png, FileGammaFarFromTheDisplaysIsCorrected) {
  PngShape s = {16, 8, RGBA, 8};
  Bytes plain = make_png(s);
  ASSERT_EQ(open(plain), 0);
  std::vector<float> base(img_content, img_content + 16 * 8 * 4);
  // 1/2.2 and an exponent within 0.1 of 1 leave the pixels as decoded.
  for (double g : {0.45455, 0.5}) {
    s.gamma = g;
    ASSERT_EQ(open(make_png(s)), 0);
    EXPECT_EQ(memcmp(img_content, base.data(), base.size() * sizeof(float)), 0) << g;
  }

  // The correction itself is the shared gamma routine's.
  ASSERT_EQ(img_alloc(1, 1), 0);
  img_content[0] = 0.25f;
  image_post(1, 1, 0);
  if (backup_current_img() != 0) GTEST_SKIP() << "the shared gamma routines are not built";
  gamma_correction(0.5f);
  reset_img_backup();
  if (fabsf(img_content[0] - 0.5f) > 1e-6f)
    GTEST_SKIP() << "the shared gamma routines are not built";

  s.gamma = 1.0;
  ASSERT_EQ(open(make_png(s)), 0);
  for (size_t i = 0; i < base.size(); i++) {
    float want = i % 4 == 3 ? base[i] : powf(base[i], 0.45454545f);
    EXPECT_NEAR(img_content[i], want, 2e-6f) << i;
  }
}

// One chunk: length, type, data and CRC.
Bytes chunk(const char* type, const Bytes& data) {
  size_t n = data.size();
  Bytes c(n + 12);
  for (int i = 0; i < 4; i++) c[i] = png_byte(n >> (24 - 8 * i)), c[4 + i] = type[i];
  if (n) memcpy(c.data() + 8, data.data(), n);
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(c.data() + 4), static_cast<uInt>(n + 4));
  for (int i = 0; i < 4; i++) c[8 + n + i] = png_byte(crc >> (24 - 8 * i));
  return c;
}

Bytes ihdr_only_png(png_uint_32 w, png_uint_32 h, int depth, int colour) {
  Bytes f = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes ihdr = {png_byte(w >> 24),
                png_byte(w >> 16),
                png_byte(w >> 8),
                png_byte(w),
                png_byte(h >> 24),
                png_byte(h >> 16),
                png_byte(h >> 8),
                png_byte(h),
                png_byte(depth),
                png_byte(colour),
                0,
                0,
                0};
  Bytes idat = {0x78, 0x9c, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};  // an empty zlib stream
  for (const Bytes& c : {chunk("IHDR", ihdr), chunk("IDAT", idat), chunk("IEND", {})})
    f.insert(f.end(), c.begin(), c.end());
  return f;
}

TEST_F(Png, BrokenFilesEndOnTheErrorScreen) {
  PngShape s = {32, 32, RGBA, 8};
  Bytes good = make_png(s);
  std::vector<Bytes> broken;
  for (size_t n : {size_t(0), size_t(7), size_t(8), size_t(20), size_t(33), size_t(45),
                   good.size() / 2, good.size() - 12, good.size() - 1})
    broken.push_back(Bytes(good.begin(), good.begin() + n));
  Bytes sig = good;
  sig[1] = 'X';
  broken.push_back(sig);
  Bytes idat = good;
  idat[33 + 8 + 10] ^= 0x55;  // a byte of the first IDAT's data: the CRC no longer matches
  broken.push_back(idat);
  broken.push_back(ihdr_only_png(16, 16, 3, G));  // no such bit depth
  broken.push_back(Bytes(300, 0x41));
  for (size_t i = 0; i < broken.size(); i++) {
    SCOPED_TRACE(i);
    display_error = 0;
    EXPECT_EQ(open(broken[i]), 1);
    expect_reading_error();
  }
}

// An empty IDAT under headers of growing sizes: from a million pixels up the size is refused as
// a claim beyond the data, below it the file is as broken as it is; nothing is taken for either.
TEST_F(Png, HeaderSizesTheFileCannotHoldAreRefusedWithoutAllocating) {
  for (png_uint_32 side : {1000u, 60000u, 90000u, 1000001u}) {
    SCOPED_TRACE(side);
    ASSERT_EQ(img_alloc(10, 10), 0);
    display_error = 0;
    EXPECT_EQ(open(ihdr_only_png(side, side, 16, RGBA)), 1);
    const std::string n = std::to_string(side);
    expect_reading_error(side == 1000 ? "png reading error"
                                      : "image too large for its data: " + n + " x " + n);
    EXPECT_LT(img_allocated, 1000000);
  }
}

TEST_F(Png, FailuresWithoutDecodingKeepTheShownImage) {
  PngShape s = {6, 4, RGB, 8};
  ASSERT_EQ(open(make_png(s)), 0);
  float* block = img_content;
  std::vector<float> before(img_content, img_content + 6 * 4 * 4);
  auto unchanged = [&] {
    EXPECT_EQ(display_error, 0);
    EXPECT_EQ(image_xres, 6);
    EXPECT_EQ(image_yres, 4);
    EXPECT_EQ(img_content, block);
    EXPECT_EQ(memcmp(img_content, before.data(), before.size() * sizeof(float)), 0);
  };
  EXPECT_EQ(load_png(-1, 1), 1);
  unchanged();

  // The file went away after it was read into the buffer.
  place(make_png(s));
  unlink(path.c_str());
  EXPECT_EQ(load_png(1, 1), 1);
  unchanged();

  // A real file wider than any image.
  PngShape wide = {90001, 1, G, 1};
  EXPECT_EQ(open(make_png(wide)), 1);
  unchanged();
}

void append_bytes(png_structp png, png_bytep data, size_t n) {
  Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

// A real 1-bit grey PNG of side x side black pixels, compressed as far as deflate goes (a small
// file that asks for a very large image).
Bytes black_bilevel_png(png_uint_32 side) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return Bytes();
  }
  png_set_write_fn(png, &out, append_bytes, nullptr);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, side, side, 1, G, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, 0, PNG_FILTER_NONE);
  png_write_info(png, info);
  Bytes row((side + 7) / 8, 0);
  for (png_uint_32 y = 0; y < side; y++) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

TEST_F(Png, ImagesTheMachineCannotHoldAreRefusedWithTheMemoryTheyNeed) {
  const png_uint_32 side = 30000;
  const Bytes big = black_bilevel_png(side);
  ASSERT_FALSE(big.empty());
  ASSERT_LT(big.size(), 200000u);  // a small file

  PngShape s = {6, 4, RGB, 8};
  ASSERT_EQ(open(make_png(s)), 0);
  memory_available_override = int64_t(256) << 20;
  display_error = 0;
  const int result = open(big);
  // Image 16 bytes a pixel, the rows one byte a pixel, a pointer a row.
  const uint64_t need = uint64_t(side) * side * 17 + side * sizeof(void*);
  char msg[160];
  snprintf(msg, sizeof msg, "out of memory, image size: %u x %u needs %llu MB, 256 MB free", side,
           side, static_cast<unsigned long long>((need + (1 << 20) - 1) >> 20));
  std::vector<float> shown;
  if (display_error) shown.assign(img_content, img_content + int64_t(image_xres) * image_yres * 4);
  const int64_t held = img_allocated;
  ASSERT_EQ(bluescreen(msg), 0);
  memory_available_override = -1;
  EXPECT_EQ(result, 1);
  ASSERT_EQ(shown.size(), static_cast<size_t>(image_xres) * image_yres * 4);
  EXPECT_EQ(memcmp(shown.data(), img_content, shown.size() * sizeof(float)), 0) << msg;
  EXPECT_LT(held, 10000000);

  // With the memory there, the next file opens as usual.
  display_error = 0;
  EXPECT_EQ(open(make_png(s)), 0);
  expect_image(make_png(s));
}

}  // namespace
}  // namespace dax
