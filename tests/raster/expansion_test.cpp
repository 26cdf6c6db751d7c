// The size a header claims against what its data can fill, format by format: small real files
// with the size changed to claim far more are refused before anything is taken for them, and the
// flattest pictures the producers make (the most pixels a byte) still open at their size.
#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "raster/jpeg_reference.h"
#include "support/guarded_open.h"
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

// The classic TIFF with the first value of tag (a SHORT or LONG) in its first directory set.
std::string tiff_tag(std::string b, unsigned tag, uint32_t value) {
  const bool mm = b[0] == 'M';
  auto get = [&](size_t p, int n) {
    uint32_t v = 0;
    for (int k = 0; k < n; k++)
      v |= uint32_t(static_cast<unsigned char>(b[p + k])) << (mm ? 8 * (n - 1 - k) : 8 * k);
    return v;
  };
  const size_t ifd = get(4, 4), n = get(ifd, 2);
  for (size_t k = 0; k < n; k++) {
    const size_t e = ifd + 2 + 12 * k;
    if (get(e, 2) != tag) continue;
    const int size = get(e + 2, 2) == 3 ? 2 : 4;
    for (int i = 0; i < size; i++)
      b[e + 8 + i] = static_cast<char>(value >> (mm ? 8 * (size - 1 - i) : 8 * i));
    return b;
  }
  ADD_FAILURE() << "no tag " << tag;
  return b;
}

// The OpenEXR file with the box of attribute `name` (a box2i) set to 0, 0 .. w - 1, h - 1.
std::string exr_box(std::string b, const std::string& name, int w, int h) {
  const std::string key = name + std::string("\0box2i\0", 7);
  const size_t at = b.find(key);
  if (at == std::string::npos) {
    ADD_FAILURE() << "no " << name;
    return b;
  }
  const int32_t v[4] = {0, 0, w - 1, h - 1};
  for (int i = 0; i < 4; i++)
    for (int k = 0; k < 4; k++)
      b[at + key.size() + 4 + 4 * i + k] = static_cast<char>(uint32_t(v[i]) >> (8 * k));
  return b;
}

struct Claim {
  std::string name;  // the file's name: its extension picks the reader
  std::string bytes;
  int w, h;            // the size refused
  std::string screen;  // the refusal, when it is not "image too large for its data: W x H"
};

void expect_refused(const std::vector<Claim>& claims) {
  for (const Claim& c : claims) {
    SCOPED_TRACE(c.name);
    ASSERT_GT(c.bytes.size(), 0u);
    GuardedOutcome o = open_guarded(place_file(c.name, c.bytes),
                                    c.screen.empty() ? too_large_text(c.w, c.h) : c.screen);
    ASSERT_EQ(o.status, 0) << "the open did not end by itself";
    EXPECT_EQ(o.matches, 1) << "the error screen does not show the refusal\n" << o.console;
    EXPECT_LT(o.peak_kb, kGuardedPeakKb) << o.ms << " ms";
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
    GuardedOutcome o = open_guarded(place_file(f.name, f.bytes));
    ASSERT_EQ(o.status, 0);
    EXPECT_EQ(o.error_screen, 0) << o.console;
    EXPECT_EQ(o.w, f.w);
    EXPECT_EQ(o.h, f.h);
  }
}

// A sequential Huffman-coded block costs two bits at least, a progressive one a bit (its first
// DC scan); a claim beyond what the scans' bytes can code is refused. Arithmetic coding, which
// has no such least cost, is refused by the memory it would take.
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
      // The image store and the rows of 21559 x 21559 pixels, against the 1 GB of the guard.
      {"arith.jpg", jpeg_sized(arith, 21559, 21559), 21559, 21559,
       "out of memory, image size: 21559 x 21559 needs 7101 MB, 1024 MB free"},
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

// Horizontal ramps of n x n pixels as netpbm on standard output: grey, or red across, green down
// and blue against the red.
const char kRampScript[] = R"(import sys
kind, n = sys.argv[1], int(sys.argv[2])
out = sys.stdout.buffer
ramp = bytes(x * 256 // n for x in range(n))
if kind == "grey":
    out.write(b"P5\n%d %d\n255\n" % (n, n))
    for y in range(n):
        out.write(ramp)
else:
    out.write(b"P6\n%d %d\n255\n" % (n, n))
    row = bytearray(3 * n)
    row[0::3] = ramp
    row[2::3] = ramp[::-1]
    for y in range(n):
        row[1::3] = bytes([y * 256 // n]) * n
        out.write(row)
)";

// Adaptive arithmetic coding spends far less than a bit on a block it can foretell: cjpeg codes a
// 10000 x 10000 ramp at quality 50 in about 100 KB, a tenth of a bit a block. Such pictures are
// bounded by memory alone, and open at their size with djpeg's samples (the raw view).
TEST(Expansion, ArithmeticJpegRampsOpenAtTheirSize) {
  DAX_NEED_TOOLS("python3", "cjpeg", "djpeg");
  const std::string d = test_scratch().path;
  const std::string script = place_file("ramp.py", kRampScript);
  const int n = 10000;
  // Pixels 8 to 23 pixels inside djpeg's crops of 32 x 32 from a corner on the blocks of 16.
  const std::vector<std::pair<int, int>> at = {{8, 8}, {4813, 7210}, {9976, 23}, {9983, 9991}};
  for (const char* kind : {"grey", "colour"}) {
    SCOPED_TRACE(kind);
    const std::string jpg = d + "/" + kind + ".jpg";
    const std::string bytes = produce(
        "python3 " + script + " " + kind + " 10000 | cjpeg -quality 50 -arithmetic > %o", "", jpg);
    ASSERT_LT(bytes.size(), 200000u);  // below the bit a block the earlier bound asked for
    GuardedOpen job;
    job.path = jpg;
    job.memory_guard = int64_t(4) << 30;  // the image store takes 1.6 GB
    job.before_open = jpegref::choose_raw_view;
    job.pixels = at;
    GuardedOutcome o = open_guarded(job);
    ASSERT_EQ(o.status, 0);
    ASSERT_EQ(o.error_screen, 0) << o.console;
    EXPECT_EQ(o.w, n);
    EXPECT_EQ(o.h, n);
    ASSERT_EQ(o.pixels.size(), at.size());
    for (size_t i = 0; i < at.size(); i++) {
      const int x0 = (at[i].first - 8) / 16 * 16, y0 = (at[i].second - 8) / 16 * 16;
      const std::string crop = d + "/crop.pnm";
      ASSERT_EQ(tools::sh("djpeg -pnm -crop 32x32+" + std::to_string(x0) + "+" +
                          std::to_string(y0) + " " + jpg + " > " + crop),
                "");
      const tools::Raster ref = tools::read_netpbm(crop);
      ASSERT_EQ(ref.w, 32) << "djpeg moved the crop";
      for (int c = 0; c < 3; c++)
        EXPECT_NEAR(o.pixels[i][c],
                    ref.at(at[i].first - x0, at[i].second - y0, ref.n == 1 ? 0 : c) / 256.0,
                    1.01 / 255)
            << at[i].first << ", " << at[i].second << " channel " << c;
    }
  }
}

// Each coding's largest expansion: Deflate 1032 bytes a byte, LZW 1365, PackBits 64, uncoded
// 1, JPEG 64 pixels a bit, CCITT a row a bit.
TEST(Expansion, TiffClaimsBeyondTheirCodingAreRefused) {
  DAX_NEED_TOOLS("convert", "tiffcp");
  const std::string d = test_scratch().path;
  tools::write_netpbm(d + "/pic.ppm", tools::picture(200, 150, false));
  auto make = [&](const char* name, const std::string& options) {
    return produce("convert %i " + options + " -define tiff:rows-per-strip=1 %o", d + "/pic.ppm",
                   d + "/" + name);
  };
  const int S = 5792;  // just below 2^25 pixels
  auto sized = [S](std::string b) { return tiff_tag(tiff_tag(b, 256, S), 257, S); };
  const std::string fax =
      produce("convert -size 2000x2000 xc:white -compress Group4 %o", "", d + "/fax.tif");
  expect_refused({
      {"plain.tif", sized(make("plain.tif", "-colorspace Gray -depth 8 -compress None")), S, S},
      {"packbits.tif", sized(make("packbits.tif", "-depth 8 -compress RLE")), S, S},
      {"lzw.tif", sized(make("lzw.tif", "-depth 8 -compress LZW")), S, S},
      {"deflate.tif", sized(make("deflate.tif", "-depth 8 -compress Zip")), S, S},
      {"jpeg.tif", sized(make("jpeg.tif", "-depth 8 -compress JPEG")), S, S},
      {"lzw16.tif", sized(make("lzw16.tif", "-depth 16 -compress LZW")), S, S},  // own decoder
      {"fax.tif", tiff_tag(fax, 257, 16000), 2000, 16000},
  });
}

// The flattest strips tiffcp writes: one strip of the whole picture, each coding at its tightest.
TEST(Expansion, FlatTiffsOpen) {
  DAX_NEED_TOOLS("convert", "tiffcp");
  const std::string d = test_scratch().path;
  const int n = 1200;
  ASSERT_EQ(tools::sh("convert " + place_file("g.pgm", flat_pnm(n, n, 1, 0)) +
                      " -depth 8 -compress None " + d + "/g.tif"),
            "");
  ASSERT_EQ(tools::sh("convert -size 1200x1200 xc:white -type bilevel -depth 1 -compress None " +
                      d + "/m.tif"),
            "");
  std::vector<Flat> files;
  for (const auto& c : std::vector<std::pair<const char*, std::string>>{
           {"zip.tif", "tiffcp -c zip:p9 -r 1200 " + d + "/g.tif %o"},
           {"lzw.tif", "tiffcp -c lzw -r 1200 " + d + "/g.tif %o"},
           {"packbits.tif", "tiffcp -c packbits -r 1200 " + d + "/g.tif %o"},
           {"jpeg.tif", "tiffcp -c jpeg:1 -r 1200 " + d + "/g.tif %o"},
           {"g4.tif", "tiffcp -c g4 " + d + "/m.tif %o"},
           {"zip1.tif", "tiffcp -c zip:p9 -r 1200 " + d + "/m.tif %o"},
       })
    files.push_back({c.first, produce(c.second, "", d + "/" + c.first), n, n});
  expect_shown(files);
}

// The data window by what its compression can fill: a claim beyond it is refused. The display
// window holds no data: one beyond what the file could fill is not taken, and the data window is
// shown alone, as the file shows with its display window set to the data window.
TEST(Expansion, ExrDataWindowsBeyondTheirDataAreRefusedAndDisplayWindowsCut) {
  DAX_NEED_TOOLS("convert");
  const std::string d = test_scratch().path;
  const std::string zip =
      produce("convert -size 64x64 gradient:red-blue -compress Zip %o", "", d + "/z.exr");
  expect_refused({
      // Few chunks, so that their table still lies in the file.
      {"data.exr", exr_box(zip, "dataWindow", 40000, 800), 40000, 800},
  });
  const GuardedOutcome plain = open_guarded(place_file("plain.exr", zip));
  ASSERT_EQ(plain.error_screen, 0);
  ASSERT_NE(plain.image_hash, 0u);
  for (int side : {20000, 1000000}) {  // beyond the generous rule, and the image store's side
    SCOPED_TRACE(side);
    GuardedOutcome o =
        open_guarded(place_file("display.exr", exr_box(zip, "displayWindow", side, side)));
    ASSERT_EQ(o.status, 0);
    EXPECT_EQ(o.error_screen, 0) << o.console;
    EXPECT_EQ(o.w, 64);
    EXPECT_EQ(o.h, 64);
    EXPECT_EQ(o.image_hash, plain.image_hash);
    EXPECT_LT(o.peak_kb, kGuardedPeakKb) << o.ms << " ms";
  }
}

TEST(Expansion, FlatExrsOpen) {
  DAX_NEED_TOOLS("convert", "exrmaketiled");
  const std::string d = test_scratch().path;
  const int n = 1200;
  const std::string flat = d + "/flat.exr";
  ASSERT_EQ(tools::sh("convert -size 1200x1200 xc:'rgb(200,100,50)' -compress None " + flat), "");
  std::vector<Flat> files;
  for (const char* c : {"rle", "zip", "piz", "pxr24", "b44a", "dwaa"}) {
    const std::string name = std::string("tiled_") + c + ".exr";
    files.push_back(
        {name,
         produce("exrmaketiled -z " + std::string(c) + " -t 1200 1200 %i %o", flat, d + "/" + name),
         n, n});
  }
  for (const char* c : {"ZipS", "Piz", "Pxr24"}) {
    const std::string name = std::string(c) + ".exr";
    files.push_back(
        {name, produce("convert %i -compress " + std::string(c) + " %o", flat, d + "/" + name), n,
         n});
  }
  expect_shown(files);
}

// A PNG of one colour (every sample 0) written by python3's zlib at level 9, its IDAT cut into
// chunks of 64 KB: python3 png.py OUT W H DEPTH COLOUR INTERLACE [BYTES [PAD]]. With BYTES, the
// IDAT codes that many zero bytes instead of the rows; PAD bytes of a private chunk come first.
const char kPngScript[] = R"(import struct, sys, zlib
out, w, h, depth, colour, interlace = sys.argv[1], *map(int, sys.argv[2:7])
bits = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour] * depth
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
          (0, 1, 1, 2)] if interlace else [(0, 0, 1, 1)]
raw = 0
for x0, y0, dx, dy in passes:
    pw, ph = max(0, (w - x0 + dx - 1) // dx), max(0, (h - y0 + dy - 1) // dy)
    if pw and ph:
        raw += ph * (1 + (pw * bits + 7) // 8)
if len(sys.argv) > 7:
    raw = int(sys.argv[7])
z, data = zlib.compressobj(9), b""
while raw > 0:
    data += z.compress(bytes(min(raw, 1 << 24)))
    raw -= 1 << 24
data += z.flush()
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, colour, 0, 0, interlace))
if len(sys.argv) > 8:
    png += chunk(b"paDd", bytes(int(sys.argv[8])))
for at in range(0, len(data), 65536):
    png += chunk(b"IDAT", data[at:at + 65536])
open(out, "wb").write(png + chunk(b"IEND", b""))
)";

// Deflate inflates a byte to at most 1032 (a 258-byte match in two bits), so a PNG whose rows need
// more bytes than its IDAT chunks could give is refused with the size it claims, before libpng
// takes anything for it.
TEST(Expansion, PngClaimsBeyondTheirDataAreRefused) {
  DAX_NEED_TOOLS("python3", "convert");
  const std::string d = test_scratch().path;
  const std::string script = place_file("png.py", kPngScript);
  auto png = [&](const std::string& name, const std::string& args) {
    return produce("python3 " + script + " %o " + args, "", d + "/" + name);
  };
  // A 74-byte file: 1000 zero bytes deflated for rows of 50000 x 50000.
  const std::string tiny = png("tiny.png", "50000 50000 8 0 0 1000");
  ASSERT_EQ(tiny.size(), 74u);
  // ImageMagick's picture with its size changed: the IDAT of 64 x 64 for 20000 x 20000 pixels of
  // 16-bit RGBA, interlaced.
  std::string magick =
      produce("convert -size 64x64 gradient:red-blue -alpha set -depth 16 -interlace PNG %o", "",
              d + "/magick.png");
  ASSERT_EQ(magick.substr(12, 4), "IHDR");
  for (int i = 0; i < 8; i++) magick[16 + i] = "\0\0\x4e\x20\0\0\x4e\x20"[i];
  expect_refused({
      {"tiny.png", tiny, 50000, 50000},
      {"magick.png", magick, 20000, 20000},
      // 200 MB of rows in an IDAT of 17 bytes beside a chunk of 200 KB: only the IDAT counts.
      {"padded.png", png("padded.png", "5000 5000 16 6 0 1000 200000"), 5000, 5000},
  });
}

// One colour deflated at level 9 by python3's zlib and by ImageMagick: about 1020 bytes of rows a
// byte of IDAT, as close to the bound as encoders come, plain and interlaced.
TEST(Expansion, FlatPngsOpen) {
  DAX_NEED_TOOLS("python3", "convert");
  const std::string d = test_scratch().path;
  const std::string script = place_file("png.py", kPngScript);
  auto png = [&](const std::string& name, const std::string& args) {
    return produce("python3 " + script + " %o " + args, "", d + "/" + name);
  };
  const int n = 4000;  // above the floor of 2^20 pixels
  const std::string side = std::to_string(n) + " " + std::to_string(n) + " ";
  expect_shown({
      {"bits.png", png("bits.png", side + "1 0 0"), n, n},
      {"grey16.png", png("grey16.png", side + "16 0 0"), n, n},
      {"rgba16.png", png("rgba16.png", "2000 2000 16 6 0"), 2000, 2000},
      {"adam7.png", png("adam7.png", side + "1 0 1"), n, n},
      {"magick16.png",
       produce("convert -size 4000x4000 xc:black -define png:bit-depth=16 -define "
               "png:compression-level=9 %o",
               "", d + "/magick16.png"),
       n, n},
      {"magick1.png",
       produce("convert -size 4000x4000 xc:black -type bilevel -define png:compression-level=9 %o",
               "", d + "/magick1.png"),
       n, n},
  });
  // At 20000 x 20000 the data holds the rows of 1 and 16 bits: the memory of the guard refuses
  // them, not their data.
  for (int depth : {1, 16}) {
    SCOPED_TRACE(depth);
    const std::string name = "big" + std::to_string(depth) + ".png";
    const std::string bytes = png(name, "20000 20000 " + std::to_string(depth) + " 0 0");
    // The image store, the rows as libpng gives them (8 bits at least) and a pointer for each.
    const uint64_t need =
        uint64_t(20000) * 20000 * 16 + uint64_t(20000) * 20000 * (depth == 16 ? 2 : 1) + 20000 * 8;
    const std::string screen = "out of memory, image size: 20000 x 20000 needs " +
                               std::to_string((need + (1 << 20) - 1) >> 20) + " MB, 1024 MB free";
    GuardedOutcome o = open_guarded(place_file(name, bytes), screen);
    ASSERT_EQ(o.status, 0);
    EXPECT_EQ(o.matches, 1) << o.console;
    EXPECT_LT(o.peak_kb, kGuardedPeakKb);
  }
}

// Code-blocks without data decode to zero: opj_compress writes a flat grey picture of any size
// in 141 bytes, so the size is not measured against the data; the memory guard still holds.
TEST(Expansion, Jpeg2000FlatPictureOfAnySizeOpens) {
  DAX_NEED_TOOLS("opj_compress");
  const int n = 5800;  // beyond 2^25 pixels
  const std::string in = place_file("flat.pgm", flat_pnm(n, n, 1, 0x80));
  const std::string j2k = produce("opj_compress -i %i -o %o", in, test_scratch() / "flat.j2k");
  ASSERT_LT(j2k.size(), 1000u);
  expect_shown({{"flat.j2k", j2k, n, n}});
}

}  // namespace
}  // namespace dax
