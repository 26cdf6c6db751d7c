// TIFF files: hand-built directories for the layouts, depths and refusals; files written by
// ImageMagick, libtiff's tools and libtiff itself against ImageMagick's decode; the real files of
// tests/data; damaged files.
#include "raster/tiff.h"

#include <gtest/gtest.h>
#include <lcms2.h>
#include <math.h>
#include <string.h>
#include <tiffio.h>

#include <string>
#include <vector>

#include "core/image.h"
#include "core/load_result.h"
#include "raster/reader_fixture.h"
#include "support/reader_check.h"
#include "support/tools.h"

namespace dax {
namespace {

using namespace testreader;

int page1() {
  return load_tif(1);
}

// ---- A small TIFF writer: header, the pixel bytes, one directory, values that do not fit -------

struct Tag {
  unsigned tag, type;
  std::vector<uint64_t> v;
};
enum : unsigned { kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kUndefined = 7 };

struct Writer {
  bool mm;
  Bytes b;
  void put(uint64_t v, int n) {
    for (int k = 0; k < n; k++) {
      int shift = mm ? 8 * (n - 1 - k) : 8 * k;
      b.push_back(static_cast<unsigned char>(v >> shift));
    }
  }
  void put_at(size_t at, uint64_t v, int n) {
    for (int k = 0; k < n; k++)
      b[at + k] = static_cast<unsigned char>(v >> (mm ? 8 * (n - 1 - k) : 8 * k));
  }
};

int size_of(unsigned type) {
  return type == kShort ? 2 : type == kLong ? 4 : 1;
}

// A classic TIFF: the pixel bytes start at offset 8 (kData), then the directory.
constexpr uint64_t kData = 8;
Bytes tiff_file(bool mm, const Bytes& data, std::vector<Tag> tags, int64_t next_ifd = 0) {
  Writer w{mm, {}};
  w.b.push_back(mm ? 'M' : 'I'), w.b.push_back(mm ? 'M' : 'I');
  w.put(42, 2);
  w.put(0, 4);
  w.b.insert(w.b.end(), data.begin(), data.end());
  if (w.b.size() & 1) w.b.push_back(0);
  const size_t ifd = w.b.size();
  w.put_at(4, ifd, 4);
  w.put(tags.size(), 2);
  std::vector<std::pair<size_t, size_t>> later;  // value field, tag index
  for (size_t i = 0; i < tags.size(); i++) {
    const Tag& t = tags[i];
    w.put(t.tag, 2), w.put(t.type, 2), w.put(t.v.size(), 4);
    const size_t field = w.b.size();
    w.put(0, 4);
    if (t.v.size() * size_of(t.type) <= 4) {
      for (size_t k = 0; k < t.v.size(); k++)
        w.put_at(field + k * size_of(t.type), t.v[k], size_of(t.type));
    } else {
      later.push_back({field, i});
    }
  }
  w.put(next_ifd < 0 ? ifd : static_cast<uint64_t>(next_ifd), 4);
  for (auto [field, i] : later) {
    w.put_at(field, w.b.size(), 4);
    for (uint64_t v : tags[i].v) w.put(v, size_of(tags[i].type));
  }
  return w.b;
}

// The tags of an uncompressed single-strip image of w x h.
std::vector<Tag> image_tags(int w, int h, int bits, int spp, int photometric, int compression = 1) {
  return {{256, kLong, {uint64_t(w)}},
          {257, kLong, {uint64_t(h)}},
          {258, kShort, {uint64_t(bits)}},
          {259, kShort, {uint64_t(compression)}},
          {262, kShort, {uint64_t(photometric)}},
          {273, kLong, {kData}},
          {277, kShort, {uint64_t(spp)}},
          {278, kLong, {uint64_t(h)}}};
}

Bytes grey16(int w, int h, bool mm, uint16_t first) {
  Bytes d;
  for (int i = 0; i < w * h; i++) {
    uint16_t v = i == 0 ? first : 0;
    if (mm)
      d.push_back(v >> 8), d.push_back(v & 255);
    else
      d.push_back(v & 255), d.push_back(v >> 8);
  }
  return d;
}

const float kDefault[3] = {0.3f, 0.35f, 0.4f};

// ---- Refusals -----------------------------------------------------------------------------------

TEST(Tiff, HeaderAndDirectoryRefusals) {
  auto header = [](const char* bytes, size_t n) {
    Bytes b(bytes, bytes + n);
    b.resize(64, 0);
    return b;
  };
  std::vector<Tag> unknown21 = image_tags(2, 2, 16, 1, 1);
  for (unsigned k = 0; k < 21; k++) unknown21.push_back({40000 + k, kShort, {1}});
  std::vector<Tag> zeros5 = image_tags(2, 2, 16, 1, 1);
  for (int k = 0; k < 5; k++) zeros5.push_back({0, kShort, {1}});
  std::vector<Tag> fax = image_tags(2, 2, 16, 1, 1, 32809);
  const struct {
    Bytes file;
    const char* message;
  } cases[] = {
      {header("XX*\0", 4), "improper byte order value"},
      {header("IM*\0", 4), "byte order: I or M expected\n"},
      {header("II\x29\0\x08\0\0\0", 8), "TIFF signature not 42.\n"},
      {header("II\x2b\0\x04\0\0\0", 8), "bigtiff: offsets size not 8!"},
      {header("II\x2b\0\x08\0\x01\0", 8), "bigtiff: field at offset 6 not zero!"},
      {tiff_file(false, grey16(2, 2, false, 0), unknown21), "improper file format."},
      {tiff_file(true, grey16(2, 2, true, 0), zeros5), "improper file format."},
      {tiff_file(false, grey16(2, 2, false, 0), fax), "unsupported compression: 32809\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(run(page1, c.file), load_loaded);
    expect_error_screen(c.message);
  }
  // Twenty tags it does not know are passed over.
  unknown21.pop_back();
  EXPECT_EQ(run(page1, tiff_file(false, grey16(2, 2, false, 65535), unknown21)), load_loaded);
  EXPECT_EQ(display_error, 0);
  EXPECT_EQ(px(0, 0, 0), 1.0f);
}

TEST(Tiff, AFileLibtiffCannotReadShowsTheErrorScreen) {
  // 8-bit samples go to libtiff; this directory has no strips at all.
  std::vector<Tag> tags = image_tags(4, 4, 8, 1, 1);
  tags.erase(tags.begin() + 5);  // StripOffsets
  EXPECT_EQ(run(page1, tiff_file(false, Bytes(16, 0), tags)), load_failed);
  expect_error_screen("tiff reading error");
}

// ---- Depths, photometric, byte order, orientation ----------------------------------------------

TEST(Tiff, GreyDepthsHonourThePhotometricInterpretation) {
  // 2 bits: the levels 0..3 of one byte.
  ASSERT_EQ(run(page1, tiff_file(false, {0x1B}, image_tags(4, 1, 2, 1, 1))), load_loaded);
  const float levels[4] = {0, 85 / 256.0f, 170 / 256.0f, 255 / 256.0f};
  for (int x = 0; x < 4; x++) EXPECT_EQ(px(x, 0, 0), levels[x]) << x;

  // 1 bit: white is zero (0) makes a set bit black; black is zero (1) makes it white.
  ASSERT_EQ(run(page1, tiff_file(true, {0x80}, image_tags(2, 1, 1, 1, 0))), load_loaded);
  EXPECT_EQ(px(0, 0, 0), 0.0f);
  EXPECT_EQ(px(1, 0, 0), 1.0f);
  ASSERT_EQ(run(page1, tiff_file(true, {0x80}, image_tags(2, 1, 1, 1, 1))), load_loaded);
  EXPECT_EQ(px(0, 0, 0), 1.0f);
  EXPECT_EQ(px(1, 0, 0), 0.0f);

  // 16 bits, white is zero: the largest sample is black.
  ASSERT_EQ(run(page1, tiff_file(false, grey16(2, 1, false, 65535), image_tags(2, 1, 16, 1, 0))),
            load_loaded);
  EXPECT_EQ(px(0, 0, 0), 0.0f);
  EXPECT_EQ(px(1, 0, 0), 1.0f);

  // Depths the reader has no scale for are refused.
  EXPECT_EQ(run(page1, tiff_file(false, Bytes(8, 0), image_tags(2, 1, 7, 1, 1))), load_failed);
  EXPECT_EQ(run(page1, tiff_file(false, Bytes(8, 0), image_tags(2, 1, 6, 3, 2))), load_failed);
}

TEST(Tiff, SixteenBitPackBitsGreyFollowsTheByteOrder) {
  // A literal run of two bytes, 0x12 0x34: one pixel.
  for (bool mm : {false, true}) {
    ASSERT_EQ(run(page1, tiff_file(mm, {0x01, 0x12, 0x34}, image_tags(1, 1, 16, 1, 1, 32773))),
              load_loaded);
    EXPECT_EQ(px(0, 0, 0), (mm ? 0x1234 : 0x3412) / 65536.0f) << mm;
  }
  // A repeat run longer than the image stops at its last pixel.
  ASSERT_EQ(
      run(page1, tiff_file(true, {0x81, 0x80, 0x81, 0x00}, image_tags(2, 1, 16, 1, 1, 32773))),
      load_loaded);
  EXPECT_EQ(px(0, 0, 0), 0x8080 / 65536.0f);
}

TEST(Tiff, OrientationSixTurnsTheStoredImage) {
  std::vector<Tag> tags = image_tags(100, 10, 16, 1, 1);
  tags.push_back({274, kShort, {6}});
  ASSERT_EQ(run(page1, tiff_file(false, grey16(100, 10, false, 65535), tags)), load_loaded);
  ASSERT_EQ(image_xres, 10);
  ASSERT_EQ(image_yres, 100);
  EXPECT_EQ(px(9, 0, 0), 1.0f);
  EXPECT_EQ(px(0, 0, 0), 0.0f);
}

TEST(Tiff, PlanarStripOffsetsStoredAwayFromTheEntry) {
  // One strip of three planes: the three offsets lie at an offset of their own.
  Bytes data = {0xFF, 0xFF, 0x00, 0x00, 0x80, 0x00};  // R = 65535, G = 0, B = 0x8000 (MM)
  std::vector<Tag> tags = image_tags(1, 1, 16, 3, 2);
  tags[5] = {273, kLong, {kData, kData + 2, kData + 4}};
  tags.push_back({284, kShort, {2}});
  tags.push_back({332, kShort, {1}});  // an ink set does not make a fourth plane
  ASSERT_EQ(run(page1, tiff_file(true, data, tags)), load_loaded);
  EXPECT_EQ(px(0, 0, 0), 1.0f);
  EXPECT_EQ(px(0, 0, 1), 0.0f);
  EXPECT_EQ(px(0, 0, 2), 0x8000 / 65535.0f);
  EXPECT_EQ(px(0, 0, 3), 1.0f);
}

// ---- LZW ----------------------------------------------------------------------------------------

// LZW codes of 9 bits: every byte a literal, the table cleared before the codes grow.
Bytes lzw_literal(const Bytes& in, bool start_with_clear = true) {
  std::vector<int> codes;
  if (start_with_clear) codes.push_back(256);
  for (size_t i = 0; i < in.size(); i++) {
    if (i > 0 && i % 250 == 0) codes.push_back(256);
    codes.push_back(in[i]);
  }
  codes.push_back(257);
  Bytes out;
  uint32_t acc = 0;
  int n = 0;
  for (int c : codes) {
    acc = acc << 9 | static_cast<uint32_t>(c), n += 9;
    while (n >= 8) out.push_back(static_cast<unsigned char>(acc >> (n - 8))), n -= 8;
  }
  if (n > 0) out.push_back(static_cast<unsigned char>(acc << (8 - n)));
  return out;
}

TEST(Tiff, LzwStripWithoutAClearCodeEndsTheDecoding) {
  // 16-bit grey, 4 x 2, one row a strip; the second strip does not begin with 256.
  Bytes row0 = grey16(4, 1, false, 65535);
  Bytes s0 = lzw_literal(row0), s1 = lzw_literal(row0, false);
  Bytes data = s0;
  data.insert(data.end(), s1.begin(), s1.end());
  std::vector<Tag> tags = image_tags(4, 2, 16, 1, 1, 5);
  tags[5] = {273, kLong, {kData, kData + s0.size()}};
  tags[7] = {278, kLong, {1}};
  tags.push_back({279, kLong, {s0.size(), s1.size()}});
  ASSERT_EQ(run(page1, tiff_file(false, data, tags)), load_loaded);
  EXPECT_EQ(px(0, 0, 0), 1.0f);
  EXPECT_EQ(px(1, 0, 0), 0.0f);
  for (int c = 0; c < 3; c++) EXPECT_EQ(px(0, 1, c), kDefault[c]);

  // Rows per strip far beyond the height and the width: the strip buffer follows the image.
  tags[7] = {278, kLong, {0xFFFFFFFFu}};
  tags[5] = {273, kLong, {kData}};
  tags[8] = {279, kLong, {s0.size()}};
  ASSERT_EQ(run(page1, tiff_file(false, data, tags)), load_loaded);
  EXPECT_EQ(px(0, 0, 0), 1.0f);
}

// ---- LogLuv and MATLAB --------------------------------------------------------------------------

TEST(Tiff, LogLuvChromaTable) {
  float u;
  int cells, before;
  ASSERT_TRUE(tif_uv_row(0, &u, &cells, &before));
  EXPECT_NEAR(u, 0.247663, 1e-6);
  EXPECT_EQ(cells, 4);
  EXPECT_EQ(before, 0);
  ASSERT_TRUE(tif_uv_row(162, &u, &cells, &before));
  EXPECT_NEAR(u, 0.023659, 1e-6);
  EXPECT_EQ(cells, 21);
  EXPECT_EQ(before, 16268);
  EXPECT_FALSE(tif_uv_row(163, &u, &cells, &before));
  double uu, vv;
  EXPECT_EQ(do_uv_decode(&uu, &vv, 16289), -1);
  EXPECT_EQ(uu, 0.2105);
  EXPECT_EQ(vv, 0.4737);
  EXPECT_EQ(do_uv_decode(&uu, &vv, 0), 0);
  EXPECT_NEAR(uu, 0.247663 + 0.5 * 0.0035, 1e-6);
}

// A w x h LogLuv file written by libtiff, every pixel the neutral grey of luminance y.
std::string logluv_file(const std::string& path, int compression, int w, int h, float y) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (!t) return "cannot write " + path;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 32);
  TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_LOGLUV);
  TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
  TIFFSetField(t, TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_FLOAT);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 2);
  std::vector<float> row(static_cast<size_t>(w) * 3);
  for (float& v : row) v = y;  // equal-energy white
  for (int r = 0; r < h; r++) TIFFWriteScanline(t, row.data(), static_cast<uint32_t>(r), 0);
  TIFFClose(t);
  return "";
}

TEST(Tiff, LogLuvFilesOfLibtiff) {
  // Luminance 0.5 is shown as 0.5 before the sRGB curve: about 0.735 in every channel.
  tools::Scratch dir;
  for (int compression : {COMPRESSION_SGILOG, COMPRESSION_SGILOG24}) {
    SCOPED_TRACE(compression);
    const std::string path = dir / "luv.tif";
    ASSERT_EQ(logluv_file(path, compression, 7, 5, 0.5f), "");
    Bytes b = slurp(path);
    ASSERT_EQ(run(page1, b), load_loaded);
    ASSERT_EQ(image_xres, 7);
    for (int c = 0; c < 3; c++) EXPECT_NEAR(px(6, 4, c), 0.735, 0.02) << c;
    expect_survives_damage(page1, b, 11, 0, 0, 60);
  }
}

TEST(Tiff, MatlabFalseColour) {
  auto file = [](float a, float b) {
    Bytes d(8);
    memcpy(&d[0], &a, 4), memcpy(&d[4], &b, 4);
    std::vector<Tag> tags = image_tags(2, 1, 32, 1, 1);
    tags.push_back({305, kAscii, {'M', 'A', 'T', 'L', 'A', 'B', ' ', 0}});
    return tiff_file(false, d, tags);
  };
  // All one value: nothing to spread, the grey stays.
  ASSERT_EQ(run(page1, file(100, 100)), load_loaded);
  EXPECT_EQ(px(1, 0, 0), 100 / 256.0f);
  EXPECT_EQ(px(1, 0, 1), 100 / 256.0f);
  // The maximum becomes (1, 1, 0.8), the minimum dark red.
  ASSERT_EQ(run(page1, file(10, 300)), load_loaded);
  EXPECT_NEAR(px(1, 0, 0), 1, 1e-6);
  EXPECT_NEAR(px(1, 0, 1), 1, 1e-6);
  EXPECT_NEAR(px(1, 0, 2), 0.8, 1e-6);
  EXPECT_NEAR(px(0, 0, 0), expf(-3), 1e-6);
  EXPECT_NEAR(px(0, 0, 1), 0, 1e-6);
}

TEST(Tiff, EmbeddedProfileIsConvertedToSrgb) {
  // A profile of linear light on the sRGB primaries: half of full scale becomes about 0.735.
  cmsCIExyY white;
  cmsWhitePointFromTemp(&white, 6504);
  const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
  cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
  cmsToneCurve* curves[3] = {linear, linear, linear};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(linear);
  ASSERT_NE(profile, nullptr);
  cmsUInt32Number n = 0;
  ASSERT_TRUE(cmsSaveProfileToMem(profile, nullptr, &n));
  Bytes icc(n);
  ASSERT_TRUE(cmsSaveProfileToMem(profile, icc.data(), &n));
  cmsCloseProfile(profile);

  std::vector<Tag> tags = image_tags(1, 1, 16, 3, 2);
  tags.push_back({34675, kUndefined, std::vector<uint64_t>(icc.begin(), icc.end())});
  ASSERT_EQ(run(page1, tiff_file(true, {0x80, 0x00, 0x80, 0x00, 0x80, 0x00}, tags)), load_loaded);
  for (int c = 0; c < 3; c++) EXPECT_NEAR(px(0, 0, c), 0.735, 0.01) << c;
}

// ---- Hostile layouts ----------------------------------------------------------------------------

TEST(Tiff, HostileDirectoriesAreReadSafely) {
  // An ICC profile whose count runs past the end of the file.
  std::vector<Tag> icc = image_tags(2, 1, 16, 1, 1);
  icc.push_back({34675, kUndefined, std::vector<uint64_t>(600, 7)});
  Bytes f = tiff_file(false, grey16(2, 1, false, 65535), icc);
  f.resize(f.size() - 300);
  EXPECT_EQ(run(page1, f), load_loaded);
  EXPECT_EQ(px(0, 0, 0), 1.0f);

  // A directory whose next offset is itself: one page.
  Bytes loop = tiff_file(false, grey16(2, 1, false, 65535), image_tags(2, 1, 16, 1, 1), -1);
  hold(loop, "loop.tif");
  EXPECT_EQ(get_tif_npages(), 1);
  EXPECT_EQ(load_tif(1), load_loaded);

  // A directory beyond the end of the file: no pages, and the error screen.
  Bytes far = tiff_file(false, {}, image_tags(2, 1, 16, 1, 1));
  far[4] = 0xF0, far[5] = 0xFF;
  hold(far, "far.tif");
  EXPECT_EQ(get_tif_npages(), 0);
  EXPECT_EQ(load_tif(1), load_loaded);
  expect_error_screen("improper file format.");

  // Colour-map indices of 16 bits pick from a full map of 65536 entries.
  std::vector<Tag> mapped = image_tags(1, 1, 16, 1, 3);
  mapped[2] = {258, kShort, {16}};
  mapped.push_back({320, kShort, std::vector<uint64_t>(3 * 65536, 65535)});
  EXPECT_EQ(run(page1, tiff_file(false, {0xFF, 0xFF}, mapped)), load_loaded);
  EXPECT_EQ(px(0, 0, 0), 1.0f);
}

// ---- Files of other programs against ImageMagick's decode ---------------------------------------

// ImageMagick's decode of a TIFF file as the viewer stores it; with rgba, libtiff's RGBA decode
// (tiff2rgba) read by ImageMagick.
Reference magick_reference(const std::string& tif, const std::string& dir, int page = 0,
                           bool rgba = false) {
  Reference ref;
  std::string src = tif + (page > 0 ? "[" + std::to_string(page - 1) + "]" : "");
  if (rgba) {
    if (!tools::sh("tiff2rgba '" + tif + "' " + dir + "/rgba.tif").empty()) return ref;
    src = dir + "/rgba.tif";
  }
  if (!tools::sh("convert '" + src + "' -depth 16 -type TrueColorAlpha " + dir + "/ref.pam")
           .empty())
    return ref;
  tools::Raster r = tools::read_netpbm(dir + "/ref.pam");
  ref.w = r.w, ref.h = r.h;
  for (int y = 0; y < r.h; y++)
    for (int x = 0; x < r.w; x++)
      for (int c = 0; c < 4; c++) ref.rgba.push_back(c < r.n ? r.unit(x, y, c) : 1.0);
  return ref;
}

TEST(Tiff, FilesOfOtherProgramsMatchImageMagick) {
  DAX_NEED_TOOLS("convert", "tiffcp");
  tools::Scratch dir;
  tools::write_netpbm(dir / "in.ppm", tools::picture(61, 37, false));
  const std::string in = dir / "in.ppm", out = dir / "out.tif", tmp = dir / "tmp.tif";
  const double eight = 1.01 / 255;  // libtiff's bytes are divided by 256
  const struct {
    std::string command;
    double worst;
  } cases[] = {
      {"convert " + in + " -depth 8 -compress LZW " + out, eight},
      {"convert " + in + " -depth 16 -compress LZW " + out, 1e-6},
      {"convert " + in + " -depth 16 -compress None " + out, 1e-6},
      {"convert " + in + " -depth 16 -compress None -interlace Plane " + out, 1e-6},
      {"convert " + in + " -depth 16 -compress LZW -interlace Plane -define tiff:predictor=2 " +
           out,
       1e-6},
      {"convert " + in + " -depth 16 -colorspace Gray -compress None " + tmp +
           " && tiffcp -c lzw:2 " + tmp + " " + out,
       1e-6},
      {"convert " + in + " -depth 16 -colorspace Gray -compress RLE " + out, 2 / 65535.0},
      {"convert " + in + " -depth 16 -colorspace CMYK -compress LZW " + out, 2 / 255.0},
      {"convert " + in + " -depth 8 -compress Zip " + out, eight},
      {"convert " + in + " -depth 16 -define tiff:tile-geometry=16x16 -compress None " + out,
       eight},
      {"convert " + in + " -monochrome -compress Group4 " + out, eight},
      {"convert " + in + " -monochrome -depth 1 -compress None " + out, 0},
      {"convert " + in + " -monochrome -depth 1 -define quantum:polarity=min-is-white " +
           "-compress None " + out,
       0},
      {"convert " + in + " -monochrome -depth 1 -compress LZW -define tiff:rows-per-strip=5 " + out,
       0},
      {"convert " + in + " -colorspace Gray -depth 16 -define quantum:polarity=min-is-white " +
           "-compress LZW " + out,
       1e-6},
      {"convert " + in + " -colors 16 -type Palette -depth 4 -compress None " + out, 1e-4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    ASSERT_EQ(tools::sh(c.command), "");
    Reference ref = magick_reference(out, dir.path);
    ASSERT_GT(ref.w, 0);
    expect_matches(place_file("x.tif", SourceFile{out}), ref, {c.worst});
  }
}

TEST(Tiff, PagesStepThroughLibtiff) {
  DAX_NEED_TOOLS("convert");
  tools::Scratch dir;
  tools::write_netpbm(dir / "in.ppm", tools::picture(40, 30, false));
  const std::string in = dir / "in.ppm", out = dir / "pages.tif";
  ASSERT_EQ(tools::sh("convert " + in + " \\( " + in + " -negate \\) \\( " + in +
                      " -flip \\) -depth 16 -compress LZW " + out),
            "");
  const std::string path = place_file("pages.tif", SourceFile{out});
  for (int page : {1, 2, 3}) {
    SCOPED_TRACE(page);
    OpenHow how;
    how.page = page;
    expect_matches(path, magick_reference(out, dir.path, page), {1.01 / 255}, how);
  }
  // A page above the count shows the last.
  hold(slurp(out), "pages.tif");
  EXPECT_EQ(load_tif(-1), 3);
  ASSERT_EQ(load_tif(7), load_loaded);
  std::vector<float> last(img_content, img_content + size_t(image_xres) * image_yres * 4);
  ASSERT_EQ(load_tif(3), load_loaded);
  EXPECT_EQ(memcmp(last.data(), img_content, last.size() * sizeof(float)), 0);
}

TEST(Tiff, RealFilesMatchImageMagick) {
  DAX_NEED_TOOLS("convert", "tiff2rgba");
  tools::Scratch dir;
  const struct {
    const char* name;
    double worst, mean;
    bool rgba;  // ImageMagick's own decode of the file is wrong: libtiff's is the reference
  } files[] = {
      {"libtiff_flower-minisblack-02.tif", 1.01 / 255, -1, false},
      {"libtiff_flower-minisblack-12.tif", 3e-4, -1, false},
      {"libtiff_flower-palette-04.tif", 1e-4, -1, false},
      {"libtiff_flower-rgb-contig-10.tif", 1.01 / 255, -1, false},
      {"libtiff_flower-rgb-planar-16.tif", 1e-6, -1, false},
      {"libtiff_flower-rgb-contig-32.tif", 1e-4, -1, false},
      {"libtiff_flower-separated-contig-16.tif", 2 / 255.0, -1, false},
      {"libtiff_flower-separated-planar-08.tif", 2 / 255.0, -1, false},
      {"libtiff_quad-lzw.tif", 1.01 / 255, -1, false},
      {"libtiff_ycbcr-cat.tif", 1.01 / 255, -1, true},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    const std::string src = std::string(DAX_CORPUS "/tiff/") + f.name;
    Reference ref = magick_reference(src, dir.path, 0, f.rgba);
    ASSERT_GT(ref.w, 0);
    expect_matches(place_file(f.name, SourceFile{src}), ref, {f.worst, f.mean});
  }
}

// ---- Float samples and LogL, written by tifffile
// -------------------------------------------------

bool have_tifffile() {
  return tools::sh("/usr/bin/python3 -c 'import tifffile, numpy'").empty();
}

// Runs a python3 program that has numpy as np and tifffile imported, in the scratch folder.
std::string python(const tools::Scratch& dir, const std::string& program) {
  const std::string path = dir / "make.py";
  FILE* f = fopen(path.c_str(), "w");
  if (!f) return "cannot write " + path;
  fprintf(f, "import numpy as np, tifffile\n%s\n", program.c_str());
  fclose(f);
  return tools::sh("cd " + dir.path + " && /usr/bin/python3 make.py");
}

// The samples of the float fixtures: pixel (x, y), sample c, page p; below 0 and above 1 on the
// edges, not a number at (1, 1).
double float_sample(int x, int y, int c, int p) {
  if (x == 1 && y == 1) return NAN;
  return x * 0.125 - 0.2 + y * 0.1 + c * 0.3 - p * 0.5;
}
constexpr const char* kFloatSamples =
    "def img(h, w, n, p, t):\n"
    "    y, x, c = np.mgrid[0:h, 0:w, 0:n]\n"
    "    a = (x * 0.125 - 0.2 + y * 0.1 + c * 0.3 - p * 0.5).astype(t)\n"
    "    a[1, 1, :] = np.nan\n"
    "    return a if n > 1 else a[:, :, 0]\n";

TEST(Tiff, FloatSamplesAreClampedToTheStore) {
  if (!have_tifffile()) GTEST_SKIP() << "no python3-tifffile";
  DAX_NEED_TOOLS("tiffcp");
  tools::Scratch dir;
  const struct {
    const char* write;  // makes f.tif
    int samples, page;
    bool mm;
  } cases[] = {
      {"tifffile.imwrite('f.tif', img(9, 11, 1, 0, np.float32))", 1, 1, false},
      {"tifffile.imwrite('f.tif', img(9, 11, 1, 0, '>f8'), byteorder='>')", 1, 1, true},
      {"tifffile.imwrite('f.tif', img(9, 11, 3, 0, np.float32), photometric='rgb')", 3, 1, false},
      {"tifffile.imwrite('f.tif', img(9, 11, 4, 0, np.float32), photometric='rgb', "
       "extrasamples=['unassalpha'])",
       4, 1, false},
      {"tifffile.imwrite('f.tif', np.moveaxis(img(9, 11, 3, 0, np.float64), 2, 0), "
       "photometric='rgb', planarconfig='separate', rowsperstrip=4)",
       3, 1, false},
      // LZW by libtiff, a strip of 2 rows.
      {"tifffile.imwrite('u.tif', img(9, 11, 3, 0, np.float32), photometric='rgb')\n"
       "import subprocess\n"
       "subprocess.run(['tiffcp', '-c', 'lzw', '-r', '2', 'u.tif', 'f.tif'], check=True)",
       3, 1, false},
      // Three pages, the second shown: a file of pages no longer goes to libtiff for them.
      {"tifffile.imwrite('f.tif', np.stack([img(9, 11, 1, p, np.float32) for p in range(3)]), "
       "photometric='minisblack')",
       1, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.write);
    ASSERT_EQ(python(dir, std::string(kFloatSamples) + c.write), "");
    Bytes b = slurp(dir / "f.tif");
    hold(b, "f.tif");
    ASSERT_EQ(load_tif(c.page), load_loaded);
    EXPECT_EQ(display_error, 0);
    ASSERT_EQ(image_xres, 11);
    ASSERT_EQ(image_yres, 9);
    int wrong = 0;
    for (int y = 0; y < 9; y++)
      for (int x = 0; x < 11; x++)
        for (int k = 0; k < 4; k++) {
          const int from = c.samples < 3 ? 0 : k;
          double want = k == 3 && c.samples < 4 ? 1 : float_sample(x, y, from, c.page - 1);
          want = want > 0 ? std::min(want, 1.0) : 0;  // not a number as 0
          wrong += fabs(px(x, y, k) - want) > 1e-6;
        }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(Tiff, FloatLayoutsNotReadNameTheSampleFormat) {
  if (!have_tifffile()) GTEST_SKIP() << "no python3-tifffile";
  DAX_NEED_TOOLS("tiffcp");
  tools::Scratch dir;
  const struct {
    const char* write;
    const char* message;
  } cases[] = {
      {"tifffile.imwrite('f.tif', img(9, 11, 1, 0, np.float16))",
       "unsupported sample format: IEEE floating point (16 bits, compression 1, predictor 1)"},
      {"tifffile.imwrite('f.tif', img(32, 32, 1, 0, np.float32), tile=(16, 16))",
       "unsupported sample format: IEEE floating point (32 bits, compression 1, predictor 1, "
       "tiled)"},
      {"tifffile.imwrite('u.tif', img(9, 11, 1, 0, np.float32))\n"
       "import subprocess\n"
       "subprocess.run(['tiffcp', '-c', 'zip', 'u.tif', 'f.tif'], check=True)",
       "unsupported sample format: IEEE floating point (32 bits, compression 8, predictor 1)"},
      {"tifffile.imwrite('u.tif', img(9, 11, 1, 0, np.float32))\n"
       "import subprocess\n"
       "subprocess.run(['tiffcp', '-c', 'lzw:3', 'u.tif', 'f.tif'], check=True)",
       "unsupported sample format: IEEE floating point (32 bits, compression 5, predictor 3)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.write);
    ASSERT_EQ(python(dir, std::string(kFloatSamples) + c.write), "");
    EXPECT_EQ(run(page1, slurp(dir / "f.tif")), load_failed);
    expect_error_screen(c.message);
  }
  // libtiff's road refuses what its RGBA interface cannot decode, with its reason: signed
  // 64-bit integers on two pages.
  ASSERT_EQ(python(dir, "tifffile.imwrite('f.tif', np.zeros((2, 4, 5), np.int64))"), "");
  EXPECT_EQ(run(page1, slurp(dir / "f.tif")), load_failed);
  expect_error_screen("tiff reading error: Sorry, can not handle images with 64-bit samples");
}

TEST(Tiff, OneSampleLogLuvShowsTheLuminanceCurveItself) {
  if (!have_tifffile()) GTEST_SKIP() << "no python3-tifffile";
  DAX_NEED_TOOLS("tiffcp");
  tools::Scratch dir;
  // A grey ramp 0..1 with 0.239 at column 10, turned into LogL by libtiff.
  ASSERT_EQ(python(dir,
                   "r = np.linspace(0, 1, 64, dtype=np.float32).reshape(1, 64).repeat(3, 0)\n"
                   "r[:, 10] = 0.239\n"
                   "tifffile.imwrite('ramp.tif', r)"),
            "");
  ASSERT_EQ(tools::sh("tiffcp -c sgilog " + dir / "ramp.tif " + dir / "logl.tif"), "");
  ASSERT_EQ(run(page1, slurp(dir / "logl.tif")), load_loaded);
  ASSERT_EQ(image_xres, 64);
  EXPECT_NEAR(px(10, 1, 0), 0.211, 0.001);
  for (int x = 0; x < 64; x++) {
    const double y = x == 10 ? 0.239 : x / 63.0;
    const double shown = atan((y - 0.5) * 2) * 0.6 + 0.5;
    for (int c = 0; c < 3; c++) EXPECT_NEAR(px(x, 2, c), shown, 2e-3) << x << " " << c;
  }
}

// ---- Damage -------------------------------------------------------------------------------------

TEST(Tiff, DamagedFilesNeverCrash) {
  DAX_NEED_TOOLS("convert", "tiffcp");
  tools::Scratch dir;
  tools::write_netpbm(dir / "in.ppm", tools::picture(13, 9, false));
  const std::string in = dir / "in.ppm", out = dir / "d.tif", tmp = dir / "t.tif";
  const std::string commands[] = {
      "convert " + in + " -depth 16 -compress LZW -define tiff:rows-per-strip=3 " + out,
      "convert " + in + " -depth 16 -compress None -interlace Plane " + tmp +
          " && tiffcp -c lzw:2 " + tmp + " " + out,
      "convert " + in + " -depth 16 -colorspace Gray -compress RLE " + out,
      "convert " + in + " \\( " + in + " -negate \\) -depth 8 -compress LZW " + out,
      "convert " + in + " -colors 4 -type Palette -depth 2 -compress None " + out,
  };
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    ASSERT_EQ(tools::sh(command), "");
    DamageOptions opt;
    expect_survives_damage(place_file("d.tif", SourceFile{out}), {load_loaded, load_failed}, opt);
  }
  // Hand-built directories of the own road.
  expect_survives_damage(page1, tiff_file(true, grey16(3, 2, true, 9), image_tags(3, 2, 16, 1, 1)),
                         3, 0, 0, 300);
  Bytes row = grey16(4, 1, false, 65535);
  Bytes lzw = lzw_literal(row);
  expect_survives_damage(page1, tiff_file(false, lzw, image_tags(4, 1, 16, 1, 1, 5)), 5, 0, 0, 300);
  // Float samples, plain and LZW-coded.
  Bytes floats(3 * 2 * 8, 0x3F);
  std::vector<Tag> tags = image_tags(3, 2, 64, 1, 1);
  tags.push_back({339, kShort, {3}});
  expect_survives_damage(page1, tiff_file(true, floats, tags), 7, 0, 0, 300);
  tags[3] = {259, kShort, {5}};
  expect_survives_damage(page1, tiff_file(true, lzw_literal(floats), tags), 9, 0, 0, 300);
}

}  // namespace
}  // namespace dax
