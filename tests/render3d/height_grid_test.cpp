// Height grids: the quad rasteriser, the surface analyses and the contour lines.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "core/compose.h"
#include "core/display.h"
#include "core/settings.h"
#include "render3d/camera.h"
#include "render3d/colour_schemes.h"
#include "render3d/contours.h"
#include "render3d/frame.h"
#include "render3d/grid_raster.h"
#include "render3d/palette.h"
#include "render3d/raster_dispatch.h"
#include "render3d/render3d.h"
#include "render3d/scene.h"
#include "render3d/surface_analysis.h"
#include "render_support.h"
#include "support/recorder.h"

namespace dax {

namespace {

// A grid of nx x ny points in row order, step h, heights z(x, y) about the centre.
void make_grid(int nx, int ny, double h, const std::function<double(double, double)>& z) {
  InitMolData();
  for (int r = 0; r < ny; r++)
    for (int c = 0; c < nx; c++) {
      const double x = (c - nx / 2) * h, y = (r - ny / 2) * h;
      ASSERT_EQ(AddBall(100, x, y, z(x, y)), 0);
      n_atoms++;
    }
  zmat_nx = nx, zmat_ny = ny, zmat_delta = h, zmat_row_major_order = 1;
  isXYZ2d = 2, isXYZ2d_mat = 1, isHgt = 0;
}

std::array<int, 3> colour_of(int i) {
  return {at[i].r, at[i].g, at[i].b};
}
std::array<int, 3> ramp(int e) {
  const uint8_t* c = CMap[startCharge + e];
  return {c[0], c[1], c[2]};
}

struct GridRasterTest : ::testing::Test {
  ScopedRecorder rec;
  const int xc = 50, yc = 40;
  void SetUp() override {
    fresh_renderer(50, 40);
    draw_frame();  // buffers for 100 x 80 double-size pixels
    use_x = 100, use_y = 80;
  }
  void TearDown() override { InitMolData(); }
  void clear() {
    for (int i = 0; i < Axres * Ayres; i++) Abuffer[i] = 0, Dbuffer[i] = 1e19f;
  }
  // Places point p at buffer pixel (col, row) with a depth, as projection leaves it.
  void place(int p, int col, int row, float depth) {
    at_x[p] = 10000.5f + col - xc;
    at_yr[p] = screen_yr{10000.5f + row - yc, 1};
    at[p].y = depth;
  }
  void draw(int parts) {
    prepare_charge();
    measure_quads(parts, yc);
    for (int part = 0; part < parts; part++) DrawAbuf_quads(xc, yc, 0, part, parts);
    finish_quads();
  }
  uint32_t id_at(int col, int row) const { return Abuffer[row * Axres + col]; }
  float depth_at(int col, int row) const { return Dbuffer[row * Axres + col]; }
};

}  // namespace

TEST_F(GridRasterTest, CellsTakeTheIdOfTheirFirstCornerAndPartsDoNotMatter) {
  make_grid(4, 4, 1, [](double, double) { return 0.0; });
  // A 4 x 4 lattice 20 pixels apart, depth growing to the right.
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) place(r * 4 + c, 10 + 20 * c, 5 + 20 * r, 10.0f + c);
  clear();
  draw(1);
  EXPECT_EQ(id_at(20, 15), 1u);                // cell of point 0
  EXPECT_EQ(id_at(40, 35), 6u);                // cell of point 5
  EXPECT_EQ(id_at(5, 15), 0u);                 // left of the grid
  EXPECT_NEAR(depth_at(20, 15), 10.5f, 0.1f);  // the depth gradient across the cell
  std::vector<uint32_t> ids(Abuffer, Abuffer + Axres * Ayres);
  std::vector<float> depths(Dbuffer, Dbuffer + Axres * Ayres);
  clear();
  draw(8);
  EXPECT_EQ(memcmp(ids.data(), Abuffer, ids.size() * 4), 0);
  EXPECT_EQ(memcmp(depths.data(), Dbuffer, depths.size() * 4), 0);
  // The signed area of each cell is stored at its id.
  EXPECT_FLOAT_EQ(get_charge(1), 400.0f);
}

TEST_F(GridRasterTest, AHiddenCornerRemovesOnlyItsCells) {
  make_grid(4, 4, 1, [](double, double) { return 0.0; });
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) place(r * 4 + c, 10 + 20 * c, 5 + 20 * r, 10.0f);
  at_yr[5].rad = 0;  // behind the clip: cells of points 0, 1, 4 and 5 go
  clear();
  draw(1);
  for (uint32_t gone : {1u, 2u, 5u, 6u})
    for (int i = 0; i < Axres * Ayres; i++) ASSERT_NE(Abuffer[i], gone);
  EXPECT_EQ(id_at(60, 15), 3u);
  EXPECT_EQ(id_at(20, 55), 9u);
}

TEST_F(GridRasterTest, GridsOfOneRowOrColumnAndEdgeOnCells) {
  make_grid(1, 5, 1, [](double, double) { return 0.0; });
  for (int p = 0; p < 5; p++) place(p, 10, 5 + 10 * p, 1);
  clear();
  draw(1);
  for (int i = 0; i < Axres * Ayres; i++) ASSERT_EQ(Abuffer[i], 0u);
  // A cell seen edge-on (all corners on one row) is box filled with the mean leaning to the
  // nearest corner.
  make_grid(2, 2, 1, [](double, double) { return 0.0; });
  place(0, 10, 30, 4), place(1, 18, 30, 8), place(2, 12, 30, 6), place(3, 16, 30, 2);
  clear();
  draw(1);
  EXPECT_EQ(id_at(14, 30), 1u);
  EXPECT_FLOAT_EQ(depth_at(14, 30), (4 + 8 + 6 + 2 + 12 * 2) * 0.0625f);
  EXPECT_EQ(id_at(14, 31), 0u);
}

TEST_F(GridRasterTest, ACellCutByTheLeftBorderKeepsItsGradient) {
  make_grid(2, 2, 1, [](double, double) { return 0.0; });
  place(0, -20, 10, 0), place(1, 20, 10, 40), place(2, -20, 30, 0), place(3, 20, 30, 40);
  clear();
  draw(1);
  EXPECT_EQ(id_at(0, 20), 1u);
  EXPECT_NEAR(depth_at(0, 20), 20.0f, 0.6f);
  EXPECT_NEAR(depth_at(10, 20), 30.0f, 0.6f);
}

TEST_F(GridRasterTest, MeasuredRowsGiveTheSameFrameAsDrawingEveryCell) {
  // A slanted grid wider than a block of measured points, partly off the buffer, with a
  // hidden point: the bands that pass over rows they cannot reach draw the same ids, depths
  // and areas as bands that visit every cell.
  const int nx = 300, ny = 40;
  make_grid(nx, ny, 1, [](double, double) { return 0.0; });
  for (int r = 0; r < ny; r++)
    for (int c = 0; c < nx; c++) {
      const int p = r * nx + c;
      at_x[p] = 10000.5f - xc - 20 + 0.45f * c + 0.3f * r;
      at_yr[p] = screen_yr{10000.5f - yc - 10 + 2.5f * r + 0.12f * c, 1};
      at[p].y = 5.0f + 0.01f * c + 0.2f * r + (c * 7 % 5);
    }
  at_yr[7 * nx + 150].rad = 0;
  auto frame = [&](int parts, bool measured) {
    clear();
    prepare_charge();
    for (int i = 0; i < n_atoms; i++) put_charge(i, -1);
    measure_quads(parts, yc);
    if (!measured) forget_quad_rows();  // the bands visit every cell
    for (int part = 0; part < parts; part++) DrawAbuf_quads(xc, yc, 0, part, parts);
    finish_quads();
    std::vector<float> out(Dbuffer, Dbuffer + Axres * Ayres);
    for (int i = 0; i < Axres * Ayres; i++) out.push_back(static_cast<float>(Abuffer[i]));
    for (int i = 0; i < n_atoms; i++) out.push_back(get_charge(i));
    return out;
  };
  const std::vector<float> every = frame(1, false);
  EXPECT_NE(std::count(every.begin(), every.begin() + Axres * Ayres, 1e19f), Axres * Ayres);
  for (int parts : {1, 3, 8}) EXPECT_TRUE(frame(parts, true) == every) << parts << " parts";
}

TEST_F(GridRasterTest, EdgeOnCellsTakeTheAreaOfTheWholeFrameWhateverTheBands) {
  // Cell 1 is edge-on (its first three corners on row 10) and reaches down to row 70, far below
  // cell 0 before it; cell 3 is hidden, so edge-on cell 4 follows cell 1, from an earlier row.
  // Drawn in one part, both carry cell 0's area; bands that cell 0 does not reach, and parts of
  // the measure that begin after it, must not store anything else, in whatever order they run.
  make_grid(3, 3, 1, [](double, double) { return 0.0; });
  const int pos[9][2] = {{10, 10}, {30, 10}, {50, 10},  {10, 20}, {40, 10},
                         {45, 70}, {10, 30}, {35, -50}, {60, 60}};
  for (int p = 0; p < 9; p++) place(p, pos[p][0], pos[p][1], 10.0f + p);
  at_yr[6].rad = 0;
  auto areas = [&](int parts, bool reversed) {
    clear();
    prepare_charge();
    for (int i = 0; i < n_atoms; i++) put_charge(i, -1);
    measure_quads(parts, yc);
    for (int k = 0; k < parts; k++) DrawAbuf_quads(xc, yc, 0, reversed ? parts - 1 - k : k, parts);
    finish_quads();
    std::vector<float> out;
    for (int i = 0; i < n_atoms; i++) out.push_back(get_charge(i));
    return out;
  };
  const std::vector<float> one = areas(1, false);
  EXPECT_EQ(one[1], 200.0f);
  EXPECT_EQ(one[2], 200.0f);
  EXPECT_EQ(one[4], -1.0f);  // the hidden cell is not stored
  EXPECT_EQ(one[5], 200.0f);
  for (int parts : {2, 3, 8})
    for (bool reversed : {false, true})
      EXPECT_TRUE(areas(parts, reversed) == one) << parts << " parts, reversed " << reversed;
  // Bands that cannot note their edge-on cells leave the values to a walk over every cell.
  quad_lists_refused = 1;
  EXPECT_TRUE(areas(8, true) == one);
  quad_lists_refused = 0;
}

TEST(GetZ, ReadsInsideAndOnTheBorderOfThePaddedGrid) {
  zmat_nx = 2, zmat_ny = 2;
  double pad[16];
  for (int i = 0; i < 16; i++) pad[i] = i;
  Zmat = pad;
  EXPECT_EQ(get_z(0, 0), 5);
  EXPECT_EQ(get_z(-1, -1), 0);
  EXPECT_EQ(get_z(2, 2), 15);
  EXPECT_EQ(get_z(3, 0), 0);  // outside the padded grid
  Zmat = nullptr;
  EXPECT_EQ(get_z(0, 0), 0);
}

// ---- Surface analyses ----------------------------------------------------------------------

namespace {
struct AnalysisTest : ::testing::Test {
  ScopedRecorder rec;
  void SetUp() override { fresh_renderer(40, 30); }
  void TearDown() override {
    analysis_fail_alloc_after = -1;
    isHgt = 0;
    InitMolData();
  }
  static int centre() { return (zmat_ny / 2) * zmat_nx + zmat_nx / 2; }
};
}  // namespace

TEST_F(AnalysisTest, SphereCapShowsItsCurvatureAndNoAstigmatism) {
  // Caps of radius R (a bowl and a dome) sampled every 0.5 units.
  for (double R : {80.0, -120.0}) {
    const double a = fabs(R);
    make_grid(61, 61, 0.5, [&](double x, double y) {
      const double s = a - sqrt(a * a - x * x - y * y);
      return R > 0 ? s : -s;
    });
    ASSERT_EQ(calc_ap_col(1), 0);
    EXPECT_NEAR(get_charge(centre()), 1000 / R, 0.01 * 1000 / a) << R;
    EXPECT_NEAR(get_charge(centre() + 7 * 61 + 5), 1000 / R, 0.01 * 1000 / a) << R;
    ASSERT_EQ(calc_ap_col(2), 0);
    EXPECT_LT(get_charge(centre()), 0.01 * 1000 / a);
    EXPECT_EQ(legend_min, 0.0f);
  }
}

TEST_F(AnalysisTest, ToricSurfaceShowsBothPowersWhateverItsAxis) {
  const double R1 = 50, R2 = 200;  // principal radii
  for (double axis : {0.0, 30.0, 90.0}) {
    const double t = axis * M_PI / 180, c = cos(t), s = sin(t);
    make_grid(81, 81, 0.25, [&](double x, double y) {
      const double u = c * x + s * y, v = -s * x + c * y;
      return u * u / (2 * R1) + v * v / (2 * R2);
    });
    const double k1 = 1000 / R1, k2 = 1000 / R2;
    ASSERT_EQ(calc_ap_col(1), 0);
    EXPECT_NEAR(get_charge(centre()), (k1 + k2) / 2, 0.01 * (k1 + k2) / 2) << axis;
    ASSERT_EQ(calc_ap_col(2), 0);
    EXPECT_NEAR(get_charge(centre()), k1 - k2, 0.01 * (k1 - k2)) << axis;
    ASSERT_EQ(calc_ap_col(6), 0);
    EXPECT_NEAR(get_charge(centre()), k1, 0.01 * k1) << axis;  // the larger power
    ASSERT_EQ(calc_ap_col(4), 0);
    EXPECT_NEAR(get_charge(centre()), k1 * k2, 0.02 * k1 * k2) << axis;
  }
}

TEST_F(AnalysisTest, TiltedPlaneWidensTheRangesAndTakesTheRampMiddleAndBlueEnd) {
  make_grid(9, 9, 1, [](double x, double y) { return 0.5 * x - 0.25 * y; });
  ASSERT_EQ(calc_ap_col(1), 0);
  AnalysisRanges r = analysis_ranges();
  EXPECT_NEAR(r.h_min, -0.05, 1e-9);
  EXPECT_NEAR(r.h_max, 0.05, 1e-9);
  EXPECT_NEAR(r.k_max - r.k_min, 0.1, 1e-9);
  EXPECT_EQ(r.a_max, 0.1);
  EXPECT_EQ(colour_of(centre()), ramp(127));
  ASSERT_EQ(calc_ap_col(2), 0);
  EXPECT_EQ(colour_of(0), ramp(255));
  ASSERT_EQ(calc_ap_col(5), 0);
  EXPECT_NEAR(get_charge(centre()), atan(sqrt(0.3125)) * 57.29577951308232, 1e-4);
  ASSERT_EQ(calc_ap_col(7), 0);
  EXPECT_NEAR(get_charge(centre()), atan2(0.5, 0.25) * 57.29577951308232, 1e-3);
}

TEST_F(AnalysisTest, FlatGridHasNoSlopeAndAValidColour) {
  make_grid(6, 6, 1, [](double, double) { return 3.0; });
  for (int kind : {5, 7}) {
    ASSERT_EQ(calc_ap_col(kind), 0);
    for (int i = 0; i < n_atoms; i++) ASSERT_EQ(get_charge(i), 0.0f) << kind;
  }
  ASSERT_EQ(calc_ap_col(5), 0);
  EXPECT_EQ(colour_of(3), ramp(255));  // no slope: the low end, not a stray index
  // A zero grid step and heights that are not numbers reach no palette index beyond the ramp.
  zmat_delta = 0;
  at_r[3 * 7 + 2] = NAN;
  for (int kind : {1, 2, 4, 5, 6, 7}) EXPECT_EQ(calc_ap_col(kind), 0);
}

TEST_F(AnalysisTest, SmallAndTransposedGrids) {
  // Fewer than four points in a direction: the border is extrapolated from what is there.
  for (auto size : {std::pair<int, int>{1, 1}, {2, 3}, {3, 2}, {1, 7}, {4, 2}}) {
    make_grid(size.first, size.second, 1, [](double x, double y) { return x + 2 * y; });
    for (int kind : {1, 2, 4, 5, 6, 7}) ASSERT_EQ(calc_ap_col(kind), 0);
    if (size.first > 1 && size.second > 1) {
      ASSERT_EQ(calc_ap_col(5), 0);
      EXPECT_NEAR(get_charge(0), atan(sqrt(5.0)) * 57.29577951308232, 1e-3);
    }
  }
  // A grid transposed into column order that is not square reads only its own points.
  make_grid(7, 3, 1, [](double x, double y) { return x * x / 20 + y; });
  change_xy();
  ASSERT_EQ(zmat_nx, 3);
  ASSERT_EQ(zmat_row_major_order, 0);
  ASSERT_EQ(calc_ap_col(1), 0);
}

TEST_F(AnalysisTest, LargeGridsGiveTheSameValuesOnAnyNumberOfWorkers) {
  // An analysis of a lens-like surface, and the terrain colours of a tile with water, low and
  // high land (whose points take scratch values).
  struct Case {
    int kind, hgt;
    double h, base, amplitude;
  } cases[] = {{2, 0, 1, 0, 30}, {6, 1, 90, 1400, 1500}};
  const int saved = global_max_threads;
  for (const Case& k : cases) {
    make_grid(520, 500, k.h, [&](double x, double y) {
      const double z = k.base + sin(x / (17 * k.h)) * cos(y / (23 * k.h)) * k.amplitude;
      return k.hgt && z < 50 ? 0 : z;
    });
    isHgt = k.hgt;
    std::vector<float> one, eight;
    for (int threads : {1, 8}) {
      global_max_threads = threads;
      free_charge();
      ASSERT_EQ(calc_ap_col(k.kind), 0);
      auto& out = threads == 1 ? one : eight;
      for (int i = 0; i < n_atoms; i++) {
        out.push_back(get_charge(i));
        for (int v : colour_of(i)) out.push_back(static_cast<float>(v));
      }
    }
    EXPECT_TRUE(one == eight) << "kind " << k.kind;
    if (k.hgt) {
      int lifted = 0;  // high-land points with their scratch value
      for (int i = 0; i < n_atoms; i++) lifted += get_charge(i) == 17.0f || get_charge(i) == 30.0f;
      EXPECT_GT(lifted, 0);
      // The tile's colours are worked out a row at a time; their ranges are those of the
      // analyses that hold the whole grid.
      const AnalysisRanges tile = analysis_ranges();
      ASSERT_EQ(calc_ap_col(1), 0);
      const AnalysisRanges whole = analysis_ranges();
      EXPECT_EQ(memcmp(&tile, &whole, sizeof tile), 0);
      EXPECT_LT(tile.h_min, tile.h_max);
    }
  }
  global_max_threads = saved;
}

TEST_F(AnalysisTest, TerrainColoursOnAnElevationTile) {
  // Flat water, a steep face, gently sloping high land and gently sloping low land.
  make_grid(40, 40, 90, [](double x, double) {
    if (x < -900) return 0.0;
    if (x < -450) return 100 + (x + 900) * 2;  // over 60 degrees
    if (x < 0) return 4000 + 0.1 * (x + 450);
    return 450 + 0.1 * x;
  });
  isHgt = 1;
  ASSERT_EQ(calc_ap_col(6), 0);
  auto point = [](int col, int row) { return row * 40 + col; };
  EXPECT_EQ(colour_of(point(2, 20)), (std::array<int, 3>{20, 30, 130}));
  EXPECT_EQ(colour_of(point(13, 20)), (std::array<int, 3>{150, 150, 150}));
  EXPECT_EQ(colour_of(point(17, 20)), (std::array<int, 3>{200, 200, 200}));
  EXPECT_EQ(get_charge(point(17, 20)), 30.0f);
  EXPECT_EQ(colour_of(point(23, 20)), (std::array<int, 3>{30, 170, 50}));
  AnalysisRanges r = analysis_ranges();
  EXPECT_EQ(r.t_max, 30);
}

TEST_F(AnalysisTest, SelectionNonGridsAndMemory) {
  make_grid(8, 8, 1, [](double x, double y) { return x * y / 10; });
  at_col[9] = -100;
  ASSERT_EQ(calc_ap_col(1), 0);
  const uint8_t* specular = CMap[startSpec];
  EXPECT_EQ(colour_of(9), (std::array<int, 3>{specular[0], specular[1], specular[2]}));
  const auto before = colour_of(20);
  analysis_fail_alloc_after = 2;
  EXPECT_EQ(calc_ap_col(4), 1);
  EXPECT_EQ(colour_of(20), before);
  EXPECT_EQ(Zmat, nullptr);
  analysis_fail_alloc_after = -1;
  // A scene that is not a grid keeps its colours under every analysis code.
  isXYZ2d = 0;
  for (int code : {411, 412, 413, 414, 415, 420}) {
    colSelection = code;
    ColorUpdate();
    EXPECT_EQ(colour_of(20), before);
  }
  EXPECT_EQ(get_astig(-1), 0);
  EXPECT_EQ(get_astig(NAN), 0);
  EXPECT_EQ(get_astig(4), 4);
}

// ---- Contour lines -------------------------------------------------------------------------

namespace {
struct ContourTest : ::testing::Test {
  ScopedRecorder rec;
  void SetUp() override {
    fresh_renderer(40, 30);
    draw_frame();
    camera_pos = -100, new_magn = 100 / 0.4995f * 1.0f;  // k = 1: one model unit a pixel
    dispX = dispY = 0;
    BackGfloat = 0.3f;
  }
  static std::vector<std::pair<int, int>> dots() {
    std::vector<std::pair<int, int>> out;
    for (int r = 0; r < use_y; r++)
      for (int c = 0; c < use_x; c++) {
        const uint16_t* p = gimage + (r + 2) * use_x24_3 + 3 * c;
        if (p[0] == 3264 && p[1] == 3876 && p[2] == 2652) out.push_back({c, r});
      }
    return out;
  }
  static void clear_frame() { memset(gimage, 0, static_cast<size_t>(gimage_values) * 2); }
};
}  // namespace

TEST_F(ContourTest, KnownFieldGivesOneLineAtTheLevel) {
  // z = x over a 3 x 3 grid at x = -4, 0, 4: level 1 crosses at x = 1.
  const double d[9] = {-4, 0, 4, -4, 0, 4, -4, 0, 4};
  const double xs[3] = {-4, 0, 4}, ys[3] = {-4, 0, 4};
  const double level = 1;
  clear_frame();
  Contour(d, 3, 0, 2, 0, 2, xs, ys, 1, &level);
  auto got = dots();
  ASSERT_FALSE(got.empty());
  for (auto& p : got) EXPECT_EQ(p.first, width / 2 + 1) << p.second;
  // A field below every level draws nothing; a level equal to a corner value is still traced.
  const double low[9] = {0, 0.1, 0.2, 0, 0.1, 0.2, 0, 0.1, 0.2};
  const double levels[4] = {0.5, 1, 2, 4};
  clear_frame();
  Contour(low, 3, 0, 2, 0, 2, xs, ys, 4, levels);
  EXPECT_TRUE(dots().empty());
  const double edge[9] = {0, 0.5, 0.2, 0, 0.5, 0.2, 0, 0.5, 0.2};
  clear_frame();
  Contour(edge, 3, 0, 2, 0, 2, xs, ys, 4, levels);
  EXPECT_FALSE(dots().empty());
}

TEST_F(ContourTest, DotsAreClippedAndFollowTheBackground) {
  clear_frame();
  ConrecLine(-1000, 0, 1000, 0, 1);  // far beyond both sides: only the dots inside are drawn
  auto got = dots();
  EXPECT_EQ(got.size(), 1u);  // the middle dot of eleven
  BackGfloat = 0.8f;
  clear_frame();
  ConrecLine(-5, 0, 5, 0, 1);
  const uint16_t* p = gimage + (height / 2 + 2) * use_x24_3 + 3 * (width / 2);
  EXPECT_EQ(p[0], 81);
  EXPECT_EQ(p[1], 204);
  EXPECT_EQ(p[2], 40);
}

}  // namespace dax
