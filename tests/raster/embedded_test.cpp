// The JPEG inside EPS, PDF and XPS files (made here around a libjpeg picture), their refusals,
// the file buffer after a read, damaged files; and the DICOM, x and lgo probes.
#include <gtest/gtest.h>
#include <string.h>
#include <zip.h>

#include <string>

#include "core/filebuf.h"
#include "core/image.h"
#include "core/openfile.h"
#include "raster/embedded.h"
#include "raster/jpeg_fixture.h"
#include "raster/nopixels.h"
#include "raster/reader_fixture.h"
#include "support/reader_check.h"
#include "support/tools.h"

namespace dax {
namespace {

using testreader::Bytes;

Bytes picture_jpeg(int w = 40, int h = 24) {
  testjpeg::Enc e;
  e.w = w, e.h = h;
  return testjpeg::encode(e, testjpeg::pattern(w, h, 3));
}

Reference reference_of(const Bytes& jpg) {
  int w = 0, h = 0, n = 0;
  Bytes rgb = testjpeg::decode_ref(jpg, JCS_RGB, &w, &h, &n);
  Reference want;
  want.w = w, want.h = h;
  for (size_t i = 0; i < rgb.size(); i++) {
    want.rgba.push_back(rgb[i] / 255.0);
    if (i % 3 == 2) want.rgba.push_back(1.0);
  }
  return want;
}

std::string hex(const Bytes& b, bool upper, int line) {
  static const char* digits[2] = {"0123456789abcdef", "0123456789ABCDEF"};
  std::string s;
  for (size_t i = 0; i < b.size(); i++) {
    s += digits[upper][b[i] >> 4], s += digits[upper][b[i] & 15];
    if (line && (i + 1) % (line / 2) == 0) s += "\r\n";
  }
  return s;
}

std::string eps(const std::string& preview) {
  std::string s = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 40 24\n%%BeginPreview\n";
  s += preview + "\n%%EndPreview\n";
  while (s.size() < 1200) s += "% padding\n";
  return s;
}

// The file at path held as the open file, as the dispatch holds it.
void hold_file(const std::string& path) {
  testreader::hold(testreader::slurp(path), "unused");
  snprintf(openfilename, sizeof openfilename, "%s", path.c_str());
}

TEST(Eps, HexPreviewDecodesIntoItsOwnArea) {
  const Bytes jpg = picture_jpeg();
  const std::string good = eps(hex(jpg, true, 64));
  const std::string path = place_file("a.eps", good);
  // Smoothed as a picture of the EPS file's size: close to libjpeg's decode.
  expect_matches(path, reference_of(jpg), {0.1, 0.01});
  hold_file(path);
  ASSERT_EQ(load_eps(), 0);
  EXPECT_EQ(image_xres, 40);
  EXPECT_EQ(bin_size, good.size());  // the file buffer keeps the file alone

  // 999 bytes: no search. Lower-case digits end the preview after FF D8, and many starts with
  // no picture behind them decode into the one area: the JPEG reader's error screen, and the
  // file buffer never grows.
  const std::string cases[] = {
      good.substr(0, 999),
      eps("FFD8" + hex(Bytes(jpg.begin() + 2, jpg.end()), false, 0)),
      eps(std::string(880, 'F') + "FFD8FFD8FFD8"),
  };
  for (const std::string& c : cases) {
    testreader::hold(Bytes(c.begin(), c.end()), "x.eps");
    EXPECT_EQ(load_eps(), 0);
    if (c.size() == 999) expect_error_screen("eps: unsupported.");
    EXPECT_EQ(display_error, 1);
    EXPECT_EQ(bin_size, c.size());
  }
  DamageOptions opt;
  opt.every_prefix_up_to = 0;
  opt.sampled_prefixes = 40;
  opt.changed_copies = 80;
  expect_survives_damage(path, {load_loaded}, opt);
}

TEST(Pdf, FirstJfifStreamNearTheStart) {
  const Bytes jpg = picture_jpeg();
  auto pdf = [&](size_t at) {
    std::string s = "%PDF-1.4\n";
    s.resize(at, ' ');
    s.append(jpg.begin(), jpg.end());
    return s + "\nendstream\n%%EOF\n";
  };
  const std::string at150 = pdf(150);
  testreader::hold(Bytes(at150.begin(), at150.end()), "x.pdf");
  EXPECT_EQ(load_pdf(), 0);
  EXPECT_EQ(image_xres, 40);
  EXPECT_EQ(display_error, 1);  // set also after a picture was shown

  const std::string at200 = pdf(200);
  for (const std::string& s : {at200, std::string(99, ' ')}) {
    testreader::hold(Bytes(s.begin(), s.end()), "x.pdf");
    EXPECT_EQ(load_pdf(), 0);
    expect_error_screen(s.size() < 100 ? "pdf error." : "pdf: unsupported.");
  }
  // A JFIF start close to the end: the orientation byte would lie past it (0 is printed).
  const std::string tail = std::string(180, ' ') + "\xFF\xD8\xFF\xE0";
  testreader::hold(Bytes(tail.begin(), tail.end()), "x.pdf");
  testing::internal::CaptureStdout();
  EXPECT_EQ(load_pdf(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout().substr(0, 15), "Orientation: 0\n");
  EXPECT_EQ(display_error, 1);
}

// A ZIP package of the named parts, written with minizip.
void write_zip(const std::string& path, const std::vector<std::pair<std::string, Bytes>>& parts) {
  zipFile z = zipOpen64(path.c_str(), 0);
  ASSERT_NE(z, nullptr);
  for (const auto& p : parts) {
    zip_fileinfo info;
    memset(&info, 0, sizeof info);
    ASSERT_EQ(zipOpenNewFileInZip64(z, p.first.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                    Z_DEFLATED, 6, 0),
              ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(z, p.second.data(), static_cast<unsigned>(p.second.size())),
              ZIP_OK);
    zipCloseFileInZip(z);
  }
  zipClose(z, nullptr);
}

TEST(Xps, FirstJpgPartBehindTheFile) {
  const Bytes jpg = picture_jpeg();
  const Bytes xml = {'<', 'x', '/', '>'};
  const std::string path = test_scratch() / "a.xps";
  write_zip(path, {{"[Content_Types].xml", xml},
                   {"Documents/1/Resources/Images/", {}},
                   {"Documents/1/Resources/Images/1.jpg", jpg},
                   {"Documents/1/Resources/Images/2.jpg", picture_jpeg(8, 8)}});
  expect_matches(path, reference_of(jpg), {0.1, 0.01});
  hold_file(path);
  const uint64_t s = bin_size;
  ASSERT_EQ(load_xps(), 0);
  EXPECT_EQ(image_xres, 40);
  ASSERT_EQ(bin_size, s + jpg.size());  // the hex view shows the part behind the file
  EXPECT_EQ(memcmp(bin_content + s, jpg.data(), jpg.size()), 0);

  const std::string upper = test_scratch() / "upper.xps";
  write_zip(upper, {{"IMAGE.JPG", jpg}});
  struct Case {
    std::string path, screen;
  } cases[] = {{upper, "xps: supported variant."},
               {place_file("b.xps", "PK\x03\x04 not a zip"), "xps: can't open zip-archive."},
               {place_file("c.xps", "%PDF"), "xps: no key value PK found."}};
  for (const Case& c : cases) {
    hold_file(c.path);
    EXPECT_EQ(load_xps(), 0);
    expect_error_screen(c.screen.c_str());
  }
  DamageOptions opt;
  opt.every_prefix_up_to = 0;
  opt.sampled_prefixes = 40;
  opt.changed_copies = 100;
  expect_survives_damage(path, {load_loaded}, opt);
}

TEST(NoPixels, DicomAndXProbes) {
  auto dicom = [](char fill, const char* prefix) {
    std::string s(128, fill);
    s += prefix;
    s += std::string("\x02\x00\x10\x00", 4) + std::string(40, 'x');
    return s;
  };
  struct Case {
    int (*probe)();
    std::string bytes, screen;
  } cases[] = {
      {load_dcm, std::string(131, '\0'), "dicom: no preamble"},
      {load_dcm, dicom('\1', "DICM"), "dicon: no prefix"},
      {load_dcm, dicom('\0', "DICM"), "dcm err"},
      {load_dcm, dicom('\0', "DICX"), "dicom: no prefix"},
      {[] { return load_x(0); }, "xof 0302txt 0032" + std::string(40, ' '),
       "unsupported file format."},
      {[] { return load_x(0); }, "xyz " + std::string(60, ' '), "improper magic code (xof )."},
      {[] { return load_x(0); }, "abc " + std::string(36, ' '), "unsupported file format."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    testreader::hold(Bytes(c.bytes.begin(), c.bytes.end()), "probe");
    testing::internal::CaptureStdout();
    EXPECT_EQ(c.probe(), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    expect_error_screen(c.screen.c_str());
    if (c.screen == "dcm err") {
      EXPECT_EQ(out, "group: 2\nelement: 16\n");
    }
    if (c.bytes.compare(0, 8, "xof 0302") == 0) {
      EXPECT_EQ(out, "version 03.02\n");
    }
  }
  const std::string bin = "xof 0303bin 0032" + std::string(40, ' ');
  testreader::hold(Bytes(bin.begin(), bin.end()), "probe");
  testing::internal::CaptureStdout();
  load_x(0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "version 03.03\nbinary\n32bit\n");
  EXPECT_EQ(load_lgo(1), 0);
}

}  // namespace
}  // namespace dax
