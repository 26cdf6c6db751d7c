// The number scanner of the text readers against the C library's conversion, and line splitting.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <math.h>
#include <stdio.h>

#include <random>
#include <string>
#include <vector>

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

}  // namespace dax
