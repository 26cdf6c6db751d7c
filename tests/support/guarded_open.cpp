#include "support/guarded_open.h"

#include <grp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <thread>

#include "app/probe.h"
#include "core/content.h"
#include "core/display.h"
#include "core/image.h"
#include "platform/isolated.h"
#include "platform/memory.h"
#include "platform/platform.h"
#include "support/recorder.h"

namespace dax {
namespace {

long status_kb(const char* key) {
  FILE* f = fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long v = -1;
  size_t n = strlen(key);
  while (fgets(line, sizeof line, f))
    if (strncmp(line, key, n) == 0) v = atol(line + n + 1);
  fclose(f);
  return v;
}

// FNV-1a of n bytes.
unsigned long long hash_of(const void* data, size_t n) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  unsigned long long h = 14695981039346656037ull;
  for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// Leaves this process no further process or thread, as `ulimit -u` does: the limit of one
// process is below what the user already runs. The system does not hold root to it, so root
// becomes nobody first. false when that cannot be had.
bool limit_processes() {
  if (geteuid() == 0) {
    const unsigned nobody = 65534;
    if (setgroups(0, nullptr) != 0 || setresgid(nobody, nobody, nobody) != 0 ||
        setresuid(nobody, nobody, nobody) != 0)
      return false;
  }
  rlimit one{1, 1};
  if (setrlimit(RLIMIT_NPROC, &one) != 0) return false;
  try {
    std::thread t([] {});
    t.join();
    return false;  // the limit is not held
  } catch (const std::system_error&) {
    return true;
  }
}

int open_in_child(void* arg) {
  const GuardedOpen& job = *static_cast<const GuardedOpen*>(arg);
  if (job.both_outputs) {
    // Whole lines from either stream, in the order they were written.
    if (dup2(1, 2) < 0) return 3;
    setvbuf(stdout, nullptr, _IOLBF, 0);
  }
  ScopedRecorder rec;
  if (job.memory_guard >= 0) memory_available_override = job.memory_guard;
  if (job.processors > 0) env_set("NUMBER_OF_PROCESSORS", std::to_string(job.processors).c_str());
  ProbeOptions opt;
  opt.view_w = job.view_w, opt.view_h = job.view_h, opt.file = job.path, opt.page = job.page;
  if (probe_setup(opt.view_w, opt.view_h) != 0) return 3;
  if (job.before_open) job.before_open();
  threads_refused = job.refuse_threads ? 1 : 0;
  if (job.process_limit && !limit_processes()) return kNoProcessLimit;
  // The peak starts from here.
  auto reset_peak = [] {
    FILE* clear = fopen("/proc/self/clear_refs", "w");
    if (clear) fputs("5", clear), fclose(clear);
    return clear != nullptr;
  };
  auto msec = [](const timeval& a, const timeval& b) {
    return (b.tv_sec - a.tv_sec) * 1000L + (b.tv_usec - a.tv_usec) / 1000L;
  };
  bool cleared = reset_peak();
  long base = status_kb("VmRSS:");
  timeval t0, t1;
  gettimeofday(&t0, nullptr);
  ProbeResult res;
  probe_open(opt, &res, nullptr);
  gettimeofday(&t1, nullptr);
  const long peak = cleared && base >= 0 ? status_kb("VmHWM:") - base : -1;
  long then_peak = -1, then_ms = 0;
  if (job.then) {
    cleared = reset_peak();
    base = status_kb("VmRSS:");
    timeval t2, t3;
    gettimeofday(&t2, nullptr);
    job.then();
    gettimeofday(&t3, nullptr);
    then_peak = cleared && base >= 0 ? status_kb("VmHWM:") - base : -1;
    then_ms = msec(t2, t3);
  }
  for (const auto& xy : job.pixels) {
    float v[4] = {-1, -1, -1, -1};
    if (xy.first >= 0 && xy.first < image_xres && xy.second >= 0 && xy.second < image_yres)
      memcpy(v, img_content + array4(image_xres, xy.second, xy.first), sizeof v);
    printf("\n#pixel %g %g %g %g\n", v[0], v[1], v[2], v[3]);
  }
  int matches = 0;
  if (display_error && !job.screen.empty()) {
    std::vector<float> shown(img_content, img_content + size_t(image_xres) * image_yres * 4);
    matches = bluescreen(job.screen.c_str()) == 0 &&
              memcmp(shown.data(), img_content, shown.size() * sizeof(float)) == 0;
  }
  const size_t pixels = static_cast<size_t>(image_xres) * image_yres;
  const unsigned long long image =
      img_content && pixels > 0 && static_cast<int64_t>(pixels) <= img_allocated
          ? hash_of(img_content, pixels * 4 * sizeof(float))
          : 0;
  const unsigned long long view =
      uimage ? hash_of(uimage, static_cast<size_t>(width) * height * 3) : 0;
  printf("\n#outcome %ld %d %d %d %d %d %d %ld %ld %ld %d %llu %llu\n", peak, display_error,
         matches, content, image_xres, image_yres, res.pages, msec(t0, t1), then_peak, then_ms,
         thread_refusals.load(), image, view);
  return 0;
}

}  // namespace

GuardedOutcome open_guarded(const GuardedOpen& job) {
  GuardedOutcome o;
  std::string out;
  o.status = run_isolated(open_in_child, const_cast<GuardedOpen*>(&job), &out, job.limit_ms,
                          job.console_bytes);
  for (size_t at = 0; (at = out.find("\n#pixel ", at)) != std::string::npos; at++) {
    std::array<float, 4> v;
    if (sscanf(out.c_str() + at, "\n#pixel %g %g %g %g", &v[0], &v[1], &v[2], &v[3]) == 4)
      o.pixels.push_back(v);
  }
  size_t at = out.rfind("\n#outcome ");
  if (at == std::string::npos) return o;
  sscanf(out.c_str() + at, "\n#outcome %ld %d %d %d %d %d %d %ld %ld %ld %d %llu %llu", &o.peak_kb,
         &o.error_screen, &o.matches, &o.kind, &o.w, &o.h, &o.pages, &o.ms, &o.then_peak_kb,
         &o.then_ms, &o.refusals, &o.image_hash, &o.view_hash);
  size_t first = out.find("\n#pixel ");
  o.console = out.substr(0, std::min(at, first));
  return o;
}

GuardedOutcome open_guarded(const std::string& path, const std::string& screen) {
  GuardedOpen job;
  job.path = path;
  job.screen = screen;
  return open_guarded(job);
}

std::string too_large_text(int w, int h) {
  return "image too large for its data: " + std::to_string(w) + " x " + std::to_string(h);
}

}  // namespace dax
