// 12-bit JPEG files made by the JPEG reference tool (libjpeg-tools' jpeg) and decoded by it for
// reference: sequential, progressive, restart intervals, RGB and grey files, EXIF orientation,
// the reduced reload when memory runs short, damaged files, and the 12-bit saver.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <cmath>

#include <string>
#include <vector>

#include "core/content.h"
#include "core/filebuf.h"
#include "core/image.h"
#include "core/load_result.h"
#include "core/status.h"
#include "platform/memory.h"
#include "raster/jpeg.h"
#include "raster/jpeg12_codec.h"
#include "raster/jpeg_reference.h"
#include "raster/jpeg_save.h"
#include "raster/reader_fixture.h"
#include "raster/save_common.h"
#include "support/guarded_open.h"
#include "support/reader_check.h"
#include "support/tools.h"

namespace dax {
namespace {

using testreader::Bytes;

// A w x h picture of 12-bit samples: the shared test picture with detail in the low bits.
tools::Raster picture12(int w, int h, int n) {
  tools::Raster p = tools::picture(w, h, false), r;
  r.w = w, r.h = h, r.n = n, r.maxval = 4095;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      for (int c = 0; c < n; c++) r.v.push_back(p.at(x, y, c) * 16 + (x * 7 + y * 3 + c) % 16);
  return r;
}

// Encodes the picture with the reference tool; returns the file's path.
std::string encode12(const tools::Raster& pic, const std::string& name, const char* options) {
  const std::string src = test_scratch() / (pic.n == 1 ? "src.pgm" : "src.ppm");
  const std::string out = test_scratch() / name;
  tools::write_netpbm(src, pic);
  EXPECT_EQ(tools::sh(std::string("jpeg ") + options + " " + src + " " + out + " >/dev/null"), "");
  return out;
}

// The reference tool's decode, each sample over 4096 as the reader scales them.
tools::Raster decode_ref(const std::string& path) {
  const std::string ref = test_scratch() / "ref.pnm";
  EXPECT_EQ(tools::sh("jpeg " + path + " " + ref + " >/dev/null"), "");
  return tools::read_netpbm(ref);
}

Reference reference_of(const tools::Raster& r) {
  Reference want;
  want.w = r.w, want.h = r.h;
  for (int y = 0; y < r.h; y++)
    for (int x = 0; x < r.w; x++) {
      for (int c = 0; c < 3; c++) want.rgba.push_back(r.at(x, y, r.n >= 3 ? c : 0) / 4096.0);
      want.rgba.push_back(1.0);
    }
  return want;
}

OpenHow raw_view() {
  OpenHow how;
  how.before_open = jpegref::choose_raw_view;
  return how;
}

// Decoders differ by their inverse DCT and colour rounding: a few levels of 4096.
const Tolerance kDecoders = {16 / 4096.0, 1.5 / 4096.0};

TEST(Jpeg12, FilesMatchTheReferenceDecode) {
  DAX_NEED_TOOLS("jpeg");
  struct Case {
    const char* name;
    int n;
    const char* options;
    Tolerance tol;
  } cases[] = {
      {"seq.jpg", 3, "-q 85", kDecoders},           // extended sequential, YCbCr
      {"prog.jpg", 3, "-q 85 -v", kDecoders},       // progressive
      {"restart.jpg", 3, "-q 90 -z 2", kDecoders},  // restart markers every two MCU
      {"rgb.jpg", 3, "-q 85 -c", kDecoders},        // coded as RGB (Adobe marker)
      {"grey.jpg", 1, "-q 85", kDecoders},
      // Chroma halved both ways: the decoders interpolate it differently at sharp edges.
      {"sub.jpg", 3, "-q 85 -s 1x1,2x2,2x2", {64 / 4096.0, 3 / 4096.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = encode12(picture12(45, 31, c.n), c.name, c.options);
    Match m = expect_matches(path, reference_of(decode_ref(path)), c.tol, raw_view());
    EXPECT_EQ(m.opened.load_result, load_loaded);
  }
}

TEST(Jpeg12, DefaultViewSmoothsAndRawViewDoesNot) {
  DAX_NEED_TOOLS("jpeg");
  const std::string path = encode12(picture12(40, 32, 3), "s.jpg", "-q 60");
  const Reference want = reference_of(decode_ref(path));
  ProbeResult r = open_as_viewer(path);
  ASSERT_EQ(r.load_result, load_loaded);
  ASSERT_EQ(r.image_w, 40);
  double moved = 0;
  for (size_t i = 0; i < want.rgba.size(); i++)
    if (i % 4 != 3) moved = std::max(moved, std::abs(img_content[i] - want.rgba[i]));
  EXPECT_GT(moved, 40 / 4096.0);  // the checkerboard's edges are softened
  EXPECT_EQ(img_content[3], 1.0f);
  expect_matches(path, want, kDecoders, raw_view());
}

// APP1 EXIF with IFD0 holding Make and then Orientation, in either byte order.
Bytes exif_segment(bool little, int orientation) {
  Bytes t;
  auto u16 = [&](unsigned v) {
    if (little)
      testreader::le16(t, v);
    else
      testreader::be16(t, v);
  };
  auto u32 = [&](unsigned v) { little ? (u16(v & 0xFFFF), u16(v >> 16)) : (u16(v >> 16), u16(v)); };
  t.push_back(little ? 'I' : 'M'), t.push_back(little ? 'I' : 'M');
  u16(42), u32(8);
  u16(2);
  u16(0x10F), u16(2), u32(6), u32(8 + 2 + 24 + 4);  // Make, text after the IFD
  u16(0x112), u16(3), u32(1), u16(orientation), u16(0);
  u32(0);
  for (char ch : std::string("Canon", 6)) t.push_back(static_cast<unsigned char>(ch));
  Bytes seg = {0xFF, 0xE1};
  testreader::be16(seg, static_cast<unsigned>(2 + 6 + t.size()));
  for (char ch : std::string("Exif\0\0", 6)) seg.push_back(static_cast<unsigned char>(ch));
  seg.insert(seg.end(), t.begin(), t.end());
  return seg;
}

TEST(Jpeg12, OrientationOnlyFromLittleEndianExif) {
  DAX_NEED_TOOLS("jpeg");
  const std::string plain = encode12(picture12(24, 16, 3), "o.jpg", "-q 90");
  const tools::Raster ref = decode_ref(plain);
  const Bytes body = testreader::slurp(plain);
  for (bool little : {true, false}) {
    SCOPED_TRACE(little ? "II" : "MM");
    Bytes file(body.begin(), body.begin() + 2);
    const Bytes seg = exif_segment(little, 6);
    file.insert(file.end(), seg.begin(), seg.end());
    file.insert(file.end(), body.begin() + 2, body.end());
    const std::string path = place_file(little ? "ii.jpg" : "mm.jpg", file);
    Reference want = reference_of(ref);
    if (little) {  // turned by 6: source pixel (x, i) shows at (H - 1 - i, x)
      Reference turned;
      turned.w = ref.h, turned.h = ref.w;
      for (int y = 0; y < turned.h; y++)
        for (int x = 0; x < turned.w; x++)
          for (int c = 0; c < 4; c++)
            turned.rgba.push_back(
                want.rgba[(static_cast<size_t>(ref.h - 1 - x) * ref.w + y) * 4 + c]);
      want = turned;
    }
    expect_matches(path, want, kDecoders, raw_view());
  }
}

// The file with segs inserted after its start-of-image marker.
Bytes with_segments(const Bytes& file, const std::vector<Bytes>& segs) {
  Bytes out(file.begin(), file.begin() + 2);
  for (const Bytes& seg : segs) out.insert(out.end(), seg.begin(), seg.end());
  out.insert(out.end(), file.begin() + 2, file.end());
  return out;
}

// APP2 chunk seq of count of an ICC profile.
Bytes icc_chunk(const std::string& data, int seq, int count) {
  Bytes seg = {0xFF, 0xE2};
  testreader::be16(seg, static_cast<unsigned>(2 + 14 + data.size()));
  for (char ch : std::string("ICC_PROFILE", 12)) seg.push_back(static_cast<unsigned char>(ch));
  seg.push_back(static_cast<unsigned char>(seq)), seg.push_back(static_cast<unsigned char>(count));
  seg.insert(seg.end(), data.begin(), data.end());
  return seg;
}

TEST(Jpeg12, EmbeddedProfileConvertsToSrgb) {
  DAX_NEED_TOOLS("jpeg");
  const std::string path = encode12(picture12(24, 16, 3), "p.jpg", "-q 90");
  const std::string srgb = test_scratch() / "srgb.icc", wide = test_scratch() / "wide.icc";
  jpegref::write_profiles(srgb, wide);
  const Bytes file = testreader::slurp(path);
  auto open = [&](const std::vector<Bytes>& segs, const char* name) {
    EXPECT_EQ(open_as_viewer(place_file(name, with_segments(file, segs)), raw_view()).load_result,
              load_loaded);
    return std::vector<float>(img_content, img_content + 24 * 16 * 4);
  };
  const std::vector<float> plain = open({}, "plain.jpg");
  const std::string s = tools::slurp(srgb), w = tools::slurp(wide);
  // An sRGB profile changes next to nothing; a wider one, in two chunks stored out of order,
  // moves the colours; chunks that make no whole are not used.
  const std::vector<float> same = open({icc_chunk(s, 1, 1)}, "srgb.jpg");
  const size_t half = w.size() / 2;
  const std::vector<float> moved =
      open({icc_chunk(w.substr(half), 2, 2), icc_chunk(w.substr(0, half), 1, 2)}, "wide.jpg");
  const std::vector<float> broken = open({icc_chunk(w.substr(half), 2, 2)}, "broken.jpg");
  double d_same = 0, d_moved = 0, d_broken = 0;
  for (size_t i = 0; i < plain.size(); i++) {
    d_same = std::max(d_same, std::abs(double(same[i]) - plain[i]));
    d_moved = std::max(d_moved, std::abs(double(moved[i]) - plain[i]));
    d_broken = std::max(d_broken, std::abs(double(broken[i]) - plain[i]));
  }
  EXPECT_LT(d_same, 3 / 255.0);
  EXPECT_GT(d_moved, 10 / 255.0);
  EXPECT_EQ(d_broken, 0);
}

TEST(Jpeg12, ShortMemoryReloadsAtAThirdOfTheSize) {
  DAX_NEED_TOOLS("jpeg");
  const std::string path = encode12(picture12(150, 91, 3), "big.jpg", "-q 90");
  const tools::Raster ref = decode_ref(path);
  const Bytes file = testreader::slurp(path);
  // The whole image (16 bytes a pixel) and the decoded samples do not fit; a third does.
  testreader::hold(file, "big.jpg");
  memory_available_override = 150 * 91 * 16;
  jpegref::choose_raw_view();
  const int result = load_jpg12(1);
  memory_available_override = -1;
  ASSERT_EQ(result, load_loaded);
  ASSERT_EQ(image_xres, 50);
  ASSERT_EQ(image_yres, 30);
  EXPECT_NE(status_text().find("memory problem, reloading with lower resolution"),
            std::string::npos);
  // Pixel j of row r: the mean of coded pixels 3j..3j+2 of coded row 3r + 2.
  double worst = 0;
  for (int y = 0; y < 30; y++)
    for (int x = 0; x < 50; x++)
      for (int c = 0; c < 3; c++) {
        double sum = 0;
        for (int k = 0; k < 3; k++) sum += ref.at(3 * x + k, 3 * y + 2, c);
        worst = std::max(worst, std::abs(img_content[array4(50, y, x) + c] - sum / 3 / 4096));
      }
  EXPECT_LT(worst, 24 / 4096.0);

  // Turned pictures are reduced the same way, inside the reduced image.
  Bytes turned(file.begin(), file.begin() + 2);
  const Bytes seg = exif_segment(true, 8);
  turned.insert(turned.end(), seg.begin(), seg.end());
  turned.insert(turned.end(), file.begin() + 2, file.end());
  testreader::hold(turned, "big.jpg");
  memory_available_override = 150 * 91 * 16;
  EXPECT_EQ(load_jpg12(1), load_loaded);
  memory_available_override = -1;
  EXPECT_EQ(image_xres, 30);
  EXPECT_EQ(image_yres, 50);

  // Not even a third fits: out of memory, not a success without a picture.
  testreader::hold(file, "big.jpg");
  ASSERT_EQ(img_alloc(7, 7), 0);  // a block of another size: the allocator must ask
  memory_available_override = 1000;
  EXPECT_EQ(load_jpg12(1), load_out_of_memory);
  memory_available_override = -1;
}

TEST(Jpeg12, DamagedFilesShowTheCodecsMessage) {
  DAX_NEED_TOOLS("jpeg");
  const std::string path = encode12(picture12(24, 16, 3), "d.jpg", "-q 80");
  const Bytes file = testreader::slurp(path);
  // Cut inside the coded data: the error screen, result 0.
  size_t sos = 0;
  while (sos + 1 < file.size() && !(file[sos] == 0xFF && file[sos + 1] == 0xDA)) sos++;
  const size_t half = sos + (file.size() - sos) / 2;
  const std::string cut = place_file("cut.jpg", Bytes(file.begin(), file.begin() + half));
  ProbeResult r = open_as_viewer(cut);
  EXPECT_EQ(r.load_result, load_loaded);
  expect_error_screen("Premature end of input file");
  // Too short to be read at all.
  testreader::hold(Bytes(file.begin(), file.begin() + 39), "short.jpg");
  EXPECT_EQ(load_jpg12(1), load_failed);

  DamageOptions opt;
  opt.every_prefix_up_to = 0;
  opt.sampled_prefixes = 60;
  opt.changed_copies = 150;
  expect_survives_damage(path, {load_loaded, load_failed}, opt);
}

// A 12-bit frame header with the coding process of the marker, w x h, one component, and a scan
// of a few bytes: the codec never decodes arithmetic coding (SOF9 to SOF11) or the differential
// frames of a hierarchical file (SOF5 to SOF7, SOF13 to SOF15), so the claim is refused from the
// header with the codec's own message, before the picture or its samples are taken.
std::string header12(int marker, int w, int h) {
  std::string b("\xff\xd8\xff\xdb\x00\x43\x00", 7);
  b.append(64, '\x01');
  b += std::string("\xff", 1) + static_cast<char>(marker) + std::string("\x00\x0b\x0c", 3);
  for (int v : {h, w}) b += static_cast<char>(v >> 8), b += static_cast<char>(v & 255);
  b += std::string("\x01\x01\x11\x00\xff\xda\x00\x08\x01\x01\x00\x00\x3f\x00", 14);
  return b + std::string(8, '\0') + "\xff\xd9";
}

TEST(Jpeg12, CodingsTheCodecCannotDecodeAreRefusedFromTheHeader) {
  const char kArithmetic[] = "Sorry, there are legal restrictions on arithmetic coding";
  // Opened as the viewer opens them, the 8-bit reader handing them over: what they add is small.
  for (int side : {11585, 65500}) {
    SCOPED_TRACE(side);
    const std::string path = place_file("arith.jpg", header12(0xC9, side, side));
    const GuardedOutcome o = open_guarded(path, kArithmetic);
    ASSERT_EQ(o.status, 0);
    EXPECT_EQ(o.matches, 1) << o.console;
    EXPECT_LT(o.peak_kb, kGuardedPeakKb);
  }
  // Under a memory bound too small for the picture, every such coding gets the codec's message.
  memory_available_override = 64 << 20;
  for (int m : {0xC5, 0xC6, 0xC7, 0xC9, 0xCA, 0xCB, 0xCD, 0xCE, 0xCF}) {
    SCOPED_TRACE(m);
    const std::string s = header12(m, 11585, 11585);
    testreader::hold(Bytes(s.begin(), s.end()), "claim.jpg");
    EXPECT_EQ(load_jpg12(1), load_loaded);
    char text[64];
    snprintf(text, sizeof text, "Unsupported JPEG process: SOF type 0x%02x", m);
    expect_error_screen(m >= 0xC9 && m <= 0xCB ? kArithmetic : text);
  }
  memory_available_override = -1;
  // The reference tool's arithmetic-coded files, sequential and progressive, as before; its
  // hierarchical file begins its frames with a DHP marker, which libjpeg refuses first.
  if (!tools::missing_tools({"jpeg"}).empty()) return;
  const struct {
    const char* options;
    const char* screen;
  } tool_files[] = {{"-q 80 -a", kArithmetic},
                    {"-q 80 -a -v", kArithmetic},
                    {"-q 80 -h -y 2", "Unsupported marker type 0xde"}};
  for (const auto& f : tool_files) {
    SCOPED_TRACE(f.options);
    open_as_viewer(encode12(picture12(24, 16, 3), "a.jpg", f.options));
    expect_error_screen(f.screen);
  }
}

TEST(Jpeg12Save, SamplesAreTheStoredValuesTimes4080) {
  struct Case {
    float v;
    unsigned short want;
  } cases[] = {{1.0f, 4080}, {1.2f, 4095}, {0.5f, 2040}, {0.00049f, 1}, {-0.1f, 0}, {NAN, 0}};
  for (const Case& c : cases) EXPECT_EQ(jpeg12_sample(c.v), c.want) << c.v;
}

TEST(Jpeg12Save, FilesAreTwelveBitAndOpenElsewhere) {
  DAX_NEED_TOOLS("jpeg");
  // A stored picture with values above 1: the file holds the stored samples, not the view.
  const int w = 37, h = 23;
  const tools::Raster pic = picture12(w, h, 3);
  std::vector<float> rgba;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      for (int c = 0; c < 3; c++) rgba.push_back(pic.at(x, y, c) / 4080.0f);
      rgba.push_back(1.0f);
    }
  const std::string out = test_scratch() / "saved.jpg";
  jpg_qual = 80;
  ASSERT_EQ(write_jpeg12(out.c_str(), rgba.data(), w, h), kSaved);
  const Bytes bytes = testreader::slurp(out);
  Jpeg12Header hdr;
  char msg[200];
  ASSERT_EQ(jpeg12_read_header(bytes.data(), bytes.size(), &hdr, msg, sizeof msg), 0) << msg;
  EXPECT_EQ(hdr.precision, 12);
  EXPECT_EQ(hdr.width, w);
  EXPECT_EQ(hdr.components, 3);
  // Quality 80: the first luminance quantiser is 16 x 0.4, rounded down.
  size_t dqt = 0;
  while (dqt + 5 < bytes.size() && !(bytes[dqt] == 0xFF && bytes[dqt + 1] == 0xDB)) dqt++;
  ASSERT_LT(dqt + 5, bytes.size());
  EXPECT_EQ(bytes[dqt + 5], 6);
  const tools::Raster back = decode_ref(out);
  ASSERT_EQ(back.w, w);
  double sum = 0;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      for (int c = 0; c < 3; c++)
        sum += std::abs(static_cast<double>(back.at(x, y, c)) - std::min(4095u, pic.at(x, y, c)));
  EXPECT_LT(sum / (w * h * 3), 40.0);  // lossy, chroma halved: near on average

  // The name rule and the overwrite question of the other JPEG savers.
  img_alloc(w, h);
  memcpy(img_content, rgba.data(), rgba.size() * sizeof(float));
  image_xres = w, image_yres = h;
  EXPECT_EQ(save_jpeg12((test_scratch() / "named.jpeg").c_str()), kSaved);
  EXPECT_FALSE(tools::slurp(test_scratch() / "named.jpeg.jpg").empty());
}

}  // namespace
}  // namespace dax
