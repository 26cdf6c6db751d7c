#include "platform/isolated.h"

#include <errno.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace dax {
namespace {

// Lines of the child's error output passed on; a program that prints without end would otherwise
// flood the console.
constexpr long long kShownErrorLines = 20;

int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
  remove(path);
  return 0;
}

// The private temporary folder of one child, removed with its contents when it goes.
struct PrivateTemp {
  std::string path;
  PrivateTemp() {
    const char* base = env_get("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/dax-isolated-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (mkdtemp(name.data())) path = name.data();
  }
  ~PrivateTemp() {
    if (!path.empty()) nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
  }
};

// The child's error output, passed on to ours line by line for the first few lines; the rest is
// counted and summed up in one line when the child has gone.
struct ErrorLines {
  PassOn pass_on = nullptr;  // null: straight to our standard error
  long long shown = 0, left_out = 0;
  bool mid_line = false;  // the last line passed on has not ended yet
  void put(const char* p, size_t n) {
    if (pass_on)
      pass_on(p, n);
    else
      fwrite(p, 1, n, stderr);
  }
  void take(const char* p, size_t n) {
    for (size_t i = 0; i < n;) {
      const char* nl = static_cast<const char*>(memchr(p + i, '\n', n - i));
      const size_t end = nl ? static_cast<size_t>(nl - p) + 1 : n;
      if (!mid_line && shown >= kShownErrorLines) {
        left_out += nl != nullptr;
      } else {
        if (!mid_line) shown++;
        put(p + i, end - i);
        mid_line = nl == nullptr;
      }
      i = end;
    }
  }
  void finish() {
    if (mid_line) put("\n", 1);
    if (left_out > 0) {
      char line[80];
      const int n =
          snprintf(line, sizeof line, "(%lld more lines of output not shown)\n", left_out);
      put(line, static_cast<size_t>(n));
    }
    fflush(stderr);
  }
};

}  // namespace

int run_isolated(int (*work)(void* arg), void* arg, std::string* out, int limit_ms,
                 size_t max_bytes, PassOn pass_on) {
  out->clear();
  PrivateTemp temp;
  if (temp.path.empty()) return isolated_no_child;
  int fds[2], errs[2];
  if (pipe(fds) != 0) return isolated_no_child;
  if (pipe(errs) != 0) {
    close(fds[0]), close(fds[1]);
    return isolated_no_child;
  }
  fflush(nullptr);  // nothing buffered may be written twice
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]), close(fds[1]), close(errs[0]), close(errs[1]);
    return isolated_no_child;
  }
  if (pid == 0) {
    close(fds[0]), close(errs[0]);
    if (dup2(fds[1], 1) < 0 || dup2(errs[1], 2) < 0) _exit(127);
    close(fds[1]), close(errs[1]);
    for (const char* name : {"TMPDIR", "TEMP", "TMP"}) setenv(name, temp.path.c_str(), 1);
    int status = work(arg);
    fflush(nullptr);
    _exit(status & 255);
  }
  close(fds[1]), close(errs[1]);
  int result = 0;
  const long long end = now_msec() + limit_ms;
  char chunk[65536];
  ErrorLines errors;
  errors.pass_on = pass_on;
  bool out_open = true, err_open = true;
  while (out_open || err_open) {
    long long left = end - now_msec();
    if (left <= 0) {
      result = isolated_time_out;
      break;
    }
    pollfd p[2] = {{out_open ? fds[0] : -1, POLLIN, 0}, {err_open ? errs[0] : -1, POLLIN, 0}};
    int ready = poll(p, 2, static_cast<int>(left < 1000 ? left : 1000));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    for (int i = 0; i < 2; i++) {
      if (!p[i].revents) continue;
      ssize_t n = read(p[i].fd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {  // the child closed this output
        (i == 0 ? out_open : err_open) = false;
        continue;
      }
      if (i == 1) {
        errors.take(chunk, static_cast<size_t>(n));
      } else if (out->size() < max_bytes) {
        // What follows the first max_bytes is read and dropped: the child runs to its end.
        out->append(chunk, std::min(static_cast<size_t>(n), max_bytes - out->size()));
      }
    }
  }
  close(fds[0]), close(errs[0]);
  errors.finish();
  if (result != 0) kill(pid, SIGKILL);
  // The child has closed its output; it ends within the time left, or is ended.
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid, &status, result != 0 ? 0 : WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return result != 0 ? result : isolated_abnormal;
    if (done == 0) {
      if (now_msec() >= end) {
        kill(pid, SIGKILL);
        result = isolated_time_out;
      } else {
        sleep_msec(5);
      }
    }
  }
  if (result != 0) return result;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return isolated_abnormal;
}

bool bound_child_memory(size_t bytes) {
  // The bound counts private writable memory (heap and anonymous blocks), from what the process
  // maps now: mapped files take none of it, and what a memory checker maps ahead is already there.
  FILE* f = fopen("/proc/self/status", "r");
  if (!f) return false;
  char line[256];
  unsigned long long data_kb = 0;
  bool found = false;
  while (!found && fgets(line, sizeof line, f))
    found = sscanf(line, "VmData: %llu kB", &data_kb) == 1;
  fclose(f);
  if (!found) return false;
  rlimit now;
  if (getrlimit(RLIMIT_DATA, &now) != 0) return false;
  const unsigned long long want = data_kb * 1024 + bytes;
  if (now.rlim_max != RLIM_INFINITY && now.rlim_max < want) return true;  // already tighter
  rlimit bound;
  bound.rlim_cur = bound.rlim_max = static_cast<rlim_t>(want);
  return setrlimit(RLIMIT_DATA, &bound) == 0;
}

}  // namespace dax
