#include <gtest/gtest.h>  // before FLTK: its X11 headers define None

#include <FL/Fl_Text_Buffer.H>
#include <stdlib.h>

#include <string>

#include "app/console.h"
#include "app/lua_state.h"
#include "core/display.h"

namespace dax {
namespace {

// The console's text and Lua state without its window.
struct Console : ::testing::Test {
  void SetUp() override {
    console_buff = new Fl_Text_Buffer(0, 1024);
    lua_print_sink = console_writestring;
    console_run_line("reset");  // a fresh state for each test
  }
  void TearDown() override {
    delete console_buff;
    console_buff = nullptr;
  }
  std::string text() {
    char* t = console_buff->text();
    std::string s = t;
    free(t);
    return s;
  }
  // Runs lines; returns what the console's text gained, and standard output and error.
  std::string run(std::initializer_list<const char*> lines, std::string* out = nullptr,
                  std::string* err = nullptr) {
    console_buff->text("");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (const char* line : lines) console_run_line(line);
    std::string o = testing::internal::GetCapturedStdout();
    std::string e = testing::internal::GetCapturedStderr();
    if (out) *out = o;
    if (err) *err = e;
    return text();
  }
};

TEST_F(Console, PrintWritesIntoTheText) {
  std::string out, err;
  EXPECT_EQ(run({"print(1, \"a\")"}, &out, &err), "\n1\ta\n\n> ");
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "EXECUTING: 'print(1, \"a\")'\n");
  // io.write is the same writer; zero bytes are left out; __tostring is used.
  EXPECT_EQ(run({"io.write(2, 'b') print('x\\0y', setmetatable({}, {__tostring = function() "
                 "return 'T' end}))"}),
            "\n2\tb\nxy\tT\n\n> ");
  EXPECT_EQ(run({"print()"}), "\n\n\n> ");
}

TEST_F(Console, FailingLinesReportErrorOne) {
  const char* lines[] = {
      "x = ",                                          // does not compile
      "error('boom')",                                 // fails
      "tostring = function() return {} end print(1)",  // the same through the global tostring
  };
  for (const char* line : lines) {
    std::string out;
    EXPECT_EQ(run({line, "tostring = nil"}, &out), "\n\n> \n\n> ") << line;  // no Lua message
    EXPECT_EQ(out, "error=1\n") << line;
    // The state goes on, its stack left empty.
    EXPECT_EQ(run({"reset", "y = 3", "print(y * 2)"}), "\n> \n\n> \n6\n\n> ");
  }
}

TEST_F(Console, ResetForgetsGlobalsButKeepsTheHostFunctions) {
  width = 640, height = 480;
  EXPECT_EQ(run({"keep = 5", "print(keep)"}), "\n\n> \n5\n\n> ");
  EXPECT_EQ(run({"reset"}), "\n> ");
  EXPECT_EQ(run({"print(keep, mysin(0), getvar('xres'), getvar('yres'), bit32.bor(1, 2))"}),
            "\nnil\t0.0\t640\t480\t3\n\n> ");
}

}  // namespace
}  // namespace dax
