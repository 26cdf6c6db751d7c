// The JPEG reader: pictures encoded by libjpeg in the test, compared with libjpeg's own decode.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/startup.h"
#include "core/content.h"
#include "core/filebuf.h"
#include "core/image.h"
#include "core/openfile.h"
#include "platform/memory.h"
#include "raster/jpeg.h"
#include "raster/jpeg_fixture.h"
#include "support/recorder.h"

namespace dax {
namespace {

using namespace testjpeg;

class JpegTest : public ::testing::Test {
 protected:
  void SetUp() override { n_o_p = 4; }
  void TearDown() override { n_o_p = 1; }
  ScopedRecorder rec;
};

// Largest difference between the image (scaled by 256, the reader's divisor) and libjpeg's RGB
// bytes; grey references (one sample) are compared with every colour channel.
double max_diff_to(const Bytes& ref, int n, int w, int h) {
  double worst = 0;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      for (int c = 0; c < 3; c++) {
        double want = ref[(static_cast<size_t>(y) * w + x) * n + (n == 1 ? 0 : c)];
        worst = std::max(worst, fabs(px(x, y, c) * 256.0 - want));
      }
  return worst;
}

bool alpha_all_one() {
  for (int y = 0; y < image_yres; y++)
    for (int x = 0; x < image_xres; x++)
      if (px(x, y, 3) != 1.0f) return false;
  return true;
}

TEST_F(JpegTest, KindsOfJpegDecodeLikeLibjpeg) {
  struct Case {
    const char* name;
    Enc e;
  };
  std::vector<Case> cases;
  cases.push_back({"baseline 4:2:0", Enc{}});
  Enc e422;
  e422.v_samp = 1;
  cases.push_back({"4:2:2", e422});
  Enc e444;
  e444.h_samp = e444.v_samp = 1;
  cases.push_back({"4:4:4", e444});
  Enc prog;
  prog.progressive = true;
  cases.push_back({"progressive", prog});
  Enc rst;
  rst.restart_rows = 1;
  cases.push_back({"restart intervals", rst});
  Enc odd;
  odd.w = 37, odd.h = 23;
  cases.push_back({"odd size", odd});
  Enc rgb;
  rgb.store = JCS_RGB;
  cases.push_back({"RGB with Adobe marker", rgb});
  Enc rgb_ids;
  rgb_ids.store = JCS_RGB, rgb_ids.adobe = 0, rgb_ids.jfif = 0;
  cases.push_back({"RGB by component ids", rgb_ids});
  Enc grey;
  grey.comps = 1, grey.in = JCS_GRAYSCALE;
  cases.push_back({"grey", grey});
  Enc grey_prog = grey;
  grey_prog.progressive = true;
  cases.push_back({"grey progressive", grey_prog});
  Enc large;  // rows decoded and converted in several chunks
  large.w = 1500, large.h = 800, large.quality = 85;
  cases.push_back({"large", large});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes jpg = encode(c.e, pattern(c.e.w, c.e.h, c.e.comps));
    int w, h, n;
    Bytes ref = decode_ref(jpg, c.e.comps == 1 ? JCS_GRAYSCALE : JCS_RGB, &w, &h, &n);
    ASSERT_EQ(load_bytes(jpg), 0);
    EXPECT_EQ(display_error, 0);
    ASSERT_EQ(image_xres, w);
    ASSERT_EQ(image_yres, h);
    EXPECT_LE(max_diff_to(ref, n, w, h), 2.0);  // the divisor 256, rounding, smoothing
    EXPECT_TRUE(alpha_all_one());
    EXPECT_EQ(content, kind_jpeg);
    EXPECT_GT(rec->cursor_defaults, 0);
  }
}

// A picture 3 pixels wide is not smoothed: the stored values are the reader's conversion of the
// library's samples exactly (Y = b/256, Cb and Cr = (b - 128)/256, the float constants).
TEST_F(JpegTest, NarrowPictureIsConvertedExactlyAndNotSmoothed) {
  Enc e;
  e.w = 3, e.h = 100;
  Bytes jpg = encode(e, pattern(e.w, e.h, 3));
  int w, h, n;
  Bytes ycc = decode_ref(jpg, JCS_YCbCr, &w, &h, &n);
  ASSERT_EQ(load_bytes(jpg), 0);
  auto clamp = [](float v) { return v < 0 ? 0.0f : (v > 1 ? 1.0f : v); };
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const unsigned char* s = &ycc[(static_cast<size_t>(y) * w + x) * 3];
      float Y = s[0] / 256.0f, cb = (s[1] - 128) / 256.0f, cr = (s[2] - 128) / 256.0f;
      ASSERT_EQ(px(x, y, 0), clamp(Y + 1.40199f * cr)) << x << "," << y;
      ASSERT_EQ(px(x, y, 1), clamp(Y - (0.714128f * cr + 0.344125f * cb)));
      ASSERT_EQ(px(x, y, 2), clamp(Y + 1.77204f * cb));
    }
}

TEST_F(JpegTest, GreyAndCmykSamples) {
  Enc grey;
  grey.w = 3, grey.h = 8, grey.comps = 1, grey.in = JCS_GRAYSCALE, grey.quality = 100;
  ASSERT_EQ(load_bytes(encode(grey, flat(3, 8, 1, {100}))), 0);
  EXPECT_EQ(px(1, 4, 0), 100 / 256.0f);
  EXPECT_EQ(px(1, 4, 1), 100 / 256.0f);
  EXPECT_EQ(px(1, 4, 2), 100 / 256.0f);

  Enc cmyk;
  cmyk.w = 3, cmyk.h = 8, cmyk.comps = 4, cmyk.in = JCS_CMYK, cmyk.quality = 100;
  ASSERT_EQ(load_bytes(encode(cmyk, flat(3, 8, 4, {255, 255, 255, 255}))), 0);
  const float full = (255 / 256.0f) * (255 / 256.0f);
  for (int c = 0; c < 3; c++) EXPECT_NEAR(px(1, 4, c), full, 1e-5) << c;
  ASSERT_EQ(load_bytes(encode(cmyk, flat(3, 8, 4, {0, 0, 0, 200}))), 0);
  for (int c = 0; c < 3; c++) EXPECT_EQ(px(1, 4, c), 0.0f) << c;
  EXPECT_EQ(px(1, 4, 3), 1.0f);
  // YCCK, which the library turns back into CMYK.
  Enc ycck = cmyk;
  ycck.store = JCS_YCCK;
  ASSERT_EQ(load_bytes(encode(ycck, flat(3, 8, 4, {255, 128, 0, 255}))), 0);
  EXPECT_NEAR(px(1, 4, 0), full, 2 / 256.0);
  EXPECT_NEAR(px(1, 4, 1), 128 / 256.0 * 255 / 256.0, 2 / 256.0);
  EXPECT_NEAR(px(1, 4, 2), 0, 2 / 256.0);

  // Two components: the first is shown as grey.
  Enc two;
  two.w = 3, two.h = 8, two.comps = 2, two.in = JCS_UNKNOWN, two.quality = 100;
  ASSERT_EQ(load_bytes(encode(two, flat(3, 8, 2, {60, 200}))), 0);
  EXPECT_EQ(display_error, 0);
  for (int c = 0; c < 3; c++) EXPECT_EQ(px(1, 4, c), 60 / 256.0f) << c;
}

// Where source pixel (x, i) of a w x h file lands for each orientation.
void destination(int o, int x, int i, int w, int h, int* dx, int* dy) {
  int xres = o >= 5 ? h : w, yres = o >= 5 ? w : h;
  switch (o) {
    case 1:
      *dx = x, *dy = i;
      break;
    case 2:
      *dx = xres - 1 - x, *dy = i;
      break;
    case 3:
      *dx = xres - 1 - x, *dy = yres - 1 - i;
      break;
    case 4:
      *dx = x, *dy = yres - 1 - i;
      break;
    case 5:
      *dx = i, *dy = x;
      break;
    case 6:
      *dx = h - 1 - i, *dy = x;
      break;
    case 7:
      *dx = h - 1 - i, *dy = w - 1 - x;
      break;
    default:
      *dx = i, *dy = w - 1 - x;
      break;
  }
}

TEST_F(JpegTest, OrientationTurnsThePictureAsItIsStored) {
  const int w = 16, h = 8;
  for (bool le : {true, false})
    for (int o = 1; o <= 8; o++) {
      SCOPED_TRACE(std::string(le ? "II " : "MM ") + std::to_string(o));
      Enc e;
      e.w = w, e.h = h, e.jfif = 0;
      e.markers.push_back({JPEG_APP0 + 1, exif_segment(le, {short1(le, 0x112, o)})});
      Bytes jpg = encode(e, pattern(w, h, 3));
      int rw, rh, n;
      Bytes ref = decode_ref(jpg, JCS_RGB, &rw, &rh, &n);
      ASSERT_EQ(load_bytes(jpg), 0);
      EXPECT_EQ(image_xres, o >= 5 ? h : w);
      EXPECT_EQ(image_yres, o >= 5 ? w : h);
      EXPECT_EQ(jpg_orientation, o);
      EXPECT_EQ(jpg_have_orientation, 1);
      ASSERT_GE(jpg_orientation_pos, 0);
      EXPECT_EQ(bin_content[jpg_orientation_pos], o);
      EXPECT_EQ(bin_content[jpg_orientation_pos + (le ? 1 : -1)], 0);
      double worst = 0;
      for (int i = 0; i < h; i++)
        for (int x = 0; x < w; x++) {
          int dx, dy;
          destination(o, x, i, w, h, &dx, &dy);
          for (int c = 0; c < 3; c++)
            worst = std::max(worst, fabs(px(dx, dy, c) * 256.0 - ref[(i * w + x) * 3 + c]));
        }
      EXPECT_LE(worst, 3.0);
    }
  // A picture of several chunks of rows, turned.
  for (int o : {3, 6, 8}) {
    SCOPED_TRACE("large " + std::to_string(o));
    const int lw = 1200, lh = 900;
    Enc e;
    e.w = lw, e.h = lh, e.jfif = 0, e.quality = 85;
    e.markers.push_back({JPEG_APP0 + 1, exif_segment(true, {short1(true, 0x112, o)})});
    Bytes jpg = encode(e, pattern(lw, lh, 3));
    int rw, rh, n;
    Bytes ref = decode_ref(jpg, JCS_RGB, &rw, &rh, &n);
    ASSERT_EQ(load_bytes(jpg), 0);
    double worst = 0;
    for (int i = 0; i < lh; i += 7)
      for (int x = 0; x < lw; x += 5) {
        int dx, dy;
        destination(o, x, i, lw, lh, &dx, &dy);
        for (int c = 0; c < 3; c++)
          worst = std::max(worst, fabs(px(dx, dy, c) * 256.0 - ref[(size_t(i) * lw + x) * 3 + c]));
      }
    EXPECT_LE(worst, 2.0);
  }
  // The next file without an orientation entry is stored unturned.
  Enc plain;
  plain.w = w, plain.h = h;
  ASSERT_EQ(load_bytes(encode(plain, pattern(w, h, 3))), 0);
  EXPECT_EQ(jpg_orientation, 1);
  EXPECT_EQ(jpg_have_orientation, 0);
  EXPECT_EQ(jpg_orientation_pos, -1);
  EXPECT_EQ(image_xres, w);
}

TEST_F(JpegTest, ExifTextsReachTheMetadata) {
  Enc e;
  e.jfif = 0;
  const std::string desc(100, 'd');
  e.markers.push_back(
      {JPEG_APP0 + 1,
       exif_segment(false,
                    {ascii(0x10E, desc), ascii(0x10F, "abc"), ascii(0x110, "Model X"),
                     ascii(0x131, "Some Software"), ascii(0x132, "2020:01:02 03:04:05")},
                    {ascii(0x9003, "2019:05:06 07:08:09")})});
  ASSERT_EQ(load_bytes(encode(e, pattern(e.w, e.h, 3))), 0);
  EXPECT_EQ(std::string(jpg_title), desc.substr(0, 47));
  EXPECT_STREQ(jpg_manufacturer, "abc");
  EXPECT_STREQ(jpg_model, "Model X");
  EXPECT_STREQ(jpg_soft, "Some Software");
  EXPECT_STREQ(jpg_date_file, "2020:01:02 03:04:05");
  EXPECT_STREQ(jpg_date_orig, "2019:05:06 07:08:09");
  EXPECT_STREQ(jpg_latitude, "");

  // Every call starts from empty metadata.
  Enc plain;
  ASSERT_EQ(load_bytes(encode(plain, pattern(plain.w, plain.h, 3))), 0);
  EXPECT_STREQ(jpg_title, "");
  EXPECT_STREQ(jpg_manufacturer, "");
  EXPECT_STREQ(jpg_date_orig, "");
}

TEST_F(JpegTest, GpsPositionFromTheOpenFile) {
  Enc e;
  e.jfif = 0;
  const bool le = true;
  e.markers.push_back(
      {JPEG_APP0 + 1,
       exif_segment(le, {ascii(0x10F, "Maker")}, {},
                    {ascii(1, "S"), rationals(le, 2, {{33, 1}, {51, 1}, {3600, 100}}),
                     ascii(3, "W"), rationals(le, 4, {{70, 1}, {30, 1}, {0, 1}})})});
  ASSERT_EQ(load_bytes(encode(e, pattern(e.w, e.h, 3))), 0);
  EXPECT_STREQ(jpg_latitude, "-33.8600");
  EXPECT_STREQ(jpg_longitude, "-70.5000");
}

TEST_F(JpegTest, RealPhotoWithGps) {
  FILE* f = fopen(DAX_CORPUS "/jpeg/oiio_tahoe-gps.jpg", "rb");
  ASSERT_TRUE(f);
  Bytes jpg;
  unsigned char buf[65536];
  size_t k;
  while ((k = fread(buf, 1, sizeof buf, f)) > 0) jpg.insert(jpg.end(), buf, buf + k);
  fclose(f);
  ASSERT_EQ(load_bytes(jpg, "tahoe-gps.jpg"), 0);
  EXPECT_EQ(display_error, 0);
  EXPECT_EQ(image_xres, 2048);
  EXPECT_EQ(image_yres, 1536);
  EXPECT_STREQ(jpg_manufacturer, "HTC");
  EXPECT_STREQ(jpg_latitude, "39.3068");
  EXPECT_STREQ(jpg_longitude, "-120.3351");
  int w, h, n;
  Bytes ref = decode_ref(jpg, JCS_RGB, &w, &h, &n);
  // Smoothing moves the values of a photograph a little; on average they stay.
  double sum = 0;
  for (int y = 0; y < h; y += 7)
    for (int x = 0; x < w; x += 7)
      for (int c = 0; c < 3; c++) sum += px(x, y, c) * 256.0 - ref[(y * w + x) * 3 + c];
  EXPECT_LT(fabs(sum / (3.0 * (h / 7 + 1) * (w / 7 + 1))), 1.0);
}

TEST_F(JpegTest, BandCountDoesNotChangeTheResult) {
  Enc e;
  e.w = 97, e.h = 61, e.quality = 40;
  Bytes jpg = encode(e, pattern(e.w, e.h, 3));
  std::vector<std::vector<float>> results;
  for (int bands : {1, 3, 4, 8}) {
    n_o_p = bands;
    ASSERT_EQ(load_bytes(jpg), 0);
    results.emplace_back(img_content, img_content + size_t(image_xres) * image_yres * 4);
  }
  for (size_t i = 1; i < results.size(); i++) EXPECT_TRUE(results[i] == results[0]) << i;
}

TEST_F(JpegTest, LargerPicturesAreSmoothed) {
  Enc e;
  e.w = 64, e.h = 48, e.quality = 30;
  Bytes jpg = encode(e, pattern(e.w, e.h, 3));
  int w, h, n;
  Bytes ycc = decode_ref(jpg, JCS_YCbCr, &w, &h, &n);
  ASSERT_EQ(load_bytes(jpg), 0);
  int changed = 0;
  for (int y = 0; y < h; y++)
    for (int x = 1; x + 1 < w; x++) {
      const unsigned char* s = &ycc[(static_cast<size_t>(y) * w + x) * 3];
      float r = s[0] / 256.0f + 1.40199f * ((s[2] - 128) / 256.0f);
      if (fabs(px(x, y, 0) - std::min(1.0f, std::max(0.0f, r))) > 1e-6) changed++;
    }
  EXPECT_GT(changed, w * h / 4);
}

TEST_F(JpegTest, ShortFilesAndMemoryBlocks) {
  Enc e;
  e.jfif = 0;
  e.markers.push_back({JPEG_APP0 + 1, exif_segment(true, {short1(true, 0x112, 6)})});
  Bytes jpg = encode(e, pattern(e.w, e.h, 3));
  EXPECT_EQ(load_bytes(Bytes(jpg.begin(), jpg.begin() + 39)), 1);

  // A block of the caller (an image inside another file): decoded and turned, but no position in
  // the file buffer to write the orientation to.
  hold_bytes(Bytes(100, 0));
  EXPECT_EQ(load_jpg(1, 0, jpg.data(), jpg.size(), 0), 0);
  EXPECT_EQ(image_xres, e.h);
  EXPECT_EQ(image_yres, e.w);
  EXPECT_EQ(jpg_have_orientation, 1);
  EXPECT_EQ(jpg_orientation_pos, -1);
  // The short-buffer test holds for blocks too.
  hold_bytes(Bytes(39, 0));
  EXPECT_EQ(load_jpg(1, 0, jpg.data(), jpg.size(), 0), 1);
}

TEST_F(JpegTest, TwelveBitDataIsHandedOver) {
  Enc e;
  e.jfif = 0;
  e.markers.push_back({JPEG_APP0 + 1, exif_segment(false, {ascii(0x10F, "Twelve")})});
  Bytes jpg = encode(e, pattern(e.w, e.h, 3));
  long sof = find_marker(jpg, 0xC0);
  ASSERT_GT(sof, 0);
  jpg[sof + 4] = 12;
  EXPECT_EQ(load_bytes(jpg), 12);
  EXPECT_EQ(display_error, 0);
  EXPECT_STREQ(jpg_manufacturer, "Twelve");
  EXPECT_STREQ(jpg_latitude, "");
}

// Sets the picture size in the SOF segment.
Bytes with_size(Bytes jpg, int w, int h) {
  long sof = find_marker(jpg, 0xC0);
  jpg[sof + 5] = h >> 8, jpg[sof + 6] = h & 255;
  jpg[sof + 7] = w >> 8, jpg[sof + 8] = w & 255;
  return jpg;
}

TEST_F(JpegTest, HostileSizesAreRefusedWithoutTheirMemory) {
  Enc e;
  Bytes jpg = encode(e, pattern(e.w, e.h, 3));
  for (auto wh : {std::make_pair(65535, 65535), std::make_pair(65500, 65500),
                  std::make_pair(30000, 30000), std::make_pair(0, 48)}) {
    SCOPED_TRACE(std::to_string(wh.first) + " x " + std::to_string(wh.second));
    EXPECT_EQ(load_bytes(with_size(jpg, wh.first, wh.second)), 0);
    EXPECT_EQ(display_error, 1);
    EXPECT_LT(img_allocated, 10 * 1000 * 1000);
  }
}

TEST_F(JpegTest, ImagesTheMachineCannotHoldAreRefusedWithTheMemoryTheyNeed) {
  Enc e;
  Bytes jpg = with_size(encode(e, pattern(e.w, e.h, 3)), 8000, 8000);
  // Data enough for the size it claims: two bits for each of its 1.5 million blocks.
  jpg.insert(jpg.end(), 380000, 0);
  ASSERT_EQ(load_bytes(encode(Enc(), pattern(64, 48, 3))), 0);
  memory_available_override = int64_t(128) << 20;
  display_error = 0;
  EXPECT_EQ(load_bytes(jpg), 0);
  EXPECT_EQ(display_error, 1);
  std::vector<float> shown(img_content, img_content + int64_t(image_xres) * image_yres * 4);
  const int64_t held = img_allocated;
  // The image at 16 bytes a pixel and the reader's 8 MB of row chunks.
  ASSERT_EQ(bluescreen("out of memory, image size: 8000 x 8000 needs 985 MB, 128 MB free"), 0);
  memory_available_override = -1;
  ASSERT_EQ(shown.size(), static_cast<size_t>(image_xres) * image_yres * 4);
  EXPECT_EQ(memcmp(shown.data(), img_content, shown.size() * sizeof(float)), 0);
  EXPECT_LT(held, 10000000);
}

TEST_F(JpegTest, LibraryErrorsShowTheErrorScreen) {
  Bytes not_jpeg(200, 'x');
  EXPECT_EQ(load_bytes(not_jpeg), 0);
  EXPECT_EQ(display_error, 1);

  Enc e;
  Bytes jpg = encode(e, pattern(e.w, e.h, 3));
  Bytes bad = jpg;
  bad[find_marker(bad, 0xC0) + 9] = 0;  // no components
  rec->cursor_defaults = 0;
  EXPECT_EQ(load_bytes(bad), 0);
  EXPECT_EQ(display_error, 1);
  EXPECT_GT(rec->cursor_defaults, 0);

  // Data beyond the end of the file buffer: nothing to read.
  hold_bytes(jpg);
  display_error = 0;
  EXPECT_EQ(load_jpg(1, jpg.size() + 10, nullptr, 0, 0), 0);
  EXPECT_EQ(display_error, 1);
}

TEST_F(JpegTest, TruncatedDataIsOfferedAgainFromItsStart) {
  Enc e;
  e.w = 64, e.h = 64;
  Bytes jpg = encode(e, pattern(e.w, e.h, 3));
  int w, h, n;
  Bytes ref = decode_ref(jpg, JCS_RGB, &w, &h, &n);
  const long sos = find_marker(jpg, 0xDA);
  Bytes cut(jpg.begin(), jpg.begin() + sos + (jpg.size() - sos) * 2 / 3);
  ASSERT_EQ(load_bytes(cut), 0);
  EXPECT_EQ(display_error, 0);
  ASSERT_EQ(image_xres, 64);
  double worst = 0;
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < w; x++)
      for (int c = 0; c < 3; c++)
        worst = std::max(worst, fabs(px(x, y, c) * 256.0 - ref[(y * w + x) * 3 + c]));
  EXPECT_LE(worst, 2.5);
}

TEST_F(JpegTest, RowsAfterAStoppedDecodeKeepTheDefaultColour) {
  Enc e;
  e.w = 64, e.h = 64, e.restart_rows = 1;
  Bytes jpg = encode(e, pattern(e.w, e.h, 3));
  const long sos = find_marker(jpg, 0xDA);
  Bytes cut(jpg.begin(), jpg.begin() + sos + (jpg.size() - sos) / 3);
  ASSERT_EQ(load_bytes(cut), 0);
  ASSERT_EQ(image_yres, 64);
  // The default colour (0.3, 0.35, 0.4) taken as Y, Cb, Cr like every stored sample.
  EXPECT_NEAR(px(10, 63, 0), 0.3f + 1.40199f * 0.4f, 1e-5);
  EXPECT_EQ(px(10, 63, 1), 0.0f);
  EXPECT_NEAR(px(10, 63, 2), 0.3f + 1.77204f * 0.35f, 1e-5);
}

TEST_F(JpegTest, DataThatKeepsTheMarkerReaderGoingEnds) {
  // Two quantisation tables, the second cut short: read again from the start, the reader would
  // find the same tables over and over.
  Bytes jpg = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00};
  for (int i = 0; i < 64; i++) jpg.push_back(1);
  jpg.insert(jpg.end(), {0xFF, 0xDB, 0x00, 0x43, 0x01});
  for (int i = 0; i < 10; i++) jpg.push_back(1);
  EXPECT_EQ(load_bytes(jpg), 0);
  EXPECT_EQ(display_error, 1);
}

}  // namespace
}  // namespace dax
