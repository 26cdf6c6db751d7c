#include "platform/memory.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#include <vector>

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

// Whole pages of [p, p + bytes) that are not in memory.
uint64_t pages_missing(const void* p, uint64_t bytes) {
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t from = (reinterpret_cast<uintptr_t>(p) + page - 1) / page * page;
  const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + bytes) / page * page;
  if (to <= from) return 0;
  std::vector<unsigned char> in((to - from) / page);
  if (mincore(reinterpret_cast<void*>(from), to - from, in.data()) != 0) return in.size();
  uint64_t missing = 0;
  for (unsigned char v : in) missing += (v & 1) ? 0 : 1;
  return missing;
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

// Blocks of big_alloc_lazy come without their pages; threads that take pieces from a queue bring
// both of its ranges in whole (an unaligned start and an odd length included) and keep the bytes
// already written.
TEST(Memory, LazyBlocksAreBroughtInByTheQueue) {
  big_trim();
  const uint64_t a_bytes = 13 * kMiB + 123, b_bytes = 9 * kMiB + 5;
  unsigned char* a = static_cast<unsigned char*>(big_alloc_lazy(a_bytes));
  unsigned char* b = static_cast<unsigned char*>(big_alloc_lazy(b_bytes));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  a[1] = 5, b[b_bytes - 1] = 6;
  EXPECT_GT(pages_missing(a, a_bytes), 0u);
  PrefaultQueue q;
  q.start[0] = a + 1, q.bytes[0] = a_bytes - 1;
  q.start[1] = b, q.bytes[1] = b_bytes;
  std::vector<std::thread> threads;
  for (int k = 0; k < 3; k++) threads.emplace_back([&q] { prefault_pieces(q); });
  prefault_pieces(q);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(a[1], 5);
  EXPECT_EQ(b[b_bytes - 1], 6);
  // Every whole page of both ranges is in place now.
  EXPECT_EQ(pages_missing(a + 1, a_bytes - 1), 0u);
  EXPECT_EQ(pages_missing(b, b_bytes), 0u);
  big_free(a);
  big_free(b);
  big_trim();
}

}  // namespace
}  // namespace dax
