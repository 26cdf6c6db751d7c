// The STL reader: binary and ASCII forms, colours, the centre, hostile files.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "../../render3d/render_support.h"
#include "core/content.h"
#include "core/filebuf.h"
#include "core/image.h"
#include "model_io/mesh/stl.h"
#include "model_io/model_io.h"
#include "platform/memory.h"
#include "render3d/camera.h"
#include "render3d/raster_dispatch.h"
#include "render3d/scene.h"
#include "support/reader_check.h"
#include "support/recorder.h"

namespace dax {

namespace {
struct StlTest : ::testing::Test {
  ScopedRecorder rec;
  void SetUp() override { fresh_renderer(40, 30); }
  void TearDown() override { scene_fail_alloc_after = -1; }
  static int read(const std::vector<uint8_t>& b) {
    open_bytes(b.data(), b.size());
    return OpenStlFile(nullptr);
  }
  static int read(const std::string& s) {
    open_bytes(s.data(), s.size());
    return OpenStlFile(nullptr);
  }
  // The reader's own console lines ("?>> ...") of what ran since the capture began.
  static std::string reader_lines() {
    std::string all = testing::internal::GetCapturedStdout(), mine;
    for (size_t p = 0; p < all.size();) {
      size_t e = all.find('\n', p);
      e = e == std::string::npos ? all.size() : e + 1;
      if (all.compare(p, 3, "?>>") == 0) mine += all.substr(p, e - p);
      p = e;
    }
    return mine;
  }
  static std::vector<Facet> two() {
    return {{0, 0, 0, 4, 0, 0, 0, 2, 0}, {0, 0, 6, 4, 0, 6, 0, 2, 6}};
  }
};
}  // namespace

TEST_F(StlTest, FormIsChosenByLineFeedSolidAndSize) {
  auto bin = binary_stl(two(), "solid made by a binary writer");
  EXPECT_EQ(stl_is_ascii(bin.data(), bin.size()), 0);  // no line feed in the header
  bin[40] = '\n';
  EXPECT_EQ(stl_is_ascii(bin.data(), bin.size()), 0);  // exactly 84 + 50 N bytes: binary
  bin.push_back(0);
  EXPECT_EQ(stl_is_ascii(bin.data(), bin.size()), 1);  // a line feed and "solid"
  std::string text = ascii_stl(two());
  EXPECT_EQ(stl_is_ascii(reinterpret_cast<const uint8_t*>(text.data()), text.size()), 1);
  // A binary file whose header has "solid" and a line feed is still read as binary.
  bin.pop_back();
  EXPECT_EQ(read(bin), 0);
  EXPECT_EQ(gra_triangles.size(), 2u);
}

TEST_F(StlTest, BinaryFacetsAndTheirColours) {
  const std::pair<uint16_t, std::array<int, 3>> cases[] = {
      {0x8000, {110, 110, 110}},
      {0xFFFF, {234, 234, 234}},
      {0x7FFF, {110, 180, 170}},
      {0x8000 | 1 << 10 | 2 << 5 | 3, {114, 118, 122}}};
  for (const auto& c : cases) {
    ASSERT_EQ(read(binary_stl(two(), "", c.first)), 0);
    ASSERT_EQ(gra_triangles.size(), 2u);
    EXPECT_EQ(gra_triangles[1].r, c.second[0]);
    EXPECT_EQ(gra_triangles[1].g, c.second[1]);
    EXPECT_EQ(gra_triangles[1].b, c.second[2]);
  }
  EXPECT_EQ(n_atoms, 6);
  EXPECT_EQ(show_triangles, 1);
  EXPECT_EQ(colSelection, 410);
  EXPECT_EQ(ambientterm, 0.4f);
  // Centred on the middle of the box.
  EXPECT_FLOAT_EQ(stl_center_x, 2.0f);
  EXPECT_FLOAT_EQ(stl_center_z, 3.0f);
  EXPECT_FLOAT_EQ(at_r[3 * 3 + 2], 3.0f);
}

TEST_F(StlTest, EmptyAndFlatMeshes) {
  EXPECT_EQ(read(binary_stl({})), 0);
  EXPECT_EQ(n_atoms, 0);
  EXPECT_EQ(stl_center_x, 0.0f);
  EXPECT_EQ(read(binary_stl({{0, 0, 1, 4, 0, 1, 0, 2, 1}})), 0);  // flat in z: not moved
  EXPECT_EQ(stl_center_x, 0.0f);
  EXPECT_FLOAT_EQ(at_r[3], 4.0f);
}

TEST_F(StlTest, HostileBinaryFiles) {
  auto b = binary_stl(two());
  // A count larger than the file holds is cut to the facets that are there.
  uint32_t big = 1000000;
  memcpy(b.data() + 80, &big, 4);
  b.resize(b.size() - 10);  // and the last facet is truncated
  EXPECT_EQ(read(b), 0);
  EXPECT_EQ(gra_triangles.size(), 1u);
  // Negative and absurd counts.
  for (uint32_t n : {0x80000000u, 0xFFFFFFFFu, 0x7FFFFFFFu}) {
    memcpy(b.data() + 80, &n, 4);
    EXPECT_EQ(read(b), 0) << n;
    EXPECT_LE(gra_triangles.size(), 1u);
  }
  // Facets with coordinates that are not numbers are left out.
  auto c = binary_stl({{NAN, 0, 0, 1, 0, 0, 0, 1, 0},
                       {0, 0, 0, INFINITY, 0, 0, 0, 1, 0},
                       {0, 0, 0, 1, 0, 0, 0, 1, 1}});
  EXPECT_EQ(read(c), 0);
  EXPECT_EQ(gra_triangles.size(), 1u);
  draw_frame();
}

TEST_F(StlTest, NoMemoryForThePoints) {
  scene_fail_alloc_after = 0;
  EXPECT_EQ(read(binary_stl(two())), 1);
  EXPECT_EQ(n_atoms, 0);
  scene_fail_alloc_after = -1;
}

TEST_F(StlTest, MeshesTheMachineCannotHoldAreRefusedWithTheMemoryTheyNeed) {
  std::vector<Facet> many(100000, Facet{0, 0, 0, 4, 0, 0, 0, 2, 0});
  const auto file = binary_stl(many);
  memory_available_override = int64_t(8) << 20;
  display_error = 0;
  EXPECT_EQ(read(file), 1);
  memory_available_override = -1;
  EXPECT_EQ(n_atoms, 0);
  EXPECT_EQ(display_error, 1);
  std::vector<float> shown(img_content, img_content + int64_t(image_xres) * image_yres * 4);
  // Three points of 50 bytes and a triangle of 16 bytes a facet.
  ASSERT_EQ(bluescreen("out of memory, 100000 triangles need 16 MB, 8 MB free"), 0);
  ASSERT_EQ(shown.size(), static_cast<size_t>(image_xres) * image_yres * 4);
  EXPECT_EQ(memcmp(shown.data(), img_content, shown.size() * sizeof(float)), 0);
  // With the memory there it reads.
  EXPECT_EQ(read(file), 0);
  EXPECT_EQ(gra_triangles.size(), 100000u);
}

TEST_F(StlTest, ALargeFileReadsAsFacetAfterFacet) {
  // Enough facets to be read in parts side by side; some cannot be placed, first and last too.
  std::vector<Facet> f = sphere_mesh(3, 240, 160);
  ASSERT_GT(f.size(), 70000u);
  f[0][3] = NAN, f[f.size() - 1][8] = INFINITY;
  for (size_t k = 997; k < f.size(); k += 4099) f[k][k % 9] = k % 2 ? NAN : -INFINITY;
  f[500] = {-0.0f, 0, 0, 0, -0.0f, 0, 0, 0, -0.0f};
  auto file = binary_stl(f);
  for (size_t k = 0; k < f.size(); k++) {  // a colour of its own for every fifth facet
    const uint16_t a = k % 5 ? 0 : static_cast<uint16_t>(0x8000 | (k & 0x7fff));
    file[84 + 50 * k + 48] = static_cast<uint8_t>(a & 255);
    file[84 + 50 * k + 49] = static_cast<uint8_t>(a >> 8);
  }
  ASSERT_EQ(read(file), 0);
  std::vector<size_t> kept;
  float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
  for (size_t k = 0; k < f.size(); k++) {
    bool finite = true;
    for (float v : f[k]) finite = finite && std::isfinite(v);
    if (!finite) continue;
    kept.push_back(k);
    for (int i = 0; i < 9; i++)
      lo[i % 3] = fminf(lo[i % 3], f[k][i]), hi[i % 3] = fmaxf(hi[i % 3], f[k][i]);
  }
  ASSERT_EQ(gra_triangles.size(), kept.size());
  ASSERT_EQ(n_atoms, 3 * static_cast<int>(kept.size()));
  const float s = stl_scale;
  const float c[3] = {(lo[0] + hi[0]) * 0.5f * s, (lo[1] + hi[1]) * 0.5f * s,
                      (lo[2] + hi[2]) * 0.5f * s};
  EXPECT_EQ(stl_center_x, c[0]);
  EXPECT_EQ(stl_center_y, c[1]);
  EXPECT_EQ(stl_center_z, c[2]);
  std::vector<tri> read_whole = gra_triangles;
  for (size_t t = 0; t < kept.size(); t++) {
    const Facet& g = f[kept[t]];
    for (int i = 0; i < 9; i++) ASSERT_EQ(at_r[9 * t + i], g[i] * s - c[i % 3]) << t;
    const bool own = kept[t] % 5 == 0;
    ASSERT_EQ(read_whole[t].b, own ? 110 + 4 * (kept[t] & 31) : 170) << t;
  }
  // The normals are those of the same facets read one by one from a small file.
  const size_t some[] = {0, 1, 499, kept.size() / 2, kept.size() - 1};
  std::vector<Facet> few;
  for (size_t t : some) few.push_back(f[kept[t]]);
  ASSERT_EQ(read(binary_stl(few)), 0);
  for (size_t i = 0; i < few.size(); i++) {
    EXPECT_EQ(read_whole[some[i]].nx, gra_triangles[i].nx);
    EXPECT_EQ(read_whole[some[i]].ny, gra_triangles[i].ny);
    EXPECT_EQ(read_whole[some[i]].nz, gra_triangles[i].nz);
  }
}

TEST_F(StlTest, AsciiKeywordsAndLines) {
  std::string s = ascii_stl(two());
  EXPECT_EQ(read(s), 0);
  EXPECT_EQ(gra_triangles.size(), 2u);
  EXPECT_EQ(gra_triangles[0].g, 180);
  EXPECT_FLOAT_EQ(stl_center_y, 1.0f);
  // A fourth vertex is ignored; tabs, CR and unknown lines.
  std::string t =
      "solid a\r\n facet normal 0 0 1\n  outer loop\n   vertex 0 0 0\n   vertex 1 0 0\n"
      "   vertex 0 1 0\n   vertex 9 9 9\n  endloop\n endfacet\n bogus line\n"
      "\tvertex 5 5 5\nendsolid a\n";
  testing::internal::CaptureStdout();
  EXPECT_EQ(read(t), 0);
  EXPECT_EQ(reader_lines(), "?>>  bogus line\n?>> \tvertex 5 5 5\n");
  EXPECT_EQ(gra_triangles.size(), 1u);
  EXPECT_EQ(n_atoms, 3);
  // A line over 255 characters is read from its first 255; missing numbers read 0.
  std::string pad(300, ' ');
  std::string u = "solid x\nfacet normal 1\nouter loop\nvertex 1 2 3\nvertex 4 5\n" +
                  std::string("vertex") + pad + "7 8 9\nendloop\nendfacet\nendsolid\n";
  EXPECT_EQ(read(u), 0);
  ASSERT_EQ(gra_triangles.size(), 1u);
}

TEST_F(StlTest, AsciiFileOfSeveralSolids) {
  const std::string body =
      " facet normal 0 0 1\n  outer loop\n   vertex 0 0 Z\n   vertex 1 0 Z\n   vertex 0 1 Z\n"
      "  endloop\n endfacet\n";
  auto facet = [&](int z) {
    std::string f = body;
    for (size_t p; (p = f.find('Z')) != std::string::npos;) f.replace(p, 1, std::to_string(z));
    return f;
  };
  struct Case {
    std::string text;
    size_t triangles;
    std::string console;
  } cases[] = {
      // Every body of a multi-body export, a nameless one too.
      {"solid a\n" + facet(1) + facet(2) + "endsolid a\nsolid b\n" + facet(3) +
           "endsolid b\n  solid\n" + facet(4) + "endsolid\n",
       4, ""},
      // Whatever follows the last body is not read.
      {"solid a\n" + facet(1) + "endsolid a\nthe end\n" + facet(2) + "solid b\n" + facet(3), 1, ""},
      {"solid a\n" + facet(1) + "endsolid a\nsolidity\n" + facet(2), 1, ""},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(read(c.text), 0);
    EXPECT_EQ(reader_lines(), c.console);
    EXPECT_EQ(gra_triangles.size(), c.triangles) << c.text;
    EXPECT_EQ(n_atoms, 3 * static_cast<int>(c.triangles));
  }
  EXPECT_FLOAT_EQ(stl_center_z, 0.0f);  // the last case is flat: not moved
  ASSERT_EQ(read(cases[0].text), 0);
  EXPECT_FLOAT_EQ(stl_center_z, 2.5f);  // the box spans all the bodies
  EXPECT_FLOAT_EQ(at_r[3 * 9 + 2], 1.5f);
}

TEST_F(StlTest, UnknownAsciiLinesAreCountedAfterTheFirstFew) {
  std::string s = "solid a\n";
  for (int i = 0; i < 1000; i++) s += "junk " + std::to_string(i) + "\n";
  s += "endsolid a\n";
  testing::internal::CaptureStdout();
  EXPECT_EQ(read(s), 0);
  EXPECT_EQ(reader_lines(),
            "?>> junk 0\n?>> junk 1\n?>> junk 2\n?>> junk 3\n?>> junk 4\n"
            "?>> 995 more lines not read\n");
}

// The same file decoded again for another view keeps the perspective chosen; another STL opened
// while an STL is shown (the dispatch has entered the kind already) gets a new one's.
TEST_F(StlTest, ReadingTheSameStlAgainKeepsThePerspectiveChoice) {
  set_content_stl();
  set_persp(persp_off);
  stl_same_file = 1;
  EXPECT_EQ(read(binary_stl(two())), 0);
  stl_same_file = 0;
  EXPECT_EQ(have_persp, 0);
  EXPECT_EQ(persp_menu, persp_off);
  set_persp(persp_plot);
  EXPECT_EQ(read(binary_stl(two())), 0);
  EXPECT_EQ(have_persp, 1);
  EXPECT_EQ(persp_plain, 0);
  EXPECT_EQ(have_coords, 0);
  set_persp(persp_med);
}

// Every prefix of a one-facet binary file and a sample of an ASCII one's, and seeded byte
// changes, opened as the viewer opens them: a model or an error, and the files read the same
// afterwards. (Each open draws the model, so the files are small and the samples few.)
TEST_F(StlTest, DamagedFilesOpenAsAModelOrAnError) {
  const std::vector<Facet> one = {{0, 0, 0, 4, 0, 0, 0, 2, 1}};
  DamageOptions opt;
  opt.changed_copies = 10;
  expect_survives_damage(place_file("binary.stl", binary_stl(one, "", 0x8000 | 5 << 10)),
                         {load_loaded, load_failed}, opt);
  opt.every_prefix_up_to = 0, opt.sampled_prefixes = 10, opt.seed = 2;
  expect_survives_damage(place_file("text.stl", ascii_stl(one)), {load_loaded, load_failed}, opt);
}

}  // namespace dax
