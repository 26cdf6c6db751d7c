// The simplex stroke font: the glyph table and the strokes draw_character adds to the drawing.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "render3d/render_support.h"
#include "model_io/drawing/stroke_font.h"
#include "render3d/dxf_entity.h"
#include "render3d/scene.h"

namespace dax {

namespace {
struct StrokeFontTest : ::testing::Test {
  // Each test starts with no entities and the font at scale 1 at the origin, so expected
  // coordinates equal the glyph table's numbers.
  void SetUp() override {
    fresh_renderer(40, 30);
    // Restarts n_atoms, which the tests compare with the number of lines drawn.
    InitMolData();
    dxf_entity_list.clear();
    font_scale = 1.0f;
    font_x_pos = font_y_pos = 0.0f;
  }
  // Row simplex[code - 32] holds the point count, the advance width, then x, y pairs; (-1, -1)
  // marks a pen lift. 'I' gives {(4, 21), (4, 0)}.
  static std::vector<std::pair<int, int>> points(int code) {
    const int* g = simplex[code - 32];
    std::vector<std::pair<int, int>> p;
    for (int i = 0; i < g[0]; i++) p.emplace_back(g[2 + 2 * i], g[3 + 2 * i]);
    return p;
  }
};
}  // namespace

TEST_F(StrokeFontTest, TableHoldsThePublishedGlyphsAndWidths) {
  const int advance[95] = {16, 10, 16, 21, 20, 24, 26, 10, 14, 14, 16, 26, 10, 26, 10, 22,
                           20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 10, 10, 24, 26, 24, 18,
                           27, 18, 21, 21, 21, 19, 18, 21, 22, 8,  16, 21, 17, 24, 22, 22,
                           21, 22, 21, 20, 16, 22, 18, 24, 20, 18, 20, 14, 14, 14, 16, 16,
                           10, 19, 19, 18, 19, 18, 12, 19, 19, 8,  10, 17, 8,  30, 19, 19,
                           19, 19, 13, 17, 12, 19, 16, 22, 17, 16, 17, 14, 8,  14, 24};
  // The strict > below keeps the first code that reaches the maximum, so '@' must be the first
  // glyph to fill all 55 slots.
  int most = 0, most_code = 0;
  for (int c = 32; c <= 126; c++) {
    const int* g = simplex[c - 32];
    EXPECT_EQ(g[1], advance[c - 32]) << c;
    ASSERT_GE(g[0], 0);
    ASSERT_LE(g[0], 55);
    // Slots past the count are padding, all (-1, -1).
    for (int i = g[0]; i < 55; i++) EXPECT_TRUE(g[2 + 2 * i] == -1 && g[3 + 2 * i] == -1) << c;
    for (int i = 0; i < g[0]; i++) {
      EXPECT_GE(g[2 + 2 * i], -1);
      EXPECT_LE(g[2 + 2 * i], 26);
      EXPECT_GE(g[3 + 2 * i], -7) << c;
      EXPECT_LE(g[3 + 2 * i], 25) << c;
    }
    if (g[0] > most) most = g[0], most_code = c;
  }
  EXPECT_EQ(most, 55);
  EXPECT_EQ(most_code, '@');
  using P = std::vector<std::pair<int, int>>;
  EXPECT_EQ(points(' '), P{});
  EXPECT_EQ(points('!'), (P{{5, 21}, {5, 7}, {-1, -1}, {5, 2}, {4, 1}, {5, 0}, {6, 1}, {5, 2}}));
  EXPECT_EQ(points('A'),
            (P{{9, 21}, {1, 0}, {-1, -1}, {9, 21}, {17, 0}, {-1, -1}, {4, 7}, {14, 7}}));
  EXPECT_EQ(points('I'), (P{{4, 21}, {4, 0}}));
  const P o = points('o');
  ASSERT_EQ(o.size(), 17u);
  EXPECT_EQ(P(o.begin(), o.begin() + 3), (P{{8, 14}, {6, 13}, {4, 11}}));
}

TEST_F(StrokeFontTest, CharacterBecomesLinesWithOnePointEach) {
  // Returns A's advance, 18. Its eight points hold two pen lifts, so only pairs (0, 1), (3, 4) and
  // (6, 7) become lines.
  EXPECT_EQ(draw_character('A', 7), 18);
  ASSERT_EQ(dxf_entity_list.size(), 3u);
  ASSERT_EQ(n_atoms, 3);
  const double want[3][4] = {{9, 21, 1, 0}, {9, 21, 17, 0}, {4, 7, 14, 7}};
  for (int k = 0; k < 3; k++) {
    const dxf_entity_type& e = dxf_entity_list[k];
    EXPECT_EQ(e.x1, want[k][0]);
    EXPECT_EQ(e.y1, want[k][1]);
    EXPECT_EQ(e.x2, want[k][2]);
    EXPECT_EQ(e.y2, want[k][3]);
    EXPECT_EQ(e.kind, static_cast<uint32_t>(dxf_line));
    EXPECT_EQ(e.src_line, 7);
    EXPECT_EQ(e.layer, 0);
    EXPECT_EQ(e.valid, 1);
    EXPECT_EQ(e.raw40, 1.0);
    // Each line adds one atom at its end: at_r[3k] and at_r[3k + 1] are its x2 and y2.
    EXPECT_EQ(at_r[3 * k], want[k][2]);
    EXPECT_EQ(at_r[3 * k + 1], want[k][3]);
    EXPECT_EQ(at_col[k], 1);
  }
  // Codes outside the table draw nothing.
  EXPECT_EQ(draw_character(' ', 1), 16);
  // There is no table row outside 32..126, so 0 is returned and nothing is added; the space
  // returns 16 and, with no points, draws nothing.
  EXPECT_EQ(draw_character(31, 1), 0);
  EXPECT_EQ(draw_character(127, 1), 0);
  EXPECT_EQ(draw_character(-5, 1), 0);
  EXPECT_EQ(dxf_entity_list.size(), 3u);
  EXPECT_EQ(n_atoms, 3);
}

TEST_F(StrokeFontTest, ScaleAndOriginPlaceTheStrokesAndAMinusOneIsARealPoint) {
  font_scale = 0.5f;
  font_x_pos = 100;
  font_y_pos = -10;
  draw_character(',', 1);
  // Points map to font_x_pos + x × scale and font_y_pos + y × scale, with y not flipped: the last
  // line's start (5, -3) gives y1 = -10 - 1.5.
  ASSERT_EQ(dxf_entity_list.size(), 7u);  // 8 points, no pen lift
  const dxf_entity_type& last = dxf_entity_list.back();
  EXPECT_DOUBLE_EQ(last.x1, 100 + 5 * 0.5);
  EXPECT_DOUBLE_EQ(last.y1, -10 - 3 * 0.5);
  EXPECT_DOUBLE_EQ(last.x2, 100 + 4 * 0.5);
  EXPECT_DOUBLE_EQ(last.y2, -10 - 4 * 0.5);
  // Only the y of (6, -1) is -1, so it is a real point and not a pen lift.
  EXPECT_DOUBLE_EQ(dxf_entity_list[4].x2, 100 + 6 * 0.5);  // (6, 5) -> (6, -1)
  EXPECT_DOUBLE_EQ(dxf_entity_list[4].y2, -10 - 1 * 0.5);
  EXPECT_NEAR(last.thickness, 0.0164, 1e-4);
  // The at sign draws all of its 55 points.
  dxf_entity_list.clear();
  InitMolData();
  draw_character('@', 1);
  int strokes = 0;
  // Same rule as draw_character: one line for each neighbouring pair where neither point is (-1,
  // -1).
  auto p = points('@');
  for (size_t i = 1; i < p.size(); i++)
    strokes += p[i] != std::make_pair(-1, -1) && p[i - 1] != std::make_pair(-1, -1);
  EXPECT_EQ(static_cast<int>(dxf_entity_list.size()), strokes);
  EXPECT_DOUBLE_EQ(dxf_entity_list.back().x2, p.back().first * 0.5 + 100);
  EXPECT_EQ(n_atoms, strokes);
}

}  // namespace dax
