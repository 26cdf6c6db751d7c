#include "core/util.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "platform/memory.h"

namespace dax {
namespace {

TEST(Base64, Rfc4648Vectors) {
  struct Row {
    const char *plain, *coded;
  } rows[] = {{"", ""},
              {"f", "Zg=="},
              {"fo", "Zm8="},
              {"foo", "Zm9v"},
              {"foob", "Zm9vYg=="},
              {"fooba", "Zm9vYmE="},
              {"foobar", "Zm9vYmFy"}};
  for (const Row& r : rows) {
    char out[32];
    unsigned n = static_cast<unsigned>(strlen(r.plain));
    EXPECT_EQ(base64_encode(reinterpret_cast<const unsigned char*>(r.plain), n, out),
              static_cast<int>(strlen(r.coded)));
    EXPECT_STREQ(out, r.coded);
    unsigned char back[32];
    int m = base64_decode(r.coded, static_cast<unsigned>(strlen(r.coded)), back);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back), m), r.plain);
  }
}

TEST(Base64, DecodingRules) {
  unsigned char out[32];
  EXPECT_EQ(base64_decode("Zm8", 3, out), 0);            // fewer than 4 characters
  EXPECT_EQ(base64_decode("Zm9v\r\nYmFy", 10, out), 6);  // CR and LF skipped
  EXPECT_EQ(base64_decode("Zm9v YmFy", 9, out), 0);      // a blank is not in the alphabet
  EXPECT_EQ(base64_decode("Zm9v-mFy", 8, out), 0);       // nor "-" inside "+".."z"
  EXPECT_EQ(base64_decode("Zm8=Zm9v", 8, out), 2);       // "=" ends the text
  unsigned char b[4] = {0xfb, 0xff, 0x00, 0x3e};
  char coded[16];
  base64_encode(b, 4, coded);
  EXPECT_STREQ(coded, "+/8APg==");
  EXPECT_EQ(base64_decode(coded, 8, out), 4);
  EXPECT_EQ(memcmp(out, b, 4), 0);
}

TEST(Spline, LinesAndEnds) {
  const float y[5] = {1, 3, 5, 7, 9};
  float y2[5];
  spline(5, y, 2.0f, 2.0f, y2);
  for (float v : y2) EXPECT_NEAR(v, 0.0f, 1e-6);
  EXPECT_NEAR(splint(5, y, y2, 2.5f), 6.0f, 1e-6);
  const float c[4] = {0, 1, 0, 4};
  spline(4, c, 1e30f, 1e30f, y2);
  EXPECT_EQ(y2[0], 0.0f);
  EXPECT_EQ(y2[3], 0.0f);
  EXPECT_EQ(splint(4, c, y2, 3.0f), 4.0f);   // the last sample exactly
  EXPECT_EQ(splint(4, c, y2, -2.0f), 0.0f);  // below the first reads the first
  EXPECT_NEAR(splint(4, c, y2, 1.0f), 1.0f, 1e-6);
}

TEST(Spline, GridRowsAndShortRows) {
  const float grid[2 * 4] = {0, 1, 2, 3, 5, 5, 5, 5};
  float y2[8];
  for (float& v : y2) v = 42;
  splie2(2, 4, grid, y2);
  for (float v : y2) EXPECT_NEAR(v, 0.0f, 1e-6);
  for (float& v : y2) v = 42;
  EXPECT_EQ(splie2(2, 2, grid, y2), 1);  // fewer than 3 columns: nothing
  for (float v : y2) EXPECT_EQ(v, 42);
  EXPECT_EQ(splie2(2, 4, grid, y2), 0);
  EXPECT_EQ(spline(1, grid, 0, 0, y2), 1);
}

// Without work space the spline routines say so and write nothing (a caller would otherwise
// go on with whatever its output held).
TEST(Spline, NoWorkSpaceIsReported) {
  const int n = 400000;  // work space over 1 MB, where the refusal reaches
  std::vector<float> y(n), y2(n, 42.0f);
  for (int i = 0; i < n; i++) y[i] = static_cast<float>(i % 5);
  big_trim();
  memory_available_override = 0;
  const int one = spline(n, y.data(), 0, 0, y2.data());
  const int grid = splie2(1, n, y.data(), y2.data());
  memory_available_override = -1;
  EXPECT_EQ(one, 1);
  EXPECT_EQ(grid, 1);
  for (int i = 0; i < n; i += 997) ASSERT_EQ(y2[i], 42.0f);
  EXPECT_EQ(spline(n, y.data(), 0, 0, y2.data()), 0);
  EXPECT_NE(y2[1], 42.0f);
}

TEST(ColourModels, HsvConversions) {
  float r, g, b, h, s, v;
  hsv2rgb(0, 1, 1, &r, &g, &b);
  EXPECT_EQ(r, 1.0f);
  EXPECT_EQ(g, 0.0f);
  EXPECT_EQ(b, 0.0f);
  hsv2rgb(1, 1, 1, &r, &g, &b);
  EXPECT_EQ(r, 1.0f);
  EXPECT_EQ(g, 0.0f);
  EXPECT_FLOAT_EQ(b, 0.001f);
  hsv2rgb(0.5, 0, 0.3, &r, &g, &b);
  EXPECT_FLOAT_EQ(r, 0.3f);
  EXPECT_FLOAT_EQ(b, 0.3f);
  hsv2rgb(0.5, 1, 1, &r, &g, &b);
  EXPECT_EQ(r, 0.0f);
  EXPECT_EQ(g, 1.0f);
  EXPECT_EQ(b, 1.0f);
  rgb2hsv(0, 1, 0, &h, &s, &v);
  EXPECT_FLOAT_EQ(h, 1.0f / 3);
  EXPECT_EQ(s, 1.0f);
  EXPECT_EQ(v, 1.0f);
  rgb2hsv(0.5f, 0.5f, 0.5f, &h, &s, &v);
  EXPECT_EQ(h, 0.0f);
  EXPECT_EQ(s, 0.0f);
  rgb2hsv(1, 0, 1, &h, &s, &v);  // magenta: negative raw hue wraps
  EXPECT_FLOAT_EQ(h, 5.0f / 6);
  rgb2hsv(1, 1, 0, &h, &s, &v);  // red and green tie: red wins
  EXPECT_FLOAT_EQ(h, 1.0f / 6);
}

TEST(Strings, NamesAndOptions) {
  EXPECT_TRUE(has_extension("photo.JPG", "jpg"));
  EXPECT_TRUE(has_extension("x.jpg", "JPG"));
  EXPECT_FALSE(has_extension(".jpg", "jpg"));
  EXPECT_FALSE(has_extension("photojpg", "jpg"));
  EXPECT_FALSE(has_extension("jpg", "jpg"));
  EXPECT_TRUE(strcmpfix("-mt4", "-mt", 3));
  EXPECT_FALSE(strcmpfix("-m", "-mt", 3));
  EXPECT_FALSE(strcmpfix("-mt4", "-mt", 2));
  EXPECT_TRUE(streq("a", "a"));
  EXPECT_FALSE(streq("a", "ab"));
  char c = 'Q';
  EXPECT_EQ(to_lower(&c), 'q');
  char d = '\xc4';
  EXPECT_EQ(to_lower(&d), '\xc4');
  char s[16] = "name  ";
  remove_trailing_blanks(s);
  EXPECT_STREQ(s, "name");
  char e[4] = "   ";
  remove_trailing_blanks(e);
  EXPECT_STREQ(e, "");
  EXPECT_TRUE(file_exists("/"));
  EXPECT_FALSE(file_exists("/no/such/file"));
  EXPECT_EQ(address_size(), 64);
}

TEST(Strings, DigitGrouping) {
  struct Row {
    unsigned long long v;
    const char* text;
  } rows[] = {{0, "0"},
              {123, "123"},
              {1000, "1'000"},
              {1234567, "1'234'567"},
              {18446744073709551615ull, "18'446'744'073'709'551'615"}};
  for (const Row& r : rows) {
    char out[27];
    int2format_str(r.v, out);
    EXPECT_STREQ(out, r.text);
  }
}

}  // namespace
}  // namespace dax
