/*
 * Implements the platform services with POSIX calls and keeps the thread gate: start_thread alone
 * checks threads_refused, so split_work runs every refused part on the calling thread. read_at
 * reads at an offset through the stream's descriptor with pread, which leaves the stream's own
 * position alone.
 */
#include "platform/platform.h"

#include <errno.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/file_read.h"

namespace dax {

long long now_msec() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Nanoseconds are cut, not rounded: 2 s and 345678901 ns give 2345.
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void sleep_msec(int ms) {
  if (ms <= 0) return;
  // req holds whole seconds and the leftover nanoseconds: 2500 gives 2 s and 500000000 ns.
  timespec req{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  timespec rem{};
  while (nanosleep(&req, &rem) != 0) req = rem;  // resumed after a signal
}

std::string exe_path() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  buf[n] = 0;  // readlink does not terminate
  return std::string(buf);
}

int online_processors() {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n < 1 ? 1 : static_cast<int>(n);
}

const char* env_get(const char* name) {
  return getenv(name);
}

void env_set(const char* name, const char* value) {
  setenv(name, value, 1);
}

int path_exists(const char* path) {
  return path && access(path, F_OK) == 0 ? 1 : 0;
}

std::atomic<int> threads_refused{0};
std::atomic<int> thread_refusals{0};

bool start_thread(std::thread* t, std::function<void()> fn) {
  if (threads_refused.load()) {
    thread_refusals++;
    return false;
  }
  // std::thread throws system_error when the system refuses a thread, and bad_alloc when its state
  // cannot be allocated; both end as false.
  try {
    *t = std::thread(std::move(fn));
    return true;
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  return false;
}

int library_threads_allowed() {
  return threads_refused.load() ? 0 : 1;
}

void split_work(int n, const std::function<void(int)>& part) {
  if (n < 1) n = 1;
  std::vector<std::thread> threads;
  std::vector<int> here;  // parts that got no thread of their own
  threads.reserve(static_cast<size_t>(n));
  here.reserve(static_cast<size_t>(n));
  for (int k = 1; k < n; k++) {
    std::thread t;
    // The lambda holds part by reference; the joins at the end keep part alive as long as any
    // worker runs.
    if (start_thread(&t, [&part, k] { part(k); }))
      threads.push_back(std::move(t));
    else
      here.push_back(k);
  }
  // Part 0 first: a part that works with others (taking what they make, say) can finish the work
  // alone, while one run before it could wait for it for ever.
  part(0);
  for (int k : here) part(k);
  for (auto& t : threads) t.join();
}

uint64_t read_at(FILE* fp, void* dst, uint64_t bytes, uint64_t offset) {
  const int fd = fileno(fp);
  if (fd < 0) return 0;
  unsigned char* p = static_cast<unsigned char*>(dst);
  uint64_t done = 0;
  while (done < bytes) {
    const uint64_t left = bytes - done;
    const size_t want = left > (1u << 30) ? (1u << 30) : static_cast<size_t>(left);
    const ssize_t got = pread(fd, p + done, want, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    // End of file or an error stops the loop, so the result is the bytes read, which may be fewer
    // than asked.
    if (got <= 0) break;
    done += static_cast<uint64_t>(got);
  }
  return done;
}

}  // namespace dax
