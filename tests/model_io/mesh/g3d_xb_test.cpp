// The G3D and XB readers: header tests, vertex and triangle tables, colours, hostile files.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <array>
#include <string>
#include <vector>

#include "render3d/render_support.h"
#include "core/content.h"
#include "model_io/mesh/g3d.h"
#include "model_io/mesh/xb.h"
#include "render3d/camera.h"
#include "render3d/colour_schemes.h"
#include "render3d/scene.h"
#include "support/reader_check.h"
#include "support/recorder.h"

namespace dax {

namespace {

using Vec = std::array<double, 3>;
using Tri = std::array<uint32_t, 3>;

// Writes n bytes at offset at, first growing the buffer with zero bytes, so a field can be placed
// past the current end and any gap it leaves reads as zero.
void put(std::vector<uint8_t>* b, size_t at, const void* p, size_t n) {
  if (b->size() < at + n) b->resize(at + n);
  memcpy(b->data() + at, p, n);
}
// Stores the low three bytes of v, least significant first; a value of 2^24 or more loses its top
// byte.
void put24(std::vector<uint8_t>* b, size_t at, uint32_t v) {
  const uint8_t x[3] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)};
  put(b, at, x, 3);
}

// A G3D file: header, the view record at 64, the vertex table at 300, then the triangles.
std::vector<uint8_t> g3d(const std::vector<Vec>& v, const std::vector<Tri>& t, uint16_t order = 1) {
  // The 300 zero bytes hold the header and the view record at 64, whose fields at 212, 220 and 224
  // all end before the vertex table begins at 300.
  std::vector<uint8_t> b(300, 0);
  memcpy(b.data(), "%GOM-3DH", 8);
  // The order word is written in host byte order; the tests pass 1 and 256, the same marker with
  // its bytes swapped.
  put(&b, 8, &order, 2);
  // Each vertex takes 28 bytes: three doubles, then 4 bytes left zero. For four vertices the
  // triangle table starts at 300 + 112 = 412.
  const uint32_t V = 64, vtab = 300, ttab = static_cast<uint32_t>(300 + 28 * v.size());
  const uint32_t T = static_cast<uint32_t>(t.size());
  put24(&b, 28, V);
  put24(&b, V + 148, vtab);
  put(&b, V + 156, &T, 4);
  put24(&b, V + 160, ttab);
  for (size_t i = 0; i < v.size(); i++) put(&b, vtab + 28 * i, v[i].data(), 24);
  // Resizing to ttab puts the last vertex's padding in place and makes the file end at the
  // triangle table when there are no triangles.
  b.resize(ttab);
  for (size_t i = 0; i < t.size(); i++) put(&b, ttab + 12 * i, t[i].data(), 12);
  return b;
}

// An XB file of vertices with colours and triangles.
std::vector<uint8_t> xb(const std::vector<Vec>& v, const std::vector<uint32_t>& rgb,
                        const std::vector<Tri>& t) {
  std::vector<uint8_t> b;
  // 32 and 12 equal the vertex and triangle record sizes written below; rgb needs one entry per
  // vertex.
  const uint32_t head[5] = {1, 32, 12, static_cast<uint32_t>(v.size()),
                            static_cast<uint32_t>(t.size())};
  put(&b, 0, head, 20);
  for (size_t i = 0; i < v.size(); i++) {
    // A vertex record is three doubles, a 4-byte colour and 4 zero bytes, so the triangles of four
    // vertices start at 20 + 128 = 148.
    put(&b, 20 + 32 * i, v[i].data(), 24);
    put(&b, 20 + 32 * i + 24, &rgb[i], 4);
    const uint32_t zero = 0;
    put(&b, 20 + 32 * i + 28, &zero, 4);
  }
  for (size_t i = 0; i < t.size(); i++) put(&b, 20 + 32 * v.size() + 12 * i, t[i].data(), 12);
  return b;
}

struct G3dXbTest : ::testing::Test {
  ScopedRecorder rec;
  void SetUp() override { fresh_renderer(40, 30); }
  // Hands the bytes to the reader as an in-memory file with that name; 0 is returned for a read
  // file and 1 for a rejected header.
  static int read_g3d(const std::vector<uint8_t>& b) {
    open_bytes(b.data(), b.size(), "test.g3d");
    return OpenG3dFile(nullptr);
  }
  static int read_xb(const std::vector<uint8_t>& b) {
    open_bytes(b.data(), b.size(), "test.xb");
    return OpenXbFile(nullptr);
  }
};

// The corners span x 1..3, y 1..3, z 1..4.
const std::vector<Vec> kVerts = {{{1, 1, 1}}, {{3, 1, 1}}, {{1, 3, 1}}, {{1, 1, 4}}};

}  // namespace

TEST_F(G3dXbTest, G3dTrianglesAndWhichAreLeftOut) {
  std::vector<Vec> v = kVerts;
  v.push_back({{0, 2, 2}});         // 4: a coordinate 0 is an ordinary coordinate
  v.push_back({{2e9, 1, 1}});       // 5: too far
  v.push_back({{NAN, 1, 1}});       // 6: not a number
  v.push_back({{2, 2, 2}});         // 7: on the line of 0 and 7
  v.push_back({{INFINITY, 1, 1}});  // 8
  const std::vector<Tri> t = {{{0, 1, 2}}, {{0, 1, 4}}, {{0, 1, 5}},  {{0, 1, 6}},
                              {{0, 7, 7}}, {{0, 8, 1}}, {{0, 1, 99}}, {{0, 2, 3}}};
  for (uint16_t order : {1, 256}) {
    ASSERT_EQ(read_g3d(g3d(v, t, order)), 0);
    // Only (0,1,2), (0,1,4) and (0,2,3) are kept. Each other triangle uses a vertex that is too
    // far, not a number, infinite, repeated or past the table.
    ASSERT_EQ(gra_triangles.size(), 3u) << order;
    EXPECT_EQ(gra_triangles[0].r, 100);
    EXPECT_EQ(gra_triangles[0].g, 120);
    EXPECT_EQ(gra_triangles[0].b, 150);
    EXPECT_TRUE(is_content_g3d());
    EXPECT_EQ(colSelection, 410);
    // The mean of the nine corners is subtracted and not kept.
    EXPECT_EQ(stl_center_x, 0.0f);
    // The x values of the kept corners sum to 12, so mx is about 1.333 and vertex 1 lands at 3 −
    // 1.333 ≈ 1.667.
    double mx = (1 + 3 + 1 + 1 + 3 + 0 + 1 + 1 + 1) / 9.0;
    EXPECT_NEAR(at_r[3 * 1], 3 - mx, 1e-5);
  }
  ASSERT_EQ(read_g3d(g3d(kVerts, {})), 0);  // T = 0
  EXPECT_EQ(n_atoms, 0);
}

TEST_F(G3dXbTest, G3dHeaderMessages) {
  const auto good = g3d(kVerts, {{{0, 1, 2}}});
  const struct {
    size_t at;
    uint8_t byte;
    const char* console;
  } cases[] = {
      {0, '#', "0 magic header expected #\n"}, {1, 'g', "1 magic header expected g\n"},
      {2, 'o', "2 magic header expected\n"},   {7, 'h', "7 magic header expected\n"},
      {8, 2, "incorrect byte order\n"},        {28, 0, "no view\n"},
  };
  for (const auto& c : cases) {
    auto b = good;
    b[c.at] = c.byte;
    // The view offset fills bytes 28 to 30, so all three are zeroed to make it read 0.
    if (c.at == 28) b[29] = b[30] = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(read_g3d(b), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.console);
    EXPECT_EQ(n_atoms, 0);
    EXPECT_TRUE(is_content_g3d());
  }
  auto b = good;
  // This sets byte 12 of the view record.
  b[64 + 12] = 5;  // an unknown data type is reported and read
  testing::internal::CaptureStdout();
  EXPECT_EQ(read_g3d(b), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("unsupported type: 5\n"),
            std::string::npos);
  EXPECT_EQ(gra_triangles.size(), 1u);
  // Each of these prefixes ends before the view fields at 212. Only the atom count is checked: the
  // result and the console text are not.
  for (size_t n : {size_t(0), size_t(5), size_t(30), size_t(100)}) {  // files shorter than a header
    testing::internal::CaptureStdout();
    read_g3d(std::vector<uint8_t>(good.begin(), good.begin() + n));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(n_atoms, 0) << n;
  }
}

TEST_F(G3dXbTest, XbColoursCentreAndBadIndices) {
  const std::vector<uint32_t> rgb = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456};
  // The third triangle names vertex 9 of four and is dropped. A triangle takes its third corner's
  // colour, so (3, 0, 1) gets vertex 1's green.
  ASSERT_EQ(read_xb(xb(kVerts, rgb, {{{0, 1, 2}}, {{0, 1, 9}}, {{3, 0, 1}}})), 0);
  ASSERT_EQ(gra_triangles.size(), 2u);
  EXPECT_EQ(gra_triangles[0].r, 0);  // the third vertex's colour: blue
  EXPECT_EQ(gra_triangles[0].b, 255);
  EXPECT_EQ(gra_triangles[1].r, 0x00);  // (3, 0, 1): vertex 1, green
  EXPECT_EQ(gra_triangles[1].g, 0xFF);
  EXPECT_TRUE(is_content_xb());
  EXPECT_EQ(persp_menu, persp_med);
  // The centre is the middle of the bounding box: x 1..3 gives 2, z 1..4 gives 2.5.
  EXPECT_FLOAT_EQ(stl_center_x, 2.0f);  // the middle of the box
  EXPECT_FLOAT_EQ(stl_center_z, 2.5f);
  // All three corners lie at z 1. The centre stays 0 and vertex 1 keeps its x of 3.
  ASSERT_EQ(read_xb(xb(kVerts, rgb, {{{0, 1, 2}}})), 0);  // flat in z: not moved
  EXPECT_EQ(stl_center_x, 0.0f);
  EXPECT_FLOAT_EQ(at_r[3], 3.0f);
  // A triangle count past the end of the file: the triangles that are there.
  auto b = xb(kVerts, rgb, {{{0, 1, 2}}, {{0, 1, 3}}});
  // At 12 bytes each, the claimed triangles would need 240 million bytes. The file holds two, and
  // fewer than 100000 atoms may be allocated.
  const uint32_t many = 20000000;
  memcpy(b.data() + 16, &many, 4);
  ASSERT_EQ(read_xb(b), 0);
  EXPECT_EQ(gra_triangles.size(), 2u);
  EXPECT_LT(atoms_allocated, 100000);
}

TEST_F(G3dXbTest, DamagedFilesOpenAsAModelOrAnError) {
  DamageOptions opt;
  opt.changed_copies = 20;
  opt.every_prefix_up_to = 0, opt.sampled_prefixes = 20;
  expect_survives_damage(place_file("m.g3d", g3d(kVerts, {{{0, 1, 2}}, {{0, 2, 3}}})),
                         {load_loaded}, opt);
  // The XB file is damaged with seed 2, using the same counts as the G3D file.
  opt.seed = 2;
  expect_survives_damage(place_file("m.xb", xb(kVerts, {1, 2, 3, 4}, {{{0, 1, 2}}, {{0, 2, 3}}})),
                         {load_loaded}, opt);
}

}  // namespace dax
