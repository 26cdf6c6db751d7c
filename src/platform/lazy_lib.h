// The functions of a shared library looked up on their first use, so that the program starts
// without loading libraries only a few files need. A file per library defines the functions its
// user calls, each forwarding through the table below.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

namespace dax {

struct LazyLib {
  const char* soname;         // the library to open; tests may point it elsewhere and reset state
  const char* const* names;   // its functions, in table order
  int count;                  // how many
  void** fns;                 // their addresses, filled by the first successful load
  std::atomic<int> state{0};  // 0 not tried yet, 1 loaded, -1 failed (why says why)
  std::mutex lock;
  std::string why;  // "cannot load SONAME" or "SYMBOL missing" after a failed load
};

// Loads lib on the first call (thread-safe; later calls only read the state): true when the
// library opened and every function was found, else false with lib.why.
bool lazy_load(LazyLib& lib);

// The address of function k of lib, loading it first when needed; nullptr when it cannot be
// loaded (callers check lazy_load first).
inline void* lazy_fn(LazyLib& lib, int k) {
  if (lib.state.load(std::memory_order_acquire) != 1 && !lazy_load(lib)) return nullptr;
  return lib.fns[k];
}

}  // namespace dax

// Helpers of the per-library files: an X-macro list of function names gives the table's index
// names (i_NAME) and its name strings; DAX_LAZY_CALL(lib, NAME) is the looked-up function with
// the type the library's header declares.
#define DAX_LAZY_INDEX(f) i_##f,
#define DAX_LAZY_NAME(f) #f,
#define DAX_LAZY_CALL(lib, f) reinterpret_cast<decltype(&::f)>(::dax::lazy_fn(lib, i_##f))
