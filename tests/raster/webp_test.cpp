// WebP files made by cwebp (lossy and lossless, with and without alpha) against dwebp's decode,
// files that are not WebP, damaged files, and headers that claim more than their data holds.
#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "core/content.h"
#include "core/image.h"
#include "raster/modern.h"
#include "raster/reader_fixture.h"
#include "support/guarded_open.h"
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

std::string le32(uint32_t v) {
  std::string b(4, '\0');
  for (int i = 0; i < 4; i++) b[i] = static_cast<char>(v >> (8 * i) & 255);
  return b;
}

std::string riff(const std::string& fourcc, const std::string& data) {
  const std::string chunk = fourcc + le32(static_cast<uint32_t>(data.size())) + data;
  return "RIFF" + le32(static_cast<uint32_t>(4 + chunk.size())) + "WEBP" + chunk;
}

// A lossy key frame of w x h whose first partition is the 20 bytes that follow: 50 bytes in all.
std::string lossy_header(int w, int h) {
  const uint32_t tag = 0 | 1 << 4 | 20 << 5;  // key frame, version 0, shown, partition of 20
  std::string d = {static_cast<char>(tag & 255),
                   static_cast<char>(tag >> 8 & 255),
                   static_cast<char>(tag >> 16 & 255),
                   '\x9d',
                   '\x01',
                   '\x2a'};
  d += le32(static_cast<uint32_t>(w) | static_cast<uint32_t>(h) << 16).substr(0, 4);
  d.append(20, '\0');
  return riff("VP8 ", d);
}

// A lossless header of w x h with alpha, and 17 bytes of zeros: 42 bytes in all.
std::string lossless_header(int w, int h) {
  const uint32_t bits =
      static_cast<uint32_t>(w - 1) | static_cast<uint32_t>(h - 1) << 14 | 1u << 28;
  return riff("VP8L", "\x2f" + le32(bits) + std::string(17, '\0'));
}

std::string too_large(int w, int h) {
  return "image too large for its data: " + std::to_string(w) + " x " + std::to_string(h);
}

// A lossy header with a few bytes of data is refused for its size before anything is allocated; a
// lossless one (whose data may code a flat picture of any size in a few bytes) fails in the
// decoder, and the memory its size claims is not brought in meanwhile. Each opens in a child with
// the memory guard at 1 GB and eight workers.
TEST(Webp, ClaimsBeyondTheDataTakeLittleMemory) {
  const long kPeakLimitKb = 100 * 1024;
  struct Case {
    const char* name;
    std::string bytes, screen;
  } cases[] = {
      {"lossy_16383.webp", lossy_header(16383, 16383), too_large(16383, 16383)},
      {"lossy_6000.webp", lossy_header(6000, 4000), too_large(6000, 4000)},
      {"lossless_6000.webp", lossless_header(6000, 6000), "webp err"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.bytes.size(), std::string(c.name).find("lossless") == 0 ? 42u : 50u);
    GuardedOpen how;
    how.path = place_file(c.name, c.bytes);
    how.screen = c.screen;
    GuardedOutcome o = open_guarded(how);
    ASSERT_EQ(o.status, 0) << "the open did not end by itself";
    EXPECT_EQ(o.matches, 1) << "the error screen does not show \"" << c.screen << "\"\n"
                            << o.console;
    EXPECT_LT(o.peak_kb, kPeakLimitKb) << o.ms << " ms";
  }
}

// Flat pictures pack tightest: cwebp's smallest lossy coding of a flat 2048 x 2048 picture, and
// its lossless one of a few hundred bytes, still open.
TEST(Webp, FlatPicturesOpen) {
  DAX_NEED_TOOLS("cwebp", "convert");
  tools::Scratch dir;
  ASSERT_EQ(tools::sh("convert -size 2048x2048 xc:gray50 " + dir / "flat.png"), "");
  for (const char* options : {"-q 0 -m 6 -segments 1 -sns 0 -f 0", "-q 100", "-lossless"}) {
    SCOPED_TRACE(options);
    const std::string out = dir / "flat.webp";
    ASSERT_EQ(
        tools::sh(std::string("cwebp -quiet ") + options + " " + dir / "flat.png" + " -o " + out),
        "");
    const size_t bytes = tools::slurp(out).size();
    // The lossy ones pack more than 500 pixels a byte: not far below what a claim may reach.
    if (std::string(options) != "-lossless") {
      EXPECT_GT(2048 * 2048 / bytes, 500u) << bytes;
    }
    GuardedOpen how;
    how.path = out;
    GuardedOutcome o = open_guarded(how);
    ASSERT_EQ(o.status, 0);
    EXPECT_EQ(o.error_screen, 0) << o.console;
    EXPECT_EQ(o.kind, kind_image);
    EXPECT_EQ(o.w, 2048);
    EXPECT_EQ(o.h, 2048);
  }
}

}  // namespace
}  // namespace dax
