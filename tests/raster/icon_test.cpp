// ICO, CUR and icns files: hand-built directories and bitmaps for the decoding
// rules, files written by ImageMagick against its own decode, real icns files
// against their PNG entry, and damaged files.
#include "raster/icon.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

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

void le32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; i++) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// A bitmap entry's data: the 40-byte header, the table, colour rows and mask
// rows as given.
Bytes bitmap(int w, int stored_h, int bits, const Bytes& table, const Bytes& rows,
             uint32_t size_field = 0) {
  Bytes b;
  le32(b, 40), le32(b, w), le32(b, stored_h);
  le16(b, 1), le16(b, bits);
  le32(b, 0), le32(b, size_field);
  b.resize(40, 0);
  b.insert(b.end(), table.begin(), table.end());
  b.insert(b.end(), rows.begin(), rows.end());
  return b;
}

struct DirEntry {
  int width, colours, dir_bits;
  Bytes data;
  int reserved = 0;
};

// An ICO (type 1) or CUR (type 2) file of the entries, their data in order
// behind the directory.
Bytes ico(const std::vector<DirEntry>& entries, int type = 1) {
  Bytes b;
  le16(b, 0), le16(b, type), le16(b, static_cast<unsigned>(entries.size()));
  uint32_t at = static_cast<uint32_t>(6 + 16 * entries.size());
  for (const DirEntry& e : entries) {
    b.push_back(static_cast<unsigned char>(e.width)), b.push_back(0);
    b.push_back(static_cast<unsigned char>(e.colours));
    b.push_back(static_cast<unsigned char>(e.reserved));
    le16(b, 1), le16(b, e.dir_bits);
    le32(b, static_cast<uint32_t>(e.data.size())), le32(b, at);
    at += static_cast<uint32_t>(e.data.size());
  }
  for (const DirEntry& e : entries) b.insert(b.end(), e.data.begin(), e.data.end());
  return b;
}

void expect_rgba(int x, int y, float r, float g, float b, float a) {
  EXPECT_NEAR(px(x, y, 0), r, 1e-6) << x << "," << y;
  EXPECT_NEAR(px(x, y, 1), g, 1e-6) << x << "," << y;
  EXPECT_NEAR(px(x, y, 2), b, 1e-6) << x << "," << y;
  EXPECT_NEAR(px(x, y, 3), a, 1e-6) << x << "," << y;
}

// A 24-bit 2 x 2 bitmap whose pixels are all (r, 0, 0), with a mask that leaves
// them opaque.
Bytes red_bitmap(int r, uint32_t size_field) {
  Bytes rows;
  for (int y = 0; y < 2; y++)
    rows.insert(rows.end(),
                {0, 0, static_cast<unsigned char>(r), 0, 0, static_cast<unsigned char>(r), 0, 0});
  for (int y = 0; y < 2; y++) rows.insert(rows.end(), {0, 0, 0, 0});
  return bitmap(2, 4, 24, {}, rows, size_field);
}

TEST(Ico, EntryChoice) {
  struct Case {
    const char* what;
    std::vector<DirEntry> entries;
    int chosen;
  } cases[] = {
      {"larger key", {{16, 0, 24, red_bitmap(10, 100)}, {16, 0, 24, red_bitmap(20, 200)}}, 1},
      {"smaller key, wider",
       {{16, 0, 24, red_bitmap(10, 200)}, {32, 0, 24, red_bitmap(20, 100)}},
       1},
      {"width 0 is 256", {{0, 0, 24, red_bitmap(10, 100)}, {255, 0, 24, red_bitmap(20, 100)}}, 0},
      {"more colours", {{16, 16, 24, red_bitmap(10, 100)}, {16, 0, 24, red_bitmap(20, 100)}}, 1},
      {"all equal", {{16, 16, 24, red_bitmap(10, 100)}, {16, 16, 24, red_bitmap(20, 100)}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(run(load_ico, ico(c.entries)), load_loaded);
    ASSERT_EQ(display_error, 0);
    EXPECT_FLOAT_EQ(px(1, 1, 0), (c.chosen ? 20 : 10) / 255.0f);
  }
  // An entry whose data lies past the end takes no part in the choice.
  Bytes f = ico({{16, 0, 24, red_bitmap(10, 100)}, {16, 0, 24, red_bitmap(20, 900)}});
  put32(f, 6 + 16 + 12, 100000);
  ASSERT_EQ(run(load_ico, f), load_loaded);
  EXPECT_FLOAT_EQ(px(0, 0, 0), 10 / 255.0f);
}

TEST(Ico, BitmapDecoding) {
  // 4 bits: high nibble first, the table's colours, bottom row first; mask bits
  // clear pixels.
  Bytes table16;
  for (int i = 0; i < 16; i++)
    table16.insert(table16.end(), {static_cast<unsigned char>(i), static_cast<unsigned char>(i * 2),
                                   static_cast<unsigned char>(i * 3), 0});
  Bytes rows = {0x12, 0, 0, 0, 0x34, 0, 0, 0,   // colour rows (bottom, top)
                0x40, 0, 0, 0, 0x00, 0, 0, 0};  // mask: bottom-right pixel transparent
  ASSERT_EQ(run(load_ico, ico({{2, 16, 4, bitmap(2, 4, 4, table16, rows)}})), load_loaded);
  ASSERT_EQ(image_xres, 2);
  ASSERT_EQ(image_yres, 2);
  expect_rgba(0, 1, 3 / 255.0f, 2 / 255.0f, 1 / 255.0f, 1);
  expect_rgba(1, 1, 6 / 255.0f, 4 / 255.0f, 2 / 255.0f, 0);
  expect_rgba(0, 0, 9 / 255.0f, 6 / 255.0f, 3 / 255.0f, 1);

  // 1 bit through its table; a cursor's directory says nothing of the bit
  // count.
  Bytes table2 = {0, 0, 0, 0, 255, 255, 255, 0};
  Bytes mono = {0x80, 0, 0, 0, 0x40, 0, 0, 0};
  ASSERT_EQ(run(load_ico, ico({{8, 2, 0, bitmap(8, 2, 1, table2, mono)}}, 2)), load_loaded);
  ASSERT_EQ(image_yres, 1);
  expect_rgba(0, 0, 1, 1, 1, 1);
  expect_rgba(1, 0, 0, 0, 0, 0);

  // 32 bits keeps its own alpha whatever the mask says, also in a cursor.
  Bytes bgra = {10, 20, 30, 51, 0xFF, 0, 0, 0};
  for (int type : {1, 2}) {
    ASSERT_EQ(run(load_ico, ico({{1, 0, 32, bitmap(1, 2, 32, {}, bgra)}}, type)), load_loaded);
    expect_rgba(0, 0, 30 / 255.0f, 20 / 255.0f, 10 / 255.0f, 0.2f);
  }
  // The header's bit count decides, not the directory's: 24 bits under a
  // directory that says 0.
  Bytes bgr = {10, 20, 30, 0, 0, 0, 0, 0};
  ASSERT_EQ(run(load_ico, ico({{1, 0, 0, bitmap(1, 2, 24, {}, bgr)}})), load_loaded);
  expect_rgba(0, 0, 30 / 255.0f, 20 / 255.0f, 10 / 255.0f, 1);

  // The image height is the stored height less the mask: 32 x 64 gives 32 x 32,
  // 32 x 32 gives 32 x 16.
  for (int stored : {64, 32}) {
    ASSERT_EQ(
        run(load_ico, ico({{32, 0, 32, bitmap(32, stored, 32, {}, Bytes(32 * stored * 4, 9))}})),
        load_loaded);
    EXPECT_EQ(image_xres, 32);
    EXPECT_EQ(image_yres, stored / 2);
  }
  // Data that ends early: the rows not reached keep the fill colour.
  Bytes cut = ico({{2, 0, 24, bitmap(2, 4, 24, {}, {1, 2, 3})}});
  ASSERT_EQ(run(load_ico, cut), load_loaded);
  expect_rgba(0, 1, 3 / 255.0f, 2 / 255.0f, 1 / 255.0f, 1);
  expect_rgba(1, 0, 0.3f, 0.35f, 0.4f, 1);
}

TEST(Ico, Refusals) {
  Bytes good = ico({{1, 0, 24, bitmap(1, 2, 24, {}, Bytes(8, 0))}});
  auto with = [&](size_t at, unsigned v, int bytes) {
    Bytes b = good;
    for (int i = 0; i < bytes; i++) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
    return b;
  };
  const size_t hdr = 22;
  struct Case {
    Bytes file;
    const char* text;
  } cases[] = {
      {with(0, 7, 2), "ico: file type must be 0, value is 7"},
      {with(2, 3, 2), "expected resource type: 1 (icons) or 2 (cursors)"},
      {with(4, 0, 2), "wrong number of images"},
      {with(hdr, 64, 4), "info header is 64"},
      {with(hdr, 12, 4), "info header is 12"},
      {with(hdr, 108, 4), "size of info header not 40"},
      {with(hdr + 12, 2, 2), "number of planes not 1"},
      {with(hdr + 16, 1, 4), "compression not supported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(run(load_ico, c.file), load_loaded);
    expect_error_screen(c.text);
  }
  // An image that cannot be had goes back to the dispatch.
  EXPECT_EQ(run(load_ico, with(hdr + 4, 0, 4)), load_failed);
}

// A small RGBA PNG written by ImageMagick, and ImageMagick's decode of it.
Bytes magick_png(const tools::Scratch& dir, tools::Raster* ref) {
  tools::write_netpbm(dir / "p.pam", tools::picture(9, 7, true));
  EXPECT_EQ(tools::sh("convert " + dir / "p.pam" + " PNG64:" + dir / "p.png"), "");
  *ref = tools::read_png(dir / "p.png");
  return slurp(dir / "p.png");
}

void expect_png(const tools::Raster& ref) {
  ASSERT_EQ(image_xres, ref.w);
  ASSERT_EQ(image_yres, ref.h);
  int bad = 0;
  for (int y = 0; y < ref.h; y++)
    for (int x = 0; x < ref.w; x++)
      for (int c = 0; c < 4; c++)
        if (fabs(px(x, y, c) - ref.unit(x, y, c)) > 1e-6) bad++;
  EXPECT_EQ(bad, 0);
}

TEST(Ico, PngEntries) {
  DAX_NEED_TOOLS("convert");
  tools::Scratch dir;
  tools::Raster ref;
  Bytes png = magick_png(dir, &ref);
  ASSERT_EQ(ref.n, 4);
  // A PNG within the first 400 bytes decides the file, whatever the directory
  // chooses.
  ASSERT_EQ(run(load_ico, ico({{1, 0, 24, red_bitmap(10, 9999)}, {9, 0, 32, png}})), load_loaded);
  expect_png(ref);
  // Further on it is shown only when it is the chosen entry.
  Bytes pad(500, 0);
  Bytes far = ico({{255, 0, 24, red_bitmap(10, 0xFFFFFFFF)}, {1, 1, 32, pad}, {9, 0, 32, png}});
  ASSERT_EQ(run(load_ico, far), load_loaded);
  EXPECT_EQ(image_xres, 2);
  Bytes chosen = ico({{1, 0, 24, red_bitmap(10, 1)}, {9, 0, 32, pad}, {255, 0, 32, png}});
  ASSERT_EQ(run(load_ico, chosen), load_loaded);
  expect_png(ref);
  // A PNG that does not decode leaves the view as it was and counts as handled.
  Bytes broken = png;
  broken.resize(60);
  int w = image_xres;
  ASSERT_EQ(run(load_ico, ico({{9, 0, 32, broken}})), load_loaded);
  EXPECT_EQ(image_xres, w);
  EXPECT_EQ(display_error, 0);
}

TEST(Ico, ImageMagickFilesMatchItsDecode) {
  DAX_NEED_TOOLS("convert");
  tools::Scratch dir;
  tools::write_netpbm(dir / "rgba.pam", tools::picture(37, 23, true));
  tools::write_netpbm(dir / "rgb.ppm", tools::picture(37, 23, false));
  struct Case {
    const char* name;
    std::string command;
    const char* pick;  // the entry ImageMagick decodes for reference
  } cases[] = {
      {"32.ico", "convert " + dir / "rgba.pam" + " ", ""},
      {"8.ico", "convert " + dir / "rgb.ppm" + " -colors 200 -type Palette ", ""},
      {"4.ico", "convert " + dir / "rgb.ppm" + " -colors 16 -type Palette ", ""},
      {"1.ico", "convert " + dir / "rgb.ppm" + " -colors 2 -type Palette ", ""},
      {"png.ico", "convert " + dir / "rgba.pam" + " -resize 256x256! ", ""},
      {"sizes.ico", "convert " + dir / "rgba.pam" + " -define icon:auto-resize=16,48,32 ", "[1]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir / c.name;
    ASSERT_EQ(tools::sh(c.command + path), "");
    ASSERT_EQ(tools::sh("convert '" + path + c.pick + "' -depth 16 PAM:" + dir / "ref.pam"), "");
    tools::Raster r = tools::read_netpbm(dir / "ref.pam");
    ASSERT_FALSE(r.empty());
    Reference want;
    want.w = r.w, want.h = r.h;
    for (int y = 0; y < r.h; y++)
      for (int x = 0; x < r.w; x++)
        for (int k = 0; k < 4; k++)
          want.rgba.push_back(k < 3                    ? r.unit(x, y, r.n >= 3 ? k : 0)
                              : (r.n == 2 || r.n == 4) ? r.unit(x, y, r.n - 1)
                                                       : 1.0);
    expect_matches(place_file(c.name, tools::slurp(path)), want, {0.6 / 255});
  }
}

// ---- icns -----------------------------------------------------------------------------------

Bytes icns(const char* type, const Bytes& data) {
  Bytes b = {'i', 'c', 'n', 's', 0, 0, 0, 0};
  for (int i = 0; i < 4; i++) b.push_back(static_cast<unsigned char>(type[i]));
  be32(b, static_cast<unsigned>(data.size() + 8));
  b.insert(b.end(), data.begin(), data.end());
  uint32_t n = static_cast<uint32_t>(b.size());
  for (int i = 0; i < 4; i++) b[4 + i] = static_cast<unsigned char>(n >> (24 - 8 * i));
  return b;
}

TEST(Icns, It32RunLengthChannels) {
  for (bool four_zeros : {false, true}) {
    SCOPED_TRACE(four_zeros);
    Bytes d;
    if (four_zeros) d.insert(d.end(), {0, 0, 0, 0});
    // Red: two literals (7, 8), then runs of 130; the last overruns the channel and is cut.
    d.insert(d.end(), {1, 7, 8});
    for (int i = 0; i < 125; i++) d.insert(d.end(), {255, 100});
    d.insert(d.end(), {255, 101, 255, 101});
    // Green and blue: 126 runs of 130 and one of 4 fill the channel exactly.
    for (int c = 0; c < 2; c++) {
      unsigned char v = static_cast<unsigned char>(40 + c);
      for (int i = 0; i < 126; i++) d.insert(d.end(), {255, v});
      d.insert(d.end(), {129, v});
    }
    Bytes mask(8, 'm');
    mask.resize(8 + 128 * 128, 51);
    d.insert(d.end(), mask.begin(), mask.end());
    ASSERT_EQ(run(load_icns, icns("it32", d)), load_loaded);
    ASSERT_EQ(image_xres, 128);
    ASSERT_EQ(image_yres, 128);
    expect_rgba(0, 0, 7 / 255.0f, 40 / 255.0f, 41 / 255.0f, 0.2f);
    expect_rgba(1, 0, 8 / 255.0f, 40 / 255.0f, 41 / 255.0f, 0.2f);
    expect_rgba(127, 127, 101 / 255.0f, 40 / 255.0f, 41 / 255.0f, 0.2f);
  }
}

TEST(Icns, FirstElementDecides) {
  struct Case {
    Bytes file;
    int result;
    const char* text;  // the error screen, or null
  } cases[] = {
      {icns("ics#", Bytes(64, 0)), load_loaded, "format ics# not supported!"},
      {icns("ic07", Bytes(64, 0)), load_loaded, "icns: ic07 not supported."},
      {icns("TOC ", Bytes(64, 0)), load_loaded, "--> icns: TOC not supported."},
      // The JPEG 2000 picture of an h8mk file comes from its decoder, whose error screen stays.
      {icns("h8mk", Bytes(2600, 0)), load_loaded,
       "ERROR -> j2k_to_image: failed to decode image!\n"},
      {Bytes(19, 'i'), load_failed, nullptr},
      {[] {
         Bytes b = icns("it32", Bytes(64, 0));
         b[7]++;  // a length beyond the file
         return b;
       }(),
       load_failed, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "refused");
    EXPECT_EQ(run(load_icns, c.file), c.result);
    if (c.text) expect_error_screen(c.text);
  }
}

// Real icns files: the first element is a table of contents, and the first PNG
// stream is shown.
TEST(Icns, RealFilesShowTheirFirstPng) {
  for (const char* name : {"pillow2_it32_ic08_ic09.icns"}) {
    SCOPED_TRACE(name);
    std::string path = std::string(DAX_CORPUS "/icns/") + name;
    Bytes file = slurp(path);
    ASSERT_FALSE(file.empty());
    size_t at = 21;
    while (at + 4 <= file.size() && memcmp(&file[at], "\x89PNG", 4) != 0) at++;
    ASSERT_LT(at + 4, file.size());
    tools::Scratch dir;
    std::string png = dir.file("first.png", std::string(file.begin() + at, file.end()));
    tools::Raster ref = tools::read_png(png);
    if (ref.empty()) {
      ASSERT_EQ(tools::sh("convert " + png + " -depth 16 PAM:" + dir / "ref.pam"), "");
      ref = tools::read_netpbm(dir / "ref.pam");
    }
    ASSERT_GE(ref.n, 3);
    ASSERT_EQ(run(load_icns, file), load_loaded);
    expect_png(ref);
  }
}

TEST(IconFiles, DamagedFilesNeverCrash) {
  Bytes table16;
  for (int i = 0; i < 16; i++)
    table16.insert(table16.end(), {static_cast<unsigned char>(i * 9), 3, 200, 0});
  Bytes rows(8 * 5 + 4 * 5, 0x5A);
  Bytes icon = ico({{9, 16, 4, bitmap(9, 10, 4, table16, rows)}, {2, 0, 24, red_bitmap(10, 1)}});
  expect_survives_damage(place_file("damage.ico", std::string(icon.begin(), icon.end())),
                         {load_loaded, load_failed});
  Bytes d = {3, 1, 2, 3, 4, 200, 9};
  d.resize(400, 0x81);
  expect_survives_damage(place_file("damage.icns",
                                    [&] {
                                      Bytes b = icns("it32", d);
                                      return std::string(b.begin(), b.end());
                                    }()),
                         {load_loaded, load_failed});
}

}  // namespace
}  // namespace dax
