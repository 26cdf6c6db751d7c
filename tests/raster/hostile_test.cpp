// Hostile raster files: small real files (made by ImageMagick where it writes the format, by hand
// where it does not) with one header field changed to claim far more than their data holds. Each
// opens in a child process with the memory guard set to 1 GB, as the viewer opens a file; it must
// end in time, take little memory and show the size it refused, or show what its data holds.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "core/content.h"
#include "support/guarded_open.h"
#include "support/reader_check.h"
#include "support/tools.h"

namespace dax {
namespace {

constexpr long kPeakLimitKb = kGuardedPeakKb;  // what an open may add to the process at its peak

void put16le(std::string& b, size_t at, unsigned v) {
  b[at] = static_cast<char>(v & 255), b[at + 1] = static_cast<char>(v >> 8 & 255);
}
void put16be(std::string& b, size_t at, unsigned v) {
  b[at] = static_cast<char>(v >> 8 & 255), b[at + 1] = static_cast<char>(v & 255);
}
void put32le(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = static_cast<char>(v >> (8 * i) & 255);
}
void put32be(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = static_cast<char>(v >> (24 - 8 * i) & 255);
}

// text with every `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// A small picture written by ImageMagick in the format the output name gives.
std::string magick(const std::string& dir, const std::string& options, const std::string& out) {
  std::string path = dir + "/src_" + out.substr(out.find(':') + 1);
  std::string target =
      out.find(':') == std::string::npos ? path : out.substr(0, out.find(':') + 1) + path;
  EXPECT_EQ(tools::sh("convert -size 8x8 gradient:red-blue " + options + " " + target), "");
  return tools::slurp(path);
}

// LZW data of about `bytes` bytes in 3-bit codes at first whose codes each spell a pixel more than
// the one before (each the entry it makes, as an encoder codes a run of one colour), then, the
// table full, its longest string again and again: data that spells thousands of pixels a byte.
std::string run_codes(size_t bytes) {
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  auto put = [&](int code, int size) {
    acc |= static_cast<uint32_t>(code) << bits;
    for (bits += size; bits >= 8; bits -= 8) out += static_cast<char>(acc & 255), acc >>= 8;
  };
  int size = 3, max_code = 6, max_size = 8;
  put(4, 3), put(0, 3);  // clear, 0
  while (out.size() < bytes) {
    put(max_code < 4096 ? max_code : 4095, size);
    if (max_code < 4096 && ++max_code >= max_size && max_size < 4096) max_size *= 2, size++;
  }
  put(5, size);
  if (bits > 0) out += static_cast<char>(acc & 255);
  return out;
}

// A GIF of a w x h screen holding one w x h image whose LZW data is run_codes(data) or, without
// data, a clear code, two pixels and the end code.
std::string gif(int w, int h, size_t data = 0) {
  std::string b = "GIF89a";
  b.append(7, '\0');
  put16le(b, 6, static_cast<unsigned>(w)), put16le(b, 8, static_cast<unsigned>(h));
  b[10] = static_cast<char>(0x80);  // a global map of two colours
  b += std::string("\xff\x00\x00\x00\x00\xff", 6);
  b += std::string("\x2c\0\0\0\0", 5) + std::string(4, '\0') + std::string(1, '\0');
  put16le(b, b.size() - 5, static_cast<unsigned>(w)),
      put16le(b, b.size() - 3, static_cast<unsigned>(h));
  b += '\x02';  // 3-bit codes: clear 4, end 5
  const std::string codes = data == 0 ? std::string("\x4c\x0a", 2) : run_codes(data);  // 4, 1, 1, 5
  for (size_t at = 0; at < codes.size(); at += 255) {
    const std::string block = codes.substr(at, 255);
    b += static_cast<char>(block.size()) + block;
  }
  b += '\0';
  b += ';';
  return b;
}

struct Case {
  const char* name;  // the file's name: its extension picks the reader
  std::function<std::string(const std::string& dir)> make;
  std::string screen;  // the error screen's text; empty when the picture is shown
  int w = 0, h = 0;    // the size shown when it is
};

TEST(HostileRaster, ClaimsBeyondTheDataAreRefusedOrBounded) {
  DAX_NEED_TOOLS("convert");
  const int S = 5792;  // 5792 x 5792 is just below 2^25 pixels
  const std::vector<Case> cases = {
      // A 20000 x 20000 frame on a 16 x 16 screen: the frame is cut to the screen.
      {"frame.gif",
       [](const std::string&) {
         std::string b = gif(20000, 20000);
         put16le(b, 6, 16), put16le(b, 8, 16);
         return b;
       },
       "", 16, 16},
      // A frame as large as its screen whose data paints a pixel: the row it paints.
      {"screen.gif", [](const std::string&) { return gif(60000, 60000); }, "", 60000, 1},
      {"bmp24.bmp",
       [](const std::string& d) {
         std::string b = magick(d, "", "bmp3:x.bmp");
         put32le(b, 18, 20000), put32le(b, 22, 20000);
         return b;
       },
       too_large_text(20000, 20000)},
      {"rle8.bmp",
       [](const std::string& d) {
         std::string b = magick(d, "-colors 16 -type palette -compress RLE", "bmp3:r.bmp");
         EXPECT_EQ(b[30], 1) << "not RLE8";
         put32le(b, 18, 20000), put32le(b, 22, 20000);
         return b;
       },
       too_large_text(20000, 20000)},
      {"grey.pgm",
       [](const std::string& d) {
         std::string b = magick(d, "-colorspace Gray", "g.pgm");
         return "P5\n20000 20000\n255\n" + b.substr(b.size() - 64);
       },
       too_large_text(20000, 20000)},
      {"colour.ppm",
       [](const std::string& d) {
         std::string b = magick(d, "", "c.ppm");
         return "P6\n20000 20000\n255\n" + b.substr(b.size() - 192);
       },
       too_large_text(20000, 20000)},
      {"bits.pbm",
       [](const std::string& d) {
         std::string b = magick(d, "-monochrome", "b.pbm");
         return "P4\n4000 4000\n" + b.substr(b.size() - 8);
       },
       too_large_text(4000, 4000)},
      {"tuple.pam",
       [](const std::string& d) {
         std::string b = magick(d, "", "t.pam");
         return replaced(replaced(b, "WIDTH 8\n", "WIDTH 20000\n"), "HEIGHT 8\n", "HEIGHT 20000\n");
       },
       too_large_text(20000, 20000)},
      {"float.pfm",
       [](const std::string& d) {
         std::string b = magick(d, "", "f.pfm");
         return replaced(b, "PF\n8 8\n", "PF\n20000 20000\n");
       },
       too_large_text(20000, 20000)},
      {"bitmap.xbm",
       [](const std::string& d) {
         std::string b = magick(d, "-monochrome", "x.xbm");
         return replaced(replaced(b, "_width 8\n", "_width 3000\n"), "_height 8\n",
                         "_height 3000\n");
       },
       too_large_text(3000, 3000)},
      {"halo.cut",
       [S](const std::string&) {
         std::string b(54, '\0');
         put16le(b, 0, S), put16le(b, 2, S);
         for (size_t at = 6; at + 6 <= b.size(); at += 6)
           b.replace(at, 6, std::string("\x04\x00\x84\x20\x00\x00", 6));
         return b;
       },
       too_large_text(S, S)},
      {"radiance.hdr",
       [S](const std::string& d) {
         std::string b = magick(d, "", "h.hdr");
         return replaced(b, "-Y 8 +X 8", "-Y " + std::to_string(S) + " +X " + std::to_string(S));
       },
       too_large_text(S, S)},
      {"paint.pcx",
       [S](const std::string& d) {
         std::string b = magick(d, "", "p.pcx");
         put16le(b, 8, S - 1), put16le(b, 10, S - 1);
         return b;
       },
       too_large_text(S, S)},
      {"targa.tga",
       [S](const std::string& d) {
         std::string b = magick(d, "-compress none", "t.tga");
         put16le(b, 12, S), put16le(b, 14, S);
         return b;
       },
       too_large_text(S, S)},
      {"targa_rle.tga",
       [S](const std::string& d) {
         std::string b = magick(d, "-compress RLE", "tr.tga");
         put16le(b, 12, S), put16le(b, 14, S);
         return b;
       },
       too_large_text(S, S)},
      {"sun.ras",
       [S](const std::string& d) {
         std::string b = magick(d, "", "s.ras");
         put32be(b, 4, S), put32be(b, 8, S);
         return b;
       },
       too_large_text(S, S)},
      {"irix.sgi",
       [S](const std::string& d) {
         std::string b = magick(d, "-compress RLE", "i.sgi");
         put16be(b, 6, S), put16be(b, 8, S);
         return b;
       },
       too_large_text(S, S)},
      {"sky.fits",
       [S](const std::string& d) {
         std::string b = magick(d, "-colorspace Gray", "s.fits");
         char card[21];
         snprintf(card, sizeof card, "%20d", S);
         const std::string eight = "                   8";
         return replaced(replaced(b, "NAXIS1  = " + eight, std::string("NAXIS1  = ") + card),
                         "NAXIS2  = " + eight, std::string("NAXIS2  = ") + card);
       },
       too_large_text(S, S)},
      {"film.cin",
       [S](const std::string&) {
         std::string b = tools::slurp(std::string(DAX_CORPUS) + "/cineon/oiio_checker.cin");
         put32be(b, 200, S), put32be(b, 204, S);
         return b;
       },
       too_large_text(S, S)},
      {"icon.ico",
       [S](const std::string& d) {
         std::string b = magick(d, "-colors 16", "i.ico");
         uint32_t at = static_cast<unsigned char>(b[18]) | static_cast<unsigned char>(b[19]) << 8;
         put32le(b, at + 4, S), put32le(b, at + 8, 2 * S);
         return b;
       },
       too_large_text(S, S)},
      {"gem.img",
       [S](const std::string&) {
         std::string b(40, '\x81');
         b.replace(0, 16, std::string(16, '\0'));
         put16be(b, 0, 1), put16be(b, 2, 8), put16be(b, 4, 1), put16be(b, 12, S), put16be(b, 14, S);
         return b;
       },
       too_large_text(S, S)},
  };
  const std::string dir = test_scratch().path;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = place_file(c.name, c.make(dir));
    GuardedOutcome o = open_guarded(path, c.screen);
    ASSERT_EQ(o.status, 0) << "the open did not end by itself";
    EXPECT_LT(o.peak_kb, kPeakLimitKb) << o.ms << " ms";
    if (c.screen.empty()) {
      EXPECT_EQ(o.error_screen, 0);
      EXPECT_EQ(o.w, c.w);
      EXPECT_EQ(o.h, c.h);
    } else {
      EXPECT_EQ(o.matches, 1) << "the error screen does not show \"" << c.screen << "\"\n"
                              << o.console;
    }
  }
}

// A screen and frame of 60000 x 60000 with data that spells them whole in 1.5 MB: the memory guard
// refuses them and says so on the error screen; the file does not fall back to the hex view.
TEST(HostileRaster, GifTooLargeForMemoryShowsTheErrorScreen) {
  GuardedOutcome o = open_guarded(place_file("big.gif", gif(60000, 60000, 1500000)));
  ASSERT_EQ(o.status, 0);
  EXPECT_EQ(o.error_screen, 1);
  EXPECT_EQ(o.kind, kind_image);
  EXPECT_LT(o.peak_kb, kPeakLimitKb);
}

// Junk between the blocks of a GIF: the first few bytes are named, then their count.
TEST(HostileRaster, GifJunkIsToldOnceWithItsCount) {
  DAX_NEED_TOOLS("convert");
  const std::string dir = test_scratch().path;
  std::string b = magick(dir, "-delay 10 \\( +clone -negate \\) -loop 0", "a.gif");
  ASSERT_EQ(b.back(), ';');
  b.insert(b.size() - 1, std::string(1000, 'x'));
  GuardedOutcome o = open_guarded(place_file("junk.gif", b));
  ASSERT_EQ(o.status, 0);
  EXPECT_EQ(o.w, 8);
  size_t lines = 0;
  for (size_t at = 0;
       (at = o.console.find("bogus character, ignoring (x)", at)) != std::string::npos; at++)
    lines++;
  EXPECT_EQ(lines, 5u) << o.console;
  EXPECT_NE(o.console.find("bogus characters ignored: 1000 in all"), std::string::npos)
      << o.console;
}

// An OpenEXR file whose first attribute claims 0x7F000000 bytes: refused before the library reads
// the header, with the attribute and its size named.
TEST(HostileRaster, ExrAttributeLargerThanTheFileIsRefused) {
  DAX_NEED_TOOLS("convert");
  const std::string dir = test_scratch().path;
  std::string b = magick(dir, "", "e.exr");
  ASSERT_GT(b.size(), 40u);
  size_t name_end = b.find('\0', 8), type_end = b.find('\0', name_end + 1);
  ASSERT_NE(type_end, std::string::npos);
  const std::string name = b.substr(8, name_end - 8);
  put32le(b, type_end + 1, 0x7F000000u);
  const size_t more = b.size() - (type_end + 5);
  GuardedOutcome o =
      open_guarded(place_file("attr.exr", b), "exr attribute \"" + name +
                                                  "\" claims 2130706432 bytes, the file has " +
                                                  std::to_string(more) + " more");
  ASSERT_EQ(o.status, 0);
  EXPECT_EQ(o.matches, 1) << o.console;
  EXPECT_LT(o.peak_kb, kPeakLimitKb);
}

}  // namespace
}  // namespace dax
