#include "support/guarded_open.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>

#include <algorithm>

#include "app/probe.h"
#include "core/content.h"
#include "core/image.h"
#include "platform/isolated.h"
#include "platform/memory.h"
#include "support/recorder.h"

namespace dax {
namespace {

constexpr int64_t kMemoryLimit = int64_t(1) << 30;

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

int open_in_child(void* arg) {
  const GuardedOpen& job = *static_cast<const GuardedOpen*>(arg);
  ScopedRecorder rec;
  memory_available_override = kMemoryLimit;
  ProbeOptions opt;
  opt.view_w = 64, opt.view_h = 48, opt.file = job.path, opt.page = job.page;
  if (probe_setup(opt.view_w, opt.view_h) != 0) return 3;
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
  printf("\n#outcome %ld %d %d %d %d %d %d %ld %ld %ld\n", peak, display_error, matches, content,
         image_xres, image_yres, res.pages, msec(t0, t1), then_peak, then_ms);
  return 0;
}

}  // namespace

GuardedOutcome open_guarded(const GuardedOpen& job) {
  GuardedOutcome o;
  std::string out;
  o.status =
      run_isolated(open_in_child, const_cast<GuardedOpen*>(&job), &out, job.limit_ms, 1 << 20);
  for (size_t at = 0; (at = out.find("\n#pixel ", at)) != std::string::npos; at++) {
    std::array<float, 4> v;
    if (sscanf(out.c_str() + at, "\n#pixel %g %g %g %g", &v[0], &v[1], &v[2], &v[3]) == 4)
      o.pixels.push_back(v);
  }
  size_t at = out.rfind("\n#outcome ");
  if (at == std::string::npos) return o;
  sscanf(out.c_str() + at, "\n#outcome %ld %d %d %d %d %d %d %ld %ld %ld", &o.peak_kb,
         &o.error_screen, &o.matches, &o.kind, &o.w, &o.h, &o.pages, &o.ms, &o.then_peak_kb,
         &o.then_ms);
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
