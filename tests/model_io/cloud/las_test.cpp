// The LAS/LAZ reader: real files and their compressed twins, colours by height or as stored,
// scale factors, counts, precision of georeferenced clouds, and damaged files.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "../../render3d/render_support.h"
#include "core/content.h"
#include "core/filebuf.h"
#include "core/image.h"
#include "core/openfile.h"
#include "core/status.h"
#include "core/util.h"
#include "model_io/cloud/las.h"
#include "model_io/geometry_export.h"
#include "model_io/model_io.h"
#include "render3d/groups.h"
#include "render3d/render3d.h"
#include "render3d/scene.h"
#include "support/recorder.h"
#include "support/tools.h"

namespace dax {

namespace {

std::vector<uint8_t> load(const std::string& name) {
  const std::string s = tools::slurp(std::string(DAX_CORPUS) + "/" + name);
  return std::vector<uint8_t>(s.begin(), s.end());
}

struct LasPoint {
  int32_t x, y, z;
  uint16_t r, g, b;
};

template <typename T>
void put(std::vector<uint8_t>& b, size_t at, T v) {
  memcpy(b.data() + at, &v, sizeof v);
}

// A LAS file of point format 2 (coordinates and colour); version 1.4 stores the count in its
// 64-bit field only.
std::vector<uint8_t> las_file(const std::vector<LasPoint>& pts, double sx = 0.01, double sy = 0.01,
                              double sz = 0.01, double ox = 0, double oy = 0, double oz = 0,
                              bool v14 = false) {
  const uint16_t header = v14 ? 375 : 227;
  std::vector<uint8_t> b(header + 26 * pts.size(), 0);
  memcpy(b.data(), "LASF", 4);
  b[24] = 1, b[25] = v14 ? 4 : 2;
  put<uint16_t>(b, 94, header);
  put<uint32_t>(b, 96, header);
  b[104] = 2;
  put<uint16_t>(b, 105, 26);
  put<uint32_t>(b, 107, v14 ? 0 : static_cast<uint32_t>(pts.size()));
  double scale[3] = {sx, sy, sz}, off[3] = {ox, oy, oz};
  for (int k = 0; k < 3; k++)
    put<double>(b, 131 + 8 * k, scale[k]), put<double>(b, 155 + 8 * k, off[k]);
  double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
  for (size_t i = 0; i < pts.size(); i++) {
    const LasPoint& p = pts[i];
    uint8_t* q = b.data() + header + 26 * i;
    memcpy(q, &p.x, 4), memcpy(q + 4, &p.y, 4), memcpy(q + 8, &p.z, 4);
    q[14] = 1 | 1 << 3;
    memcpy(q + 20, &p.r, 2), memcpy(q + 22, &p.g, 2), memcpy(q + 24, &p.b, 2);
    int32_t c[3] = {p.x, p.y, p.z};
    for (int k = 0; k < 3; k++) {
      double v = c[k] * (scale[k] > 0 ? scale[k] : 0.001) + off[k];
      lo[k] = fmin(lo[k], v), hi[k] = fmax(hi[k], v);
    }
  }
  for (int k = 0; k < 3; k++)
    put<double>(b, 179 + 16 * k, hi[k]), put<double>(b, 187 + 16 * k, lo[k]);
  if (v14) put<uint64_t>(b, 247, pts.size());
  return b;
}

struct LasTest : ::testing::Test {
  ScopedRecorder rec;
  void SetUp() override {
    fresh_renderer(40, 30);
    display_error = 0;
    choice_las = 5;
    las_plausible_points = 0;
    scene_fail_alloc_after = -1;
  }
  static int read(const std::vector<uint8_t>& b) {
    open_bytes(b.data(), b.size(), "test.las");
    return OpenLasFile(nullptr);
  }
  // Model coordinate k of point i, back from the scene.
  static double model(int i, int k) {
    float c[3] = {stl_center_x, stl_center_y, stl_center_z};
    return (double(at_r[3 * i + k]) + c[k]) / stl_scale;
  }
};

}  // namespace

TEST_F(LasTest, RealFilesAndTheirCompressedTwins) {
  const char* pairs[][2] = {
      {"las/laspy_las1.2_pf3_simple.las", "laz/laspy_laz1.2_pf3_simple.laz"},
      {"las/laspy_las1.4_pf6_evlr.las", "laz/laspy_laz1.4_pf6_evlr.laz"},
  };
  for (auto& pair : pairs) {
    SCOPED_TRACE(pair[1]);
    ASSERT_EQ(read(load(pair[0])), 0);
    std::vector<float> plain(at_r, at_r + 3 * n_atoms);
    std::vector<unsigned char> colours;
    for (int i = 0; i < n_atoms; i++) colours.insert(colours.end(), {at[i].r, at[i].g, at[i].b});
    const int n = n_atoms;
    EXPECT_GT(n, 900);
    ASSERT_EQ(read(load(pair[1])), 0);
    ASSERT_EQ(n_atoms, n);
    EXPECT_EQ(display_error, 0);
    EXPECT_EQ(std::vector<float>(at_r, at_r + 3 * n_atoms), plain);
    for (int i = 0; i < n_atoms; i++) {
      ASSERT_EQ(at[i].r, colours[3 * i]);
      ASSERT_EQ(at[i].b, colours[3 * i + 2]);
    }
  }
  // The layered file with near infrared: every point, inside the header's box.
  ASSERT_EQ(read(load("laz/laspy_laz1.4_pf8_terrascan.laz")), 0);
  EXPECT_EQ(n_atoms, 37805);
  for (int i = 0; i < n_atoms; i += 97) {
    EXPECT_GE(model(i, 0), 698000 - 0.5);
    EXPECT_LE(model(i, 0), 699000 + 0.5);
  }
  EXPECT_EQ(colSelection, 1000);
}

TEST_F(LasTest, OneColourCloudsAreColouredByHeight) {
  std::vector<LasPoint> pts = {{0, 0, 0, 0, 0, 0}, {100, 0, 50, 0, 0, 0}, {0, 100, 100, 0, 0, 0}};
  ASSERT_EQ(read(las_file(pts)), 0);
  ASSERT_EQ(n_atoms, 3);
  float r, g, b;
  hsv2rgb(0.8, 0.6, 0.35, &r, &g, &b);  // lowest
  EXPECT_EQ(at[0].r, static_cast<unsigned char>(r * 255));
  EXPECT_EQ(at[0].g, static_cast<unsigned char>(g * 255));
  EXPECT_EQ(at[0].b, static_cast<unsigned char>(b * 255));
  hsv2rgb(0.05, 0.6, 0.8, &r, &g, &b);  // highest
  EXPECT_EQ(at[2].r, static_cast<unsigned char>(r * 255));
  EXPECT_EQ(at[2].b, static_cast<unsigned char>(b * 255));

  // One point of another colour: the stored colours stay, high bytes of the words.
  pts[1].r = 0xFF00, pts[1].g = 0x00FF, pts[1].b = 0x8000;
  ASSERT_EQ(read(las_file(pts)), 0);
  EXPECT_EQ(at[1].r, 255);
  EXPECT_EQ(at[1].g, 0);
  EXPECT_EQ(at[1].b, 128);
  EXPECT_EQ(at[0].r, 0);

  // A flat cloud: the lowest colour, never NaN.
  for (auto& p : pts) p.z = 7, p.r = p.g = p.b = 0;
  ASSERT_EQ(read(las_file(pts)), 0);
  hsv2rgb(0.8, 0.6, 0.35, &r, &g, &b);
  EXPECT_EQ(at[1].r, static_cast<unsigned char>(r * 255));
}

TEST_F(LasTest, ScaleFactorsCountsAndViews) {
  std::vector<LasPoint> pts = {{0, 0, 0, 0, 0, 0}, {1000, 2000, 500, 0, 0, 0}};
  // Any scale factor not above 0 gives 0.001 on all three axes.
  ASSERT_EQ(read(las_file(pts, 0.01, 0, 0.01)), 0);
  EXPECT_NEAR(model(1, 0) - model(0, 0), 1.0, 1e-4);
  EXPECT_NEAR(model(1, 1) - model(0, 1), 2.0, 1e-4);
  EXPECT_NEAR(model(1, 2) - model(0, 2), 0.5, 1e-4);
  // LAS 1.4 with only the 64-bit count.
  ASSERT_EQ(read(las_file(pts, 0.01, 0.01, 0.01, 0, 0, 0, true)), 0);
  EXPECT_EQ(n_atoms, 2);
  EXPECT_NEAR(model(1, 1) - model(0, 1), 20.0, 1e-3);
  // The 'G' view shows group colours, the others the stored colours.
  choice_las = static_cast<int>(strchr(views_las, 'G') - views_las);
  ASSERT_EQ(read(las_file(pts)), 0);
  EXPECT_EQ(colSelection, 52);
  choice_las = 0;
  set_grp_id("left from another file");
  grp_show[0] = 0;
  ASSERT_EQ(read(las_file(pts)), 0);
  EXPECT_EQ(colSelection, 1000);
  EXPECT_EQ(groups_size(), 0);  // no names of the file before
  EXPECT_EQ(grp_show[0], 1);    // every group shown
  // One point: the progress figure needs no division by zero.
  ASSERT_EQ(read(las_file({{5, 5, 5, 0, 0, 0}})), 0);
  EXPECT_EQ(n_atoms, 1);
  // No points.
  ASSERT_EQ(read(las_file({})), 0);
  EXPECT_EQ(n_atoms, 0);
}

TEST_F(LasTest, GeoreferencedCloudsKeepTheirMillimetres) {
  // Six million metres east with millimetre steps: single precision alone would lose them.
  std::vector<LasPoint> pts;
  for (int i = 0; i < 50; i++) pts.push_back({i, 3 * i, 1000 + i, 0, 0, 0});
  auto b = las_file(pts, 0.001, 0.001, 0.001, 6000000.0, 2500000.0, 100.0);
  put<double>(b, 179, 6e9), put<double>(b, 187, 5e9);  // a box far off does not matter
  ASSERT_EQ(read(b), 0);
  ASSERT_EQ(n_atoms, 50);
  for (int i = 1; i < 50; i++) {
    double dx = (at_r[3 * i] - at_r[0]) / stl_scale;
    double dy = (at_r[3 * i + 1] - at_r[1]) / stl_scale;
    ASSERT_NEAR(dx, 0.001 * i, 1e-6) << i;
    ASSERT_NEAR(dy, 0.003 * i, 1e-6) << i;
  }
  EXPECT_NEAR(model(0, 0), 6000000.0, 1.0);  // the centre carries the offset (to float's step)
}

// A user interface that notes the status text each time the reader lets events run, and runs
// there what a user may do meanwhile: a drag or resize redraws the half-read scene, and Tools >
// Reduce Points is asked for.
struct ProgressUi : RecorderUi {
  std::vector<std::string> shown;
  int check() override {
    shown.push_back(status_text());
    PaintNew(0, 0, 0, 0);
    cb_reduce_pts(nullptr, nullptr);
    return RecorderUi::check();
  }
};

TEST_F(LasTest, ProgressStepsReachTheScreen) {
  ProgressUi ui;
  set_ui(&ui);
  std::vector<LasPoint> pts;
  for (int i = 0; i < 1200; i++) pts.push_back({i, i % 37, i % 11, 0, 0, 0});
  int ok;
  {
    BusyGuard open;  // as the open holds it
    ok = read(las_file(pts));
  }
  set_ui(&rec.rec);
  ASSERT_EQ(ok, 0);
  EXPECT_EQ(n_atoms, 1200);  // the reduction was refused while the cloud was read
  // Every 100 points (a twelfth), each step drawn before the next point is read.
  std::vector<std::string> steps;
  for (const std::string& t : ui.shown)
    if (t.size() > 2 && t.compare(t.size() - 2, 2, " %") == 0) steps.push_back(t);
  const std::vector<std::string> want = {"0 %",  "8 %",  "16 %", "25 %", "33 %", "41 %",
                                         "50 %", "58 %", "66 %", "75 %", "83 %", "91 %"};
  EXPECT_EQ(steps, want);
}

TEST_F(LasTest, DamagedFiles) {
  // A count far beyond the file's points: only what the file holds.
  auto b = las_file({{0, 0, 0, 0, 0, 0}, {10, 10, 10, 0, 0, 0}});
  put<uint32_t>(b, 107, 0x7fffffff);
  ASSERT_EQ(read(b), 0);
  EXPECT_EQ(n_atoms, 2);
  // A compressed file cut in its points: those before the cut, and the fault on the status line.
  auto laz = load("laz/laspy_laz1.2_pf3_simple.laz");
  laz.resize(laz.size() * 2 / 3);
  ASSERT_EQ(read(laz), 0);
  EXPECT_GT(n_atoms, 100);
  EXPECT_LT(n_atoms, 1065);
  EXPECT_EQ(status_text(), "error reading file");
  // A compressed stream could hold a thousand points a byte; a small file claiming millions gets
  // arrays for the points it holds, not for the claim.
  auto pointwise = load("laz/pdal_laz1.2_pf3_laszip1.2r0.laz");  // no chunk table, 1065 points
  put<uint32_t>(pointwise, 107, 0xffffffff);
  ASSERT_EQ(read(pointwise), 0);
  EXPECT_EQ(n_atoms, 1065);
  EXPECT_LT(atoms_allocated, 1000000);
  // Arrays that grow as the points come hold the cloud as arrays made for the count do; when
  // they cannot grow, the cloud ends with the points they hold, without an error.
  const auto terrascan = load("laz/laspy_laz1.4_pf8_terrascan.laz");
  ASSERT_EQ(read(terrascan), 0);
  const std::vector<float> whole(at_r, at_r + 3 * n_atoms);
  std::vector<unsigned char> colours;
  for (int i = 0; i < n_atoms; i++) colours.insert(colours.end(), {at[i].r, at[i].g, at[i].b});
  las_plausible_points = 5000;
  ASSERT_EQ(read(terrascan), 0);
  EXPECT_EQ(std::vector<float>(at_r, at_r + 3 * n_atoms), whole);
  for (int i = 0; i < n_atoms; i++) ASSERT_EQ(at[i].g, colours[3 * i + 1]) << i;
  EXPECT_EQ(status_text(), "");
  open_bytes(terrascan.data(), terrascan.size(), "test.laz");
  scene_fail_alloc_after = 12;  // the arrays made on the way (two sets of six), not a third
  ASSERT_EQ(OpenLasFile(nullptr), 0);
  scene_fail_alloc_after = -1;
  las_plausible_points = 0;
  EXPECT_GE(n_atoms, 3000);
  EXPECT_LE(n_atoms, 5000);
  EXPECT_EQ(status_text(), "");
  EXPECT_EQ(display_error, 0);
  // Not a readable LAS file: the error screen.
  auto bad = las_file({{0, 0, 0, 0, 0, 0}});
  bad[104] = 42;
  EXPECT_EQ(read(bad), 1);
  EXPECT_EQ(display_error, 1);
}

// The coordinates of the scene's points in the file's units.
std::vector<double> file_coords() {
  std::vector<double> v;
  for (int i = 0; i < n_atoms; i++)
    for (int k = 0; k < 3; k++) v.push_back(file_coordinate(i, k));
  return v;
}

// Headers whose counts disagree with each other or with the data: the 64-bit count governs a
// version 1.4 file, the points the file holds bound it, and the points read are the file's first.
TEST_F(LasTest, HeaderCountsThatDisagree) {
  std::vector<LasPoint> pts;
  for (int i = 0; i < 300; i++) pts.push_back({i, 7 * i % 101, i % 13, 0, 0, 0});
  const std::vector<uint8_t> las14 = las_file(pts, 0.01, 0.01, 0.01, 0, 0, 0, true);
  // Big enough to be read in parts side by side.
  std::vector<LasPoint> many;
  for (int i = 0; i < 210000; i++) many.push_back({i % 997, i / 997, i % 89, 0, 0, 0});
  const std::vector<uint8_t> big14 = las_file(many, 0.01, 0.01, 0.01, 0, 0, 0, true);
  const std::vector<uint8_t> laz14 = load("laz/laspy_laz1.4_pf6_evlr.laz");    // 1000 points
  const std::vector<uint8_t> laz12 = load("laz/laspy_laz1.2_pf3_simple.laz");  // 1065 points
  const uint64_t huge = uint64_t(1) << 40;
  struct Case {
    const char* name;
    const std::vector<uint8_t>* file;
    uint32_t legacy;
    uint64_t extended;  // 0: as the file has it
    int points;
    const char* status = "";  // a compressed chunk ends before the count: the fault is shown
  };
  const Case cases[] = {
      {"las, legacy smaller", &las14, 100, 0, 300},
      {"las, legacy larger", &las14, 300, 100, 100},
      {"las, both beyond the data", &las14, 0xffffffff, huge, 300},
      {"las, 64-bit beyond the data", &las14, 50, huge, 300},
      {"las in parts, legacy smaller", &big14, 1000, 0, 210000},
      {"laz, legacy smaller", &laz14, 10, 0, 1000},
      {"laz, legacy larger", &laz14, 1000, 10, 10},
      {"laz, 64-bit beyond the data", &laz14, 5, huge, 1000},
      {"laz 1.2, its chunk beyond the count", &laz12, 500, 0, 500},
      {"laz 1.2, the count beyond its chunk", &laz12, 0xffffffff, 0, 1065, "error reading file"},
  };
  std::map<const std::vector<uint8_t>*, std::vector<double>> whole;
  for (auto* f : {&las14, &big14, &laz14, &laz12}) {
    ASSERT_EQ(read(*f), 0);
    whole[f] = file_coords();
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> b = *c.file;
    put<uint32_t>(b, 107, c.legacy);
    if (c.extended) put<uint64_t>(b, 247, c.extended);
    ASSERT_EQ(read(b), 0);
    ASSERT_EQ(n_atoms, c.points);
    EXPECT_EQ(status_text(), c.status);
    const std::vector<double> got = file_coords();
    for (size_t i = 0; i < got.size(); i++) ASSERT_NEAR(got[i], whole[c.file][i], 1e-3) << i / 3;
  }
}

}  // namespace dax
