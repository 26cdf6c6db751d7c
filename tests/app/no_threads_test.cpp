// Every threaded reader and view gives the same picture when no thread can be started, as in a
// process under a small `ulimit -u`: each file opens in a child twice, once with threads and once
// with every thread start refused, and the stored image and the view must be the same, byte for
// byte, with neither open hanging (the child is ended after a time limit).
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "model_io/cloud/text_cloud.h"
#include "support/guarded_open.h"
#include "support/reader_check.h"
#include "support/tools.h"

namespace dax {
namespace {

// A repeatable sequence of numbers in [0, 1).
struct Numbers {
  uint64_t s = 88172645463325252ull;
  double next() {
    s ^= s << 13, s ^= s >> 7, s ^= s << 17;
    return static_cast<double>(s >> 11) / 9007199254740992.0;
  }
};

template <class... A>
void line(std::string* out, const char* format, A... a) {
  char b[256];
  snprintf(b, sizeof b, format, a...);
  *out += b;
}

// Points on a wavy surface with colours by place.
void point(Numbers& n, double p[3], int rgb[3]) {
  const double x = n.next() * 100, y = n.next() * 60;
  p[0] = x, p[1] = y, p[2] = 5 * (x / 100 - 0.5) * (y / 60 - 0.5) + n.next() * 0.3;
  rgb[0] = static_cast<int>(x * 2.55), rgb[1] = static_cast<int>(y * 4.25), rgb[2] = 128;
}

// Text clouds of a little over 4 MB: read side by side in pieces where threads are to be had.
std::string pts_text() {
  Numbers n;
  std::string t;
  const int count = 130000;
  line(&t, "%d\n", count);
  for (int i = 0; i < count; i++) {
    double p[3];
    int c[3];
    point(n, p, c);
    line(&t, "%.4f %.4f %.4f %d %d %d %d\n", p[0], p[1], p[2], i % 2000 - 1000, c[0], c[1], c[2]);
  }
  return t;
}

std::string ptx_text() {
  Numbers n;
  std::string t = "300\n440\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n";
  for (int i = 0; i < 300 * 440; i++) {
    double p[3];
    int c[3];
    point(n, p, c);
    line(&t, "%.4f %.4f %.4f %.3f %d %d %d\n", p[0], p[1], p[2], n.next(), c[0], c[1], c[2]);
  }
  return t;
}

std::string pcd_text() {
  Numbers n;
  const int count = 160000;
  std::string t =
      "# .PCD v0.7\nVERSION 0.7\nFIELDS x y z rgb\nSIZE 4 4 4 4\nTYPE F F F F\nCOUNT 1 1 1 1\n";
  line(&t, "WIDTH %d\nHEIGHT 1\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS %d\nDATA ascii\n", count, count);
  for (int i = 0; i < count; i++) {
    double p[3];
    int c[3];
    point(n, p, c);
    line(&t, "%.4f %.4f %.4f 4.2108e+06\n", p[0], p[1], p[2]);
  }
  return t;
}

std::string step_text() {
  Numbers n;
  std::string t = "ISO-10303-21;\nHEADER;\nENDSEC;\nDATA;\n";
  for (int i = 0; i < 95000; i++) {
    double p[3];
    int c[3];
    point(n, p, c);
    line(&t, "#%d=CARTESIAN_POINT('',(%.4f,%.4f,%.4f));\n", i + 10, p[0], p[1], p[2]);
  }
  return t + "ENDSEC;\nEND-ISO-10303-21;\n";
}

void put(std::string* b, const void* v, size_t n) {
  b->append(static_cast<const char*>(v), n);
}

// A LAS 1.2 file of points with colours (record format 2), enough points to be read in parts.
std::string las_bytes() {
  const uint32_t count = 210000;
  std::string b = "LASF";
  b.append(20, '\0');  // source id, encoding, project id
  b += '\x01', b += '\x02';
  b.append(64, '\0');  // system and software
  const uint16_t day = 1, year = 2024, header = 227;
  const uint32_t offset = 227, vlrs = 0;
  put(&b, &day, 2), put(&b, &year, 2), put(&b, &header, 2), put(&b, &offset, 4), put(&b, &vlrs, 4);
  b += '\x02';
  const uint16_t record = 26;
  put(&b, &record, 2), put(&b, &count, 4);
  put(&b, &count, 4);
  b.append(16, '\0');
  const double scale[3] = {0.001, 0.001, 0.001}, origin[3] = {500000, 4100000, 100};
  put(&b, scale, 24), put(&b, origin, 24);
  const double box[6] = {500100, 500000, 4100060, 4100000, 103, 97};
  put(&b, box, 48);
  EXPECT_EQ(b.size(), 227u);
  Numbers n;
  for (uint32_t i = 0; i < count; i++) {
    double p[3];
    int c[3];
    point(n, p, c);
    const int32_t xyz[3] = {static_cast<int32_t>(p[0] * 1000), static_cast<int32_t>(p[1] * 1000),
                            static_cast<int32_t>(p[2] * 1000)};
    put(&b, xyz, 12);
    const uint16_t intensity = static_cast<uint16_t>(i);
    put(&b, &intensity, 2);
    b += '\x11', b += '\x02', b += '\0', b += '\0';
    b.append(2, '\0');
    for (int k = 0; k < 3; k++) {
      const uint16_t v = static_cast<uint16_t>(c[k] * 257);
      put(&b, &v, 2);
    }
  }
  return b;
}

// A height field of (g + 1)^2 corners as triangles: corner (i, j) and its height.
void corner(int g, int i, int j, float* p) {
  p[0] = static_cast<float>(i) / g * 100, p[1] = static_cast<float>(j) / g * 100;
  p[2] = 8 * static_cast<float>((i * 7 + j * 3) % 11) / 11 + static_cast<float>(i % 5);
}

// A binary STL of 2 g^2 facets.
std::string stl_bytes(int g) {
  std::string b(80, ' ');
  const uint32_t count = 2u * g * g;
  put(&b, &count, 4);
  for (int i = 0; i < g; i++)
    for (int j = 0; j < g; j++)
      for (int half = 0; half < 2; half++) {
        float f[12] = {0, 0, 1};
        corner(g, i, j, f + 3);
        corner(g, half ? i + 1 : i, half ? j + 1 : j + 1, f + 6);
        corner(g, half ? i + 1 : i + 1, half ? j : j + 1, f + 9);
        put(&b, f, 48);
        b.append(2, '\0');
      }
  return b;
}

// A binary PLY of the same height field, its corners coloured, with 2 g^2 faces.
std::string ply_bytes(int g) {
  const int corners = (g + 1) * (g + 1);
  std::string b =
      "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(corners) +
      "\nproperty float x\nproperty float y\nproperty float z\n"
      "property uchar red\nproperty uchar green\nproperty uchar blue\n"
      "element face " +
      std::to_string(2 * g * g) + "\nproperty list uchar int vertex_indices\nend_header\n";
  for (int i = 0; i <= g; i++)
    for (int j = 0; j <= g; j++) {
      float p[3];
      corner(g, i, j, p);
      put(&b, p, 12);
      b += static_cast<char>(i * 255 / g), b += static_cast<char>(j * 255 / g), b += '\x80';
    }
  for (int i = 0; i < g; i++)
    for (int j = 0; j < g; j++) {
      const int32_t a = i * (g + 1) + j, c = a + 1, d = a + g + 1, e = d + 1;
      const int32_t f[2][3] = {{a, c, e}, {a, e, d}};
      for (const auto& t : f) {
        b += '\x03';
        put(&b, t, 12);
      }
    }
  return b;
}

struct Case {
  std::string name;
  std::function<std::string(const tools::Scratch& dir)> make;  // the file's path
};

// Opens each file with threads and without (every start refused; or, with `limit`, the child
// under a process limit); the pictures must agree and neither open may hang.
void expect_same_without_threads(const std::vector<Case>& cases, int view_w, int view_h,
                                 bool limit = false) {
  tools::Scratch dir;
  if (limit) chmod(dir.path.c_str(), 0755);  // the limited child reads as another user
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.make(dir);
    ASSERT_FALSE(path.empty());
    if (limit) chmod(path.c_str(), 0644);
    GuardedOutcome o[2];
    for (int without = 0; without < 2; without++) {
      GuardedOpen how;
      how.path = path;
      how.view_w = view_w, how.view_h = view_h;
      how.memory_guard = -1;
      how.processors = 8;
      how.refuse_threads = without && !limit;
      how.process_limit = without && limit;
      how.limit_ms = 60000;
      // The text clouds are read in parts also on a machine of two processors.
      how.before_open = [] { cloud::read_parts_override = 4; };
      o[without] = open_guarded(how);
      if (o[without].status == kNoProcessLimit) GTEST_SKIP() << "no process limit can be set";
      ASSERT_EQ(o[without].status, 0)
          << (without ? "without threads: " : "with threads: ") << "the open did not end by itself";
      EXPECT_EQ(o[without].error_screen, 0) << o[without].console;
    }
    EXPECT_EQ(o[0].refusals, 0);
    if (!limit) {
      EXPECT_GT(o[1].refusals, 0);
    }
    EXPECT_EQ(o[0].kind, o[1].kind);
    EXPECT_EQ(o[0].w, o[1].w);
    EXPECT_EQ(o[0].h, o[1].h);
    ASSERT_NE(o[0].image_hash, 0u);
    ASSERT_NE(o[0].view_hash, 0u);
    EXPECT_EQ(o[0].image_hash, o[1].image_hash) << "the stored images differ";
    EXPECT_EQ(o[0].view_hash, o[1].view_hash) << "the views differ";
  }
}

// A file written by a program; "" (the case fails) when the program did not write it.
std::string made(const tools::Scratch& dir, const std::string& name, const std::string& command) {
  const std::string path = dir / name;
  const std::string why = tools::sh(command + " " + path);
  EXPECT_EQ(why, "");
  return why.empty() ? path : "";
}

TEST(NoThreads, TextCloudsReadTheSame) {
  expect_same_without_threads({{"cloud.pts", [](auto& d) { return d.file("c.pts", pts_text()); }},
                               {"scan.ptx", [](auto& d) { return d.file("s.ptx", ptx_text()); }},
                               {"cloud.pcd", [](auto& d) { return d.file("c.pcd", pcd_text()); }},
                               {"part.stp", [](auto& d) { return d.file("p.stp", step_text()); }}},
                              320, 240);
}

// Pictures of 1500 x 1000 (one with alpha) as PNG, for the encoders.
struct Sources {
  tools::Scratch dir;
  std::string photo = dir / "photo.png", alpha = dir / "alpha.png";
  Sources() {
    tools::write_netpbm(dir / "rgb.ppm", tools::picture(1500, 1000, false));
    tools::write_netpbm(dir / "rgba.pam", tools::picture(1500, 1000, true));
    EXPECT_EQ(tools::sh("convert " + dir / "rgb.ppm" + " " + photo), "");
    EXPECT_EQ(tools::sh("convert " + dir / "rgba.pam" + " -depth 8 " + alpha), "");
  }
};

// The file `name` written by a command line, to which its path is added.
Case written(const std::string& name, const std::string& command) {
  return {name, [name, command](const tools::Scratch& d) { return made(d, name, command); }};
}

// The same when the command's program is there; nothing when it is not.
void add_written(std::vector<Case>* cases, const char* program, const std::string& name,
                 const std::string& arguments) {
  if (tools::missing_tools({program}).empty())
    cases->push_back(written(name, program + (" " + arguments)));
}

TEST(NoThreads, PicturesDecodeTheSame) {
  DAX_NEED_TOOLS("convert", "cwebp");
  const Sources src;
  const std::string &photo = src.photo, &alpha = src.alpha;
  std::vector<Case> cases = {
      written("lossy.webp", "cwebp -quiet -q 80 " + photo + " -o"),
      written("lossless_alpha.webp", "cwebp -quiet -lossless " + alpha + " -o"),
      written("lossy_alpha.webp", "cwebp -quiet -q 60 " + alpha + " -o"),
      written("baseline.jpg", "convert " + photo + " -quality 90"),
      written("progressive.jpg", "convert " + photo + " -interlace Plane"),
      written("photo.png", "convert " + photo),
      // More than 32 MB: the file is read in parts side by side.
      written("large.ppm", "convert -size 2400x2340 gradient:red-blue -depth 16"),
  };
  add_written(&cases, "cjxl", "photo.jxl", photo);
  expect_same_without_threads(cases, 400, 300);
}

// The seam does not reach the threads that libraries start themselves: under a real process
// limit, the libraries' decoders (WebP, JPEG XL, JPEG 2000) must do without them too.
TEST(NoThreads, UnderAProcessLimitLibrariesDecodeTheSame) {
  DAX_NEED_TOOLS("convert", "cwebp");
  const Sources src;
  const std::string& photo = src.photo;
  std::vector<Case> cases = {
      written("lossy.webp", "cwebp -quiet -q 80 " + photo + " -o"),
      {"cloud.pts", [](auto& d) { return d.file("c.pts", pts_text()); }},
  };
  add_written(&cases, "cjxl", "photo.jxl", photo);
  add_written(&cases, "opj_compress", "photo.jp2", "-i " + photo + " -o");
  expect_same_without_threads(cases, 400, 300, true);
}

TEST(NoThreads, ModelsAndDrawingsDrawTheSame) {
  expect_same_without_threads(
      {
          {"points.las", [](auto& d) { return d.file("p.las", las_bytes()); }},
          {"autzen.laz",
           [](auto&) {
             return place_file("a.laz", SourceFile{"laz/pdal_laz1.2_pf3_autzen_trim_110k.laz"});
           }},
          {"grid.stl", [](auto& d) { return d.file("g.stl", stl_bytes(190)); }},
          {"grid.ply", [](auto& d) { return d.file("g.ply", ply_bytes(190)); }},
          {"doxygen.svg", [](auto&) { return place_file("d.svg", SourceFile{"svg/doxygen.svg"}); }},
          {"N43E007.hgt.zip",
           [](auto&) { return place_file("N43E007.hgt.zip", SourceFile{"hgt/N43E007.hgt.zip"}); }},
      },
      400, 300);
}

}  // namespace
}  // namespace dax
