// A library opened on first need that cannot be loaded: its reader shows the error screen naming
// it, and the library loads again once it is there.
#include <gtest/gtest.h>

#include <string>

#include "core/image.h"
#include "model_io/drawing/cairo_lib.h"
#include "model_io/drawing/gs_lib.h"
#include "platform/desktop.h"
#include "platform/gio_lib.h"
#include "raster/jxl_lib.h"
#include "support/reader_check.h"

namespace dax {
namespace {

constexpr const char* kMissing = "libdax-missing.so.0";

// Points lib at a library that is not there until the end of the scope.
struct Missing {
  LazyLib& lib;
  const char* kept;
  explicit Missing(LazyLib& l) : lib(l), kept(l.soname) {
    lib.soname = kMissing;
    lib.state = 0;
  }
  ~Missing() {
    lib.soname = kept;
    lib.state = 0;
  }
};

TEST(LazyLibs, ReaderWithoutItsLibraryShowsTheNamedError) {
  const std::string svg =
      "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'>"
      "<rect width='20' height='10' fill='red'/></svg>";
  struct Case {
    LazyLib* lib;
    const char* name;
    std::string bytes;
    std::string screen;
  } cases[] = {
      {&jxl_lib, "a.jxl", std::string("\xff\x0a\xff\x07\x08\x83\x04\x0c", 8),
       std::string("Error: cannot load ") + kMissing + "\n"},
      {&jxl_threads_lib, "a.jxl", std::string("\xff\x0a\xff\x07\x08\x83\x04\x0c", 8),
       std::string("Error: cannot load ") + kMissing + "\n"},
      {&gs_lib, "a.ps", "%!PS\nshowpage\n", std::string("ERROR: cannot load ") + kMissing},
      {&cairo_lib, "a.svg", svg, std::string("svg: cannot load ") + kMissing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + std::string(" ") + c.lib->soname);
    const std::string path = place_file(c.name, c.bytes);
    {
      Missing gone(*c.lib);
      open_as_viewer(path);
      expect_error_screen(c.screen.c_str());
    }
    // Once it is there again it loads.
    EXPECT_TRUE(lazy_load(*c.lib)) << c.lib->why;
  }
}

TEST(LazyLibs, TrashWithoutGioNamesIt) {
  const std::string path = place_file("t.txt", "x");
  std::string why;
  {
    Missing gone(gio_lib);
    EXPECT_EQ(trash_file(path.c_str(), &why), -1);
    EXPECT_EQ(why, std::string("cannot load ") + kMissing);
  }
  EXPECT_TRUE(gio_available(&why)) << why;
}

}  // namespace
}  // namespace dax
