#include "platform/platform.h"

#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <system_error>
#include <thread>
#include <vector>

namespace dax {

long long now_msec() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void sleep_msec(int ms) {
  if (ms <= 0) return;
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

void split_work(int n, const std::function<void(int)>& part) {
  if (n < 1) n = 1;
  std::vector<std::thread> threads;
  threads.reserve(static_cast<size_t>(n));
  for (int k = 1; k < n; k++) {
    try {
      threads.emplace_back(part, k);
    } catch (const std::system_error&) {
      part(k);  // no thread to be had: this part runs here
    }
  }
  part(0);
  for (auto& t : threads) t.join();
}

}  // namespace dax
