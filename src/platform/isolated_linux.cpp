#include "platform/isolated.h"

#include <errno.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/platform.h"

namespace dax {
namespace {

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

}  // namespace

int run_isolated(int (*work)(void* arg), void* arg, std::string* out, int limit_ms,
                 size_t max_bytes) {
  out->clear();
  PrivateTemp temp;
  if (temp.path.empty()) return isolated_no_child;
  int fds[2];
  if (pipe(fds) != 0) return isolated_no_child;
  fflush(nullptr);  // nothing buffered may be written twice
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]), close(fds[1]);
    return isolated_no_child;
  }
  if (pid == 0) {
    close(fds[0]);
    if (dup2(fds[1], 1) < 0) _exit(127);
    close(fds[1]);
    for (const char* name : {"TMPDIR", "TEMP", "TMP"}) setenv(name, temp.path.c_str(), 1);
    int status = work(arg);
    fflush(nullptr);
    _exit(status & 255);
  }
  close(fds[1]);
  int result = 0;
  const long long end = now_msec() + limit_ms;
  char chunk[65536];
  for (;;) {
    long long left = end - now_msec();
    if (left <= 0) {
      result = isolated_time_out;
      break;
    }
    pollfd p = {fds[0], POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(left < 1000 ? left : 1000));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    ssize_t n = read(fds[0], chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the child closed its output
    if (out->size() + static_cast<size_t>(n) > max_bytes) {
      result = isolated_too_much;
      break;
    }
    out->append(chunk, static_cast<size_t>(n));
  }
  close(fds[0]);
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

}  // namespace dax
