// The GPS window's map without a display: decoding the built-in map (and damaged ones), the
// position, the ring and the zoom steps.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "app/gpsmap.h"
#include "app/info_data.h"
#include "raster/jpeg.h"
#include "raster/jpeg_fixture.h"

namespace dax {
namespace {

using testjpeg::Bytes;

struct Map {
  std::vector<unsigned char> px;
  bool ring(int x, int y) const {
    return at(x, y, 0) == 255 && at(x, y, 1) == 235 && at(x, y, 2) == 215;
  }
  bool grey(int x, int y) const {
    return at(x, y, 0) == kMapGrey && at(x, y, 1) == kMapGrey && at(x, y, 2) == kMapGrey;
  }
  int at(int x, int y, int c) const { return px[(static_cast<size_t>(y) * kMapW + x) * 3 + c]; }
};

// The map drawn at a zoom step for a position ("" for none).
Map draw(const char* lat, const char* lon, int zoom) {
  jpg_clear_metadata();
  snprintf(jpg_latitude, sizeof jpg_latitude, "%s", lat);
  snprintf(jpg_longitude, sizeof jpg_longitude, "%s", lon);
  gps_zoom_world = zoom;
  Map m;
  EXPECT_EQ(build_gps_map(), 0);
  if (gps_image) m.px.assign(gps_image, gps_image + kMapBytes);
  EXPECT_EQ(earth_gps_data, nullptr);  // the samples go once the map is drawn
  return m;
}

// The ring's pixels: their bounding box and centre.
struct Ring {
  int n = 0, x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
  double cx = 0, cy = 0;
};
Ring ring_of(const Map& m) {
  Ring r;
  for (int y = 0; y < kMapH; y++)
    for (int x = 0; x < kMapW; x++)
      if (m.ring(x, y)) {
        r.n++, r.cx += x, r.cy += y;
        r.x0 = std::min(r.x0, x), r.x1 = std::max(r.x1, x);
        r.y0 = std::min(r.y0, y), r.y1 = std::max(r.y1, y);
      }
  if (r.n) r.cx /= r.n, r.cy /= r.n;
  return r;
}

struct GpsMap : ::testing::Test {
  void TearDown() override {
    free(gps_image);
    gps_image = nullptr;
    gps_zoom_world = 0;
    jpg_clear_metadata();
  }
};

TEST_F(GpsMap, BuiltInMapDecodesAsLibjpegDoes) {
  unsigned char* samples = nullptr;
  ASSERT_EQ(decode_gps_map(earth_jpg, earth_jpg_len, &samples), 0);
  ASSERT_NE(samples, nullptr);
  int w = 0, h = 0, n = 0;
  Bytes ref =
      testjpeg::decode_ref(Bytes(earth_jpg, earth_jpg + earth_jpg_len), JCS_YCbCr, &w, &h, &n);
  ASSERT_EQ(w, kMapW);
  ASSERT_EQ(h, kMapH);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(memcmp(samples, ref.data(), kMapBytes), 0);
  free(samples);
}

TEST_F(GpsMap, PositionIsFiniteAndClamped) {
  struct Case {
    const char *lat, *lon;
    int known;
    double bx, by;
  };
  const Case cases[] = {
      {"0", "0", 1, 0.5, 0.5},    {"45", "-90", 1, 0.25, 0.25}, {"", "", 0, 0.5, 1},
      {"45", "", 0, 0.5, 1},      {"", "10", 0, 0.5, 1},        {"nan", "10", 0, 0.5, 1},
      {"10", "inf", 0, 0.5, 1},   {"100", "200", 1, 1.0, 0.0},  {"-1e300", "-400", 1, 0.0, 1.0},
      {"90", "180", 1, 1.0, 0.0},
  };
  for (const Case& c : cases) {
    double bx = -1, by = -1;
    EXPECT_EQ(gps_position(c.lat, c.lon, &bx, &by), c.known) << c.lat << " " << c.lon;
    EXPECT_DOUBLE_EQ(bx, c.bx) << c.lat << " " << c.lon;
    EXPECT_DOUBLE_EQ(by, c.by) << c.lat << " " << c.lon;
  }
}

TEST_F(GpsMap, RingAtThePositionAndMiddleOfTheBottomWithout) {
  Map m = draw("0", "0", 0);
  Ring r = ring_of(m);
  EXPECT_EQ(r.x0, 336);
  EXPECT_EQ(r.x1, 346);
  EXPECT_EQ(r.y0, 166);
  EXPECT_EQ(r.y1, 175);
  EXPECT_NEAR(r.cx, 341, 0.6);
  EXPECT_NEAR(r.cy, 170.5, 0.6);
  // The map is there: no grey, and the ocean west of Africa is blue.
  EXPECT_FALSE(m.grey(100, 100));
  EXPECT_GT(m.at(330, 170, 2), m.at(330, 170, 0));

  // No GPS: the ring's upper half stands at the bottom edge, the rest is cut off.
  r = ring_of(draw("", "", 0));
  EXPECT_GT(r.n, 10);
  EXPECT_EQ(r.y0, 336);
  EXPECT_EQ(r.y1, kMapH - 1);
  EXPECT_NEAR(r.cx, 341, 0.6);
}

TEST_F(GpsMap, ZoomMagnifiesAroundThePositionAndGreysBeyondTheMap) {
  Map z0 = draw("0", "0", 0), z1 = draw("0", "0", 1), z2 = draw("0", "0", 2);
  // The ring stays in the middle; one map pixel becomes g x g pixels.
  EXPECT_NEAR(ring_of(z1).cx, 341, 0.6);
  EXPECT_NEAR(ring_of(z2).cy, 170.5, 0.6);
  for (int c = 0; c < 3; c++) {
    EXPECT_EQ(z1.at(300, 100, c), z0.at((300 + 682 - 341) / 2, (100 + 342 - 170) / 2, c));
    EXPECT_EQ(z2.at(301, 100, c), z2.at(302, 100, c));
    EXPECT_EQ(z2.at(40, 40, c), z0.at((40 + 4 * 341 - 341) / 4, (40 + 4 * 171 - 170) / 4, c));
  }
  // Near the map's corner the magnified picture runs off it.
  Map edge = draw("85", "175", 2);
  EXPECT_TRUE(edge.grey(kMapW - 1, 0));
  EXPECT_TRUE(edge.grey(kMapW - 1, kMapH / 2));
  EXPECT_FALSE(edge.grey(0, kMapH - 1));
  EXPECT_FALSE(draw("85", "175", 0).grey(kMapW - 1, 0));
}

TEST_F(GpsMap, DamagedMapsAreRefusedWithoutReadingPastTheirEnd) {
  // Copies of the right size, so a read past the end is the sanitizer's to see.
  auto decode = [](const Bytes& b) {
    unsigned char* out = reinterpret_cast<unsigned char*>(1);
    std::vector<unsigned char> exact(b);
    int r = decode_gps_map(exact.empty() ? nullptr : exact.data(), exact.size(), &out);
    if (r == 0) {
      EXPECT_NE(out, nullptr);
    } else {
      EXPECT_EQ(out, nullptr);
    }
    free(out == reinterpret_cast<unsigned char*>(1) ? nullptr : out);
    return r;
  };
  Bytes map(earth_jpg, earth_jpg + earth_jpg_len);
  for (size_t cut :
       {size_t(0), size_t(1), size_t(2), size_t(100), map.size() / 2, map.size() - 2}) {
    SCOPED_TRACE(cut);
    Bytes part(map.begin(), map.begin() + cut);
    if (cut < 200) {
      EXPECT_EQ(decode(part), 1);
    } else {
      decode(part);  // the rows not reached are whatever the library made of the end
    }
  }
  Bytes noise(4000);
  for (size_t i = 0; i < noise.size(); i++) noise[i] = static_cast<unsigned char>(i * 7919 >> 3);
  EXPECT_EQ(decode(noise), 1);
  Bytes broken = map;
  for (size_t i = 600; i < broken.size(); i += 97) broken[i] ^= 0x5A;
  decode(broken);

  // Pictures of another size or kind than the map.
  testjpeg::Enc small;
  small.w = 64, small.h = 48;
  EXPECT_EQ(decode(testjpeg::encode(small, testjpeg::pattern(64, 48, 3))), 1);
  testjpeg::Enc grey;
  grey.w = kMapW, grey.h = kMapH, grey.comps = 1, grey.in = JCS_GRAYSCALE, grey.h_samp = 1,
  grey.v_samp = 1;
  EXPECT_EQ(decode(testjpeg::encode(grey, testjpeg::pattern(kMapW, kMapH, 1))), 1);
}

}  // namespace
}  // namespace dax
