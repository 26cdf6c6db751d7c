// Camera raw files: the memory stream LibRaw reads through, DNG files written by tifffile from a
// photograph laid out as a Bayer mosaic against LibRaw's own dcraw_emu, raw files whose image
// data was stripped (tests/data/raw), and damaged files.
#include "raster/camraw.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "core/image.h"
#include "core/load_result.h"
#include "support/reader_check.h"
#include "support/tools.h"

namespace dax {
namespace {

TEST(CamRaw, MemoryStreamReadsNeverFault) {
  const unsigned char data[] = {'a', 'b', '\n', 'c', 0, 'd', 'e', 'f'};
  MemoryStream s(data, sizeof data);
  char line[8];
  ASSERT_NE(s.gets(line, sizeof line), nullptr);
  EXPECT_STREQ(line, "ab\n");  // a line feed ends the line; the string is terminated
  ASSERT_NE(s.gets(line, sizeof line), nullptr);
  EXPECT_STREQ(line, "c");  // a zero byte ends it too
  ASSERT_NE(s.gets(line, 3), nullptr);
  EXPECT_STREQ(line, "de");  // at most n - 1 bytes
  EXPECT_EQ(s.tell(), 7);

  EXPECT_EQ(s.seek(0, SEEK_END), 1);  // the end itself is not inside
  EXPECT_EQ(s.tell(), 8);
  EXPECT_EQ(s.get_char(), -1);
  unsigned char out[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(s.read(out, 2, 3), 3);  // reported as filled
  for (unsigned char b : out) EXPECT_EQ(b, 0xFF);
  EXPECT_EQ(s.gets(line, sizeof line), nullptr);
  EXPECT_EQ(s.seek(-2, SEEK_END), 0);
  EXPECT_EQ(s.get_char(), 'e');
  s.seek(-5, SEEK_SET);
  EXPECT_EQ(s.tell(), -1);
  EXPECT_EQ(s.get_char(), -1);
  s.seek(4, SEEK_CUR);
  unsigned char two[2];
  EXPECT_EQ(s.read(two, 1, 2), 2);  // the byte before the start is 0xFF, then 'a'
  EXPECT_EQ(two[0], 0xFF);
  EXPECT_EQ(two[1], 'a');
  EXPECT_EQ(s.tell(), 0);  // moved by the one byte taken from the block
  const unsigned char numbers[] = {' ', '4', '2', ' ', 'x'};
  MemoryStream n(numbers, sizeof numbers);
  int v = 0;
  EXPECT_EQ(n.scanf_one("%d", &v), 1);
  EXPECT_EQ(v, 42);
  EXPECT_EQ(n.scanf_one("%d", &v), 0);
}

// A DNG of the test photograph with the given orientation, and dcraw_emu's decode of it with
// the reader's settings.
struct Dng {
  std::string path;
  tools::Raster ref;
};

Dng make_dng(const tools::Scratch& dir, const std::string& name, int orientation,
             const char* size = "96x64") {
  Dng d;
  d.path = dir / name;
  const std::string photo = dir / "photo.ppm";
  EXPECT_EQ(tools::sh(std::string("convert " DAX_SOURCE_DIR
                                  "/tests/data/jpeg/oiio_tahoe-gps.jpg -resize ") +
                      "96x64! -depth 16 " + photo),
            "");
  EXPECT_EQ(tools::sh("/usr/bin/python3 " DAX_SOURCE_DIR "/tests/raster/make_dng.py " + photo +
                      " " + d.path + " " + std::to_string(orientation)),
            "");
  EXPECT_EQ(tools::sh("dcraw_emu -q 3 -n 1 -6 " + d.path), "");
  d.ref = tools::read_netpbm(d.path + ".ppm");
  return d;
}

bool have_tifffile() {
  return tools::sh("/usr/bin/python3 -c 'import tifffile, numpy'").empty();
}

TEST(CamRaw, DngMatchesDcrawEmuUpright) {
  DAX_NEED_TOOLS("convert", "dcraw_emu");
  if (!have_tifffile()) GTEST_SKIP() << "no python3-tifffile";
  tools::Scratch dir;
  // Orientation 1, and 90, 180 and 270 degrees (6, 3, 8): the picture comes out upright, as
  // dcraw_emu turns it.
  for (int orientation : {1, 6, 3, 8}) {
    SCOPED_TRACE(orientation);
    Dng d = make_dng(dir, "o" + std::to_string(orientation) + ".dng", orientation);
    ASSERT_FALSE(d.ref.empty());
    EXPECT_EQ(d.ref.w, orientation == 6 || orientation == 8 ? 64 : 96);
    Reference want;
    want.w = d.ref.w, want.h = d.ref.h;
    for (int y = 0; y < d.ref.h; y++)
      for (int x = 0; x < d.ref.w; x++) {
        for (int c = 0; c < 3; c++) want.rgba.push_back(d.ref.at(x, y, c) / 65536.0);
        want.rgba.push_back(1.0);
      }
    Match m = expect_matches(d.path, want, {1e-6});
    EXPECT_EQ(m.opened.load_result, 0);
  }
}

TEST(CamRaw, StrippedFilesFailCleanly) {
  // Headers and metadata of real cameras without their image data: LibRaw refuses some; the
  // others decode their missing data as 0xFF bytes (reads past the end never fault).
  for (const char* name : {"exiftool_CanonRaw.cr2", "exiftool_DNG.dng", "exiftool_FujiFilm.raf",
                           "exiftool_Nikon.nef", "exiftool_Panasonic.rw2"}) {
    SCOPED_TRACE(name);
    const std::string path = place_file(name, SourceFile{std::string("raw/") + name});
    testing::internal::CaptureStderr();
    ProbeResult r = open_as_viewer(path);
    const std::string err = testing::internal::GetCapturedStderr();
    if (r.load_result == load_failed && !r.display_error) {
      EXPECT_NE(err.find("Cannot decode file " + path), std::string::npos) << err;
    }
  }
  // Not a raw file at all: the message with its path, the previous picture unchanged.
  const std::string jpg = place_file("before.jpg", SourceFile{"jpeg/oiio_tahoe-gps.jpg"});
  ASSERT_EQ(open_as_viewer(jpg).exit_code, 0);
  const int w = image_xres;
  const std::string fake = place_file("x.nef", std::string(4000, 'q'));
  testing::internal::CaptureStderr();
  ProbeResult r = open_as_viewer(fake);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Cannot decode file " + fake),
            std::string::npos);
  EXPECT_EQ(r.load_result, load_failed);
  EXPECT_EQ(image_xres, w);
}

TEST(CamRaw, DamagedFilesNeverCrash) {
  DAX_NEED_TOOLS("convert", "dcraw_emu");
  if (!have_tifffile()) GTEST_SKIP() << "no python3-tifffile";
  tools::Scratch dir;
  // Small and few: every damaged open runs LibRaw's whole pipeline under the sanitizers.
  Dng d = make_dng(dir, "d.dng", 1, "24x16");
  DamageOptions opt;
  opt.every_prefix_up_to = 0;
  opt.sampled_prefixes = 12;
  opt.changed_copies = 24;
  expect_survives_damage(d.path, {load_loaded, load_failed}, opt);
}

}  // namespace
}  // namespace dax
