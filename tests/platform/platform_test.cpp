/*
 * Tests split_work, the threads_refused switch and small system helpers. split_work must run each
 * part exactly once with part 0 on the caller. When thread starts are refused, it must run the
 * parts in order on the caller and count the refusals in thread_refusals. The clock, sleep,
 * executable path and environment calls get simple bounds checks.
 */
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace dax {
namespace {

TEST(SplitWork, RunsEveryPartOnceWithPartZeroOnTheCaller) {
  for (int n : {-3, 0, 1, 2, 8, 40}) {
    // Counts below 1 still run a single part, so the expected count is clamped the same way.
    int parts = n < 1 ? 1 : n;
    // Atomic counters, because parts running on other threads may increment at the same time.
    std::vector<std::atomic<int>> runs(static_cast<size_t>(parts));
    std::thread::id part0_thread;
    split_work(n, [&](int k) {
      runs[static_cast<size_t>(k)]++;
      if (k == 0) part0_thread = std::this_thread::get_id();
    });
    for (int k = 0; k < parts; k++) EXPECT_EQ(runs[static_cast<size_t>(k)], 1) << n << " " << k;
    EXPECT_EQ(part0_thread, std::this_thread::get_id());
  }
}

// With every thread start refused, part 0 runs first and the others after it, in order, all on
// the calling thread: a part that takes what the others make can finish the work alone.
TEST(SplitWork, RefusedPartsRunAfterPartZeroOnTheCaller) {
  threads_refused = 1;
  const int refused_before = thread_refusals;
  std::vector<int> order;
  bool all_here = true;
  const std::thread::id caller = std::this_thread::get_id();
  split_work(5, [&](int k) {
    order.push_back(k);
    all_here = all_here && std::this_thread::get_id() == caller;
  });
  std::thread t;
  EXPECT_FALSE(start_thread(&t, [] {}));
  EXPECT_FALSE(library_threads_allowed());
  // Cleared right after the refused calls, so the start_thread at the end and any later test run
  // with threads allowed.
  threads_refused = 0;
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(all_here);
  EXPECT_EQ(thread_refusals - refused_before, 5);
  ASSERT_TRUE(start_thread(&t, [] {}));
  t.join();
  EXPECT_TRUE(library_threads_allowed());
}

TEST(SplitWork, PartsWriteDisjointRanges) {
  std::vector<int> out(1000, 0);
  split_work(4, [&](int k) {
    for (int i = k * 250; i < (k + 1) * 250; i++) out[static_cast<size_t>(i)] = k + 1;
  });
  for (int i = 0; i < 1000; i++) EXPECT_EQ(out[static_cast<size_t>(i)], i / 250 + 1);
}

TEST(Clock, IsMonotonicMillisecondsAndSleepWaits) {
  long long a = now_msec();
  sleep_msec(30);
  long long b = now_msec();
  // 29 rather than 30 leaves room for the millisecond rounding of the two readings.
  EXPECT_GE(b - a, 29);
  EXPECT_LT(b - a, 2000);
  sleep_msec(0);
  sleep_msec(-5);  // nothing
}

TEST(System, ExecutablePathProcessorsAndEnvironment) {
  EXPECT_FALSE(exe_path().empty());
  EXPECT_TRUE(path_exists(exe_path().c_str()));
  EXPECT_FALSE(path_exists("/no/such/path/here"));
  EXPECT_FALSE(path_exists(nullptr));
  EXPECT_GE(online_processors(), 1);
  env_set("DAX_TEST_VARIABLE", "x1");
  ASSERT_NE(env_get("DAX_TEST_VARIABLE"), nullptr);
  EXPECT_STREQ(env_get("DAX_TEST_VARIABLE"), "x1");
}

}  // namespace
}  // namespace dax
