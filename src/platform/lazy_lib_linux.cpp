#include <dlfcn.h>

#include "platform/lazy_lib.h"
#include "platform/platform.h"

namespace dax {

void* lib_open(const char* soname, std::string* why) {
  void* lib = soname ? dlopen(soname, RTLD_NOW | RTLD_LOCAL) : nullptr;
  if (!lib && why) *why = std::string("cannot load ") + (soname ? soname : "(no name)");
  return lib;
}

void* lib_symbol(void* lib, const char* name, std::string* why) {
  void* f = lib && name ? dlsym(lib, name) : nullptr;
  if (!f && why) *why = std::string(name ? name : "(no name)") + " missing";
  return f;
}

void* open_module_entry(const char* file, const char* entry, std::string* why) {
  std::string exe = exe_path();
  size_t slash = exe.rfind('/');
  std::string dir = slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
  const std::string paths[] = {dir + "/" + file, dir + "/" DAX_MODULE_DIR_INSTALL "/" + file,
                               std::string(DAX_MODULE_DIR_BUILD "/") + file};
  for (const std::string& path : paths) {
    if (!path_exists(path.c_str())) continue;
    if (void* f = lib_symbol(lib_open(path.c_str(), nullptr), entry, nullptr)) return f;
  }
  if (why) *why = std::string("cannot load ") + file;
  return nullptr;
}

bool lazy_load(LazyLib& lib) {
  std::lock_guard<std::mutex> hold(lib.lock);
  int state = lib.state.load(std::memory_order_relaxed);
  if (state != 0) return state == 1;
  std::string why;
  bool ok = false;
  if (void* handle = lib_open(lib.soname, &why)) {
    ok = true;
    for (int k = 0; k < lib.count && ok; k++) {
      lib.fns[k] = lib_symbol(handle, lib.names[k], &why);
      ok = lib.fns[k] != nullptr;
    }
    // A library that lacks a function is not ours to use; its handle stays open (the loader
    // counts its users) but nothing calls into it.
    if (!ok) why = std::string(lib.soname) + ": " + why;
  }
  lib.why = ok ? std::string() : why;
  lib.state.store(ok ? 1 : -1, std::memory_order_release);
  return ok;
}

}  // namespace dax
