// Hostile TIFF files made from small real ones by changing one directory value: each is refused
// with its message, in a child process whose address space may grow by at most 1 GB.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdint.h>

#include <string>

#include "core/image.h"
#include "core/load_result.h"
#include "platform/memory.h"
#include "raster/reader_fixture.h"
#include "raster/tiff.h"
#include "support/reader_check.h"
#include "support/tools.h"

namespace dax {
namespace {

using namespace testreader;

// Sets the first value of tag in the first directory of a classic TIFF (a SHORT or LONG in the
// value field); false when the tag is not there.
bool set_tag(Bytes& b, unsigned tag, uint32_t value) {
  const bool mm = b[0] == 'M';
  auto get = [&](size_t p, int n) {
    uint32_t v = 0;
    for (int k = 0; k < n; k++) v |= uint32_t(b[p + k]) << (mm ? 8 * (n - 1 - k) : 8 * k);
    return v;
  };
  auto put = [&](size_t p, uint32_t v, int n) {
    for (int k = 0; k < n; k++)
      b[p + k] = static_cast<unsigned char>(v >> (mm ? 8 * (n - 1 - k) : 8 * k));
  };
  const size_t ifd = get(4, 4), n = get(ifd, 2);
  for (size_t k = 0; k < n; k++) {
    const size_t e = ifd + 2 + 12 * k;
    if (get(e, 2) != tag) continue;
    put(e + 8, value, get(e + 2, 2) == 3 ? 2 : 4);
    return true;
  }
  return false;
}

// Address-space pages in use now.
uint64_t vm_bytes() {
  FILE* f = fopen("/proc/self/statm", "r");
  unsigned long long pages = 0;
  if (f) {
    if (fscanf(f, "%llu", &pages) != 1) pages = 0;
    fclose(f);
  }
  return pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// Reads the file as page 1 in a child whose memory guard gives it 1 GB and whose address space
// may grow by as much (what libtiff takes past the guard), for at most 60 s. The child's exit
// status: the reader's result, 99 when the error screen does not show message, -1 when it was
// stopped or crashed.
int read_bounded(const Bytes& file, const std::string& message) {
  hold(file, "hostile.tif");
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    memory_available_override = int64_t(1) << 30;
    rlimit rl;
    rl.rlim_cur = rl.rlim_max = vm_bytes() + (uint64_t(1) << 30);
    if (setrlimit(RLIMIT_AS, &rl) != 0) _exit(100);
    alarm(60);
    const int result = load_tif(1);
    expect_error_screen(message.c_str());
    _exit(::testing::Test::HasFailure() ? 99 : result & 0x7F);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

TEST(TiffHostile, ClaimsTheDataCannotFillAreRefusedWithinBounds) {
  DAX_NEED_TOOLS("convert");
  tools::Scratch dir;
  const std::string grey8 = dir / "grey8.tif", rgb16 = dir / "rgb16.tif";
  // PackBits of 8 bits goes to libtiff, of 16 bits to the reader's own decoder.
  ASSERT_EQ(tools::sh("convert -size 640x480 gradient: -depth 8 -compress RLE " + grey8), "");
  ASSERT_EQ(tools::sh("convert -size 64x48 gradient:red-blue -depth 16 -compress RLE " + rgb16),
            "");
  const struct {
    std::string file;
    unsigned tag;
    uint32_t value;
    int result;
    std::string message;
  } cases[] = {
      {grey8, 277, 65535, load_failed, "unsupported samples per pixel: 65535"},
      {rgb16, 277, 65535, load_failed, "unsupported samples per pixel: 65535"},
      {rgb16, 277, 0, load_failed, "unsupported samples per pixel: 0"},
      // 60 samples a pixel are shown (the first of them), but one strip of 480 rows would take
      // 18 MB, and PackBits makes at most 64 bytes of a byte.
      {grey8, 277, 60, load_loaded, "tiff strip too large for its data: 18432000 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    Bytes b = slurp(c.file);
    ASSERT_TRUE(set_tag(b, c.tag, c.value));
    EXPECT_EQ(read_bounded(b, c.message), c.result);
  }
}

}  // namespace
}  // namespace dax
