// The toolkit draws its text through Xft, whose first font asks fontconfig to read its
// configuration and font caches: tens of milliseconds spent before the window can show. FcInit
// does that once for the whole process, so it is called here on a thread while the rest of the
// start-up goes on. The library is already loaded with Xft; it is looked up, not linked.
#include "platform/font_warmup.h"

#include <thread>

#include "platform/lazy_lib.h"
#include "platform/platform.h"

namespace dax {

namespace {

const char* const kFcNames[] = {"FcInit"};
void* fc_fns[1];
LazyLib fc_lib{"libfontconfig.so.1", kFcNames, 1, fc_fns};

std::thread* warmup;  // the set-up's thread, from font_warmup_start until font_warmup_join

void set_up() {
  using FcInitFn = int (*)();
  if (!lazy_load(fc_lib)) return;
  reinterpret_cast<FcInitFn>(lazy_fn(fc_lib, 0))();
}

}  // namespace

void font_warmup_start() {
  if (warmup) return;
  warmup = new std::thread;
  if (!start_thread(warmup, set_up)) {
    delete warmup;
    warmup = nullptr;
  }
}

void font_warmup_join() {
  if (!warmup) return;
  warmup->join();
  delete warmup;
  warmup = nullptr;
}

}  // namespace dax
