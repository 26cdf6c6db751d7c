// TGA files: hand-built headers for the decoding rules, files written by ImageMagick and netpbm
// compared with their own decode, and damaged files.
#include "raster/tga.h"

#include <gtest/gtest.h>

#include <string>

#include "core/image.h"
#include "raster/reader_fixture.h"
#include "support/reader_check.h"
#include "support/tools.h"

namespace dax {
namespace {

using namespace testreader;

Bytes header(int type, int w, int h, int depth, int descriptor, int map_length = 0,
             int map_bits = 0) {
  Bytes b = {0, static_cast<unsigned char>(map_length ? 1 : 0), static_cast<unsigned char>(type)};
  le16(b, 0), le16(b, map_length);
  b.push_back(static_cast<unsigned char>(map_bits));
  le16(b, 0), le16(b, 0), le16(b, w), le16(b, h);
  b.push_back(static_cast<unsigned char>(depth)),
      b.push_back(static_cast<unsigned char>(descriptor));
  return b;
}

// Pads a file to 40 bytes, room for the samples a test does not read.
Bytes padded(Bytes b) {
  if (b.size() < 40) b.resize(40, 0);
  return b;
}

// Samples of R, G and B of the current image that differ from the reference's times scale.
int scaled_mismatches(const tools::Raster& ref, double scale) {
  int bad = 0;
  for (int y = 0; y < ref.h; y++)
    for (int x = 0; x < ref.w; x++)
      for (int c = 0; c < 3; c++)
        if (std::abs(px(x, y, c) - ref.unit(x, y, ref.n == 1 ? 0 : c) * scale) > 1e-6) bad++;
  return bad;
}

void add(Bytes& b, std::initializer_list<int> v) {
  for (int x : v) b.push_back(static_cast<unsigned char>(x));
}

TEST(Tga, RowOrderFollowsTheDescriptor) {
  for (int descriptor : {0, 32}) {
    SCOPED_TRACE(descriptor);
    Bytes b = header(2, 2, 2, 24, descriptor);
    add(b, {0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 0, 0});  // a red row, then a blue row
    ASSERT_EQ(run(load_targa, padded(b)), 0);
    ASSERT_EQ(image_xres, 2);
    int first = descriptor ? 0 : 1;
    EXPECT_EQ(px(0, first, 0), 1.0f);
    EXPECT_EQ(px(1, first, 2), 0.0f);
    EXPECT_EQ(px(0, 1 - first, 2), 1.0f);
    EXPECT_EQ(px(0, 1 - first, 0), 0.0f);
  }
}

TEST(Tga, RunsCrossRowsAndStopAtTheImageEnd) {
  // Top to bottom 3 x 2 grey: a run of 4 crosses the row end; the last run claims 100 pixels.
  Bytes b = header(11, 3, 2, 8, 32);
  add(b, {0x83, 200, 0xFF, 10});
  b.resize(60, 0);  // the padding past the data is never reached
  ASSERT_EQ(run(load_targa, b), 0);
  for (int x = 0; x < 3; x++) EXPECT_EQ(px(x, 0, 1), 200 / 255.0f);
  EXPECT_EQ(px(0, 1, 0), 200 / 255.0f);
  EXPECT_EQ(px(1, 1, 0), 10 / 255.0f);
  EXPECT_EQ(px(2, 1, 2), 10 / 255.0f);
}

TEST(Tga, AlphaRules) {
  struct Case {
    int type, depth, descriptor;
    std::vector<int> pixel;
    float r, a;
  } cases[] = {
      // 32 bits: 8 alpha bits uncompressed, low three bits 0 in runs.
      {2, 32, 8, {10, 20, 30, 255}, 30 / 255.0f, 1},
      {2, 32, 8, {10, 20, 30, 51}, 30 / 255.0f, 0.2f},
      {2, 32, 0, {10, 20, 30, 51}, 30 / 255.0f, 1},
      {10, 32, 0, {0x80, 10, 20, 30, 51}, 30 / 255.0f, 0.2f},
      {10, 32, 9, {0x80, 10, 20, 30, 51}, 30 / 255.0f, 1},
      // 16 bits: the top bit is alpha only in runs with one alpha bit.
      {10, 16, 1, {0x80, 0x00, 0x80}, 0, 1},
      {10, 16, 1, {0x80, 0xFF, 0x7F}, 248 / 255.0f, 0},
      {10, 15, 1, {0x80, 0xFF, 0x7F}, 248 / 255.0f, 1},
      {2, 16, 1, {0xFF, 0x7F}, 248 / 255.0f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.depth << " " << c.descriptor);
    Bytes b = header(c.type, 1, 1, c.depth, c.descriptor);
    for (int v : c.pixel) b.push_back(static_cast<unsigned char>(v));
    ASSERT_EQ(run(load_targa, padded(b)), 0);
    EXPECT_FLOAT_EQ(px(0, 0, 0), c.r);
    EXPECT_FLOAT_EQ(px(0, 0, 3), c.a);
  }
}

TEST(Tga, ScalesOfGreyAndMappedPixels) {
  // Grey uncompressed and mapped runs take 1/256; grey runs and mapped uncompressed take 1/255.
  Bytes grey = header(3, 1, 1, 8, 0);
  add(grey, {255});
  ASSERT_EQ(run(load_targa, padded(grey)), 0);
  EXPECT_EQ(px(0, 0, 0), 255 / 256.0f);
  Bytes grey16 = header(11, 1, 1, 16, 0);
  add(grey16, {0x80, 0x00, 0x80});
  ASSERT_EQ(run(load_targa, padded(grey16)), 0);
  EXPECT_EQ(px(0, 0, 2), 0.5f);

  for (int type : {1, 9}) {
    for (int bits : {24, 32, 16}) {
      SCOPED_TRACE(testing::Message() << type << " " << bits);
      Bytes b = header(type, 2, 1, 8, 32, 2, bits);
      if (bits == 16) {
        add(b, {0, 0, 0xFF, 0x7F});  // entry 1: white as 5-5-5
      } else {
        add(b, {0, 0, 0});
        if (bits == 32) b.push_back(0);
        add(b, {100, 150, 200});  // B, G, R
        if (bits == 32) b.push_back(9);
      }
      if (type == 9)
        add(b, {0x81, 1});
      else
        add(b, {1, 1});
      ASSERT_EQ(run(load_targa, padded(b)), 0);
      float red = bits == 16 ? 248 : 200, blue = bits == 16 ? 248 : 100;
      float scale = type == 9 ? 256 : 255;
      EXPECT_EQ(px(1, 0, 0), red / scale);
      EXPECT_EQ(px(1, 0, 2), blue / scale);
      EXPECT_EQ(px(1, 0, 3), 1.0f);
    }
  }
}

TEST(Tga, ShortFilesAndShortData) {
  Bytes b = header(2, 4, 2, 24, 32);
  add(b, {1, 2, 3, 4, 5, 6});
  b = padded(b);
  ASSERT_EQ(run(load_targa, b), 0);
  ASSERT_EQ(image_xres, 4);
  // 40 bytes: the header, two pixels and the start of more; the rest keeps the fill colour.
  EXPECT_EQ(px(0, 0, 0), 3 / 255.0f);
  EXPECT_EQ(px(1, 0, 2), 4 / 255.0f);
  EXPECT_FLOAT_EQ(px(3, 1, 0), 0.3f);
  EXPECT_FLOAT_EQ(px(3, 1, 2), 0.4f);

  // A file of fewer than 40 bytes is read as far as it goes: the 18-byte header and a pixel.
  ASSERT_EQ(run(load_targa, Bytes(b.begin(), b.begin() + 22)), 0);
  EXPECT_EQ(display_error, 0);
  ASSERT_EQ(image_xres, 4);
  ASSERT_EQ(image_yres, 2);
  EXPECT_EQ(px(0, 0, 2), 1 / 255.0f);
  EXPECT_FLOAT_EQ(px(1, 0, 0), 0.3f);
  // No whole header: the error screen says so.
  ASSERT_EQ(run(load_targa, Bytes(b.begin(), b.begin() + 17)), 0);
  expect_error_screen("short file.");

  // A colour map reaching past the end: the filled image.
  Bytes m = header(1, 3, 3, 8, 0, 2000, 24);
  ASSERT_EQ(run(load_targa, padded(m)), 0);
  EXPECT_EQ(image_xres, 3);
  EXPECT_FLOAT_EQ(px(1, 1, 1), 0.35f);
}

// Files written by other programs, against those programs' own decode of them.
TEST(Tga, RealFilesMatchTheirReference) {
  DAX_NEED_TOOLS("convert", "pamtotga", "tgatoppm");
  tools::Scratch dir;
  tools::Raster pic = tools::picture(37, 23, false);
  tools::write_netpbm(dir / "in.ppm", pic);
  struct Made {
    const char* name;
    std::string command;
    double scale;  // stored sample over the reference's
  } made[] = {
      {"im.tga", "convert " + dir / "in.ppm" + " " + dir / "im.tga", 1},
      {"im_rle.tga", "convert " + dir / "in.ppm" + " -compress RLE " + dir / "im_rle.tga", 1},
      {"im_grey.tga",
       "convert " + dir / "in.ppm" + " -colorspace Gray -type Grayscale " + dir / "im_grey.tga",
       255 / 256.0},
      {"im_grey_rle.tga",
       "convert " + dir / "in.ppm" + " -colorspace Gray -type Grayscale -compress RLE " +
           dir / "im_grey_rle.tga",
       1},
      {"im_map.tga",
       "convert " + dir / "in.ppm" + " -colors 50 -type Palette " + dir / "im_map.tga", 1},
      {"im_map_rle.tga",
       "convert " + dir / "in.ppm" + " -colors 50 -type Palette -compress RLE " +
           dir / "im_map_rle.tga",
       255 / 256.0},
      {"pnm.tga", "pamtotga -norle " + dir / "in.ppm" + " > " + dir / "pnm.tga", 1},
      {"pnm_rle.tga", "pamtotga " + dir / "in.ppm" + " > " + dir / "pnm_rle.tga", 1},
  };
  for (const Made& m : made) {
    SCOPED_TRACE(m.name);
    ASSERT_EQ(tools::sh(m.command), "");
    ASSERT_EQ(tools::sh("tgatoppm " + dir / m.name + " > " + dir / "ref.ppm"), "");
    tools::Raster ref = tools::read_netpbm(dir / "ref.ppm");
    ASSERT_EQ(ref.w, 37);
    ASSERT_EQ(run(load_targa, slurp(dir / m.name)), 0);
    ASSERT_EQ(image_xres, 37);
    ASSERT_EQ(image_yres, 23);
    EXPECT_EQ(scaled_mismatches(ref, m.scale), 0);
  }
}

// The smallest pictures ImageMagick writes, 2 x 2 in 22 to 36 bytes, against netpbm's decode.
TEST(Tga, TinyFilesAreRead) {
  DAX_NEED_TOOLS("convert", "tgatoppm");
  tools::Scratch dir;
  struct Made {
    const char* options;
    size_t size;   // the file ImageMagick writes
    double scale;  // stored sample over the reference's
  } made[] = {
      {"-type TrueColor -alpha off -compress none", 30, 1},
      {"-type TrueColor -alpha off -compress RLE", 32, 1},
      {"-compress none", 34, 1},
      {"-compress RLE", 36, 1},
      {"-type Grayscale -compress none", 22, 255 / 256.0},
      {"-type Palette -compress none", 31, 1},
      {"-type Palette -compress RLE", 33, 255 / 256.0},
  };
  for (const Made& m : made) {
    SCOPED_TRACE(m.options);
    const std::string tga = dir / "tiny.tga";
    ASSERT_EQ(tools::sh("convert -size 2x2 xc:red -fill blue -draw 'point 1,0' -fill lime -draw "
                        "'point 0,1' " +
                        std::string(m.options) + " " + tga),
              "");
    const Bytes file = slurp(tga);
    EXPECT_EQ(file.size(), m.size);
    ASSERT_EQ(tools::sh("tgatoppm " + tga + " > " + dir / "ref.ppm"), "");
    tools::Raster ref = tools::read_netpbm(dir / "ref.ppm");
    ASSERT_EQ(ref.w, 2);
    ASSERT_EQ(run(load_targa, file), 0);
    EXPECT_EQ(display_error, 0);
    ASSERT_EQ(image_xres, 2);
    ASSERT_EQ(image_yres, 2);
    EXPECT_EQ(scaled_mismatches(ref, m.scale), 0);
  }
}

// Truevision's own sample files, against netpbm's decode: 16-bit samples are 5-bit values x 8.
TEST(Tga, TruevisionSamplesMatchTheirReference) {
  DAX_NEED_TOOLS("tgatoppm");
  tools::Scratch dir;
  struct Sample {
    const char* name;
    double scale;
  } samples[] = {{"CBW8", 1}, {"CCM8", 255 / 256.0}, {"CTC16", 1}, {"CTC32", 1}, {"UCM8", 1}};
  for (const Sample& s : samples) {
    SCOPED_TRACE(s.name);
    const std::string path = std::string(DAX_CORPUS "/tga/truevision_") + s.name + ".TGA";
    ASSERT_EQ(tools::sh("tgatoppm " + path + " > " + dir / "ref.ppm"), "");
    tools::Raster ref = tools::read_netpbm(dir / "ref.ppm");
    ASSERT_FALSE(ref.empty());
    ASSERT_EQ(run(load_targa, slurp(path)), 0);
    ASSERT_EQ(image_xres, ref.w);
    ASSERT_EQ(image_yres, ref.h);
    int bad = 0;
    for (int y = 0; y < ref.h; y++)
      for (int x = 0; x < ref.w; x++)
        for (int c = 0; c < 3; c++) {
          unsigned v = ref.at(x, y, ref.n == 1 ? 0 : c);
          double want = (ref.maxval == 31 ? v * 8 : v) / 255.0 * s.scale;
          if (std::abs(px(x, y, c) - want) > 1e-6) bad++;
        }
    EXPECT_EQ(bad, 0);
  }
}

// A header claiming far more pixels than its data could code is refused before any memory is
// taken; a large image whose data could fill it is read as far as its data goes.
TEST(Tga, SizesBeyondTheDataAreRefused) {
  Bytes huge = header(2, 39064, 39064, 24, 0);
  huge.resize(93, 0x98);
  ASSERT_EQ(run(load_targa, huge), 0);
  EXPECT_EQ(display_error, 1);
  // Grey runs of 128 pixels take two bytes: 2048 x 1024 pixels need 32768 bytes of them.
  Bytes large = header(11, 2048, 1024, 8, 0);
  large.resize(18 + 32768, 0xFF);
  ASSERT_EQ(run(load_targa, large), 0);
  EXPECT_EQ(display_error, 0);
  EXPECT_EQ(image_xres, 2048);
  large.resize(18 + 30000);
  ASSERT_EQ(run(load_targa, large), 0);
  EXPECT_EQ(display_error, 1);
}

TEST(Tga, DamagedFilesNeverCrash) {
  Bytes rle = header(10, 5, 4, 24, 0);
  add(rle, {0x82, 1, 2, 3, 0x03, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0x8C, 9, 9, 9});
  expect_survives_damage(load_targa, padded(rle), 1, 12, 16);
  Bytes mapped = header(9, 4, 3, 8, 32, 3, 32);
  add(mapped, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0x85, 2, 0x05, 0, 1, 2, 0, 1, 2});
  expect_survives_damage(load_targa, padded(mapped), 2, 12, 16);
}

}  // namespace
}  // namespace dax
