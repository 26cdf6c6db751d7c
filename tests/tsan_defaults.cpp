// ThreadSanitizer settings built into every test program of the DAX_TSAN build.
extern "C" {
// Out-of-memory paths are tested: the sanitizer's allocator returns null as the real one does.
const char* __tsan_default_options() {
  return "allocator_may_return_null=1";
}
// Cairo keeps freed objects (paths, states) in pools of its own, taken and given back with
// atomic operations that the sanitizer does not see, the library not being built with it. A
// band's context then reuses a block another band's context gave back, which the sanitizer
// reports as a race inside cairo although each band draws on a context and surface of its own
// and shares nothing with the others but the shapes it only reads.
const char* __tsan_default_suppressions() {
  return "race:libcairo.so\n";
}
}
