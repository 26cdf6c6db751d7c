// The reduced copy of a big JPEG that the window shows first: its scale for the view, its
// orientation against the full reader's picture, the kinds it leaves to the full open, and damaged
// data.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <random>
#include <vector>

#include "core/image.h"
#include "core/load_result.h"
#include "platform/memory.h"
#include "raster/jpeg_fixture.h"
#include "raster/jpeg_reduced.h"
#include "support/reader_check.h"
#include "support/tools.h"

namespace dax {
namespace {

using namespace testjpeg;

std::function<bool(int*, int*)> view_of(int w, int h) {
  return [w, h](int* vw, int* vh) {
    *vw = w, *vh = h;
    return true;
  };
}

// Four flat quarters: red, green / blue, white.
Bytes quarters(int w, int h) {
  Bytes px(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      unsigned char* p = &px[(static_cast<size_t>(y) * w + x) * 3];
      int q = (y >= h / 2) * 2 + (x >= w / 2);
      const unsigned char c[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
      p[0] = c[q][0], p[1] = c[q][1], p[2] = c[q][2];
    }
  return px;
}

TEST(JpegReduced, TheScaleIsTheStrongestThatStillCoversTheFittedSize) {
  Enc e;
  e.w = 3000, e.h = 2000;
  const Bytes jpg = encode(e, pattern(e.w, e.h, 3));
  struct Case {
    int vw, vh;  // view
    int w, h;    // the copy
  } cases[] = {
      {800, 500, 750, 500},      // fitted at 25 %: a quarter
      {1500, 1000, 1500, 1000},  // at 50 %: a half
      {1100, 800, 1125, 750},    // at a third: three eighths
      {300, 200, 375, 250},      // at 10 %: an eighth is the strongest there is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vw);
    ReducedPicture p;
    ASSERT_TRUE(jpeg_decode_reduced(jpg.data(), jpg.size(), view_of(c.vw, c.vh), &p));
    EXPECT_EQ(p.full_w, 3000);
    EXPECT_EQ(p.full_h, 2000);
    EXPECT_EQ(p.w, c.w);
    EXPECT_EQ(p.h, c.h);
    EXPECT_EQ(p.rgb.size(), static_cast<size_t>(p.w) * p.h * 3);
    int fw, fh;
    reduced_fit_size(3000, 2000, c.vw, c.vh, &fw, &fh);
    EXPECT_GE(p.w, fw);
    EXPECT_GE(p.h, fh);
  }
}

TEST(JpegReduced, EveryOrientationShowsAsTheFullReaderStoresIt) {
  const int w = 512, h = 256;
  for (int o = 1; o <= 8; o++) {
    SCOPED_TRACE(o);
    Enc e;
    e.w = w, e.h = h, e.jfif = 0;
    e.markers.push_back({JPEG_APP0 + 1, exif_segment(true, {short1(true, 0x112, o)})});
    const Bytes jpg = encode(e, quarters(w, h));
    ReducedPicture p;
    ASSERT_TRUE(jpeg_decode_reduced(jpg.data(), jpg.size(), view_of(100, 100), &p));
    ASSERT_EQ(load_bytes(jpg), load_loaded);
    ASSERT_EQ(p.full_w, image_xres);
    ASSERT_EQ(p.full_h, image_yres);
    ASSERT_LT(p.w, p.full_w);
    // The middle of each quarter of the shown picture, in the copy and in the full image.
    for (int qy = 0; qy < 2; qy++)
      for (int qx = 0; qx < 2; qx++) {
        int cx = (2 * qx + 1) * p.w / 4, cy = (2 * qy + 1) * p.h / 4;
        int fx = (2 * qx + 1) * image_xres / 4, fy = (2 * qy + 1) * image_yres / 4;
        for (int c = 0; c < 3; c++)
          EXPECT_NEAR(p.rgb[(static_cast<size_t>(cy) * p.w + cx) * 3 + c] / 255.0, px(fx, fy, c),
                      0.05)
              << "quarter " << qx << "," << qy << " channel " << c;
      }
  }
}

TEST(JpegReduced, GreyPicturesGiveGreyCopies) {
  Enc e;
  e.w = 800, e.h = 600, e.comps = 1, e.in = JCS_GRAYSCALE;
  const Bytes jpg = encode(e, flat(e.w, e.h, 1, {90}));
  ReducedPicture p;
  ASSERT_TRUE(jpeg_decode_reduced(jpg.data(), jpg.size(), view_of(200, 150), &p));
  ASSERT_EQ(p.w, 200);
  for (size_t i = 0; i < p.rgb.size(); i++) ASSERT_NEAR(p.rgb[i], 90, 2) << i;
}

TEST(JpegReduced, KindsLeftToTheFullOpenGiveNoCopy) {
  Enc small;
  small.w = 600, small.h = 400;
  Enc cmyk;
  cmyk.w = 800, cmyk.h = 600, cmyk.comps = 4, cmyk.in = JCS_CMYK;
  Enc wide;  // 2:1 pixels: the full open doubles its rows
  wide.w = 800, wide.h = 600, wide.jfif = 0;
  wide.markers.push_back({JPEG_APP0, jfif_segment(1, 2, 1, 144, 72)});
  struct Case {
    const char* what;
    Enc e;
    int vw, vh;
  } cases[] = {
      {"fitted at more than half its size", small, 400, 300},
      {"CMYK", cmyk, 100, 100},
      {"2:1 pixel aspect", wide, 100, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes jpg = encode(c.e, pattern(c.e.w, c.e.h, c.e.comps));
    ReducedPicture p;
    EXPECT_FALSE(jpeg_decode_reduced(jpg.data(), jpg.size(), view_of(c.vw, c.vh), &p));
    EXPECT_TRUE(p.rgb.empty());
  }
  // The start-up gave the decode up before the view's size came.
  Enc big;
  big.w = 800, big.h = 600;
  const Bytes ok = encode(big, pattern(800, 600, 3));
  ReducedPicture p;
  EXPECT_FALSE(jpeg_decode_reduced(
      ok.data(), ok.size(), [](int*, int*) { return false; }, &p));
  // Not a JPEG, and too short to be one.
  const unsigned char png[] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
  EXPECT_FALSE(jpeg_decode_reduced(png, sizeof png, view_of(10, 10), &p));
  EXPECT_FALSE(jpeg_decode_reduced(ok.data(), 2, view_of(10, 10), &p));
}

// A header claiming a picture far larger than its data gets no copy (nor its memory).
TEST(JpegReduced, AHugeClaimOnLittleDataGivesNoCopy) {
  Enc e;
  e.w = 64, e.h = 48;
  Bytes jpg = encode(e, pattern(64, 48, 3));
  long sof = find_marker(jpg, 0xC0);
  ASSERT_GT(sof, 0);
  jpg[sof + 5] = 0xFF, jpg[sof + 6] = 0xFF;  // height 65535
  jpg[sof + 7] = 0xFF, jpg[sof + 8] = 0xFF;  // width 65535
  ReducedPicture p;
  EXPECT_FALSE(jpeg_decode_reduced(jpg.data(), jpg.size(), view_of(100, 100), &p));
}

// Arithmetic coding spends far less than a bit on a block it can foretell: cjpeg codes a
// 10000 x 10000 gradient in a few hundred bytes. Such pictures get a copy when the memory can hold
// the full picture, as the full reader takes them, and none when it cannot.
TEST(JpegReduced, ArithmeticCodedPicturesAreBoundedByMemoryAlone) {
  DAX_NEED_TOOLS("convert", "cjpeg");
  const std::string path = test_scratch() / "ramp.jpg";
  ASSERT_EQ(tools::sh("convert -size 10000x10000 gradient:white-black pgm:- | cjpeg -quality 50 "
                      "-arithmetic > " +
                      path),
            "");
  const std::string jpg = tools::slurp(path);
  ASSERT_LT(jpg.size(), 2000u);
  const unsigned char* data = reinterpret_cast<const unsigned char*>(jpg.data());
  struct Restore {
    ~Restore() { memory_available_override = -1; }
  } restore;
  ReducedPicture p;
  memory_available_override = int64_t(4) << 30;  // the full picture takes 1.6 GB
  ASSERT_TRUE(jpeg_decode_reduced(data, jpg.size(), view_of(800, 500), &p));
  EXPECT_EQ(p.full_w, 10000);
  EXPECT_EQ(p.full_h, 10000);
  ASSERT_EQ(p.h, 1250);  // an eighth, the strongest scale
  EXPECT_NEAR(p.rgb[0], 255, 2);
  EXPECT_NEAR(p.rgb[(static_cast<size_t>(p.h - 1) * p.w) * 3], 0, 2);
  memory_available_override = int64_t(1) << 30;
  EXPECT_FALSE(jpeg_decode_reduced(data, jpg.size(), view_of(800, 500), &p));
}

// Every prefix and seeded byte changes: the decode ends, and a copy it makes is whole.
TEST(JpegReduced, DamagedDataGivesNoCopyOrAWholeOne) {
  Enc e;
  e.w = 256, e.h = 192, e.jfif = 0, e.restart_rows = 2;
  e.markers.push_back({JPEG_APP0 + 1, exif_segment(false, {short1(false, 0x112, 6)})});
  Enc prog = e;
  prog.progressive = true;
  for (const Enc& k : {e, prog}) {
    const Bytes good = encode(k, pattern(k.w, k.h, 3));
    std::mt19937 rng(7);
    std::vector<Bytes> damaged;
    for (size_t n = 0; n < good.size(); n += 1 + n / 16)
      damaged.emplace_back(good.begin(), good.begin() + n);
    for (int c = 0; c < 300; c++) {
      Bytes b = good;
      int changes = 1 + static_cast<int>(rng() % 4);
      for (int i = 0; i < changes; i++) b[rng() % b.size()] = static_cast<unsigned char>(rng());
      damaged.push_back(b);
    }
    for (const Bytes& b : damaged) {
      ReducedPicture p;
      // A copy of its own, so the sanitizer sees any read past the end.
      std::vector<unsigned char> data(b);
      if (jpeg_decode_reduced(data.data(), data.size(), view_of(64, 48), &p)) {
        ASSERT_EQ(p.rgb.size(), static_cast<size_t>(p.w) * p.h * 3);
        ASSERT_GT(p.w, 0);
        std::vector<unsigned char> out(32 * 24 * 3);
        reduced_resample(p, 32, 24, out.data(), 32 * 3);
      } else {
        ASSERT_TRUE(p.rgb.empty());
      }
    }
  }
}

TEST(JpegReduced, ResamplingAveragesTheSquaredValuesOfEachCell) {
  ReducedPicture p;
  p.w = 4, p.h = 2;
  // Columns alternate 0 and 200 in red; green is flat 100; blue rises along the row.
  p.rgb = {0, 100, 10, 200, 100, 20, 0, 100, 30, 200, 100, 40,
           0, 100, 10, 200, 100, 20, 0, 100, 30, 200, 100, 40};
  std::vector<unsigned char> out(2 * 3);
  reduced_resample(p, 2, 1, out.data(), 6);
  EXPECT_EQ(out[0], 141);  // sqrt((0 + 200^2) / 2)
  EXPECT_EQ(out[1], 100);
  EXPECT_EQ(out[2], 16);  // sqrt((10^2 + 20^2) / 2)
  EXPECT_EQ(out[5], 35);  // sqrt((30^2 + 40^2) / 2)
  // Enlarged, each pixel repeats.
  std::vector<unsigned char> big(8 * 4 * 3);
  reduced_resample(p, 8, 4, big.data(), 8 * 3);
  EXPECT_EQ(big[(3 * 8 + 7) * 3 + 2], 40);
  EXPECT_EQ(big[0], 0);
}

}  // namespace
}  // namespace dax
