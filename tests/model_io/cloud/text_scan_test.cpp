// The number scanner of the text readers against the C library's conversion, and line splitting.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <math.h>
#include <stdio.h>

#include <random>
#include <string>
#include <vector>

#include "model_io/cloud/text_cloud.h"
#include "model_io/cloud/text_scan.h"

namespace dax {

TEST(TextScan, NumbersReadAsTheLibraryReadsThem) {
  std::vector<std::string> cases = {
      "0",
      "-0",
      "1",
      "+2.5",
      "-.5",
      ".",
      "-",
      "+",
      "e5",
      "1e",
      "1e+",
      "1e-3",
      "1E3x",
      "3.",
      "007",
      "0.000123456789012345678901",
      "123456789012345678901234",
      "1e308",
      "1e309",
      "-1e-320",
      "4.9e-324",
      "2.2250738585072014e-308",
      "0x1p3",
      "0X10",
      "inf",
      "-Infinity",
      "nan",
      "NaNx",
      "  \t 12",
      "12,5",
      "7/3/5",
      "1.5e+05 9",
      "9007199254740993",
      "0.1",
      "0.30000000000000004",
      "636110.300003",
      "-1613",
      "1.",
      "abc",
      "",
      // Around 19 digits in all, where the short way hands over to the general one.
      "1234567890123456789",
      "12345678901234567890",
      "9999999999999999999",
      "1234567890.123456789",
      "1234567890.1234567891",
      "123456789012345678.9e-3",
      "0.0000000000000000001",
      "0.00000000000000000012",
      "00000000000000000001.5",
      "1234567890123456789.",
      "1234567890123456789.x",
      ".5e3",
  };
  std::mt19937 rng(7);
  for (int i = 0; i < 2000; i++) {
    char b[64];
    snprintf(b, sizeof b, "%.*g", 1 + static_cast<int>(rng() % 17),
             (static_cast<double>(rng()) - 2e9) * pow(10.0, static_cast<int>(rng() % 40) - 20));
    cases.push_back(b);
  }
  for (const std::string& c : cases) {
    char* stop = nullptr;
    const double want = strtod(c.c_str(), &stop);
    const char* after = nullptr;
    const double got = scan_number(c.data(), c.data() + c.size(), &after);
    if (want != want) {
      EXPECT_NE(got, got) << c;
    } else {
      EXPECT_EQ(memcmp(&got, &want, sizeof got), 0) << c << " " << got << " " << want;
    }
    EXPECT_EQ(after - c.data(), stop - c.c_str()) << c;
  }
  // The end of the span ends the number, whatever follows it in memory.
  const char text[] = "12345";
  EXPECT_EQ(scan_number(text, text + 2), 12.0);
  EXPECT_EQ(scan_number(text, text), 0.0);
}

TEST(TextScan, LinesAndTheirEnds) {
  const std::string s = "a\r\nbb\n\nc";
  TextLines lines(reinterpret_cast<const unsigned char*>(s.data()), s.size());
  const char *b, *e;
  std::vector<std::string> got;
  while (lines.next(&b, &e)) got.emplace_back(b, line_content_end(b, e));
  EXPECT_EQ(got, (std::vector<std::string>{"a", "bb", "", "c"}));
  EXPECT_EQ(count_lines(reinterpret_cast<const unsigned char*>(s.data()), s.size()), 4);
  EXPECT_EQ(count_lines(reinterpret_cast<const unsigned char*>("x\n"), 2), 1);
  EXPECT_EQ(count_lines(nullptr, 0), 0);
}

TEST(TextScan, LargeTextsCountTheirLinesInParts) {
  std::string s(17 << 20, 'x');  // above the size counted in parts
  for (size_t i = 5; i < s.size(); i += 37) s[i] = '\n';
  s.back() = 'x';
  int64_t want = 0;
  for (char c : s) want += c == '\n';
  const unsigned char* d = reinterpret_cast<const unsigned char*>(s.data());
  EXPECT_EQ(count_lines(d, s.size()), want + 1);  // the last line has no line feed
  s.back() = '\n';
  EXPECT_EQ(count_lines(d, s.size()), want + 1);
}

namespace {

// The lines read_records hands to take, as offsets in the text, in any number of parts; lines
// that start with '#' give no record. take stops after `stop_after` records (when not negative).
std::vector<std::pair<size_t, size_t>> records_of(const std::string& s, int parts,
                                                  int64_t stop_after = -1) {
  cloud::read_parts_override = parts;
  std::vector<std::pair<size_t, size_t>> got;
  TextLines lines(reinterpret_cast<const unsigned char*>(s.data()), s.size());
  struct Line {
    const char* b;
    const char* e;
  };
  cloud::read_records<Line>(
      lines,
      [](const char* b, const char* e, Line* r) {
        *r = Line{b, e};
        return !(b < e && *b == '#');
      },
      [&](const Line& r, const char* b, const char* e) {
        EXPECT_TRUE(r.b == b && r.e == e);
        got.emplace_back(b - s.data(), e - s.data());
        return stop_after < 0 || static_cast<int64_t>(got.size()) < stop_after;
      });
  cloud::read_parts_override = 0;
  return got;
}

}  // namespace

// The records come out in file order, one a line, whether the text is read in place or in
// pieces side by side: lines that cross pieces, a line longer than several pieces, blank lines,
// a last line with or without a line feed, a text of line feeds only.
TEST(TextScan, RecordsInFileOrderInAnyParts) {
  std::string mixed;
  for (int i = 0; mixed.size() < (900u << 10); i++) {
    mixed += i % 17 == 0 ? "# note\n" : i % 23 == 0 ? "\n" : i % 29 == 0 ? "1 2 3\r\n" : "";
    mixed += std::to_string(i) + " " + std::to_string(i * 7 % 1000) + ".25 -3e2\n";
    if (i == 5000) mixed += std::string(400 << 10, '7') + "\n";
  }
  const std::string texts[] = {mixed, mixed + "42 43 44", std::string(300 << 10, '\n'), "1\n2\n\n",
                               ""};
  for (const std::string& s : texts) {
    const auto want = records_of(s, 1);
    for (int parts : {2, 3, 8}) EXPECT_EQ(records_of(s, parts), want) << parts;
  }
  ASSERT_GT(records_of(mixed, 1).size(), 3000u);
  // take stops the reading: no record after the one it refused.
  for (int parts : {1, 4}) {
    const auto got = records_of(mixed, parts, 3000);
    ASSERT_EQ(got.size(), 3000u);
    EXPECT_EQ(got.back(), records_of(mixed, 1)[2999]);
  }
}

}  // namespace dax
