// PostScript files: the program runs in the interpreter's own process with -dSAFER, the page is
// summed up in one console line, the view is the empty 2-D scene; programs that touch files or
// never end cannot harm the viewer.
#include "model_io/drawing/ps.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/content.h"
#include "core/image.h"
#include "core/load_result.h"
#include "platform/isolated.h"
#include "support/reader_check.h"
#include "support/tools.h"

namespace dax {
namespace {

struct PsTest : ::testing::Test {
  void TearDown() override {
    ps_time_limit_ms = 10000;
    ps_memory_limit_mb = 512;
    ps_interpreter = ps_run_ghostscript;
  }
  // Opens the program as the viewer does; returns the console.
  std::string open(const std::string& program, ProbeResult* r = nullptr) {
    std::string path = place_file("p.ps", program);
    testing::internal::CaptureStdout();
    ProbeResult got = open_as_viewer(path);
    std::string console = testing::internal::GetCapturedStdout();
    if (r) *r = got;
    return console;
  }
};

TEST_F(PsTest, ProgramRunsOntoAPageTheViewDoesNotShow) {
  ProbeResult r;
  std::string console = open("%!PS\n0 0 1 setrgbcolor 100 100 200 150 rectfill showpage\n", &r);
  EXPECT_EQ(r.display_error, 0);
  EXPECT_EQ(r.kind, kind_ps);
  EXPECT_EQ(content, kind_ps);
  EXPECT_NE(console.find("OpenPsfile \ncalling xpost_create() ...\n"), std::string::npos);
  EXPECT_NE(console.find("executed program. xpost_run returned zero\n"), std::string::npos)
      << console;
  EXPECT_NE(console.find("page 792 x 612: 30000 pixels drawn\n"), std::string::npos) << console;
  // One summary line, not a line per pixel.
  EXPECT_LT(console.size(), 1000u);

  // A page shown blank, and none shown at all; an error in the program is reported, not fatal.
  console = open("showpage\n");
  EXPECT_NE(console.find("returned zero\npage 792 x 612: 0 pixels drawn\n"), std::string::npos)
      << console;
  console = open("%!PS\n");
  EXPECT_NE(console.find("returned zero\npage 792 x 612: none shown\n"), std::string::npos)
      << console;
  console = open("%!PS\n1 0 div\n", &r);
  EXPECT_NE(console.find("xpost_run returned error\n"), std::string::npos) << console;
  EXPECT_EQ(r.display_error, 0);
}

TEST_F(PsTest, ProgramsCannotTouchFiles) {
  // Files in the system's temporary folder too, which the interpreter itself may use.
  std::string keep = place_file("keep.txt", "precious");
  std::string made = test_scratch() / "made.txt";
  ASSERT_EQ(keep.compare(0, 5, "/tmp/"), 0);
  open("%!PS\n(" + made + ") (w) file dup (x) writestring closefile\n(" + keep + ") deletefile\n(" +
       keep + ") (" + made + ") renamefile\n");
  EXPECT_EQ(tools::slurp(keep), "precious");
  EXPECT_NE(access(made.c_str(), F_OK), 0);
  // Reading files the program was not given is refused as well.
  std::string console = open("%!PS\n(/etc/passwd) (r) file 100 string readstring pop print\n");
  EXPECT_EQ(console.find("root:"), std::string::npos);
}

TEST_F(PsTest, EndlessProgramsAreEndedAndSaySo) {
  ps_time_limit_ms = 1500;
  std::string console = open("%!PS\n{} loop\n");
  EXPECT_NE(console.find("xpost_run returned time limit\n"), std::string::npos) << console;
  expect_error_screen("PostScript program stopped:\nit ran past the time limit of 2 s");
  // A program that prints without end: the first lines of its output, then one line with the
  // count of the rest.
  testing::internal::CaptureStderr();
  console = open("%!PS\n{ (x) = } loop\n");
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_NE(console.find("xpost_run returned time limit\n"), std::string::npos) << console;
  std::string first;
  for (int i = 0; i < 20; i++) first += "x\n";
  EXPECT_EQ(errors.compare(0, first.size(), first), 0) << errors.substr(0, 200);
  EXPECT_EQ(errors.compare(first.size(), 1, "("), 0) << errors.substr(0, 200);
  EXPECT_LT(errors.size(), 200u) << errors.substr(0, 200);
  EXPECT_NE(errors.find(" more lines of output not shown)\n"), std::string::npos) << errors;
  // Standard output past the cap is read and dropped: the child runs on to its own end.
  std::string out;
  int r = run_isolated(
      [](void*) {
        for (int i = 0; i < 100000; i++)
          if (write(1, "xxxxxxxx", 8) < 0) return 1;
        return 7;
      },
      nullptr, &out, 5000, 1 << 16);
  EXPECT_EQ(r, 7);
  EXPECT_EQ(out, std::string(1 << 16, 'x'));
  r = run_isolated(
      [](void*) {
        for (;;)
          if (write(1, "xxxxxxxx", 8) < 0) return 1;
      },
      nullptr, &out, 500, 1 << 16);
  EXPECT_EQ(r, isolated_time_out);
  EXPECT_EQ(out.size(), 1u << 16);
}

// Programs that take memory without end are stopped at the limit, long before the time limit, and
// the error screen says so: big blocks and a chain of small strings alike.
TEST_F(PsTest, ProgramsThatGrowWithoutEndAreStoppedAtTheMemoryLimit) {
  ps_memory_limit_mb = 64;
  ps_time_limit_ms = 60000;
  for (const char* program :
       {"%!PS\n{1000000 array} loop\n", "%!PS\n/a [] def {/a [a 100 string] def} loop\n"}) {
    SCOPED_TRACE(program);
    testing::internal::CaptureStderr();  // the interpreter's report of the error
    std::string console = open(program);
    testing::internal::GetCapturedStderr();
    EXPECT_NE(console.find("xpost_run returned memory limit\n"), std::string::npos) << console;
    expect_error_screen("PostScript program stopped:\nit ran past the memory limit of 64 MB");
  }
  // A program within the limit runs as before.
  std::string console = open("%!PS\n/a 20 dict def 1 1 100 { a exch 10000 string put } for\n");
  EXPECT_NE(console.find("xpost_run returned zero\n"), std::string::npos) << console;
}

// The bound of a child counts from what it holds when the bound is set: memory it shares with the
// parent stays usable, a new request past the bound fails.
TEST(Isolated, ChildMemoryIsBoundedFromWhatItHolds) {
  std::vector<char> held(size_t(80) << 20, 1);  // more than the bound, made before
  std::string out;
  int r = run_isolated(
      [](void* arg) {
        std::vector<char>& shared = *static_cast<std::vector<char>*>(arg);
        if (!bound_child_memory(size_t(32) << 20)) return 1;
        for (size_t i = 0; i < shared.size(); i += 4096)
          shared[i] = 2;  // still the child's to write
        char* volatile big = static_cast<char*>(malloc(size_t(128) << 20));
        if (big) return 2;
        std::vector<char> small(size_t(8) << 20, 3);
        return small[12345] == 3 ? 0 : 3;
      },
      &held, &out, 20000, 1024);
  EXPECT_EQ(r, 0);
  char* volatile big = static_cast<char*>(malloc(size_t(256) << 20));  // the parent is not bound
  EXPECT_NE(big, nullptr);
  free(big);
}

// A manual page typeset by groff runs over several pages: the first is summed up, the rest are
// dropped, and the run is no error.
TEST_F(PsTest, MultiPageDocumentsShowTheirFirstPage) {
  if (system("groff -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "no groff";
  std::string man = ".TH DAX 1\n.SH NAME\ndax \\- words\n.SH DESCRIPTION\n";
  for (int i = 0; i < 200; i++) man += ".PP\nParagraph " + std::to_string(i) + " of a long page.\n";
  const std::string src = place_file("dax.1", man);
  const std::string ps = test_scratch().path + "/dax.ps";
  ASSERT_EQ(system(("groff -Tps -man " + src + " > " + ps).c_str()), 0);
  const std::string program = tools::slurp(ps);
  ASSERT_NE(program.find("%%Page: 3"), std::string::npos);  // three pages at least
  ProbeResult r;
  const std::string console = open(program, &r);
  EXPECT_NE(console.find("xpost_run returned zero\npage 792 x 612: "), std::string::npos)
      << console;
  EXPECT_EQ(console.find("none shown"), std::string::npos) << console;
  EXPECT_EQ(console.find(": 0 pixels drawn"), std::string::npos) << console;
  EXPECT_EQ(r.display_error, 0);
}

TEST_F(PsTest, NoInterpreterShowsTheErrorScreen) {
  ps_interpreter = [](std::string*) { return static_cast<int>(ps_no_context); };
  std::string console = open("%!PS\nshowpage\n");
  EXPECT_NE(console.find("ERROR: unable to create interpreter context\n"), std::string::npos);
  expect_error_screen("ERROR: unable to create interpreter context");
}

TEST_F(PsTest, DamagedProgramsEnd) {
  ps_time_limit_ms = 3000;
  DamageOptions opt;
  opt.every_prefix_up_to = 0;
  opt.sampled_prefixes = 6;
  opt.changed_copies = 6;
  testing::internal::CaptureStdout();
  expect_survives_damage(place_file("d.ps",
                                    "%!PS\n/s 10 def 0 1 5 { s mul 10 moveto (abc) show } for\n"
                                    "[1 2 3] { pop } forall showpage\n"),
                         {load_loaded}, opt);
  testing::internal::GetCapturedStdout();
}

}  // namespace
}  // namespace dax
