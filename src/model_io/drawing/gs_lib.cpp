// The Ghostscript functions the PostScript reader calls, each forwarding to the library opened on
// first use.
#include "model_io/drawing/gs_lib.h"

#include <ghostscript/iapi.h>

namespace {

// This list of the library functions expands into the index enum and the name table in the same
// order. That way kGsNames[k] and the slot gs_fns[k] belong to the same function, and kGsCount is
// their number.
#define DAX_GS_FNS(X)                                                                           \
  X(gsapi_new_instance)                                                                         \
  X(gsapi_delete_instance) X(gsapi_set_stdio) X(gsapi_set_arg_encoding) X(gsapi_init_with_args) \
      X(gsapi_run_string_begin) X(gsapi_run_string_continue) X(gsapi_run_string_end) X(gsapi_exit)

enum { DAX_GS_FNS(DAX_LAZY_INDEX) kGsCount };
const char* const kGsNames[] = {DAX_GS_FNS(DAX_LAZY_NAME)};
// These slots hold the addresses that lazy_load fills in from the library.
void* gs_fns[kGsCount];

}  // namespace

namespace dax {

// This ties the library's file name to the name table, the count and the slots.
LazyLib gs_lib{"libgs.so.10", kGsNames, kGsCount, gs_fns};

// The library is loaded on the first call through lazy_load. On failure its reason is copied into
// *why when *why is given.
bool gs_available(std::string* why) {
  if (lazy_load(gs_lib)) return true;
  if (why) *why = gs_lib.why;
  return false;
}

}  // namespace dax

using dax::gs_lib;

// Each definition has the signature from iapi.h, so the PostScript reader's calls bind here and go
// through gs_lib's slot for that function. ps_run_ghostscript calls gs_available before the child
// runs any of them.
int gsapi_new_instance(void** pinstance, void* caller_handle) {
  return DAX_LAZY_CALL(gs_lib, gsapi_new_instance)(pinstance, caller_handle);
}
void gsapi_delete_instance(void* instance) {
  DAX_LAZY_CALL(gs_lib, gsapi_delete_instance)(instance);
}
int gsapi_set_stdio(void* instance, int (*stdin_fn)(void* caller_handle, char* buf, int len),
                    int (*stdout_fn)(void* caller_handle, const char* str, int len),
                    int (*stderr_fn)(void* caller_handle, const char* str, int len)) {
  return DAX_LAZY_CALL(gs_lib, gsapi_set_stdio)(instance, stdin_fn, stdout_fn, stderr_fn);
}
int gsapi_set_arg_encoding(void* instance, int encoding) {
  return DAX_LAZY_CALL(gs_lib, gsapi_set_arg_encoding)(instance, encoding);
}
int gsapi_init_with_args(void* instance, int argc, char** argv) {
  return DAX_LAZY_CALL(gs_lib, gsapi_init_with_args)(instance, argc, argv);
}
int gsapi_run_string_begin(void* instance, int user_errors, int* pexit_code) {
  return DAX_LAZY_CALL(gs_lib, gsapi_run_string_begin)(instance, user_errors, pexit_code);
}
int gsapi_run_string_continue(void* instance, const char* str, unsigned int length, int user_errors,
                              int* pexit_code) {
  return DAX_LAZY_CALL(gs_lib, gsapi_run_string_continue)(instance, str, length, user_errors,
                                                          pexit_code);
}
int gsapi_run_string_end(void* instance, int user_errors, int* pexit_code) {
  return DAX_LAZY_CALL(gs_lib, gsapi_run_string_end)(instance, user_errors, pexit_code);
}
int gsapi_exit(void* instance) {
  return DAX_LAZY_CALL(gs_lib, gsapi_exit)(instance);
}
