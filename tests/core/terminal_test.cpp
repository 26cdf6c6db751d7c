#include "core/terminal.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <stdlib.h>

#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace dax {
namespace {

// What fn wrote on standard output and standard error, both into one file.
std::string printed(const std::function<void()>& fn) {
  fflush(stdout), fflush(stderr);
  FILE* f = tmpfile();
  const int out = dup(1), err = dup(2);
  dup2(fileno(f), 1), dup2(fileno(f), 2);
  fn();
  fflush(stdout), fflush(stderr);
  dup2(out, 1), dup2(err, 2);
  close(out), close(err);
  std::string text;
  rewind(f);
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  fclose(f);
  return text;
}

// What fn wrote on standard output (first) and standard error (second), each apart.
std::pair<std::string, std::string> printed_apart(const std::function<void()>& fn) {
  std::string err;
  std::string out = printed([&] {
    fflush(stderr);
    FILE* f = tmpfile();
    const int saved = dup(2);
    dup2(fileno(f), 2);
    fn();
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    rewind(f);
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) err.append(buf, n);
    fclose(f);
  });
  return {out, err};
}

// The lines the counts in text say were left out; *counts: how many counts it holds.
long long told(const std::string& text, int* counts) {
  long long sum = 0;
  *counts = 0;
  for (size_t at = 0; (at = text.find("\n(", at)) != std::string::npos; at++) {
    const size_t end = text.find(" more lines left out)\n", at);
    if (end == std::string::npos || text.find('\n', at + 1) < end) continue;
    sum += atoll(text.c_str() + at + 2);
    ++*counts;
  }
  return sum;
}

int lines_of(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

bool has_line(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

class Terminal : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fresh span that says nothing clears what an earlier test left.
    printed([] { SaySpan clear; });
  }
};

// The first 200 lines of a span pass, from either stream; the rest are one line with their count.
TEST_F(Terminal, ASpanLetsItsFirstLinesThroughAndCountsTheRest) {
  const std::string text = printed([] {
    SaySpan span;
    for (int i = 0; i < 150; i++) say("line %d\n", i);
    fflush(stdout);
    for (int i = 150; i < 300; i++) say_to(stderr, "line %d\n", i);
  });
  EXPECT_EQ(lines_of(text), 201);
  EXPECT_TRUE(has_line(text, "line 0"));
  EXPECT_TRUE(has_line(text, "line 199"));
  EXPECT_FALSE(has_line(text, "line 200"));
  EXPECT_TRUE(has_line(text, "(100 more lines left out)"));
  // A span within fewer lines says no count.
  const std::string quiet = printed([] {
    SaySpan span;
    for (int i = 0; i < 200; i++) say("line %d\n", i);
  });
  EXPECT_EQ(lines_of(quiet), 200);
  EXPECT_EQ(quiet.find("left out"), std::string::npos);
}

// A decode inside an open is the same span; outside spans every line passes.
TEST_F(Terminal, NestedSpansAreOneAndLinesOutsideSpansPass) {
  const std::string nested = printed([] {
    SaySpan open;
    for (int i = 0; i < 150; i++) say("open %d\n", i);
    {
      SaySpan decode;
      for (int i = 0; i < 150; i++) say("decode %d\n", i);
    }
    say("after\n");
  });
  EXPECT_EQ(lines_of(nested), 201);
  EXPECT_TRUE(has_line(nested, "decode 49"));
  EXPECT_FALSE(has_line(nested, "decode 50"));
  EXPECT_TRUE(has_line(nested, "(101 more lines left out)"));
  const std::string free = printed([] {
    for (int i = 0; i < 1000; i++) say("free %d\n", i);
  });
  EXPECT_EQ(lines_of(free), 1000);
}

// The frames of an animation take what the open left of its lines; the next open tells what they
// left out before its own lines.
TEST_F(Terminal, AnimationFramesShareTheirOpensLines) {
  const std::string open = printed([] {
    SaySpan span;
    for (int i = 0; i < 190; i++) say("open %d\n", i);
  });
  EXPECT_EQ(lines_of(open), 190);
  const std::string frames = printed([] {
    for (int k = 0; k < 10; k++) {
      SaySpan frame(false);
      for (int i = 0; i < 5; i++) say("frame %d line %d\n", k, i);
    }
  });
  EXPECT_EQ(lines_of(frames), 10);
  EXPECT_TRUE(has_line(frames, "frame 1 line 4"));
  EXPECT_EQ(frames.find("left out"), std::string::npos);
  const std::string next = printed([] {
    SaySpan span;
    say("next\n");
  });
  EXPECT_EQ(next, "(40 more lines left out)\nnext\n");
}

// A line is what ends in a newline, however many calls wrote it; a long one is cut.
TEST_F(Terminal, LinesEndAtTheirNewlineAndLongOnesAreCut) {
  const std::string text = printed([] {
    SaySpan span;
    say("a");
    say("b");
    say("c\n");
    say("%s\n", std::string(5000, 'x').c_str());
    say_text(stdout, "two\nlines\n", 10);
  });
  EXPECT_EQ(text, "abc\n" + std::string(kSayLineBytes, 'x') + " ...\ntwo\nlines\n");
  const std::string full = printed([] {
    SaySpan span;
    for (int i = 0; i < 199; i++) say("line\n");
    say("last ");
    say("of the span\n");
    say("left ");
    say("out\n");
  });
  EXPECT_TRUE(has_line(full, "last of the span"));
  EXPECT_FALSE(has_line(full, "left out"));
  EXPECT_TRUE(has_line(full, "(1 more lines left out)"));
}

// Workers of one span share its lines: exactly the bound passes, and every other line is counted.
TEST_F(Terminal, ThreadsShareTheBound) {
  const std::string text = printed([] {
    SaySpan span;
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; t++)
      workers.emplace_back([t] {
        for (int i = 0; i < 500; i++) say_to(t % 2 ? stderr : stdout, "worker %d line %d\n", t, i);
      });
    for (std::thread& w : workers) w.join();
  });
  int counts = 0;
  EXPECT_EQ(told("\n" + text, &counts), 1800);
  EXPECT_EQ(lines_of(text) - counts, 200);
}

// Each stream's left-out lines are told on that stream, so either one read alone accounts for
// its own lines.
TEST_F(Terminal, EachStreamTellsWhatItLeftOut) {
  const auto [out, err] = printed_apart([] {
    SaySpan span;
    for (int i = 0; i < 150; i++) say("out %d\n", i);
    for (int i = 0; i < 150; i++) say_to(stderr, "err %d\n", i);
    for (int i = 150; i < 170; i++) say("out %d\n", i);
  });
  EXPECT_EQ(lines_of(out), 151);
  EXPECT_TRUE(has_line(out, "out 149"));
  EXPECT_TRUE(has_line(out, "(20 more lines left out)"));
  EXPECT_EQ(lines_of(err), 51);
  EXPECT_TRUE(has_line(err, "err 49"));
  EXPECT_TRUE(has_line(err, "(100 more lines left out)"));
  // Only one stream over the bound: the other says no count.
  const auto [quiet_out, loud_err] = printed_apart([] {
    SaySpan span;
    say("one line\n");
    for (int i = 0; i < 300; i++) say_to(stderr, "warning %d\n", i);
  });
  EXPECT_EQ(quiet_out, "one line\n");
  EXPECT_TRUE(has_line(loud_err, "(101 more lines left out)"));
}

// A long line is cut before a character of UTF-8 that does not fit whole in its kSayLineBytes,
// however the writes split it; bytes that are not UTF-8 are cut at kSayLineBytes as they stand.
TEST_F(Terminal, LongLinesAreCutOnAWholeCharacter) {
  const size_t L = kSayLineBytes;
  const std::string e_acute = "\xc3\xa9", euro = "\xe2\x82\xac", clef = "\xf0\x9d\x84\x9e";
  auto a = [](size_t n) { return std::string(n, 'a'); };
  const struct Case {
    const char* name;
    std::vector<std::string> pieces;  // the writes of one line, its newline in the last
    std::string want;
  } cases[] = {
      {"2-byte across the cut", {a(L - 1) + e_acute + "b\n"}, a(L - 1) + " ...\n"},
      {"3-byte, one byte in", {a(L - 1) + euro + "b\n"}, a(L - 1) + " ...\n"},
      {"3-byte, two bytes in", {a(L - 2) + euro + "b\n"}, a(L - 2) + " ...\n"},
      {"4-byte, three bytes in", {a(L - 3) + clef + "b\n"}, a(L - 3) + " ...\n"},
      {"2-byte ending at the cut", {a(L - 2) + e_acute + "b\n"}, a(L - 2) + e_acute + " ...\n"},
      {"700 of them after one byte",
       {"x" +
        [&] {
          std::string t;
          for (int i = 0; i < 700; i++) t += e_acute;
          return t + "\n";
        }()},
       "x" +
           [&] {
             std::string t;
             for (size_t i = 0; i < (L - 1) / 2; i++) t += e_acute;
             return t + " ...\n";
           }()},
      {"split by the writes at the cut",
       {a(L - 2), euro.substr(0, 1), euro.substr(1), "tail\n"},
       a(L - 2) + " ...\n"},
      {"Latin-1 bytes", {std::string(L + 200, '\xe9') + "\n"}, std::string(L, '\xe9') + " ...\n"},
      {"a lead byte whose character the line cuts short",
       {a(L - 1) + euro.substr(0, 2) + "\n"},
       a(L - 1) + euro.substr(0, 1) + " ...\n"},
      {"a short line ending inside a character", {"ab\xe4", "\xb8", "\n"}, "ab\xe4\xb8\n"},
      // Escapes count the bytes they show, and the cut comes before one that does not fit.
      {"escapes fill the line",
       {std::string(L, '\x1b') + "\n"},
       [&] {
         std::string t;
         for (size_t i = 0; i < L / 4; i++) t += "\\x1b";
         return t + " ...\n";
       }()},
      {"an escape across the cut", {a(L - 2) + "\x9b\n"}, a(L - 2) + " ...\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = printed([&] {
      SaySpan span;
      for (const std::string& piece : c.pieces) say_text(stdout, piece.data(), piece.size());
    });
    EXPECT_EQ(text, c.want);
  }
}

// The line written whole, a byte at a time, and in two writes split at every byte.
std::vector<std::vector<std::string>> writes_of(const std::string& line) {
  std::vector<std::vector<std::string>> all = {{line}, {}};
  for (char c : line) all[1].push_back(std::string(1, c));
  for (size_t k = 1; k < line.size(); k++) all.push_back({line.substr(0, k), line.substr(k)});
  return all;
}

// What the writes of a line print within a span.
std::string printed_in_span(const std::vector<std::string>& writes) {
  return printed([&] {
    SaySpan span;
    for (const std::string& w : writes) say_text(stdout, w.data(), w.size());
  });
}

// Within a span a byte that the terminal acts on instead of showing it is shown escaped and the
// rest of the line is kept, however the writes split the line; a CR passes only as the end of a
// line ended CR LF.
TEST_F(Terminal, ControlsAreShownEscapedWithinASpan) {
  const struct Case {
    const char* name;
    std::string line;
    std::string want;
  } cases[] = {
      {"title and erase", "title \x1b]0;T\x07 clear \x1b[2J red \x1b[31mR\x1b[0m\n",
       "title \\x1b]0;T\\x07 clear \\x1b[2J red \\x1b[31mR\\x1b[0m\n"},
      {"clipboard", "\x1b]52;c;aGk=\x1b\\ end\n", "\\x1b]52;c;aGk=\\x1b\\ end\n"},
      {"CR, backspace, NUL, DEL", std::string("a\rB x\b\by n\0 d\x7f\x01\n", 16),
       "a\\x0dB x\\x08\\x08y n\\x00 d\\x7f\\x01\n"},
      {"CR LF", "dos\r\n", "dos\r\n"},
      {"CR CR LF", "dos\r\r\n", "dos\\x0d\r\n"},
      {"C1 as UTF-8",
       "csi \xc2\x9b"
       "2J nel \xc2\x85 \xc2\xa0\n",
       "csi \\u009b2J nel \\u0085 \xc2\xa0\n"},
      {"C1 as bytes",
       "csi \x9b"
       "2J \x80\x9f\xa0\n",
       "csi \\x9b2J \\x80\\x9f\xa0\n"},
      {"C1 bytes after a character's start", "\xe2\x9b \xe2\x82\n", "\xe2\\x9b \xe2\\x82\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::vector<std::string>& writes : writes_of(c.line))
      ASSERT_EQ(printed_in_span(writes), c.want) << writes.size() << " writes";
  }
  // A CR that ends a line left open is the end of its line as well.
  EXPECT_EQ(printed_in_span({"dos\r"}), "dos\r\n");
}

// Text passes as it stands within a span however the writes split it: UTF-8 (accents, Greek, CJK,
// emoji), bytes that are no UTF-8 (Latin-1) and tabs; outside spans, controls pass as well.
TEST_F(Terminal, TextAndTabsPassUnchanged) {
  for (const std::string line :
       {"caf\xc3\xa9 na\xc3\xafve \xce\xb1\xce\xb2\xce\xb3\n",
        "\xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x98\x80 \xef\xbf\xbd\n",
        "Latin-1: caf\xe9 \xa0\xbf\xff \xc3 \xe2\xa0x \xf0\n", "col\tcol\t\n"}) {
    SCOPED_TRACE(line);
    for (const std::vector<std::string>& writes : writes_of(line))
      ASSERT_EQ(printed_in_span(writes), line) << writes.size() << " writes";
  }
  const std::string raw = "\x1b[1mbold\x1b[0m\r\x07\n";
  EXPECT_EQ(printed([&] { say_text(stdout, raw.data(), raw.size()); }), raw);
}

// A reader's own cut of a line comes where the printer would cut it: before a character of UTF-8
// that does not fit whole, and where it stands in bytes that are no UTF-8.
TEST(Utf8Prefix, EndsOnAWholeCharacter) {
  const struct Case {
    std::string text;
    size_t max, want;
  } cases[] = {
      {"abc", 5, 3},
      {"abc", 2, 2},
      {"a\xce\xb1", 2, 1},
      {"\xce\xb1\xce\xb1", 2, 2},
      {"ab\xf0\x9f\x98\x80", 4, 2},
      {"ab\xf0\x9f\x98\x80", 5, 2},
      {"\xe9\xe9\xe9", 2, 2},
      {"a\xe2\x82x", 2, 2},
      {"a\xe2\x82", 2, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(utf8_prefix(c.text.data(), c.text.size(), c.max), c.want) << c.text << " " << c.max;
}

// The end of a span finishes a line left open, so the next open begins on a line of its own; a
// line left open that was left out is counted.
TEST_F(Terminal, ASpanEndsTheLineItLeftOpen) {
  const auto [out, err] = printed_apart([] {
    {
      SaySpan open;
      say("error reading pixels");
      say_to(stderr, "partial");
    }
    SaySpan next;
    say("next open\n");
  });
  EXPECT_EQ(out, "error reading pixels\nnext open\n");
  EXPECT_EQ(err, "partial\n");
  const std::string counted = printed([] {
    {
      SaySpan open;
      for (int i = 0; i < 200; i++) say("line %d\n", i);
      say("left open");
    }
    SaySpan next;
    say("next open\n");
  });
  EXPECT_TRUE(has_line(counted, "(1 more lines left out)"));
  EXPECT_TRUE(has_line(counted, "next open"));
  EXPECT_EQ(counted.find("left open"), std::string::npos);
}

}  // namespace
}  // namespace dax
