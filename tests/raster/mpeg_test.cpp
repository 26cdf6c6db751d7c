// MPEG-1 video frames: streams made by ffmpeg's mpeg1video encoder against ffmpeg's own decode
// (display order), the frame numbering from the group and picture headers, requests past the
// end, and damaged streams.
#include "raster/mpeg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <FL/Enumerations.H>

#include "app/input.h"
#include "core/image.h"
#include "core/load_result.h"
#include "raster/reader_fixture.h"
#include "support/reader_check.h"
#include "support/tools.h"

namespace dax {
namespace {

// The stream and ffmpeg's decode of it, frame after frame of 4:2:0 planes.
struct Stream {
  testreader::Bytes bytes;
  std::string yuv;
  int w = 0, h = 0;
  size_t frame_bytes() const { return size_t(w) * h + 2 * size_t((w + 1) / 2) * ((h + 1) / 2); }
};

Stream make_stream(const tools::Scratch& dir, int w, int h, int frames, const std::string& opts) {
  Stream s;
  s.w = w, s.h = h;
  const std::string out = dir / "v.mpg";
  EXPECT_EQ(tools::sh("ffmpeg -v error -y -f lavfi -i testsrc=size=" + std::to_string(w) + "x" +
                      std::to_string(h) + ":rate=25 -frames:v " + std::to_string(frames) +
                      " -c:v mpeg1video " + opts + " -f mpeg1video " + out),
            "");
  EXPECT_EQ(tools::sh("ffmpeg -v error -y -i " + out +
                      " -fps_mode passthrough -f rawvideo -pix_fmt yuv420p " + dir / "ref.yuv"),
            "");
  s.bytes = testreader::slurp(out);
  s.yuv = tools::slurp(dir / "ref.yuv");
  return s;
}

// Frame k of the reference through the viewer's conversion of Y, U and V.
float expected(const Stream& s, int k, int x, int y, int c) {
  const unsigned char* f =
      reinterpret_cast<const unsigned char*>(s.yuv.data()) + s.frame_bytes() * k;
  const int cw = (s.w + 1) / 2, ch = (s.h + 1) / 2;
  const double Y = f[y * s.w + x] / 255.0;
  const double U = f[s.w * s.h + (y / 2) * cw + x / 2] / 255.0 - 0.5;
  const double V = f[s.w * s.h + cw * ch + (y / 2) * cw + x / 2] / 255.0 - 0.5;
  const double v[3] = {Y + 1.14 * V, Y - 0.395 * U - 0.581 * V, Y + 2.032 * U};
  return static_cast<float>(std::min(1.0, std::max(0.0, v[c])));
}

// The largest difference from the reference's frame k.
double worst(const Stream& s, int k) {
  double d = 0;
  for (int y = 0; y < s.h; y++)
    for (int x = 0; x < s.w; x++)
      for (int c = 0; c < 3; c++)
        d = std::max(d, double(std::abs(testreader::px(x, y, c) - expected(s, k, x, y, c))));
  return d;
}

TEST(Mpeg, FramesInDisplayOrderMatchFfmpeg) {
  DAX_NEED_TOOLS("ffmpeg");
  tools::Scratch dir;
  // 360 x 240: rows of the luma plane are 368 samples apart. B pictures reorder the frames.
  Stream s = make_stream(dir, 360, 240, 14, "-bf 2 -g 6 -q:v 4");
  ASSERT_EQ(s.yuv.size(), s.frame_bytes() * 14);
  testreader::hold(s.bytes, "v.mpg");
  for (int k : {0, 1, 2, 5, 6, 13}) {
    SCOPED_TRACE(k);
    int got = -1;
    ASSERT_EQ(load_mpg(k, &got), 0);
    EXPECT_EQ(got, k);
    ASSERT_EQ(image_xres, 360);
    ASSERT_EQ(image_yres, 240);
    // Two decoders of the same stream: their inverse transforms differ by a level or two.
    EXPECT_LT(worst(s, k), 6 / 255.0);
  }
  // Past the end: "no frame k + 1".
  int got = -1;
  EXPECT_EQ(load_mpg(14, &got), load_failed);
  expect_error_screen("no frame 15");
}

TEST(Mpeg, PageKeysStepThroughTheFrames) {
  DAX_NEED_TOOLS("ffmpeg");
  tools::Scratch dir;
  Stream s = make_stream(dir, 48, 32, 5, "-bf 1 -g 4");
  const std::string path = place_file("clip.mpg", std::string(s.bytes.begin(), s.bytes.end()));
  ProbeResult r = open_as_viewer(path);
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.image_w, 48);
  EXPECT_LT(worst(s, 0), 6 / 255.0);
  // Page Down twice shows frame 2, Page Up frame 1; past the end, "no frame 6".
  handle_key_down(FL_Page_Down);
  handle_key_down(FL_Page_Down);
  EXPECT_LT(worst(s, 2), 6 / 255.0);
  handle_key_down(FL_Page_Up);
  EXPECT_LT(worst(s, 1), 6 / 255.0);
  for (int k = 0; k < 4; k++) handle_key_down(FL_Page_Down);
  expect_error_screen("no frame 6");
  // Not a stream: ten tries, then "no frame 10".
  testreader::hold(testreader::Bytes(200, 7), "x.mpg");
  int got = -1;
  EXPECT_EQ(load_mpg(0, &got), load_failed);
  expect_error_screen("no frame 10");
}

TEST(Mpeg, DamagedStreamsNeverCrash) {
  DAX_NEED_TOOLS("ffmpeg");
  tools::Scratch dir;
  Stream s = make_stream(dir, 64, 48, 6, "-bf 2 -g 4");
  DamageOptions opt;
  opt.every_prefix_up_to = 0;
  opt.sampled_prefixes = 60;
  opt.changed_copies = 150;
  expect_survives_damage(place_file("d.mpg", std::string(s.bytes.begin(), s.bytes.end())),
                         {load_loaded, load_failed}, opt);
}

}  // namespace
}  // namespace dax
