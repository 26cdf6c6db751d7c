#include "app/startfile.h"

#include <gtest/gtest.h>

#include <string>

#include "core/display.h"
#include "support/scratch.h"

namespace dax {
namespace {

struct Outputs {
  int w = -1, h = -1, sidebar = -1, statusbar = -1, lang = 0;
  std::string out;  // standard output
};

// Runs a start-up file of this text (no file at all when text is null) with the outputs preset
// to -1 and the view at 800 x 500.
Outputs run_script(const char* text) {
  ScratchDir dir;
  std::string path = text ? dir.file("dax-view.lua", text) : dir / "missing.lua";
  width = 800, height = 500;
  glob_lang = 0;
  Outputs o;
  testing::internal::CaptureStdout();
  load_lua(path.c_str(), &o.w, &o.h, &o.sidebar, &o.statusbar);
  o.out = testing::internal::GetCapturedStdout();
  o.lang = glob_lang;
  return o;
}

TEST(StartFile, FailuresLeaveEveryDefault) {
  const char* failing[] = {
      nullptr,                                     // no file
      "width = 1000 height = ",                    // syntax error
      "width = 1000 language = 'deu' error('x')",  // values set before a run-time error
      "width = 1000 setmetatable(_G, {__index = function() error('no') end})",  // failing read
  };
  for (const char* text : failing) {
    Outputs o = run_script(text);
    SCOPED_TRACE(text ? text : "(no file)");
    EXPECT_EQ(o.out, "file not found\n");
    EXPECT_EQ(o.w, -1);
    EXPECT_EQ(o.h, -1);
    EXPECT_EQ(o.sidebar, -1);
    EXPECT_EQ(o.statusbar, -1);
    EXPECT_EQ(o.lang, 0);
  }
}

TEST(StartFile, ValuesAreTruncatedNumbers) {
  struct Row {
    const char* script;
    int w, h, sidebar, statusbar;
  } rows[] = {
      {"width = 1024 height = 700 sidebar = 1 statusbar = 0", 1024, 700, 1, 0},
      {"width = '1024' height = ' 0x20 '", 1024, 32, -1, -1},  // strings Lua takes as numbers
      {"width = 1024.9 height = -3.7", 1024, -3, -1, -1},
      {"width = true height = 'tall' sidebar = {} statusbar = print", -1, -1, -1, -1},
      // Numbers no int can hold are ignored rather than converted.
      {"width = 1e20 height = -1e20 sidebar = 0/0 statusbar = math.huge", -1, -1, -1, -1},
      {"width = 2147483647.5 height = -2147483648.9", 2147483647, -2147483648, -1, -1},
  };
  for (const Row& r : rows) {
    Outputs o = run_script(r.script);
    SCOPED_TRACE(r.script);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.w, r.w);
    EXPECT_EQ(o.h, r.h);
    EXPECT_EQ(o.sidebar, r.sidebar);
    EXPECT_EQ(o.statusbar, r.statusbar);
  }
}

TEST(StartFile, LanguageIgnoresTheCaseOfAToZ) {
  struct Row {
    const char* script;
    int lang;
  } rows[] = {
      {"language = 'DeU'", 1},  {"language = 'fra'", 2},    {"language = 'ITA'", 3},
      {"language = 'chi'", 4},  {"language = 'aRa'", 5},    {"language = 'de'", 0},
      {"language = 'deut'", 0}, {"language = 'deu\\0'", 0}, {"language = 42", 0},
      {"language = {}", 0},
  };
  for (const Row& r : rows) EXPECT_EQ(run_script(r.script).lang, r.lang) << r.script;
  // Another value leaves an earlier code as it was.
  glob_lang = 2;
  int w = -1, h = -1, s = -1, b = -1;
  ScratchDir dir;
  testing::internal::CaptureStdout();
  load_lua(dir.file("a.lua", "language = 'xx'").c_str(), &w, &h, &s, &b);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(glob_lang, 2);
  glob_lang = 0;
}

TEST(StartFile, HostFunctionsAndLibraries) {
  // getvar sees the computed default view size; a name that is not a string gives 0.
  Outputs o = run_script(
      "width = getvar('xres') height = getvar('yres')"
      " sidebar = getvar('other') + getvar() + getvar(5) + getvar({}) + mysin(0) + mysin('x')"
      " statusbar = math.floor(mysin(math.pi / 2) * 100 + 0.5)");
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.w, 800);
  EXPECT_EQ(o.h, 500);
  EXPECT_EQ(o.sidebar, 0);
  EXPECT_EQ(o.statusbar, 100);
  // bit32 is LuaBitOp: exactly its twelve functions (Lua's own bit32 has extract, replace...).
  o = run_script(
      "local names = {} for k in pairs(bit32) do names[#names + 1] = k end table.sort(names)"
      " assert(table.concat(names, ' ') == 'arshift band bnot bor bswap bxor lshift rol ror"
      " rshift tobit tohex')"
      " assert(bit32.band(12, 10) == 8 and bit32.tohex(255) == '000000ff')"
      " assert(bit32.tobit(0xffffffff) == -1)"
      " assert(coroutine and table and io and os and string and math and utf8 and debug"
      " and package)"
      " width = 1");
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.w, 1);
}

TEST(StartFile, PrintBeforeTheConsoleGoesToStandardOutput) {
  Outputs o = run_script("print(1, 'a', nil, 2.5) io.write('w', 3) width = 90");
  EXPECT_EQ(o.out, "1\ta\tnil\t2.5\nw\t3\n");
  EXPECT_EQ(o.w, 90);
}

}  // namespace
}  // namespace dax
