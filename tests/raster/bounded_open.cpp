#include "raster/bounded_open.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>

#include <vector>

#include "app/probe.h"
#include "core/image.h"
#include "platform/isolated.h"
#include "platform/memory.h"
#include "support/recorder.h"

namespace dax {
namespace {

struct Job {
  std::string path, screen;
};

long status_kb(const char* key) {
  FILE* f = fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long v = -1;
  const size_t n = strlen(key);
  while (fgets(line, sizeof line, f))
    if (strncmp(line, key, n) == 0) v = atol(line + n + 1);
  fclose(f);
  return v;
}

int open_in_child(void* arg) {
  const Job& job = *static_cast<const Job*>(arg);
  ScopedRecorder rec;
  memory_available_override = kBoundedMemory;
  ProbeOptions opt;
  opt.view_w = 64, opt.view_h = 48, opt.file = job.path;
  if (probe_setup(opt.view_w, opt.view_h) != 0) return 3;
  FILE* clear = fopen("/proc/self/clear_refs", "w");  // the peak starts from here
  if (clear) fputs("5", clear), fclose(clear);
  const long base = status_kb("VmRSS:");
  timeval t0, t1;
  gettimeofday(&t0, nullptr);
  ProbeResult res;
  probe_open(opt, &res, nullptr);
  gettimeofday(&t1, nullptr);
  const long peak = clear && base >= 0 ? status_kb("VmHWM:") - base : -1;
  int matches = 0;
  if (display_error && !job.screen.empty()) {
    std::vector<float> shown(img_content, img_content + size_t(image_xres) * image_yres * 4);
    matches = bluescreen(job.screen.c_str()) == 0 &&
              memcmp(shown.data(), img_content, shown.size() * sizeof(float)) == 0;
  }
  printf("\n#bounded %ld %d %d %d %d %ld\n", peak, display_error, matches, image_xres, image_yres,
         (t1.tv_sec - t0.tv_sec) * 1000L + (t1.tv_usec - t0.tv_usec) / 1000L);
  return 0;
}

}  // namespace

BoundedOpen open_bounded(const std::string& path, const std::string& screen) {
  Job job{path, screen};
  BoundedOpen o;
  std::string out;
  o.status = run_isolated(open_in_child, &job, &out, 120000, 1 << 20);
  const size_t at = out.rfind("\n#bounded ");
  if (at == std::string::npos) return o;
  sscanf(out.c_str() + at, "\n#bounded %ld %d %d %d %d %ld", &o.peak_kb, &o.error_screen,
         &o.matches, &o.w, &o.h, &o.ms);
  o.console = out.substr(0, at);
  return o;
}

std::string too_large_text(int w, int h) {
  return "image too large for its data: " + std::to_string(w) + " x " + std::to_string(h);
}

}  // namespace dax
