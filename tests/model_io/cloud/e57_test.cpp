// The E57 reader: scans into the cloud with their poses, coordinate forms, colours and invalid
// records, groups, pictures, and damaged files.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>

#include <random>
#include <string>
#include <vector>

#include "render3d/render_support.h"
#include "app/open.h"
#include "core/content.h"
#include "core/image.h"
#include "core/status.h"
#include "model_io/cloud/e57.h"
#include "model_io/cloud/e57/e57_writer.h"
#include "model_io/model_io.h"
#include "render3d/groups.h"
#include "render3d/render3d.h"
#include "render3d/scene.h"
#include "support/recorder.h"

namespace dax {

namespace {

using e57test::Field;

std::vector<uint8_t> sample(const std::string& name) {
  std::vector<uint8_t> bytes;
  FILE* f = fopen((std::string(DAX_CORPUS) + "/e57/" + name).c_str(), "rb");
  if (!f) return bytes;
  unsigned char b[65536];
  size_t n;
  while ((n = fread(b, 1, sizeof b, f)) > 0) bytes.insert(bytes.end(), b, b + n);
  fclose(f);
  return bytes;
}

Field ints(const char* name, int64_t lo, int64_t hi, std::vector<int64_t> v) {
  Field f{name, Field::Integer, lo, hi};
  f.raw = std::move(v);
  return f;
}

Field doubles(const char* name, std::vector<double> v) {
  Field f{name, Field::Double};
  f.value = std::move(v);
  return f;
}

// A file of one scan with the fields, and an optional pose and colour limits in the scan.
std::vector<uint8_t> scan_file(const std::vector<Field>& fields, const std::string& scan_xml = "") {
  e57test::Writer w;
  uint64_t at = w.add_points(fields, 100);
  size_t n = fields[0].type == Field::Double ? fields[0].value.size() : fields[0].raw.size();
  std::string proto;
  for (const Field& f : fields) proto += f.xml();
  return w.finish(
      "<?xml version=\"1.0\"?><e57Root type=\"Structure\"><data3D type=\"Vector\">"
      "<vectorChild type=\"Structure\">" +
      scan_xml + "<points type=\"CompressedVector\" fileOffset=\"" + std::to_string(at) +
      "\" recordCount=\"" + std::to_string(n) + "\"><prototype type=\"Structure\">" + proto +
      "</prototype><codecs type=\"Vector\"/></points></vectorChild></data3D></e57Root>");
}

struct E57Test : ::testing::Test {
  ScopedRecorder rec;
  void SetUp() override {
    fresh_renderer(40, 30);
    e57_image_to_load = 0;
    display_error = 0;
  }
  void TearDown() override { scene_fail_alloc_after = -1; }
  static int read(const std::vector<uint8_t>& b, const char* name = "scan.e57") {
    open_bytes(b.data(), b.size(), name);
    return OpenE57File();
  }
  // Model coordinates of point i (the scene stores them scaled and centred).
  static std::array<float, 3> model(int i) {
    return {(at_r[3 * i] + stl_center_x) / stl_scale, (at_r[3 * i + 1] + stl_center_y) / stl_scale,
            (at_r[3 * i + 2] + stl_center_z) / stl_scale};
  }
};

}  // namespace

TEST_F(E57Test, RealScansBecomeOneCloudWithAGroupEach) {
  ASSERT_EQ(read(sample("pdal_two_scans_A_B.e57")), 0);
  ASSERT_EQ(n_atoms, 6);
  ASSERT_TRUE(have_groups);
  for (int i = 0; i < 6; i++) EXPECT_EQ(get_group(i), i < 2 ? 0 : 1) << i;
  // Each scan is a named group, shown; the names start afresh with each file.
  grp_show[1] = 0;
  ASSERT_EQ(read(sample("pdal_two_scans_A_B.e57")), 0);
  ASSERT_EQ(groups_size(), 2);
  EXPECT_STREQ(grp_nam[0], "/data3D/0");
  EXPECT_STREQ(grp_nam[1], "/data3D/1");
  EXPECT_EQ(grp_show[1], 1);
  EXPECT_EQ(colSelection, 1000);
  const int chosen = choice_e57;
  choice_e57 = 2;  // the group view
  ASSERT_EQ(read(sample("pdal_two_scans_A_B.e57")), 0);
  EXPECT_EQ(colSelection, 52);
  choice_e57 = chosen;
  // No memory for the points, not even an eighth of them: a failure of its own.
  scene_fail_alloc_after = 0;
  EXPECT_EQ(read(sample("pdal_two_scans_A_B.e57")), -1);
  scene_fail_alloc_after = -1;
  ASSERT_EQ(read(sample("pdal_two_scans_A_B.e57")), 0);
  // The second scan's points lie in the bounds its XML declares, and reach them.
  float x_lo = 1e9f, x_hi = -1e9f;
  for (int i = 2; i < 6; i++) x_lo = fminf(x_lo, model(i)[0]), x_hi = fmaxf(x_hi, model(i)[0]);
  EXPECT_NEAR(x_lo, -44.9522018, 1e-3);
  EXPECT_NEAR(x_hi, -44.3000984, 1e-3);
  EXPECT_EQ(status_text(), "got scan /data3D/1 (2 of 2)");

  // Invalid records are left out: the bunny's count less its invalid ones, in its bounds.
  ASSERT_EQ(read(sample("libe57_bunnyInt32.e57")), 0);
  EXPECT_GT(n_atoms, 30000);
  EXPECT_LE(n_atoms, 30571);
  EXPECT_FALSE(have_groups);
  float lo = 1e9f, hi = -1e9f;
  for (int i = 0; i < n_atoms; i++) lo = fminf(lo, model(i)[0]), hi = fmaxf(hi, model(i)[0]);
  EXPECT_NEAR(lo, -0.094689, 1e-5);
  EXPECT_NEAR(hi, 0.061009, 1e-5);
}

TEST_F(E57Test, CoordinateFormsPoseAndColours) {
  // 100 cartesian points fill the budget exactly.
  std::vector<double> xs(100), zeros(100, 0.0);
  for (int i = 0; i < 100; i++) xs[i] = i * 0.5;
  ASSERT_EQ(read(scan_file({doubles("cartesianX", xs), doubles("cartesianY", zeros),
                            doubles("cartesianZ", zeros)})),
            0);
  EXPECT_EQ(n_atoms, 100);
  EXPECT_NEAR(model(99)[0], 49.5, 1e-3);
  EXPECT_EQ(at[0].r, 100);  // no colours: the reader's own
  EXPECT_EQ(at_col[0], 6);

  // Spherical: range 2, azimuth pi/2, elevation 0 is (0, 2, 0).
  ASSERT_EQ(
      read(scan_file({doubles("sphericalRange", {2.0}), doubles("sphericalAzimuth", {M_PI / 2}),
                      doubles("sphericalElevation", {0.0})})),
      0);
  ASSERT_EQ(n_atoms, 1);
  EXPECT_NEAR(model(0)[0], 0, 1e-4);
  EXPECT_NEAR(model(0)[1], 2, 1e-4);
  EXPECT_NEAR(model(0)[2], 0, 1e-4);

  // Both forms: the cartesian fields are read, unconverted.
  ASSERT_EQ(read(scan_file({doubles("sphericalRange", {2.0}), doubles("sphericalAzimuth", {0.0}),
                            doubles("sphericalElevation", {0.0}), doubles("cartesianX", {7.0}),
                            doubles("cartesianY", {8.0}), doubles("cartesianZ", {9.0})})),
            0);
  EXPECT_NEAR(model(0)[1], 8, 1e-4);

  // A pose: a quarter turn about z, then the translation.
  const std::string pose =
      "<pose type=\"Structure\"><rotation type=\"Structure\"><w type=\"Float\">0.70710678118654757"
      "</w><x type=\"Float\"/><y type=\"Float\"/><z type=\"Float\">0.70710678118654757</z>"
      "</rotation><translation type=\"Structure\"><x type=\"Float\">10</x><y type=\"Float\">20</y>"
      "<z type=\"Float\">30</z></translation></pose>";
  ASSERT_EQ(read(scan_file({doubles("cartesianX", {1.0, 0.0}), doubles("cartesianY", {0.0, 0.0}),
                            doubles("cartesianZ", {0.0, 1.0})},
                           pose)),
            0);
  ASSERT_EQ(n_atoms, 2);
  EXPECT_NEAR(model(0)[0], 10, 1e-3);
  EXPECT_NEAR(model(0)[1], 21, 1e-3);
  EXPECT_NEAR(model(1)[2], 31, 1e-3);

  // Colours are taken to 0..255 by the scan's limits, then shaded: full scale gives 188.
  struct Case {
    int64_t max, value;
    std::string limits;
    int shown;
  };
  const Case cases[] = {
      {255, 255, "", 188},
      {65535, 65535, "", 188},
      {65535, 32768, "", 94},
      {65535, 255,
       "<colorLimits type=\"Structure\"><colorRedMaximum type=\"Integer\">255"
       "</colorRedMaximum></colorLimits>",
       188},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(
        read(scan_file({doubles("cartesianX", {1.0}), doubles("cartesianY", {2.0}),
                        doubles("cartesianZ", {3.0}), ints("colorRed", 0, c.max, {c.value}),
                        ints("colorGreen", 0, c.max, {0}), ints("colorBlue", 0, c.max, {c.max})},
                       c.limits)),
        0);
    EXPECT_EQ(at[0].r, c.shown) << c.max << " " << c.value;
    EXPECT_EQ(at[0].g, 0);
  }
}

TEST_F(E57Test, InvalidRecordsAreLeftOutWithOrWithoutColours) {
  for (bool colour : {false, true}) {
    std::vector<Field> f = {
        doubles("cartesianX", {1, 2, 3, 4}), doubles("cartesianY", {0, 0, 0, 0}),
        doubles("cartesianZ", {0, 0, 0, 0}), ints("cartesianInvalidState", 0, 2, {0, 1, 0, 2})};
    if (colour) {
      f.push_back(ints("colorRed", 0, 255, {1, 2, 3, 4}));
      f.push_back(ints("colorGreen", 0, 255, {0, 0, 0, 0}));
      f.push_back(ints("colorBlue", 0, 255, {0, 0, 0, 0}));
    }
    ASSERT_EQ(read(scan_file(f)), 0);
    ASSERT_EQ(n_atoms, 2) << colour;
    EXPECT_NEAR(model(1)[0], 3, 1e-3);
  }
}

TEST_F(E57Test, PicturesAndTheCount) {
  std::vector<uint8_t> pics = sample("libE57Format_PinholeImages_noScan.e57");
  open_bytes(pics.data(), pics.size(), "pics.E57");
  EXPECT_EQ(get_e57_count(), 4);
  e57_image_to_load = 2;
  EXPECT_EQ(OpenE57File(), 4000);
  EXPECT_EQ(image_xres, 1);
  EXPECT_EQ(status_text(), "image 2: JPEG Image Test 2\n");
  // Sub-image 0 is the (empty) cloud.
  e57_image_to_load = 0;
  EXPECT_EQ(OpenE57File(), 0);
  EXPECT_EQ(n_atoms, 0);

  // A picture held only as PNG is not shown: the cloud comes instead.
  e57test::Writer w;
  uint64_t png = w.add_blob(std::vector<uint8_t>(40, 0x89));
  std::vector<uint8_t> png_file = w.finish(
      "<?xml version=\"1.0\"?><e57Root type=\"Structure\"><data3D type=\"Vector\"/>"
      "<images2D type=\"Vector\"><vectorChild type=\"Structure\"><pinholeRepresentation "
      "type=\"Structure\"><pngImage type=\"Blob\" fileOffset=\"" +
      std::to_string(png) +
      "\" length=\"40\"/></pinholeRepresentation></vectorChild></images2D>"
      "</e57Root>");
  open_bytes(png_file.data(), png_file.size(), "png.e57");
  EXPECT_EQ(get_e57_count(), 2);
  e57_image_to_load = 1;
  EXPECT_EQ(OpenE57File(), 0);

  std::vector<uint8_t> empty = sample("libE57Format_empty.e57");
  open_bytes(empty.data(), empty.size(), "empty.e57");
  EXPECT_EQ(get_e57_count(), 1);
  open_bytes(pics.data(), pics.size(), "pics.e57x");
  EXPECT_EQ(get_e57_count(), 0);
  EXPECT_EQ(OpenE57File(), -1);
  EXPECT_EQ(display_error, 1);
}

TEST_F(E57Test, DamagedFilesEndWithWhatWasRead) {
  // A section that holds 300 of the 1000 records it declares: the 300 come, loaded in part.
  std::vector<Field> f = {doubles("cartesianX", std::vector<double>(300, 1.0)),
                          doubles("cartesianY", std::vector<double>(300, 2.0)),
                          doubles("cartesianZ", std::vector<double>(300, 3.0))};
  e57test::Writer w;
  uint64_t at = w.add_points(f, 500);
  std::string proto = f[0].xml() + f[1].xml() + f[2].xml();
  std::vector<uint8_t> bytes = w.finish(
      "<?xml version=\"1.0\"?><e57Root type=\"Structure\"><data3D type=\"Vector\">"
      "<vectorChild type=\"Structure\"><points type=\"CompressedVector\" fileOffset=\"" +
      std::to_string(at) + "\" recordCount=\"1000\"><prototype type=\"Structure\">" + proto +
      "</prototype></points></vectorChild></data3D></e57Root>");
  EXPECT_EQ(read(bytes), 101);
  EXPECT_EQ(n_atoms, 300);

  EXPECT_EQ(read(sample("libE57Format_bad-crc.e57")), -1);
  EXPECT_EQ(display_error, 1);

  // Cut files and changed bytes: an answer, never a crash.
  std::vector<uint8_t> good = sample("pdal_two_scans_A_B.e57");
  for (size_t n = 0; n < good.size(); n += 241) {
    int r = read(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n)));
    EXPECT_TRUE(r == -1 || r == 101) << n;
  }
  std::mt19937 rng(99);
  for (int round = 0; round < 60; round++) {
    std::vector<uint8_t> b = good;
    for (int c = 0; c < 3; c++) b[rng() % b.size()] = static_cast<uint8_t>(rng());
    e57test::reseal(&b);
    int r = read(b);
    EXPECT_TRUE(r == 0 || r == -1 || r == 101) << round;
    EXPECT_LE(n_atoms, 6);
  }
}

}  // namespace dax
