// The size a header claims against what its data can fill, format by format: small real files
// with the size changed to claim far more are refused before anything is taken for them, and the
// flattest pictures the producers make (the most pixels a byte) still open at their size.
#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "raster/bounded_open.h"
#include "support/reader_check.h"
#include "support/tools.h"

namespace dax {
namespace {

// A w x h netpbm picture of one colour: grey (n 1) or RGB (n 3), 8 bits or 16 (maxval > 255).
std::string flat_pnm(int w, int h, int n, unsigned value, unsigned maxval = 255) {
  std::string b = (n == 1 ? "P5\n" : "P6\n") + std::to_string(w) + " " + std::to_string(h) + "\n" +
                  std::to_string(maxval) + "\n";
  std::string pixel;
  for (int c = 0; c < n; c++) {
    const unsigned v = (value >> (8 * (n - 1 - c))) & 255;
    if (maxval > 255) pixel += static_cast<char>(v >> 4);
    pixel += static_cast<char>(maxval > 255 ? (v << 4) & 255 : v);
  }
  b.reserve(b.size() + size_t(w) * h * pixel.size());
  for (int64_t i = 0; i < int64_t(w) * h; i++) b += pixel;
  return b;
}

// Runs a producer's command line with %i and %o replaced by the input and output; returns the
// output's bytes.
std::string produce(const std::string& command, const std::string& in, const std::string& out) {
  std::string c = command;
  for (size_t at; (at = c.find("%i")) != std::string::npos;) c.replace(at, 2, in);
  for (size_t at; (at = c.find("%o")) != std::string::npos;) c.replace(at, 2, out);
  EXPECT_EQ(tools::sh("(" + c + ") >/dev/null 2>&1"), "") << c;
  return tools::slurp(out);
}

// The JPEG with the size in its frame header set to w x h.
std::string jpeg_sized(std::string b, int w, int h) {
  for (size_t at = 2; at + 9 <= b.size();) {
    const int m = static_cast<unsigned char>(b[at + 1]);
    const size_t len =
        static_cast<unsigned char>(b[at + 2]) << 8 | static_cast<unsigned char>(b[at + 3]);
    if ((m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC)) {
      b[at + 5] = static_cast<char>(h >> 8), b[at + 6] = static_cast<char>(h);
      b[at + 7] = static_cast<char>(w >> 8), b[at + 8] = static_cast<char>(w);
      return b;
    }
    at += 2 + len;
  }
  ADD_FAILURE() << "no frame header";
  return b;
}

struct Claim {
  std::string name;  // the file's name: its extension picks the reader
  std::string bytes;
  int w, h;  // the size refused
};

void expect_refused(const std::vector<Claim>& claims) {
  for (const Claim& c : claims) {
    SCOPED_TRACE(c.name);
    ASSERT_GT(c.bytes.size(), 0u);
    BoundedOpen o = open_bounded(place_file(c.name, c.bytes), too_large_text(c.w, c.h));
    ASSERT_EQ(o.status, 0) << "the open did not end by itself";
    EXPECT_EQ(o.matches, 1) << "the error screen does not show the refusal\n" << o.console;
    EXPECT_LT(o.peak_kb, kBoundedPeakKb) << o.ms << " ms";
  }
}

struct Flat {
  std::string name;  // the file's name: its extension picks the reader
  std::string bytes;
  int w, h;
};

void expect_shown(const std::vector<Flat>& files) {
  for (const Flat& f : files) {
    SCOPED_TRACE(f.name);
    ASSERT_GT(f.bytes.size(), 0u);
    BoundedOpen o = open_bounded(place_file(f.name, f.bytes));
    ASSERT_EQ(o.status, 0);
    EXPECT_EQ(o.error_screen, 0) << o.console;
    EXPECT_EQ(o.w, f.w);
    EXPECT_EQ(o.h, f.h);
  }
}

// A sequential Huffman-coded block costs two bits at least, a progressive one a bit (its first
// DC scan); a claim beyond what the scans' bytes can code is refused, whatever the coding.
TEST(Expansion, JpegClaimsBeyondTheirBlocksAreRefused) {
  DAX_NEED_TOOLS("convert", "cjpeg", "jpegtran", "jpeg");
  const std::string d = test_scratch().path;
  const std::string photo =
      produce("convert -size 720x720 plasma:fractal -seed 3 -quality 93 %o", "", d + "/photo.jpg");
  ASSERT_GT(photo.size(), 200000u);  // as large as the files found taking gigabytes
  const std::string small =
      produce("convert -size 96x96 gradient:red-blue -quality 90 %o", "", d + "/small.jpg");
  tools::write_netpbm(d + "/grey.pgm", tools::picture(80, 60, false));
  const std::string grey = produce("convert %i -colorspace Gray pgm:- | cjpeg -optimize > %o",
                                   d + "/grey.pgm", d + "/grey.jpg");
  const std::string prog =
      produce("jpegtran -progressive %i > %o", d + "/small.jpg", d + "/prog.jpg");
  const std::string arith =
      produce("jpegtran -arithmetic %i > %o", d + "/photo.jpg", d + "/arith.jpg");
  tools::Raster pic = tools::picture(64, 48, false);
  pic.maxval = 4095;
  for (unsigned& v : pic.v) v *= 16;
  tools::write_netpbm(d + "/pic12.ppm", pic);
  const std::string twelve = produce("jpeg -q 85 %i %o", d + "/pic12.ppm", d + "/twelve.jpg");
  expect_refused({
      {"photo.jpg", jpeg_sized(photo, 21559, 21559), 21559, 21559},
      {"small.jpg", jpeg_sized(small, 5792, 5792), 5792, 5792},
      {"grey.jpg", jpeg_sized(grey, 3000, 3000), 3000, 3000},
      {"prog.jpg", jpeg_sized(prog, 5792, 5792), 5792, 5792},
      // Arithmetic coding codes a flat picture in a few bytes: above the floor of 2^25 pixels
      // it needs a bit a block.
      {"arith.jpg", jpeg_sized(arith, 21559, 21559), 21559, 21559},
      {"twelve.jpg", jpeg_sized(twelve, 5792, 5792), 5792, 5792},
  });
}

// One colour at the lowest quality: the fewest bits a block each producer writes (cjpeg's
// optimised tables give exactly two a block).
TEST(Expansion, FlatJpegsOpen) {
  DAX_NEED_TOOLS("convert", "cjpeg", "jpegtran", "jpeg");
  const std::string d = test_scratch().path;
  const int n = 1200;  // above the floor of 2^20 pixels always taken
  const std::string grey = place_file("flat.pgm", flat_pnm(n, n, 1, 0xFF));
  const std::string colour = place_file("flat.ppm", flat_pnm(n, n, 3, 0xC86432));
  const std::string grey12 = place_file("flat12.pgm", flat_pnm(n, n, 1, 0xFF, 4095));
  const std::string q1 = "-quality 1 -optimize ";
  std::vector<Flat> files;
  for (const auto& c : std::vector<std::pair<const char*, std::string>>{
           {"cj_grey.jpg", "cjpeg " + q1 + "-grayscale " + grey + " > %o"},
           {"cj_420.jpg", "cjpeg " + q1 + "-sample 2x2 " + colour + " > %o"},
           {"cj_444.jpg", "cjpeg " + q1 + "-sample 1x1 " + colour + " > %o"},
           {"cj_prog.jpg", "cjpeg -quality 1 -progressive " + grey + " > %o"},
           {"cj_arith.jpg", "cjpeg -quality 1 -arithmetic " + colour + " > %o"},
           {"jt_prog.jpg", "cjpeg " + q1 + colour + " | jpegtran -progressive -optimize > %o"},
           {"im_444.jpg", "convert " + colour + " -quality 1 -sampling-factor 1x1 %o"},
           {"twelve.jpg", "jpeg -q 1 " + grey12 + " %o"},
       })
    files.push_back({c.first, produce(c.second, "", d + "/" + c.first), n, n});
  expect_shown(files);
}

}  // namespace
}  // namespace dax
