#include "core/terminal.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>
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
  EXPECT_EQ(lines_of(text), 201);
  EXPECT_TRUE(has_line(text, "(1800 more lines left out)"));
}

}  // namespace
}  // namespace dax
