// Libraries opened on first need: the platform calls (system libraries by soname, the program's
// own modules by file name), and a table of functions looked up once, with the error texts that
// name what is missing.
#include "platform/lazy_lib.h"

#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace dax {
namespace {

TEST(LibOpen, OpensByItsNameAndFindsFunctions) {
  std::string why;
  void* lib = lib_open("libm.so.6", &why);
  ASSERT_NE(lib, nullptr) << why;
  using Cos = double (*)(double);
  Cos f = reinterpret_cast<Cos>(lib_symbol(lib, "cos", &why));
  ASSERT_NE(f, nullptr) << why;
  EXPECT_EQ(f(0.5), cos(0.5));

  EXPECT_EQ(lib_symbol(lib, "dax_no_such_function", &why), nullptr);
  EXPECT_EQ(why, "dax_no_such_function missing");
  EXPECT_EQ(lib_open("libdax-no-such.so.1", &why), nullptr);
  EXPECT_EQ(why, "cannot load libdax-no-such.so.1");
  EXPECT_EQ(open_module_entry("dax_no_such_module.so", "entry", &why), nullptr);
  EXPECT_EQ(why, "cannot load dax_no_such_module.so");
  // A module that is there but lacks the entry counts as missing.
  EXPECT_EQ(open_module_entry("dax_e57xml.so", "dax_no_such_entry", &why), nullptr);
  EXPECT_EQ(why, "cannot load dax_e57xml.so");
  EXPECT_NE(open_module_entry("dax_e57xml.so", "dax_e57xml_module", nullptr), nullptr);
  EXPECT_EQ(lib_open(nullptr, nullptr), nullptr);
  EXPECT_EQ(lib_symbol(nullptr, "cos", nullptr), nullptr);
}

TEST(LazyLib, LoadsOnceAndNamesWhatIsMissing) {
  const char* const good[] = {"cos", "sin"};
  const char* const one_missing[] = {"cos", "dax_no_such_function"};
  struct Case {
    const char* soname;
    const char* const* names;
    bool ok;
    const char* why;
  } cases[] = {
      {"libm.so.6", good, true, ""},
      {"libdax-no-such.so.1", good, false, "cannot load libdax-no-such.so.1"},
      {"libm.so.6", one_missing, false, "libm.so.6: dax_no_such_function missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.soname);
    void* fns[2] = {};
    LazyLib lib{c.soname, c.names, 2, fns};
    // Many first users at once: one load, one answer for all.
    std::vector<std::thread> users;
    std::vector<int> answers(8, -1);
    for (int k = 0; k < 8; k++) users.emplace_back([&, k] { answers[k] = lazy_load(lib); });
    for (std::thread& t : users) t.join();
    for (int a : answers) EXPECT_EQ(a, c.ok);
    EXPECT_EQ(lib.state.load(), c.ok ? 1 : -1);
    EXPECT_EQ(lib.why, c.why);
    if (c.ok) {
      EXPECT_EQ(reinterpret_cast<double (*)(double)>(lazy_fn(lib, 1))(0.25), sin(0.25));
    } else {
      EXPECT_EQ(lazy_fn(lib, 0), nullptr);
    }
  }
}

}  // namespace
}  // namespace dax
