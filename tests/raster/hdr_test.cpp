// Radiance HDR and OpenEXR files: RGBE files written here (flat and run-length), EXR files
// written through OpenEXR's own writer and by ImageMagick, headers that claim too much, and
// damaged files.
#include "raster/hdr.h"

#include <ImfChromaticities.h>
#include <ImfHeader.h>
#include <ImfRgbaFile.h>
#include <ImfStandardAttributes.h>
#include <gtest/gtest.h>
#include <math.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/content.h"
#include "core/filebuf.h"
#include "core/image.h"
#include "core/openfile.h"
#include "raster/reader_fixture.h"
#include "support/reader_check.h"
#include "support/tools.h"

namespace dax {
namespace {

using namespace testreader;

// The file at path held as the open file, as the dispatch holds it before the reader runs.
void hold_file(const std::string& path) {
  hold(slurp(path), "unused");
  snprintf(openfilename, sizeof openfilename, "%s", path.c_str());
}

std::string text(const Bytes& b) {
  return std::string(b.begin(), b.end());
}

// A run-length scanline of w pixels, each component one run of its value.
void rle_line(Bytes& b, int w, const unsigned char rgbe[4]) {
  b.insert(b.end(), {2, 2, static_cast<unsigned char>(w >> 8), static_cast<unsigned char>(w)});
  for (int c = 0; c < 4; c++) {
    for (int left = w; left > 0; left -= 127) {
      int n = left < 127 ? left : 127;
      b.push_back(static_cast<unsigned char>(128 + n));
      b.push_back(rgbe[c]);
    }
  }
}

TEST(Hdr, HeaderLinesSizeAndRunLengthPixels) {
  // Four header lines; every pixel 1.0, 0.5, 0.25 (mantissas 128, 64, 32 at exponent 129).
  const std::string head = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 3 +X 9\n";
  Bytes b(head.begin(), head.end());
  const unsigned char px1[4] = {128, 64, 32, 129};
  // (a width of 10 would put a line feed among the first 128 bytes: one more line skipped)
  for (int y = 0; y < 3; y++) rle_line(b, 9, px1);
  const std::string path = place_file("a.hdr", text(b));
  hold_file(path);
  ASSERT_EQ(load_hdr(), 0);
  ASSERT_EQ(image_xres, 9);
  ASSERT_EQ(image_yres, 3);
  EXPECT_EQ(display_error, 0);
  // Values 1, 0.5 and 0.25: the largest stands more than 2 but not 5 deviations up: gain 1.4.
  EXPECT_FLOAT_EQ(px(8, 2, 0), 1.0f);
  EXPECT_NEAR(px(8, 2, 1), sqrtf(0.5f) * 1.4f, 1e-6);
  EXPECT_NEAR(px(0, 0, 2), 0.5f * 1.4f, 1e-6);
  EXPECT_EQ(px(0, 0, 3), 1.0f);

  // A flat file of width below 8, and an all-zero one: scale 1, every channel 0.
  const std::string flat_head = "#?RADIANCE\n-Y 1 +X 2\n";
  Bytes flat(flat_head.begin(), flat_head.end());
  flat.insert(flat.end(), {0, 0, 0, 0, 0, 0, 0, 0});
  hold_file(place_file("zero.hdr", text(flat)));
  ASSERT_EQ(load_hdr(), 0);
  ASSERT_EQ(image_xres, 2);
  for (int c = 0; c < 3; c++) EXPECT_EQ(px(1, 0, c), 0.0f);
}

TEST(Hdr, GainSteps) {
  struct Case {
    float max, sd, gain;
  } cases[] = {{2, 1, 1},  {2.01f, 1, 1.4f}, {5.5f, 1, 2.5f}, {26, 1, 5},
               {51, 1, 7}, {101, 1, 10},     {300, 1, 16},    {0, 0, 1}};
  for (const Case& c : cases) EXPECT_EQ(hdr_gain(c.max, c.sd), c.gain) << c.max;
  const float v[] = {1, 2, 3, 4};
  float max, mean, sd;
  hdr_statistics(v, 4, &max, &mean, &sd);
  EXPECT_EQ(max, 4);
  EXPECT_FLOAT_EQ(mean, 2.5f);
  EXPECT_FLOAT_EQ(sd, sqrtf(5.0f / 3));  // over n - 1
}

TEST(Hdr, BadHeadersAndShortData) {
  // No "#?": the empty error screen. A size the image store refuses, or one no file this small
  // could fill, is refused before any buffer is taken for it.
  for (const char* head : {"P6 2 2 255\n", "#?RADIANCE\n-Y 100000 +X 2\n",
                           "#?RADIANCE\n-Y 60000 +X 60000\n", "#?RADIANCE\n\n"}) {
    SCOPED_TRACE(head);
    hold_file(place_file("bad.hdr", head));
    ASSERT_EQ(load_hdr(), 0);
    EXPECT_EQ(display_error, 1);
  }
  // Pixels cut short: the decoded rows stay, the rest are 0.
  const std::string head = "#?RADIANCE\n-Y 2 +X 8\n";
  Bytes b(head.begin(), head.end());
  const unsigned char grey[4] = {128, 128, 128, 129};
  rle_line(b, 8, grey);
  hold_file(place_file("short.hdr", text(b)));
  ASSERT_EQ(load_hdr(), 0);
  ASSERT_EQ(image_yres, 2);
  EXPECT_GT(px(3, 0, 0), 0.5f);
  EXPECT_EQ(px(3, 1, 0), 0.0f);
}

TEST(Hdr, ImageMagickFilesMatchTheirSource) {
  DAX_NEED_TOOLS("convert");
  tools::Scratch dir;
  tools::write_netpbm(dir / "in.ppm", tools::picture(41, 19, false));
  ASSERT_EQ(tools::sh("convert " + dir / "in.ppm" + " " + dir / "out.hdr"), "");
  tools::Raster src = tools::read_netpbm(dir / "in.ppm");
  // The reference: the source's values through the same tone mapping (statistics in double).
  std::vector<double> v;
  for (unsigned s : src.v) v.push_back(s / 255.0);
  double max = v[0], sum = 0, sq = 0;
  for (double x : v) max = std::max(max, x), sum += x;
  const double mean = sum / v.size();
  for (double x : v) sq += (x - mean) * (x - mean);
  const float g = hdr_gain(static_cast<float>(max), static_cast<float>(sqrt(sq / (v.size() - 1))));
  Reference want;
  want.w = src.w, want.h = src.h;
  for (size_t i = 0; i < v.size(); i++) {
    want.rgba.push_back(std::min(1.0, sqrt(v[i] / max) * g));
    if (i % 3 == 2) want.rgba.push_back(1.0);
  }
  // RGBE keeps 8 bits of mantissa against the largest component.
  expect_matches(dir / "out.hdr", want, {0.03, 0.005});
}

TEST(Hdr, DamagedFilesNeverCrash) {
  const std::string head = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 4 +X 12\n";
  Bytes b(head.begin(), head.end());
  for (int y = 0; y < 4; y++) {
    const unsigned char p[4] = {static_cast<unsigned char>(40 * y), 90, 200, 130};
    rle_line(b, 12, p);
  }
  expect_survives_damage(place_file("d.hdr", text(b)), {load_loaded});
}

// ---- OpenEXR ------------------------------------------------------------------------------------

// An EXR file of the given windows; pixel(x, y) gives each data pixel.
template <typename F>
void write_exr(const std::string& path, Imath::Box2i display, Imath::Box2i data, F pixel,
               const Imf::Chromaticities* chroma = nullptr,
               Imf::RgbaChannels channels = Imf::WRITE_RGBA,
               Imf::Compression compression = Imf::ZIP_COMPRESSION) {
  Imf::Header header(display, data);
  header.compression() = compression;
  if (chroma) Imf::addChromaticities(header, *chroma);
  const int w = data.max.x - data.min.x + 1, h = data.max.y - data.min.y + 1;
  std::vector<Imf::Rgba> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      px[static_cast<size_t>(y) * w + x] = pixel(x + data.min.x, y + data.min.y);
  Imf::RgbaOutputFile out(path.c_str(), header, channels);
  const intptr_t base = reinterpret_cast<intptr_t>(px.data()) -
                        (data.min.x + int64_t(data.min.y) * w) * int64_t(sizeof(Imf::Rgba));
  out.setFrameBuffer(reinterpret_cast<Imf::Rgba*>(base), 1, w);
  out.writePixels(h);
}

int open_exr(const std::string& path, bool raw_view) {
  hold_file(path);
  if (raw_view) {
    set_content_exr();
    choice_exr = static_cast<int>(strchr(views_exr, 'R') - views_exr);
  } else {
    set_content_empty(0);
  }
  return load_exr();
}

// The library's own decode of the data window, clamped as the viewer shows it.
Reference library_decode(const std::string& path) {
  Imf::RgbaInputFile in(path.c_str());
  const Imath::Box2i dw = in.dataWindow();
  const int w = dw.max.x - dw.min.x + 1, h = dw.max.y - dw.min.y + 1;
  std::vector<Imf::Rgba> px(static_cast<size_t>(w) * h);
  const intptr_t base = reinterpret_cast<intptr_t>(px.data()) -
                        (dw.min.x + int64_t(dw.min.y) * w) * int64_t(sizeof(Imf::Rgba));
  in.setFrameBuffer(reinterpret_cast<Imf::Rgba*>(base), 1, w);
  in.readPixels(dw.min.y, dw.max.y);
  Reference want;
  want.w = w, want.h = h;
  for (const Imf::Rgba& p : px) {
    for (float v : {float(p.r), float(p.g), float(p.b)}) want.rgba.push_back(std::min(v, 0.999f));
    want.rgba.push_back(p.a);
  }
  return want;
}

TEST(Exr, DataWindowInTheDisplayWindowAndTheRawView) {
  const std::string path = test_scratch() / "win.exr";
  write_exr(path, Imath::Box2i({0, 0}, {99, 99}), Imath::Box2i({10, 10}, {89, 89}),
            [](int x, int y) { return Imf::Rgba(x / 100.0f, y / 100.0f, 0.25f, 1.0f); });
  ASSERT_EQ(open_exr(path, false), 0);
  ASSERT_EQ(image_xres, 100);
  ASSERT_EQ(image_yres, 100);
  EXPECT_EQ(px(5, 50, 0), 0.5f);
  EXPECT_EQ(px(5, 50, 3), 0.0f);
  EXPECT_EQ(px(95, 95, 1), 0.5f);
  EXPECT_NEAR(px(10, 20, 0), 0.1f, 1e-3);
  EXPECT_NEAR(px(10, 20, 1), 0.2f, 1e-3);
  EXPECT_EQ(px(10, 20, 3), 1.0f);
  EXPECT_EQ(content, kind_exr);

  ASSERT_EQ(open_exr(path, true), 0);
  ASSERT_EQ(image_xres, 80);
  ASSERT_EQ(image_yres, 80);
  EXPECT_NEAR(px(0, 10, 0), 0.1f, 1e-3);
  EXPECT_NEAR(px(0, 10, 1), 0.2f, 1e-3);
}

// A render region saved as it was rendered: a 100 x 100 data window inside an 8192 x 8192
// display window, in a few KB. No file of that size could fill such a display window, so the data
// window is shown alone, in both views, as the library decodes it.
TEST(Exr, RenderRegionInADisplayWindowBeyondItsDataShowsTheDataWindow) {
  const std::string path = test_scratch() / "region.exr";
  OpenHow raw;
  raw.before_open = [] {
    set_content_exr();
    choice_exr = static_cast<int>(strchr(views_exr, 'R') - views_exr);
  };
  for (Imf::Compression c : {Imf::ZIP_COMPRESSION, Imf::PIZ_COMPRESSION}) {
    SCOPED_TRACE(c);
    write_exr(
        path, Imath::Box2i({0, 0}, {8191, 8191}), Imath::Box2i({3000, 4000}, {3099, 4099}),
        [](int x, int y) { return Imf::Rgba((x - 3000) / 99.0f, (y - 4000) / 99.0f, 0.25f, 1.0f); },
        nullptr, Imf::WRITE_RGBA, c);
    ASSERT_LT(slurp(path).size(), 16384u);
    const Reference want = library_decode(path);
    ASSERT_EQ(want.w, 100);
    expect_matches(path, want, {0});
    expect_matches(path, want, {0}, raw);
  }
}

TEST(Exr, ClampsNotANumberAndXyz) {
  const std::string path = test_scratch() / "v.exr";
  const float nan = std::nanf("");
  const Imf::Rgba cells[] = {Imf::Rgba(1.0f, 2.0f, -1.0f, 0.5f), Imf::Rgba(nan, 0.5f, 0.25f, nan),
                             Imf::Rgba(0.2f, 0.2f, 0.2f, 3.0f), Imf::Rgba(0.2f, 0.2f, 0.2f, -1.0f)};
  auto cell = [&](int x, int) { return cells[x]; };
  write_exr(path, Imath::Box2i({0, 0}, {3, 0}), Imath::Box2i({0, 0}, {3, 0}), cell);
  ASSERT_EQ(open_exr(path, false), 0);
  EXPECT_EQ(px(0, 0, 0), 0.999f);
  EXPECT_EQ(px(0, 0, 1), 0.999f);
  EXPECT_EQ(px(0, 0, 2), 0.0f);
  EXPECT_EQ(px(0, 0, 3), 0.5f);
  EXPECT_EQ(px(1, 0, 0), 0.0f);
  EXPECT_EQ(px(1, 0, 3), 1.0f);
  EXPECT_EQ(px(2, 0, 3), 1.0f);
  EXPECT_EQ(px(3, 0, 3), 0.0f);

  // XYZ primaries: X, Y, Z become sRGB. Other chromaticities (here Rec. 709 on an RGB file
  // without alpha) leave the samples as they are.
  const Imf::Chromaticities xyz({1, 0}, {0, 1}, {0, 0}, {1.0f / 3, 1.0f / 3});
  auto grey = [](int, int) { return Imf::Rgba(0.3f, 0.4f, 0.2f, 1.0f); };
  write_exr(path, Imath::Box2i({0, 0}, {0, 0}), Imath::Box2i({0, 0}, {0, 0}), grey, &xyz);
  ASSERT_EQ(open_exr(path, false), 0);
  const double X = Imath::half(0.3f), Y = Imath::half(0.4f), Z = Imath::half(0.2f);
  EXPECT_NEAR(px(0, 0, 0), 3.2406 * X - 1.5372 * Y - 0.4986 * Z, 1e-6);
  EXPECT_NEAR(px(0, 0, 1), -0.9689 * X + 1.8758 * Y + 0.0415 * Z, 1e-6);
  const Imf::Chromaticities rec709;
  write_exr(path, Imath::Box2i({0, 0}, {0, 0}), Imath::Box2i({0, 0}, {0, 0}), grey, &rec709,
            Imf::WRITE_RGB);
  ASSERT_EQ(open_exr(path, false), 0);
  EXPECT_EQ(px(0, 0, 0), float(Imath::half(0.3f)));
  EXPECT_EQ(px(0, 0, 2), float(Imath::half(0.2f)));
}

TEST(Exr, NotExrAndHugeWindows) {
  // A file named .exr that is not OpenEXR: the empty error screen stays.
  ASSERT_EQ(open_exr(place_file("not.exr", "P6\n2 2\n255\n............"), false), 0);
  expect_error_screen("");
  // A data window of 60000 x 60000 in a file of a few hundred bytes: refused before any buffer.
  const std::string path = test_scratch() / "huge.exr";
  write_exr(path, Imath::Box2i({0, 0}, {3, 3}), Imath::Box2i({0, 0}, {3, 3}),
            [](int, int) { return Imf::Rgba(0.5f, 0.5f, 0.5f, 1.0f); });
  std::string bytes = tools::slurp(path);
  const size_t at = bytes.find("dataWindow");
  ASSERT_NE(at, std::string::npos);
  const size_t value = at + strlen("dataWindow") + 1 + strlen("box2i") + 1 + 4;
  const int32_t max_corner = 59999;
  memcpy(&bytes[value + 8], &max_corner, 4);
  memcpy(&bytes[value + 12], &max_corner, 4);
  ASSERT_EQ(open_exr(place_file("huge.exr", bytes), false), 0);
  EXPECT_EQ(display_error, 1);
}

TEST(Exr, ImageMagickAndTiledFilesMatchTheLibrary) {
  DAX_NEED_TOOLS("convert", "exrmaketiled");
  tools::Scratch dir;
  tools::write_netpbm(dir / "in.ppm", tools::picture(37, 23, false));
  for (const char* compress : {"None", "Zip", "Piz", "B44"}) {
    SCOPED_TRACE(compress);
    ASSERT_EQ(
        tools::sh("convert " + dir / "in.ppm" + " -compress " + compress + " " + dir / "out.exr"),
        "");
    expect_matches(dir / "out.exr", library_decode(dir / "out.exr"), {0});
  }
  ASSERT_EQ(tools::sh("exrmaketiled " + dir / "out.exr" + " " + dir / "tiled.exr"), "");
  expect_matches(dir / "tiled.exr", library_decode(dir / "tiled.exr"), {0});
}

TEST(Exr, DamagedFilesNeverCrash) {
  const std::string path = test_scratch() / "d.exr";
  write_exr(path, Imath::Box2i({0, 0}, {11, 9}), Imath::Box2i({2, 1}, {9, 8}),
            [](int x, int y) { return Imf::Rgba(x / 12.0f, y / 10.0f, 0.5f, 1.0f); });
  DamageOptions opt;
  opt.every_prefix_up_to = 0;
  opt.sampled_prefixes = 60;
  opt.changed_copies = 120;
  expect_survives_damage(path, {load_loaded}, opt);
}

}  // namespace
}  // namespace dax
