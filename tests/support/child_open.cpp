#include "support/child_open.h"

#include <grp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <system_error>
#include <thread>
#include <vector>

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

int child(void* arg) {
  const ChildOpen& how = *static_cast<const ChildOpen*>(arg);
  ScopedRecorder rec;
  if (how.memory_guard >= 0) memory_available_override = how.memory_guard;
  if (how.processors > 0) env_set("NUMBER_OF_PROCESSORS", std::to_string(how.processors).c_str());
  ProbeOptions opt;
  opt.view_w = how.view_w, opt.view_h = how.view_h, opt.file = how.path;
  if (probe_setup(opt.view_w, opt.view_h) != 0) return 3;
  if (how.before_open) how.before_open();
  threads_refused = how.refuse_threads ? 1 : 0;
  if (how.process_limit && !limit_processes()) return kNoProcessLimit;
  FILE* clear = fopen("/proc/self/clear_refs", "w");  // the peak starts from here
  if (clear) fputs("5", clear), fclose(clear);
  const long base = status_kb("VmRSS:");
  const long long t0 = now_msec();
  ProbeResult res;
  probe_open(opt, &res, nullptr);
  const long long t1 = now_msec();
  const long peak = clear && base >= 0 ? status_kb("VmHWM:") - base : -1;
  int matches = 0;
  if (display_error && !how.screen.empty()) {
    std::vector<float> shown(img_content, img_content + size_t(image_xres) * image_yres * 4);
    matches = bluescreen(how.screen.c_str()) == 0 &&
              memcmp(shown.data(), img_content, shown.size() * sizeof(float)) == 0;
  }
  const size_t pixels = static_cast<size_t>(image_xres) * image_yres;
  const unsigned long long image =
      img_content && pixels > 0 && static_cast<int64_t>(pixels) <= img_allocated
          ? hash_of(img_content, pixels * 4 * sizeof(float))
          : 0;
  const unsigned long long view =
      uimage ? hash_of(uimage, static_cast<size_t>(width) * height * 3) : 0;
  printf("\n#outcome %ld %d %d %d %d %d %lld %d %llu %llu\n", peak, display_error, matches, content,
         image_xres, image_yres, t1 - t0, thread_refusals.load(), image, view);
  return 0;
}

}  // namespace

ChildOutcome open_in_child(const ChildOpen& how) {
  ChildOutcome o;
  std::string out;
  o.status = run_isolated(child, const_cast<ChildOpen*>(&how), &out, how.limit_ms, 1 << 20);
  size_t at = out.rfind("\n#outcome ");
  if (at == std::string::npos) return o;
  sscanf(out.c_str() + at, "\n#outcome %ld %d %d %d %d %d %ld %d %llu %llu", &o.peak_kb,
         &o.error_screen, &o.matches, &o.kind, &o.w, &o.h, &o.ms, &o.refusals, &o.image_hash,
         &o.view_hash);
  o.console = out.substr(0, at);
  return o;
}

}  // namespace dax
