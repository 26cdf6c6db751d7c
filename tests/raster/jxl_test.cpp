// JPEG XL files made by cjxl (lossless and lossy, with alpha) against djxl's decode,
// broken files and damaged files.
#include <gtest/gtest.h>

#include <string>

#include "core/image.h"
#include "core/load_result.h"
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
    for (int x = 0; x < r.w; x++) {
      for (int c = 0; c < 3; c++) want.rgba.push_back(r.unit(x, y, c));
      want.rgba.push_back(r.n == 4 ? r.unit(x, y, 3) : 1.0);
    }
  return want;
}

TEST(Jxl, FilesMatchDjxl) {
  DAX_NEED_TOOLS("cjxl", "djxl", "convert");
  tools::Scratch dir;
  tools::write_netpbm(dir / "rgb.ppm", tools::picture(43, 29, false));
  tools::write_netpbm(dir / "rgba.pam", tools::picture(43, 29, true));
  ASSERT_EQ(tools::sh("convert " + dir / "rgb.ppm" + " " + dir / "rgb.png"), "");
  ASSERT_EQ(tools::sh("convert " + dir / "rgba.pam" + " -depth 8 " + dir / "rgba.png"), "");
  struct Case {
    const char *in, *options;
  } cases[] = {{"rgb.png", "-d 0"}, {"rgb.png", "-d 1.5"}, {"rgba.png", "-d 0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.in) + " " + c.options);
    const std::string out = dir / "out.jxl";
    ASSERT_EQ(tools::sh(std::string("cjxl --quiet ") + dir / c.in + " " + out + " " + c.options +
                        " 2>/dev/null"),
              "");
    ASSERT_EQ(tools::sh("djxl " + out + " " + dir / "ref.png" + " --bits_per_sample=8 --quiet"),
              "");
    tools::Raster ref = tools::read_png(dir / "ref.png");
    ASSERT_FALSE(ref.empty());
    // The library's own decode, to one level of 8 bits (its rounding of lossy pixels).
    Match m = expect_matches(out, reference_of(ref), {1.01 / 255, 0.5 / 255});
    EXPECT_EQ(m.opened.load_result, 0);
  }
}

TEST(Jxl, BrokenFiles) {
  DAX_NEED_TOOLS("cjxl", "convert");
  tools::Scratch dir;
  tools::write_netpbm(dir / "rgb.ppm", tools::picture(30, 20, false));
  ASSERT_EQ(tools::sh("convert " + dir / "rgb.ppm" + " " + dir / "rgb.png"), "");
  ASSERT_EQ(
      tools::sh("cjxl --quiet " + dir / "rgb.png" + " " + dir / "a.jxl" + " -d 1 2>/dev/null"), "");
  const std::string good = tools::slurp(dir / "a.jxl");
  // Not JPEG XL: the "unsupported file format." screen stays. Cut short: our text for it.
  testreader::hold(testreader::Bytes(10, 'z'), "x.jxl");
  EXPECT_EQ(load_jxl(0), 0);
  EXPECT_EQ(display_error, 1);
  testreader::hold(testreader::Bytes(good.begin(), good.begin() + good.size() / 2), "x.jxl");
  EXPECT_EQ(load_jxl(0), 0);
  expect_error_screen("Error: unexpected end of file\n");

  DamageOptions opt;
  opt.every_prefix_up_to = 0;
  opt.sampled_prefixes = 60;
  opt.changed_copies = 150;
  expect_survives_damage(dir / "a.jxl", {load_loaded, load_failed}, opt);
}

}  // namespace
}  // namespace dax
