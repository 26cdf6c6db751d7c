#include "app/probe.h"

#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <string.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/content.h"
#include "core/display.h"
#include "core/font.h"
#include "core/image.h"
#include "support/scratch.h"

namespace dax {
namespace {

class ProbeTest : public ::testing::Test {
 protected:
  ScratchDir scratch;
  std::string dir = scratch.path;

  void SetUp() override { set_font_size(4); }

  std::string file(const std::string& name, const std::string& bytes) {
    return scratch.file(name, bytes);
  }

  // Runs the driver with the arguments; its exit code, and what it wrote.
  int run(std::vector<std::string> args, std::string* out, std::string* err = nullptr) {
    args.insert(args.begin(), "dax-probe");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    FILE* o = tmpfile();
    FILE* e = tmpfile();
    int code = probe_main(static_cast<int>(argv.size()), argv.data(), o, e);
    *out = slurp(o);
    std::string err_text = slurp(e);
    if (err) *err = err_text;
    return code;
  }

  static std::string slurp(FILE* f) {
    std::string s;
    rewind(f);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    fclose(f);
    return s;
  }

  // The fields of the report line, with the time left out.
  static std::string fields(const std::string& line) {
    size_t ms = line.find(" ms=");
    return ms == std::string::npos ? line : line.substr(0, ms);
  }
};

TEST_F(ProbeTest, TextBinaryEmptyAndMissing) {
  std::string out, err;
  EXPECT_EQ(run({file("notes.txt", "hello\nworld\n")}, &out), 0);
  EXPECT_EQ(fields(out).substr(0, 16), "result=0 kind=7 ");  // the text view: no new image
  EXPECT_NE(out.find(" pages=1 ms="), std::string::npos);
  EXPECT_EQ(out.back(), '\n');

  std::string bin(300, '\0');
  for (size_t i = 0; i < bin.size(); i++) bin[i] = static_cast<char>(i * 7);
  EXPECT_EQ(run({file("blob.bin", bin)}, &out), 0);
  EXPECT_EQ(fields(out).substr(0, 17), "result=0 kind=10 ");

  EXPECT_EQ(run({"--view", "300x200", file("empty.dat", "")}, &out), 1);
  EXPECT_EQ(fields(out), "result=0 kind=1 image=500x350 pages=1");

  std::string missing = dir + "/missing.png";
  EXPECT_EQ(run({missing}, &out, &err), 1);
  EXPECT_EQ(out.substr(0, 9), "result=0 ");
  EXPECT_NE(err.find("error opening file: >" + missing + "<"), std::string::npos);
}

TEST_F(ProbeTest, UsageErrors) {
  std::string out, err;
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"--view", "300", "a.txt"},
      {"--view", "0x10", "a.txt"},
      {"--page", "0", "a.txt"},
      {"--page"},
      {"--frame"},
      {"--chooser"},
      {"--chooser", "", "a.txt"},
      {"--zoom", "a.txt"},
      {"a.txt", "b.txt"},
  };
  for (const auto& args : bad) {
    EXPECT_EQ(run(args, &out, &err), 2) << (args.empty() ? "" : args[0]);
    EXPECT_EQ(out, "");
    EXPECT_NE(err.find("usage: dax-probe"), std::string::npos);
  }
}

TEST_F(ProbeTest, PathThatDoesNotFitIsRefused) {
  std::string out, err;
  EXPECT_EQ(run({dir + "/" + std::string(5000, 'a') + ".txt"}, &out, &err), 1);
  EXPECT_NE(err.find("too long"), std::string::npos);
}

TEST_F(ProbeTest, PageOfASinglePictureFile) {
  std::string out, err;
  std::string p = file("notes.txt", "x\n");
  EXPECT_EQ(run({"--page", "1", p}, &out), 0);
  EXPECT_EQ(run({"--page", "2", p}, &out, &err), 1);
  EXPECT_NE(err.find("no page 2"), std::string::npos);
}

// --chooser picks the views in the order given, as a user does; a view the file has not stops
// there, with the message and exit code of a single such pick.
TEST_F(ProbeTest, PicksViewsInOrderUntilOneTheFileHasNot) {
  std::string out, err;
  std::string p = file("notes.txt", "x\n");
  EXPECT_EQ(run({"--chooser", "hex", "--chooser", "text", p}, &out), 0);
  EXPECT_EQ(view_letter(), 'T');
  EXPECT_EQ(run({"--chooser", "hex", "--chooser", "gra", "--chooser", "text", p}, &out, &err), 1);
  EXPECT_NE(err.find("no view gra for this file; its views: none hex text auto"), std::string::npos)
      << err;
  EXPECT_EQ(view_letter(), 'B');
}

// Reads a PNG back: its size, bit depth, colour type and rows.
struct Png {
  png_uint_32 w = 0, h = 0;
  int depth = 0, color = 0;
  std::vector<std::vector<png_byte>> rows;
};

bool read_png(const std::string& path, Png* png) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  if (setjmp(png_jmpbuf(p))) {
    png_destroy_read_struct(&p, &info, nullptr);
    fclose(f);
    return false;
  }
  png_init_io(p, f);
  png_read_info(p, info);
  png->w = png_get_image_width(p, info);
  png->h = png_get_image_height(p, info);
  png->depth = png_get_bit_depth(p, info);
  png->color = png_get_color_type(p, info);
  png->rows.assign(png->h, std::vector<png_byte>(png_get_rowbytes(p, info)));
  for (auto& r : png->rows) png_read_row(p, r.data(), nullptr);
  png_destroy_read_struct(&p, &info, nullptr);
  fclose(f);
  return true;
}

TEST_F(ProbeTest, WritesTheViewAndTheStoredImage) {
  std::string out;
  std::string frame = dir + "/frame.png", image = dir + "/image.png";
  // The empty file's error screen is a stored image; the view shows it.
  EXPECT_EQ(run({"--view", "320x240", "--frame", frame, "--image", image, file("e.txt", "")}, &out),
            1);
  Png png;
  ASSERT_TRUE(read_png(frame, &png));
  EXPECT_EQ(png.w, 320u);
  EXPECT_EQ(png.h, 240u);
  EXPECT_EQ(png.depth, 8);
  EXPECT_EQ(png.color, PNG_COLOR_TYPE_RGB);
  for (int y : {0, 120, 239})
    EXPECT_EQ(memcmp(png.rows[y].data(), uimage + array3(320, y, 0), 320 * 3), 0) << y;

  ASSERT_TRUE(read_png(image, &png));
  EXPECT_EQ(png.w, static_cast<png_uint_32>(image_xres));
  EXPECT_EQ(png.h, static_cast<png_uint_32>(image_yres));
  EXPECT_EQ(png.depth, 16);
  EXPECT_EQ(png.color, PNG_COLOR_TYPE_RGB_ALPHA);
  // Pixel (0, 0) has the error screen's fill (0.3, 0.35, 0.4, 1) in 16 bits, most significant
  // first.
  const png_byte* px = png.rows[0].data();
  const float fill[4] = {0.3f, 0.35f, 0.4f, 1.0f};
  for (int c = 0; c < 4; c++)
    EXPECT_EQ(px[2 * c] << 8 | px[2 * c + 1], std::lround(fill[c] * 65535.0f)) << c;

  // A text file opens in the text view: asking for the stored image is no failure.
  std::string image2 = dir + "/image2.png";
  EXPECT_EQ(run({"--image", image2, "--frame", frame, file("t.txt", "text\n")}, &out), 0);
  ASSERT_TRUE(read_png(frame, &png));
  EXPECT_EQ(png.w, 800u);
  EXPECT_EQ(png.h, 500u);
}

// Menu entries run in order on the opened picture; a path the menu does not have is a usage error.
TEST_F(ProbeTest, RunsMenuEntriesInOrder) {
  // 2 x 1 pixels: red, then blue.
  std::string ppm = file("two.ppm", std::string("P6\n2 1\n255\n\xff\0\0\0\0\xff", 17));
  const std::string mirror = "Tools/Transform/Mirror/at Ver";
  std::string out, err;
  ASSERT_EQ(run({"--command", mirror, ppm}, &out), 0);
  ASSERT_EQ(image_xres, 2);
  EXPECT_EQ(img_content[0], 0.0f);  // blue first
  EXPECT_GT(img_content[2], 0.9f);
  ASSERT_EQ(run({"--command", mirror, "--command", mirror, ppm}, &out), 0);
  EXPECT_GT(img_content[0], 0.9f);  // back to red first

  EXPECT_EQ(run({"--command", "Tools/Color/No Such Entry", ppm}, &out, &err), 2);
  EXPECT_NE(err.find("no menu entry Tools/Color/No Such Entry"), std::string::npos) << err;
  // A submenu is no entry to run.
  EXPECT_EQ(run({"--command", "Tools/Transform", ppm}, &out), 2);
  EXPECT_EQ(run({"--command", "", ppm}, &out), 2);
}

// The stored image's samples: each float times 65535 rounded half up, NaN and below 0 as 0, 1 and
// above as 65535; rows of a photograph and of flat areas alike.
TEST(ProbePng, SixteenBitSamplesRoundTrip) {
  ScratchDir dir;
  const int w = 300, h = 7;
  std::vector<float> px(w * h * 4);
  for (int i = 0; i < w * h * 4; i++) {
    float f = static_cast<float>((i * 2654435761u) % 70001) / 70000.0f;
    if (i / (w * 4) == 3) f = 0.25f;                                             // a flat row
    if (i / (w * 4) == 5) f = (static_cast<float>(i % 4000) + 0.5f) / 65535.0f;  // on the halves
    px[i] = f;
  }
  const float odd[] = {NAN, -0.5f, 0.0f, 1.0f, 1.5f, 1e-9f, 0.5f / 65535.0f, 65534.5f / 65535.0f};
  for (size_t i = 0; i < sizeof odd / sizeof odd[0]; i++) px[i] = odd[i];
  std::string path = dir / "img.png";
  ASSERT_EQ(write_png_rgba16(path.c_str(), px.data(), w, h), 0);
  Png png;
  ASSERT_TRUE(read_png(path, &png));
  ASSERT_EQ(png.w, static_cast<png_uint_32>(w));
  ASSERT_EQ(png.h, static_cast<png_uint_32>(h));
  for (int y = 0; y < h; y++)
    for (int i = 0; i < w * 4; i++) {
      float f = px[y * w * 4 + i];
      long want = std::isnan(f) || f <= 0 ? 0 : f >= 1 ? 65535 : std::lround(f * 65535.0f);
      ASSERT_EQ(png.rows[y][2 * i] << 8 | png.rows[y][2 * i + 1], want) << y << " " << i;
    }
}

TEST(ProbePng, UnwritablePathFails) {
  float px[4] = {0, 0, 0, 1};
  unsigned char rgb[3] = {1, 2, 3};
  EXPECT_NE(write_png_rgba16("/nonexistent-folder/x.png", px, 1, 1), 0);
  EXPECT_NE(write_png_rgb8("/nonexistent-folder/x.png", rgb, 1, 1), 0);
  EXPECT_NE(write_png_rgb8("/tmp/never.png", rgb, 0, 1), 0);
}

}  // namespace
}  // namespace dax
