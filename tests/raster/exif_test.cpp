// The marker walk before decoding (JFIF density, IFD0 texts, orientation) and the GPS position
// and date of the EXIF segment.
#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <vector>

#include "raster/exif.h"
#include "raster/jpeg_fixture.h"

namespace dax {
namespace {

using namespace testjpeg;

// A JPEG whose first segments are the given APPn segments (then tables, frame and scan).
Bytes with_segments(const std::vector<std::pair<int, Bytes>>& segs) {
  Enc e;
  e.w = 16, e.h = 16, e.jfif = 0;
  e.markers = segs;
  return encode(e, pattern(16, 16, 3));
}

JpegWalk walk_of(const Bytes& jpg) {
  JpegWalk w;
  jpeg_marker_walk(jpg.data(), jpg.size(), &w);
  return w;
}

TEST(JpegWalkTest, JfifDensityDoublesRowsOrColumns) {
  struct Case {
    int major, minor, unit, x, y, rows, cols;
  } cases[] = {
      {1, 1, 1, 144, 72, 1, 0},  // twice as wide pixels: the picture becomes twice as tall
      {1, 2, 0, 72, 144, 0, 1}, {1, 1, 2, 300, 300, 0, 0},
      {1, 0, 1, 144, 72, 0, 0},  // JFIF 1.00: nothing
      {1, 1, 3, 144, 72, 0, 0},  // unknown unit
      {1, 1, 0, 0, 0, 0, 0},     // density not set: no aspect to apply
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "x" + std::to_string(c.y) + " v" + std::to_string(c.minor));
    JpegWalk w =
        walk_of(with_segments({{JPEG_APP0, jfif_segment(c.major, c.minor, c.unit, c.x, c.y)}}));
    EXPECT_EQ(w.double_rows, c.rows);
    EXPECT_EQ(w.double_columns, c.cols);
  }
}

TEST(JpegWalkTest, Ifd0Texts) {
  for (bool le : {true, false}) {
    SCOPED_TRACE(le ? "II" : "MM");
    const std::string desc(100, 'x');
    JpegWalk w = walk_of(with_segments(
        {{JPEG_APP0 + 1, exif_segment(le, {ascii(0x10E, desc), ascii(0x10F, "abc"),
                                           ascii(0x110, std::string(40, 'm')), ascii(0x131, ""),
                                           ascii(0x132, "2001:02:03 04:05:06")})}}));
    EXPECT_EQ(std::string(w.title), desc.substr(0, 47));
    EXPECT_STREQ(w.manufacturer, "abc");  // count 4: from the value field itself
    EXPECT_EQ(std::string(w.model), std::string(31, 'm'));
    EXPECT_STREQ(w.soft, "");
    EXPECT_STREQ(w.date_file, "2001:02:03 04:05:06");
    EXPECT_EQ(w.have_orientation, 0);
    EXPECT_EQ(w.orientation, 1);
  }
}

TEST(JpegWalkTest, WhatEndsTheEntriesOrTheWalk) {
  // An orientation outside 1..8 counts as 1 and ends the entries.
  JpegWalk w = walk_of(with_segments(
      {{JPEG_APP0 + 1, exif_segment(true, {short1(true, 0x112, 9), ascii(0x10F, "Make")})}}));
  EXPECT_EQ(w.orientation, 1);
  EXPECT_EQ(w.have_orientation, 1);
  EXPECT_STREQ(w.manufacturer, "");

  // The Exif sub-IFD pointer ends the entries.
  w = walk_of(with_segments(
      {{JPEG_APP0 + 1, exif_segment(true, {ascii(0x10F, "Make"), Tag{0x8769, 4, 1, {0, 0, 0, 0}},
                                           ascii(0x110, "Model")})}}));
  EXPECT_STREQ(w.manufacturer, "Make");
  EXPECT_STREQ(w.model, "");

  // At most 12 entries are read.
  std::vector<Tag> many;
  for (int i = 0; i < 12; i++) many.push_back(Tag{0x100 + i, 3, 1, {1, 0, 0, 0}});
  many.push_back(ascii(0x10F, "Late"));
  w = walk_of(with_segments({{JPEG_APP0 + 1, exif_segment(true, many)}}));
  EXPECT_STREQ(w.manufacturer, "");

  // XMP before the EXIF segment ends the walk.
  std::string xmp = "http://ns.adobe.com/xap/1.0/";
  Bytes xmp_seg(xmp.begin(), xmp.end());
  xmp_seg.push_back(0);
  w = walk_of(with_segments(
      {{JPEG_APP0 + 1, xmp_seg},
       {JPEG_APP0 + 1, exif_segment(true, {ascii(0x10F, "Make"), short1(true, 0x112, 6)})}}));
  EXPECT_STREQ(w.manufacturer, "");
  EXPECT_EQ(w.orientation, 1);

  // Known segments before it are passed over: a comment, a JFIF segment, a profile.
  w = walk_of(with_segments({{JPEG_COM, Bytes(30, 'c')},
                             {JPEG_APP0, jfif_segment(1, 1, 0, 1, 1)},
                             {JPEG_APP0 + 2, Bytes(50, 1)},
                             {JPEG_APP0 + 1, exif_segment(false, {short1(false, 0x112, 8)})}}));
  EXPECT_EQ(w.orientation, 8);
  // The position is the low byte of the value: the second byte of a big-endian SHORT.
  Bytes jpg = with_segments({{JPEG_APP0 + 1, exif_segment(false, {short1(false, 0x112, 3)})}});
  w = walk_of(jpg);
  ASSERT_GE(w.orientation_pos, 0);
  EXPECT_EQ(jpg[w.orientation_pos], 3);
  EXPECT_EQ(jpg[w.orientation_pos - 1], 0);

  // An unknown APPn segment ends the walk.
  w = walk_of(with_segments({{JPEG_APP0 + 3, Bytes(10, 0)},
                             {JPEG_APP0 + 1, exif_segment(true, {short1(true, 0x112, 6)})}}));
  EXPECT_EQ(w.orientation, 1);
}

TEST(JpegWalkTest, OffsetsOutsideTheSegmentAreNotRead) {
  Bytes seg = exif_segment(true, {ascii(0x10E, std::string(60, 't')), short1(true, 0x112, 5)});
  // The description's offset (value field of entry 0 at TIFF offset 8 + 2 + 8) points far away.
  seg[6 + 18] = 0xF0, seg[6 + 19] = 0xFF, seg[6 + 20] = 0xFF, seg[6 + 21] = 0x7F;
  JpegWalk w = walk_of(with_segments({{JPEG_APP0 + 1, seg}}));
  EXPECT_STREQ(w.title, "");
  EXPECT_EQ(w.orientation, 5);

  // IFD0 beyond the segment: nothing read, the walk goes on.
  seg = exif_segment(true, {short1(true, 0x112, 5)});
  seg[6 + 4] = 0xFF, seg[6 + 5] = 0xFF;
  w = walk_of(with_segments({{JPEG_APP0 + 1, seg}}));
  EXPECT_EQ(w.have_orientation, 0);

  // Cut-off data and random bytes: every read stays inside (the sanitizer watches).
  Bytes jpg =
      with_segments({{JPEG_APP0, jfif_segment(1, 1, 1, 144, 72)},
                     {JPEG_APP0 + 1,
                      exif_segment(false, {ascii(0x10E, "title text"), short1(false, 0x112, 6)})}});
  for (size_t n = 0; n < 200; n++) {
    Bytes part(jpg.begin(), jpg.begin() + n);
    walk_of(part);
  }
  unsigned seed = 7;
  for (int k = 0; k < 2000; k++) {
    Bytes bad(jpg.begin(), jpg.begin() + 160);
    for (int j = 0; j < 3; j++) {
      seed = seed * 1103515245 + 12345;
      bad[2 + (seed >> 8) % 158] = static_cast<unsigned char>(seed >> 24);
    }
    // Exactly sized copies so that a read past the end is caught.
    std::vector<unsigned char> exact(bad);
    walk_of(exact);
  }
}

TEST(ExifGpsTest, PositionAndDate) {
  for (bool le : {true, false}) {
    SCOPED_TRACE(le ? "II" : "MM");
    Bytes seg = exif_segment(le, {ascii(0x10F, "Make")}, {ascii(0x9003, "2009:03:19 12:30:40")},
                             {ascii(1, "N"), rationals(le, 2, {{39, 1}, {10, 1}, {3120, 100}}),
                              ascii(3, "W"), rationals(le, 4, {{120, 1}, {12, 1}, {3360, 100}})});
    ExifGps g;
    ASSERT_EQ(exif_parse_gps(seg.data() + 6, seg.size() - 6, &g), 0);
    ASSERT_EQ(g.has_latlon, 1);
    EXPECT_NEAR(g.latitude, 39 + 10 / 60.0 + 31.2 / 3600, 1e-9);
    EXPECT_NEAR(g.longitude, -(120 + 12 / 60.0 + 33.6 / 3600), 1e-9);
    EXPECT_STREQ(g.date_orig, "2009:03:19 12:30:40");
  }
}

TEST(ExifGpsTest, UnusablePositionsAreLeftOut) {
  const bool le = true;
  struct Case {
    const char* name;
    std::vector<Tag> gps;
  } cases[] = {
      {"latitude above 90",
       {rationals(le, 2, {{91, 1}, {0, 1}, {0, 1}}), rationals(le, 4, {{10, 1}, {0, 1}, {0, 1}})}},
      {"longitude above 180",
       {rationals(le, 2, {{10, 1}, {0, 1}, {0, 1}}),
        rationals(le, 4, {{180, 1}, {30, 1}, {0, 1}})}},
      {"zero denominator",
       {rationals(le, 2, {{10, 0}, {0, 1}, {0, 1}}), rationals(le, 4, {{10, 1}, {0, 1}, {0, 1}})}},
      {"no longitude", {rationals(le, 2, {{10, 1}, {0, 1}, {0, 1}})}},
      {"wrong type", {Tag{2, 4, 3, Bytes(12, 1)}, rationals(le, 4, {{10, 1}, {0, 1}, {0, 1}})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes seg = exif_segment(le, {ascii(0x10F, "Make")}, {}, c.gps);
    ExifGps g;
    exif_parse_gps(seg.data() + 6, seg.size() - 6, &g);
    EXPECT_EQ(g.has_latlon, 0);
  }
  // Damaged structures never read outside.
  Bytes seg = exif_segment(
      le, {ascii(0x10F, "Make")}, {ascii(0x9003, "2009:03:19 12:30:40")},
      {rationals(le, 2, {{1, 1}, {2, 1}, {3, 1}}), rationals(le, 4, {{4, 1}, {5, 1}, {6, 1}})});
  unsigned seed = 99;
  for (int k = 0; k < 3000; k++) {
    std::vector<unsigned char> bad(seg.begin() + 6, seg.end());
    for (int j = 0; j < 2; j++) {
      seed = seed * 1103515245 + 12345;
      bad[(seed >> 8) % bad.size()] = static_cast<unsigned char>(seed >> 24);
    }
    ExifGps g;
    exif_parse_gps(bad.data(), bad.size(), &g);
    if (g.has_latlon) {
      EXPECT_LE(fabs(g.latitude), 90.0);
      EXPECT_LE(fabs(g.longitude), 180.0);
    }
  }
}

TEST(ExifGpsTest, FromFiles) {
  ExifGps g;
  EXPECT_EQ(exif_read_gps_file(DAX_CORPUS "/jpeg/oiio_tahoe-gps.jpg", &g), 0);
  EXPECT_EQ(g.has_latlon, 1);
  EXPECT_NEAR(g.latitude, 39 + 18 / 60.0 + 24.40 / 3600, 1e-9);
  EXPECT_NEAR(g.longitude, -(120 + 20 / 60.0 + 6.25 / 3600), 1e-9);
  EXPECT_EQ(exif_read_gps_file("/nonexistent/file.jpg", &g), 1);
  EXPECT_EQ(g.has_latlon, 0);
  EXPECT_EQ(exif_read_gps_file(DAX_SOURCE_DIR "/CMakeLists.txt", &g), 1);
}

}  // namespace
}  // namespace dax
