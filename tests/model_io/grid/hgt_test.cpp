// Elevation tiles: grid sizes, signed heights and holes, ZIP members with a size cap, the canvas
// at the view size, a real tile, hostile files.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <zip.h>

#include <string>
#include <vector>

#include "render3d/render_support.h"
#include "core/content.h"
#include "core/display.h"
#include "core/filebuf.h"
#include "core/image.h"
#include "model_io/grid/hgt.h"
#include "model_io/model_io.h"
#include "render3d/colour_schemes.h"
#include "render3d/raster_dispatch.h"
#include "render3d/render3d.h"
#include "render3d/scene.h"
#include "support/reader_check.h"
#include "support/recorder.h"
#include "support/tools.h"

namespace dax {

namespace {

constexpr size_t kSrtm3Bytes = 2884802;  // 1201 x 1201 samples

// An SRTM3 tile of heights h(col, row), rows from the north.
std::vector<uint8_t> srtm3(int (*h)(int, int)) {
  std::vector<uint8_t> b(kSrtm3Bytes);
  for (int r = 0; r < 1201; r++)
    for (int c = 0; c < 1201; c++) {
      const uint16_t v = static_cast<uint16_t>(h(c, r));
      b[2 * (r * 1201 + c)] = static_cast<uint8_t>(v >> 8);
      b[2 * (r * 1201 + c) + 1] = static_cast<uint8_t>(v);
    }
  return b;
}

// A ZIP archive (minizip's writer) holding the members given, deflated; written to path.
void write_zip(const std::string& path,
               const std::vector<std::pair<std::string, std::vector<uint8_t>>>& members) {
  zipFile z = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(z, nullptr);
  for (const auto& m : members) {
    zip_fileinfo info{};
    ASSERT_EQ(zipOpenNewFileInZip64(z, m.first.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                    Z_DEFLATED, 6, 0),
              ZIP_OK);
    if (!m.second.empty()) {
      ASSERT_EQ(zipWriteInFileInZip(z, m.second.data(), static_cast<unsigned>(m.second.size())),
                ZIP_OK);
    }
    ASSERT_EQ(zipCloseFileInZip(z), ZIP_OK);
  }
  ASSERT_EQ(zipClose(z, nullptr), ZIP_OK);
}

std::vector<uint8_t> read_all(const std::string& path) {
  std::string s = tools::slurp(path);
  return std::vector<uint8_t>(s.begin(), s.end());
}

float tile_z(int col, int stored_row) {
  return at_r[3 * (static_cast<int64_t>(stored_row) * 1201 + col) + 2];
}

struct HgtTest : ::testing::Test {
  ScopedRecorder rec;
  void SetUp() override {
    fresh_renderer(64, 48);
    isHgt = 0;
    display_error = 0;
  }
  void TearDown() override {
    isHgt = 0;
    InitMolData();
  }
  static void load(const std::vector<uint8_t>& b, const char* name = "N00E000.hgt") {
    open_bytes(b.data(), b.size(), name);
    load_hgt();
  }
};

}  // namespace

TEST(HgtGrid, SizeFromNameAndLength) {
  const struct {
    const char* path;
    uint64_t size;
    int cols, rows;
  } cases[] = {
      {"N43E007.hgt", 2884802, 1201, 1201},    {"N43E007.hgt", 25934402, 3601, 3601},
      {"N43E007.hgt", 8499999, 1201, 1201},    {"/t/E020N40.DEM", 57600000, 4800, 6000},
      {"/t/e020n40.dem", 2884802, 1201, 1201}, {"/t/e020n40.dem", 25934402, 3601, 3601},
      {"/t/e020n40.dem.zip", 100, 4800, 6000}, {".dem.zip", 100, 1201, 1201},
  };
  for (const auto& c : cases) {
    int cols = 0, rows = 0;
    hgt_grid_size(c.path, c.size, &cols, &rows);
    EXPECT_EQ(cols, c.cols) << c.path << " " << c.size;
    EXPECT_EQ(rows, c.rows) << c.path << " " << c.size;
  }
}

TEST_F(HgtTest, SignedHeightsHolesAndRowOrder) {
  load(srtm3([](int c, int r) {
    if (r == 1200 && c <= 2) return -32768;            // the southern edge begins with holes
    if (r == 600 && c >= 10 && c < 14) return -32768;  // a run of holes in a row
    if (r == 599 && c == 0) return -32768;  // a hole at the start of a row takes the one below
    if (r == 100 && c == 5) return -10;     // below sea level is land, not a hole
    if (r == 100 && c == 6) return 9000;
    return 1000 + c + 2 * (1200 - r);
  }));
  ASSERT_EQ(display_error, 0);
  ASSERT_EQ(n_atoms, 1201 * 1201);
  EXPECT_EQ(zmat_nx, 1201);
  EXPECT_EQ(zmat_delta, 90);
  EXPECT_EQ(isXYZ2d, 2);
  EXPECT_EQ(isXYZ2d_mat, 1);
  EXPECT_EQ(isHgt, 1);
  EXPECT_EQ(colSelection, 415);
  EXPECT_EQ(rot_x, 70);
  EXPECT_EQ(show_surface, 1);
  // The first stored row is the southern edge, north is up.
  EXPECT_EQ(tile_z(0, 0), 0);
  EXPECT_EQ(tile_z(2, 0), 0);
  EXPECT_EQ(tile_z(3, 0), 1003);
  EXPECT_EQ(at_r[1], -(1200 - 600) * 90.0f);
  EXPECT_EQ(at_r[0], -600 * 90.0f);
  const int s600 = 1200 - 600;
  for (int c = 10; c < 14; c++) EXPECT_EQ(tile_z(c, s600), 1009 + 2 * 600) << c;
  EXPECT_EQ(tile_z(0, 1200 - 599), tile_z(0, 1200 - 600));
  EXPECT_EQ(tile_z(5, 1200 - 100), -10);
  EXPECT_EQ(tile_z(6, 1200 - 100), 9000);
  // The canvas has the view size.
  EXPECT_EQ(image_xres, 64);
  EXPECT_EQ(image_yres, 48);
}

TEST_F(HgtTest, ASecondTileKeepsTheViewAndScheme) {
  auto tile = srtm3([](int c, int r) { return c + r; });
  load(tile);
  colSelection = 54;
  rot_x = 20;
  load(tile);
  EXPECT_EQ(colSelection, 54);
  EXPECT_EQ(rot_x, 20);
}

TEST_F(HgtTest, ShortGzipAndBrokenFilesShowTheErrorScreen) {
  auto tile = srtm3([](int, int) { return 5; });
  tile.resize(tile.size() - 2);  // one sample short
  load(tile);
  EXPECT_EQ(display_error, 1);
  display_error = 0;
  const std::vector<uint8_t> gz = {0x1F, 0x8B, 8, 0, 0, 0};
  testing::internal::CaptureStdout();
  load(gz, "x.hgt.gz");
  EXPECT_NE(testing::internal::GetCapturedStdout().find("0x1f\n"), std::string::npos);
  EXPECT_EQ(display_error, 1);
  display_error = 0;
  const std::vector<uint8_t> pk = {'P', 'K', 3, 4, 0, 0};
  load(pk, "x.hgt.zip");
  EXPECT_EQ(display_error, 1);
}

TEST_F(HgtTest, ZippedTilesAndTheMemberCap) {
  const std::string dir = test_scratch().path;
  auto tile = srtm3([](int c, int r) { return 100 + (c * r) % 700; });
  write_zip(dir + "/t.zip", {{"N00E000.hgt", tile}, {"other.txt", {1, 2, 3}}});
  load(read_all(dir + "/t.zip"), "N00E000.hgt.zip");
  ASSERT_EQ(display_error, 0);
  ASSERT_EQ(n_atoms, 1201 * 1201);
  EXPECT_EQ(tile_z(7, 1200 - 3), 100 + 21);
  // An archive without members, and one whose member is beyond the cap.
  write_zip(dir + "/empty.zip", {});
  std::vector<unsigned char> out;
  auto empty = read_all(dir + "/empty.zip");
  EXPECT_EQ(hgt_unzip_first(empty.data(), empty.size(), &out), hgt_zip_no_members);
  load(empty, "e.hgt.zip");
  EXPECT_EQ(display_error, 1);
  display_error = 0;
  write_zip(dir + "/bomb.zip", {{"big.hgt", std::vector<uint8_t>(kHgtMemberCap + 2, 0)}});
  auto bomb = read_all(dir + "/bomb.zip");
  EXPECT_LT(bomb.size(), size_t(1) << 20);
  testing::internal::CaptureStdout();
  EXPECT_EQ(hgt_unzip_first(bomb.data(), bomb.size(), &out), hgt_zip_extract_failed);
  EXPECT_TRUE(out.empty());
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(hgt_unzip_first(nullptr, 0, &out), hgt_zip_not_zip);
}

TEST_F(HgtTest, RealTileMatchesItsUnzippedSamplesAtALargeView) {
  DAX_NEED_TOOLS("unzip");
  const std::string path = place_file("N43E007.hgt.zip", SourceFile{"hgt/N43E007.hgt.zip"});
  const std::string dir = test_scratch().path;
  ASSERT_EQ(tools::sh("unzip -o -q " + path + " -d " + dir + "/x"), "");
  const std::string raw = tools::slurp(dir + "/x/N43E007.hgt");
  ASSERT_EQ(raw.size(), kSrtm3Bytes);
  OpenHow how;
  how.view_w = 1600, how.view_h = 1000;  // more pixels than the tile has samples
  ProbeResult r = open_as_viewer(path, how);
  ASSERT_EQ(display_error, 0);
  EXPECT_EQ(image_xres, 1600);
  EXPECT_EQ(image_yres, 1000);
  ASSERT_EQ(n_atoms, 1201 * 1201);
  int64_t differ = 0, holes = 0;
  for (int r0 = 0; r0 < 1201; r0++)
    for (int c = 0; c < 1201; c++) {
      const size_t o = 2 * (static_cast<size_t>(r0) * 1201 + c);
      const int16_t v = static_cast<int16_t>((static_cast<uint8_t>(raw[o]) << 8) |
                                             static_cast<uint8_t>(raw[o + 1]));
      if (v == -32768) {
        holes++;
        continue;
      }
      differ += tile_z(c, 1200 - r0) != v;
    }
  EXPECT_EQ(differ, 0);
  EXPECT_LT(holes, 1201 * 1201 / 10);
  // The sea is flat water in the terrain colours, the mountains are not.
  EXPECT_EQ(colSelection, 415);
}

TEST_F(HgtTest, DamagedZippedTileNeverEscapes) {
  const std::string path = place_file("N43E007.hgt.zip", SourceFile{"hgt/N43E007.hgt.zip"});
  DamageOptions opt;
  opt.sampled_prefixes = 12;
  opt.changed_copies = 12;
  expect_survives_damage(path, {load_loaded, load_failed}, opt);
}

}  // namespace dax
