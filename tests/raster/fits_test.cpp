// FITS and Cineon files: hand-built headers for the keyword rules, files written by netpbm's
// pnmtofits against fitstopnm's decode, a Cineon file of another program against ImageMagick's
// decode, and damaged files.
#include "raster/fits.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/image.h"
#include "core/load_result.h"
#include "raster/cineon.h"
#include "support/reader_check.h"
#include "support/tools.h"

namespace dax {
namespace {

// A FITS header of the given cards (each padded to 80 characters), an END card and the padding
// to the block's end, then the data.
std::string fits(const std::vector<std::string>& cards, const std::string& data,
                 bool end_card = true) {
  std::string h;
  for (const std::string& c : cards) h += (c + std::string(80, ' ')).substr(0, 80);
  if (end_card) h += std::string("END") + std::string(77, ' ');
  h.resize((h.size() + 2879) / 2880 * 2880, ' ');
  return h + data;
}

std::string card(const char* key, const std::string& value) {
  std::string k = std::string(key) + std::string(8, ' ');
  return k.substr(0, 8) + "= " + std::string(20 - std::min<size_t>(20, value.size()), ' ') + value;
}

std::string be16s(std::initializer_list<int> v) {
  std::string s;
  for (int x : v) s += static_cast<char>((x >> 8) & 255), s += static_cast<char>(x & 255);
  return s;
}

std::string be_floats(std::initializer_list<float> v) {
  std::string s;
  for (float f : v) {
    uint32_t b;
    memcpy(&b, &f, 4);
    for (int i = 3; i >= 0; i--) s += static_cast<char>((b >> (8 * i)) & 255);
  }
  return s;
}

float px(int x, int y, int c) {
  return img_content[array4(image_xres, y, x) + c];
}

ProbeResult open(const std::string& name, const std::string& bytes) {
  return open_as_viewer(place_file(name, bytes));
}

TEST(Fits, KeywordsScaleTheSamples) {
  // Standard cards: "NAXIS   =" found through "NAXIS " and its '='; rows from the bottom.
  std::string f =
      fits({card("SIMPLE", "T"), card("BITPIX", "16"), card("NAXIS", "2"), card("NAXIS1", "2"),
            card("NAXIS2", "2"), card("BZERO", "10"), card("BSCALE", "2")},
           be16s({-1, 59, 123, -5}));
  ProbeResult r = open("a.fits", f);
  ASSERT_EQ(r.display_error, 0);
  ASSERT_EQ(image_xres, 2);
  // -1 x 2 + 10 = 8, shown as 8 / 256; 59 x 2 + 10 = 128 -> 0.5; 123 -> 1 (clamped); -5 -> 0.
  EXPECT_FLOAT_EQ(px(0, 1, 0), 8 / 256.0f);
  EXPECT_FLOAT_EQ(px(1, 1, 1), 0.5f);
  EXPECT_FLOAT_EQ(px(0, 0, 2), 1.0f);
  EXPECT_FLOAT_EQ(px(1, 0, 0), 0.0f);
  EXPECT_FLOAT_EQ(px(1, 0, 3), 1.0f);

  // A data range maps onto 0..1; a zero range is passed over, never divided by.
  f = fits({card("BITPIX", "16"), card("NAXIS", "2"), card("NAXIS1", "2"), card("NAXIS2", "1"),
            "DATAMIN =                  100", "DATAMAX =                  300"},
           be16s({200, 250}));
  open("range.fits", f);
  EXPECT_FLOAT_EQ(px(0, 0, 0), 0.5f);
  EXPECT_FLOAT_EQ(px(1, 0, 0), 0.75f);
  f = fits({card("BITPIX", "16"), card("NAXIS", "2"), card("NAXIS1", "1"), card("NAXIS2", "1"),
            "DATAMIN =                  100", "DATAMAX =                  100"},
           be16s({1}));
  open("zero.fits", f);
  EXPECT_TRUE(std::isfinite(px(0, 0, 0)));

  // Floating data is big-endian; the grey window is 0.4 .. 0.6, NaN the middle.
  f = fits({card("BITPIX", "-32"), card("NAXIS", "2"), card("NAXIS1", "4"), card("NAXIS2", "1")},
           be_floats({0.0f, 1.0f, 0.25f, NAN}));
  open("float.fits", f);
  EXPECT_FLOAT_EQ(px(0, 0, 0), 0.4f);
  EXPECT_FLOAT_EQ(px(1, 0, 0), 0.6f);
  EXPECT_FLOAT_EQ(px(2, 0, 0), 0.4f);
  EXPECT_FLOAT_EQ(px(3, 0, 0), 0.5f);

  // Three 8-bit planes, red, green, blue, each /256.
  f = fits({card("BITPIX", "8"), card("NAXIS", "3"), card("NAXIS1", "2"), card("NAXIS2", "1"),
            card("NAXIS3", "3")},
           std::string("\x10\x20\x30\x40\x50\x60", 6));
  open("planes.fits", f);
  EXPECT_FLOAT_EQ(px(0, 0, 0), 16 / 256.0f);
  EXPECT_FLOAT_EQ(px(1, 0, 0), 32 / 256.0f);
  EXPECT_FLOAT_EQ(px(0, 0, 1), 48 / 256.0f);
  EXPECT_FLOAT_EQ(px(1, 0, 2), 96 / 256.0f);
}

TEST(Fits, HeaderEndsAtTheRealEndCard) {
  // A keyword ending in END (BACKEND) does not end the header.
  std::string f = fits({card("BITPIX", "8"), card("NAXIS", "2"), card("NAXIS1", "1"),
                        card("NAXIS2", "1"), card("BACKEND", "'x'")},
                       "\x80");
  open("backend.fits", f);
  EXPECT_FLOAT_EQ(px(0, 0, 0), 0.5f);

  // A header of 36 cards: END is the first card of the second block, the data the block after.
  std::vector<std::string> cards = {card("BITPIX", "8"), card("NAXIS", "2"), card("NAXIS1", "1"),
                                    card("NAXIS2", "1")};
  while (cards.size() < 36) cards.push_back("COMMENT padding");
  f = fits(cards, "\x40");
  ASSERT_EQ(f.size(), 2u * 2880 + 1);
  open("long.fits", f);
  EXPECT_FLOAT_EQ(px(0, 0, 0), 0.25f);
}

TEST(Fits, BadHeadersShowTheirMessage) {
  struct Case {
    std::vector<std::string> cards;
    const char* message;
  } cases[] = {
      {{card("BITPIX", "8")}, "naxis=-1"},
      {{card("NAXIS", "1"), card("NAXIS1", "4")}, "naxis=1"},
      {{card("NAXIS", "5000")}, "naxis > 999"},
      {{card("NAXIS", "2"), card("NAXIS1", "4")}, "no naxis1 or naxis2 value found"},
      {{card("NAXIS", "2"), card("NAXIS1", "4"), card("NAXIS2", "0")}, "no data: 4 x 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    open("bad.fits", fits(c.cards, ""));
    expect_error_screen(c.message);
  }
}

TEST(Fits, FilesOfNetpbmMatchItsDecode) {
  DAX_NEED_TOOLS("pnmtofits", "fitstopnm");
  tools::Scratch dir;
  tools::Raster pic = tools::picture(31, 19, false);
  tools::Raster grey = pic;
  grey.n = 1, grey.v.clear();
  for (int y = 0; y < pic.h; y++)
    for (int x = 0; x < pic.w; x++) grey.v.push_back(pic.at(x, y, 1));
  tools::write_netpbm(dir / "in.pgm", grey);
  for (const char* opts : {"", " | pamdepth 4000"}) {
    SCOPED_TRACE(opts);
    std::string src = std::string("cat ") + dir / "in.pgm" + opts;
    ASSERT_EQ(tools::sh(src + " | pnmtofits > " + dir / "x.fits"), "");
    ASSERT_EQ(tools::sh("fitstopnm " + dir / "x.fits" + " > " + dir / "ref.pgm"), "");
    tools::Raster ref = tools::read_netpbm(dir / "ref.pgm");
    ASSERT_EQ(ref.w, 31);
    // 8-bit samples show as b / 256; 16-bit ones through the DATAMIN .. DATAMAX range netpbm
    // writes.
    Reference want{ref.w, ref.h, {}};
    for (int y = 0; y < ref.h; y++)
      for (int x = 0; x < ref.w; x++) {
        double v = ref.at(x, y, 0) / (ref.maxval <= 255 ? 256.0 : ref.maxval);
        want.rgba.insert(want.rgba.end(), {v, v, v, 1});
      }
    expect_matches(place_file("x.fits", tools::slurp(dir / "x.fits")), want, {1e-6});
  }
}

TEST(Fits, DamagedFilesNeverCrash) {
  std::string f = fits({card("BITPIX", "16"), card("NAXIS", "2"), card("NAXIS1", "3"),
                        card("NAXIS2", "2"), card("BZERO", "32768")},
                       be16s({1, 2, 3, 4, 5, 6}));
  DamageOptions opt;
  opt.every_prefix_up_to = 0;
  opt.sampled_prefixes = 60;
  expect_survives_damage(place_file("d.fits", f), {load_loaded}, opt);
}

// ---- Cineon -------------------------------------------------------------------------------------

std::string cineon(int bits, int w, int h, const std::string& data, int channels = 3,
                   int packing = 5) {
  std::string b(1024, '\0');
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 255);
  };
  put32(0, 0x802A5FD7), put32(4, 1024), put32(20, static_cast<uint32_t>(1024 + data.size()));
  b[193] = static_cast<char>(channels), b[198] = static_cast<char>(bits);
  put32(200, w), put32(204, h);
  b[681] = static_cast<char>(packing);
  return b + data;
}

TEST(Cineon, TenAndEightBitPixelsThroughTheFilmCurve) {
  open("a.cin", cineon(10, 2, 1, std::string("\xFF\xFF\xFF\xFC\x40\x00\x10\x00", 8)));
  ASSERT_EQ(display_error, 0);
  ASSERT_EQ(image_xres, 2);
  float full = powf(1023 / 1024.0f, 2.2f / 1.7f);
  EXPECT_NEAR(px(0, 0, 0), full, 1e-6);
  EXPECT_NEAR(px(0, 0, 2), full, 1e-6);
  // 0x40001000: R = 256, G = 1, B = 0.
  EXPECT_NEAR(px(1, 0, 0), powf(0.25f, 2.2f / 1.7f), 1e-6);
  EXPECT_NEAR(px(1, 0, 1), powf(1 / 1024.0f, 2.2f / 1.7f), 1e-7);
  EXPECT_EQ(px(1, 0, 2), 0.0f);
  EXPECT_EQ(px(1, 0, 3), 1.0f);

  open("b.cin", cineon(8, 1, 1, std::string("\x80\x40\x00", 3)));
  EXPECT_NEAR(px(0, 0, 0), powf(0.5f, 2.2f / 1.7f), 1e-6);

  // Other layouts stay on the "unsupported file format." screen.
  for (const std::string& f : {cineon(10, 1, 1, "abcd", 1), cineon(12, 1, 1, "abcd"),
                               cineon(10, 1, 1, "abcd", 3, 0), std::string("\x80\x2A\x5F", 3)}) {
    open("c.cin", f);
    expect_error_screen("unsupported file format.");
  }
}

TEST(Cineon, RealFileMatchesImageMagick) {
  DAX_NEED_TOOLS("convert");
  tools::Scratch dir;
  std::string in = place_file("checker.cin", SourceFile{"cineon/oiio_checker.cin"});
  ASSERT_EQ(tools::sh("convert " + in + " -depth 16 PAM:" + dir / "ref.pam"), "");
  tools::Raster ref = tools::read_netpbm(dir / "ref.pam");
  ASSERT_EQ(ref.w, 160);
  // ImageMagick gives the 10-bit code values; the viewer puts them through its film curve.
  Reference want{ref.w, ref.h, {}};
  for (int y = 0; y < ref.h; y++)
    for (int x = 0; x < ref.w; x++) {
      for (int c = 0; c < 3; c++) {
        double code = round(ref.at(x, y, c) * 1023.0 / 65535);
        want.rgba.push_back(code > 0 ? pow(code / 1024, 2.2 / 1.7) : 0);
      }
      want.rgba.push_back(1);
    }
  expect_matches(in, want, {1e-5});
  DamageOptions opt;
  opt.every_prefix_up_to = 0;
  expect_survives_damage(in, {load_loaded, load_failed}, opt);
}

}  // namespace
}  // namespace dax
