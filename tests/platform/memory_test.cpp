#include "platform/memory.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace dax {
namespace {

constexpr uint64_t kMiB = uint64_t(1) << 20;

struct Override {
  explicit Override(int64_t v) { memory_available_override = v; }
  ~Override() { memory_available_override = -1; }
};

long minor_faults() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

// Runs f in a child process; its result (0..255) is the child's exit code.
int in_child(int (*f)()) {
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) _exit(f());
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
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

TEST(Memory, AvailableIsBelowPhysicalMemoryAndFollowsTheLimits) {
  const uint64_t phys =
      static_cast<uint64_t>(sysconf(_SC_PHYS_PAGES)) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  const uint64_t free_now = memory_available();
  EXPECT_GT(free_now, 0u);
  EXPECT_LT(free_now, phys);

  // An address-space limit 300 MB above what is mapped leaves at most 300 MB.
  EXPECT_EQ(in_child([] {
              rlimit rl;
              rl.rlim_cur = rl.rlim_max = vm_bytes() + 300 * kMiB;
              if (setrlimit(RLIMIT_AS, &rl) != 0) return 2;
              return memory_available() <= 300 * kMiB ? 0 : 1;
            }),
            0);
  // So does a data limit.
  EXPECT_EQ(in_child([] {
              rlimit rl;
              rl.rlim_cur = rl.rlim_max = 200 * kMiB;
              if (setrlimit(RLIMIT_DATA, &rl) != 0) return 2;
              return memory_available() <= 200 * kMiB ? 0 : 1;
            }),
            0);

  Override o(5 * kMiB);
  EXPECT_EQ(memory_available(), 5 * kMiB);
  EXPECT_EQ(memory_fits(5 * kMiB), 1);
  EXPECT_EQ(memory_fits(5 * kMiB + 1), 0);
  EXPECT_EQ(mega_bytes(5 * kMiB + 1), 6u);
}

TEST(Memory, BlocksThatDoNotFitAreRefused) {
  Override o(64 * kMiB);
  big_trim();
  EXPECT_EQ(big_alloc(65 * kMiB), nullptr);
  void* p = big_alloc(32 * kMiB);
  ASSERT_NE(p, nullptr);
  big_free(p);
  big_trim();
}

TEST(Memory, BlocksAreUsableAlignedAndKeptForTheNextRequest) {
  big_trim();
  for (uint64_t bytes : {uint64_t(0), uint64_t(100), 3 * kMiB + 5}) {
    SCOPED_TRACE(bytes);
    unsigned char* p = static_cast<unsigned char*>(big_alloc(bytes));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
    EXPECT_GE(big_size(p), bytes);
    memset(p, 0xab, bytes);
    big_free(p);
  }

  unsigned char* a = static_cast<unsigned char*>(big_alloc(8 * kMiB));
  ASSERT_NE(a, nullptr);
  memset(a, 0x5a, 8 * kMiB);
  big_free(a);
  // A block of a size that fits comes back; big_calloc clears it.
  unsigned char* b = static_cast<unsigned char*>(big_calloc(7 * kMiB));
  EXPECT_EQ(b, a);
  bool zero = true;
  for (uint64_t i = 0; i < 7 * kMiB; i += 4093) zero &= b[i] == 0;
  EXPECT_TRUE(zero);
  // Working space that is only taken from kept blocks.
  EXPECT_EQ(big_alloc_kept(6 * kMiB), nullptr);
  // One far smaller does not take the large block.
  unsigned char* c = static_cast<unsigned char*>(big_alloc(2 * kMiB));
  EXPECT_NE(c, a);
  big_free(c);
  big_free(b);
  EXPECT_EQ(big_alloc_kept(6 * kMiB), a);
  big_free(a);
  big_trim();
  big_free(nullptr);
}

TEST(Memory, NewBlocksArriveWithTheirPagesInPlace) {
  big_trim();
  const uint64_t bytes = 64 * kMiB;
  const long pages = static_cast<long>(bytes / static_cast<uint64_t>(sysconf(_SC_PAGESIZE)));
  unsigned char* p = static_cast<unsigned char*>(big_alloc(bytes));
  ASSERT_NE(p, nullptr);
  const long before = minor_faults();
  for (uint64_t i = 0; i < bytes; i += 4096) p[i] = 1;
  const long faults = minor_faults() - before;
  big_free(p);
  big_trim();
  // Page by page this is one fault a page; in place, next to none.
  EXPECT_LT(faults, pages / 4);
}

TEST(Memory, PrefaultBringsInAHeapBlockAndKeepsItsBytes) {
  const uint64_t bytes = 24 * kMiB + 123;
  unsigned char* p = static_cast<unsigned char*>(malloc(bytes));
  ASSERT_NE(p, nullptr);
  for (uint64_t i = 0; i < bytes; i += 4093) p[i] = static_cast<unsigned char>(i * 7);
  // An unaligned start: the whole pages inside are brought in, the bytes stay.
  big_prefault(p + 1, bytes - 1);
  for (uint64_t i = 0; i < bytes; i += 4093) ASSERT_EQ(p[i], static_cast<unsigned char>(i * 7));
  free(p);
  unsigned char* q = static_cast<unsigned char*>(malloc(bytes));
  ASSERT_NE(q, nullptr);
  big_prefault(q, bytes);
  const long before = minor_faults();
  for (uint64_t i = 0; i < bytes; i += 4096) q[i] = 1;
  EXPECT_LT(minor_faults() - before, static_cast<long>(bytes / 4096 / 4));
  free(q);
  // Nothing, or less than a page: nothing happens.
  big_prefault(nullptr, bytes);
  unsigned char small[100] = {9};
  big_prefault(small, sizeof small);
  EXPECT_EQ(small[0], 9);
}

}  // namespace
}  // namespace dax
