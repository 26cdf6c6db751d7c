// WebP files made by cwebp (lossy and lossless, with and without alpha) against dwebp's decode,
// files that are not WebP, and damaged files.
#include <gtest/gtest.h>

#include <string>

#include "core/image.h"
#include "raster/modern.h"
#include "raster/reader_fixture.h"
#include "support/reader_check.h"
#include "support/tools.h"

namespace dax {
namespace {

Reference reference_of(const tools::Raster& r) {
  Reference want;
  want.w = r.w, want.h = r.h;
  for (int y = 0; y < r.h; y++)
    for (int x = 0; x < r.w; x++)
      for (int c = 0; c < 4; c++) want.rgba.push_back(r.unit(x, y, c));
  return want;
}

// A small picture, and one whose files are large enough to reach the decoder in several pieces
// while its rows are converted on other threads.
TEST(Webp, FilesMatchDwebp) {
  DAX_NEED_TOOLS("cwebp", "dwebp", "convert");
  tools::Scratch dir;
  struct Size {
    int w, h;
    size_t least;  // bytes every file of this size has at least
  } sizes[] = {{41, 27, 0}, {1500, 1000, 200 << 10}};
  for (const Size& size : sizes) {
    const int w = size.w, h = size.h;
    tools::write_netpbm(dir / "rgb.ppm", tools::picture(w, h, false));
    tools::write_netpbm(dir / "rgba.pam", tools::picture(w, h, true));
    ASSERT_EQ(tools::sh("convert " + dir / "rgb.ppm" + " " + dir / "rgb.png"), "");
    ASSERT_EQ(tools::sh("convert " + dir / "rgba.pam" + " -depth 8 " + dir / "rgba.png"), "");
    struct Case {
      const char *in, *options;
      bool alpha;
    } cases[] = {{"rgb.png", "-q 95", false},
                 {"rgb.png", "-lossless", false},
                 {"rgba.png", "-q 95", true},
                 {"rgba.png", "-lossless", true}};
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " " + c.in + " " + c.options);
      const std::string out = dir / "out.webp";
      ASSERT_EQ(
          tools::sh(std::string("cwebp -quiet ") + c.options + " " + dir / c.in + " -o " + out),
          "");
      ASSERT_GE(tools::slurp(out).size(), size.least);
      ASSERT_EQ(tools::sh("dwebp -quiet " + out + " -pam -o " + dir / "ref.pam"), "");
      tools::Raster ref = tools::read_netpbm(dir / "ref.pam");
      ASSERT_EQ(ref.n, 4);
      expect_matches(out, reference_of(ref), {1e-6});
      // Without alpha in the file every pixel is opaque; with it, some are not.
      bool translucent = false;
      for (int i = 0; i < w * h; i++) translucent |= img_content[i * 4 + 3] < 1.0f;
      EXPECT_EQ(translucent, c.alpha);
    }
  }
}

TEST(Webp, BrokenFiles) {
  DAX_NEED_TOOLS("cwebp", "convert");
  tools::Scratch dir;
  tools::write_netpbm(dir / "rgb.ppm", tools::picture(30, 20, false));
  ASSERT_EQ(tools::sh("convert " + dir / "rgb.ppm" + " " + dir / "rgb.png"), "");
  ASSERT_EQ(tools::sh("cwebp -quiet -q 50 " + dir / "rgb.png" + " -o " + dir / "a.webp"), "");
  const std::string good = tools::slurp(dir / "a.webp");
  for (const std::string& bytes : {std::string("RIFF\0\0\0\0WEBPVP8 ", 16), good.substr(0, 60)}) {
    testreader::hold(testreader::Bytes(bytes.begin(), bytes.end()), "x.webp");
    EXPECT_EQ(load_webp(), 0);
    expect_error_screen("webp err");
  }
  DamageOptions opt;
  opt.every_prefix_up_to = 0;
  opt.sampled_prefixes = 60;
  opt.changed_copies = 150;
  expect_survives_damage(dir / "a.webp", {load_loaded}, opt);
  ASSERT_EQ(tools::sh("cwebp -quiet -lossless " + dir / "rgb.png" + " -o " + dir / "b.webp"), "");
  expect_survives_damage(dir / "b.webp", {load_loaded}, opt);
}

}  // namespace
}  // namespace dax
