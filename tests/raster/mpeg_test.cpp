// MPEG-1 video frames: streams made by ffmpeg's mpeg1video encoder against ffmpeg's own decode
// (display order), the frame numbering from the group and picture headers, requests past the
// end, and damaged streams.
#include "raster/mpeg.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include <FL/Enumerations.H>

#include "app/input.h"
#include "core/image.h"
#include "core/load_result.h"
#include "platform/isolated.h"
#include "platform/memory.h"
#include "raster/reader_fixture.h"
#include "support/reader_check.h"
#include "support/tools.h"

namespace dax {
namespace {

// The stream and ffmpeg's decode of it, frame after frame of planes in the stream's own chroma
// format: each chroma plane is (w >> cx) x (h >> cy), rounded up.
struct Stream {
  testreader::Bytes bytes;
  std::string yuv;
  int w = 0, h = 0;
  int cx = 1, cy = 1;  // 4:2:0
  size_t chroma_w() const { return size_t((w + cx) >> cx); }
  size_t chroma_h() const { return size_t((h + cy) >> cy); }
  size_t frame_bytes() const { return size_t(w) * h + 2 * chroma_w() * chroma_h(); }
};

// A stream of the test picture made by codec in pix_fmt (4:2:0 unless told), with ffmpeg's decode.
Stream make_stream(const tools::Scratch& dir, int w, int h, int frames, const std::string& opts,
                   const std::string& codec = "mpeg1video",
                   const std::string& pix_fmt = "yuv420p") {
  Stream s;
  s.w = w, s.h = h;
  s.cy = pix_fmt == "yuv420p" ? 1 : 0;
  s.cx = pix_fmt == "yuv444p" ? 0 : 1;
  const std::string out = dir / "v.mpg";
  EXPECT_EQ(
      tools::sh("ffmpeg -v error -y -f lavfi -i testsrc=size=" + std::to_string(w) + "x" +
                std::to_string(h) + ":rate=25 -frames:v " + std::to_string(frames) + " -pix_fmt " +
                pix_fmt + " -c:v " + codec + " " + opts + " -f " + codec + " " + out),
      "");
  EXPECT_EQ(
      tools::sh("ffmpeg -v error -y -i " + out + " -fps_mode passthrough -f rawvideo -pix_fmt " +
                pix_fmt + " " + dir / "ref.yuv"),
      "");
  s.bytes = testreader::slurp(out);
  s.yuv = tools::slurp(dir / "ref.yuv");
  return s;
}

// Frame k of the reference through the viewer's conversion of Y, U and V.
float expected(const Stream& s, int k, int x, int y, int c) {
  const unsigned char* f =
      reinterpret_cast<const unsigned char*>(s.yuv.data()) + s.frame_bytes() * k;
  const size_t at = (y >> s.cy) * s.chroma_w() + (x >> s.cx);
  const double Y = f[y * s.w + x] / 255.0;
  const double U = f[s.w * s.h + at] / 255.0 - 0.5;
  const double V = f[s.w * s.h + s.chroma_w() * s.chroma_h() + at] / 255.0 - 0.5;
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

// MPEG-2 streams in 4:2:0 and 4:2:2 (ffmpeg picks the 4:2:2 profile for the latter): each chroma
// plane is placed by its own size.
TEST(Mpeg, ChromaIsPlacedByItsPlaneSize) {
  DAX_NEED_TOOLS("ffmpeg");
  tools::Scratch dir;
  for (const char* pix_fmt : {"yuv420p", "yuv422p"}) {
    SCOPED_TRACE(pix_fmt);
    Stream s = make_stream(dir, 96, 64, 4, "-bf 1 -g 3 -q:v 2", "mpeg2video", pix_fmt);
    ASSERT_EQ(s.yuv.size(), s.frame_bytes() * 4);
    testreader::hold(s.bytes, "v.mpg");
    for (int k : {0, 1, 3}) {
      SCOPED_TRACE(k);
      int got = -1;
      ASSERT_EQ(load_mpg(k, &got), 0);
      EXPECT_EQ(got, k);
      ASSERT_EQ(image_xres, 96);
      EXPECT_LT(worst(s, k), 6 / 255.0);
    }
  }
}

// ---- Picture sizes against the data --------------------------------------------------------

long status_kb(const char* key) {
  FILE* f = fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long v = -1;
  while (fgets(line, sizeof line, f))
    if (strncmp(line, key, strlen(key)) == 0) v = atol(line + strlen(key));
  fclose(f);
  return v;
}

// In a child process: the first frame of the bytes is opened; the child prints how much the open
// added to its resident memory at the peak, in KB ("#peak" line), and ends with the reader's
// result.
int first_frame_in_child(void* bytes) {
  testreader::hold(*static_cast<const testreader::Bytes*>(bytes), "big.mpg");
  big_trim();  // blocks kept from the parent's opens would be taken again at no cost
  FILE* clear = fopen("/proc/self/clear_refs", "w");  // the peak starts from here
  if (!clear) return 100;
  fputs("5", clear), fclose(clear);
  const long base = status_kb("VmRSS:");
  int got = -1;
  const int r = load_mpg(0, &got);
  printf("\n#peak %ld\n", status_kb("VmHWM:") - base);
  return r;
}

// A picture size is taken only when the data after the sequence header can code it: real streams
// of flat colour, the most tightly coded there are, open; a header claiming far more is refused
// before anything is allocated for it.
TEST(Mpeg, PictureSizesBeyondTheDataAreRefused) {
  DAX_NEED_TOOLS("ffmpeg");
  tools::Scratch dir;
  for (const char* codec : {"mpeg1video", "mpeg2video"}) {
    SCOPED_TRACE(codec);
    const std::string out = dir / "flat.mpg";
    ASSERT_EQ(
        tools::sh(std::string("ffmpeg -v error -y -f lavfi -i color=c=0x808080:size=1280x832 ") +
                  "-frames:v 2 -q:v 31 -intra_vlc 1 -c:v " + codec + " -f " + codec + " " + out),
        "");
    testreader::Bytes flat = testreader::slurp(out);
    testreader::hold(flat, "flat.mpg");
    int got = -1;
    ASSERT_EQ(load_mpg(0, &got), 0);
    EXPECT_EQ(image_xres, 1280);
    EXPECT_NEAR(testreader::px(1000, 700, 0), 128 / 255.0, 3 / 255.0);
    // Cut to a few kilobytes: far less than a picture of that size takes.
    flat.resize(4000);
    testreader::hold(flat, "flat.mpg");
    EXPECT_EQ(load_mpg(0, &got), load_failed);
    expect_error_screen("image too large for its data: 1280 x 832");
  }

  // The sequence, group and picture headers of a real stream, the size changed to 4095 x 4095:
  // 28 bytes.
  Stream s = make_stream(dir, 64, 48, 2, "-bf 0");
  testreader::Bytes b(s.bytes.begin(), s.bytes.begin() + 28);
  ASSERT_EQ(b[3], 0xB3);
  ASSERT_EQ(b[15], 0xB8);
  ASSERT_EQ(b[23], 0x00);
  b[4] = b[5] = b[6] = 0xFF;
  testreader::hold(b, "bomb.mpg");
  int got = -1;
  EXPECT_EQ(load_mpg(0, &got), load_failed);
  expect_error_screen("image too large for its data: 4095 x 4095");
  std::string out;
  EXPECT_EQ(run_isolated(first_frame_in_child, &b, &out, 60000, 4096), load_failed);
  const size_t at = out.rfind("\n#peak ");
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_LT(atol(out.c_str() + at + 7), 32 * 1024) << out;  // KB
}

// ---- System streams
// ------------------------------------------------------------------------------

// Packs of a system stream and the video packets in each (a small parse of the test's own).
std::vector<int> video_packets_per_pack(const testreader::Bytes& b) {
  std::vector<int> packs;
  size_t i = 0;
  while (i + 6 <= b.size()) {
    if (!(b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1)) {
      i++;
      continue;
    }
    const int id = b[i + 3];
    if (id == 0xBA) {
      packs.push_back(0);
      i += 12;
    } else if (id >= 0xBB) {
      if (id >= 0xE0 && id <= 0xEF && !packs.empty()) packs.back()++;
      i += 6 + (b[i + 4] << 8 | b[i + 5]);
    } else {
      i += 4;
    }
  }
  return packs;
}

// A system stream made by ffmpeg's muxer, with ffmpeg's decode of it.
Stream make_system_stream(const tools::Scratch& dir, int w, int h, int frames,
                          const std::string& opts, bool audio) {
  Stream s;
  s.w = w, s.h = h;
  const std::string out = dir / "sys.mpg";
  const std::string seconds = std::to_string(frames / 25.0);
  std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc=size=" + std::to_string(w) + "x" +
                    std::to_string(h) + ":rate=25:duration=" + seconds;
  if (audio) cmd += " -f lavfi -i sine=frequency=440:sample_rate=44100:duration=" + seconds;
  cmd += " -c:v mpeg1video " + opts + (audio ? " -c:a mp2" : "") + " -f mpeg " + out;
  EXPECT_EQ(tools::sh(cmd), "");
  EXPECT_EQ(
      tools::sh("ffmpeg -v error -y -i " + out +
                " -map 0:v -fps_mode passthrough -f rawvideo -pix_fmt yuv420p " + dir / "ref.yuv"),
      "");
  s.bytes = testreader::slurp(out);
  s.yuv = tools::slurp(dir / "ref.yuv");
  return s;
}

TEST(Mpeg, SystemStreamsOfFfmpegMatchItsDecode) {
  DAX_NEED_TOOLS("ffmpeg");
  tools::Scratch dir;
  const struct {
    int w, h, frames;
    const char* opts;
    bool audio;
  } cases[] = {
      {360, 240, 14, "-bf 2 -g 6 -q:v 4", true},  // with sound, B pictures, two packets a pack
      {64, 48, 9, "-bf 0 -g 4", false},           // I and P pictures only, no sound
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.opts);
    Stream s = make_system_stream(dir, c.w, c.h, c.frames, c.opts, c.audio);
    ASSERT_EQ(s.yuv.size(), s.frame_bytes() * c.frames);
    ASSERT_EQ(s.bytes[3], 0xBA);  // a pack header first: not an elementary stream
    if (c.audio) {
      const std::vector<int> packs = video_packets_per_pack(s.bytes);
      EXPECT_GE(std::count_if(packs.begin(), packs.end(), [](int n) { return n >= 2; }), 1);
    }
    testreader::hold(s.bytes, "sys.mpg");
    for (int k : {0, 1, 2, c.frames / 2, c.frames - 1}) {
      SCOPED_TRACE(k);
      int got = -1;
      ASSERT_EQ(load_mpg(k, &got), 0);
      EXPECT_EQ(got, k);
      ASSERT_EQ(image_xres, c.w);
      ASSERT_EQ(image_yres, c.h);
      EXPECT_LT(worst(s, k), 6 / 255.0);  // as for elementary streams: the IDCTs differ
    }
    int got = -1;
    EXPECT_EQ(load_mpg(c.frames, &got), load_failed);
  }

  // Page Up and Page Down step through a system stream as the viewer opens it.
  Stream s = make_system_stream(dir, 48, 32, 5, "-bf 1 -g 4", true);
  ProbeResult r =
      open_as_viewer(place_file("clip.mpg", std::string(s.bytes.begin(), s.bytes.end())));
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_LT(worst(s, 0), 6 / 255.0);
  handle_key_down(FL_Page_Down);
  handle_key_down(FL_Page_Down);
  EXPECT_LT(worst(s, 2), 6 / 255.0);
  handle_key_down(FL_Page_Up);
  EXPECT_LT(worst(s, 1), 6 / 255.0);
}

// One packet of stream id around payload, with header fields before it.
void packet(testreader::Bytes& out, int id, const testreader::Bytes& fields,
            const testreader::Bytes& payload) {
  const size_t n = fields.size() + payload.size();
  out.insert(out.end(), {0, 0, 1, static_cast<unsigned char>(id),
                         static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)});
  out.insert(out.end(), fields.begin(), fields.end());
  out.insert(out.end(), payload.begin(), payload.end());
}

TEST(Mpeg, EveryPacketHeaderFormIsTakenApart) {
  DAX_NEED_TOOLS("ffmpeg");
  tools::Scratch dir;
  Stream s = make_stream(dir, 64, 48, 7, "-bf 2 -g 4");
  // The stream in packets of 61 bytes (start codes fall across packets), two a pack, each with
  // another form of the header; between them sound, padding, private data and a second video
  // stream, all holding start codes of their own.
  const testreader::Bytes forms[] = {
      {0x0F},                                            // no time stamp
      {0xFF, 0xFF, 0xFF, 0x0F},                          // stuffing
      {0x40, 0x20, 0x21, 0, 1, 0, 1},                    // buffer size, PTS
      {0xFF, 0x31, 0, 1, 0, 1, 0x11, 0, 1, 0, 1},        // stuffing, PTS and DTS
      {0x60, 0x10, 0x31, 0, 1, 0, 1, 0x11, 0, 1, 0, 1},  // buffer size, PTS and DTS
  };
  const testreader::Bytes decoy = {0, 0, 1, 0xB3, 0x12, 0x34, 0, 0, 1, 0x00, 0xFF, 0xFF};
  testreader::Bytes sys;
  size_t at = 0;
  for (int n = 0; at < s.bytes.size(); n++) {
    if (n % 2 == 0) {
      sys.insert(sys.end(), {0, 0, 1, 0xBA, 0x21, 0, 1, 0, 1, 0x80, 0x1B, 0x83});
      if (n == 0) packet(sys, 0xBB, {}, {0x80, 0x1B, 0x83, 0x04, 0xE1, 0xFF, 0xE0, 0xE0, 0x2E});
      packet(sys, 0xC0 + n % 3, {0x0F}, decoy);
      packet(sys, 0xBE, {}, testreader::Bytes(n % 7 + 1, 0xFF));
      packet(sys, 0xBD, {0x0F}, decoy);
      if (n > 0) packet(sys, 0xE1, {0x0F}, decoy);
    }
    const size_t len = std::min<size_t>(61, s.bytes.size() - at);
    packet(sys, 0xE0, forms[n % 5],
           testreader::Bytes(s.bytes.begin() + at, s.bytes.begin() + at + len));
    at += len;
  }
  sys.insert(sys.end(), {0, 0, 1, 0xB9});
  for (int k : {0, 3, 6}) {
    SCOPED_TRACE(k);
    int got = -1;
    testreader::hold(s.bytes, "es.mpg");
    ASSERT_EQ(load_mpg(k, &got), 0);
    const std::vector<float> es(img_content, img_content + 64 * 48 * 4);
    testreader::hold(sys, "sys.mpg");
    ASSERT_EQ(load_mpg(k, &got), 0);
    EXPECT_EQ(got, k);
    EXPECT_EQ(memcmp(es.data(), img_content, es.size() * sizeof(float)), 0);
  }
  expect_survives_damage(place_file("d.mpg", std::string(sys.begin(), sys.end())),
                         {load_loaded, load_failed}, DamageOptions{});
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
