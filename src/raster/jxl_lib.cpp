// The libjxl functions the JPEG XL reader calls, each forwarding to the library opened on first
// use.
#include "raster/jxl_lib.h"

#include <jxl/decode.h>
#include <jxl/thread_parallel_runner.h>

namespace {

#define DAX_JXL_FNS(X)                                                         \
  X(JxlDecoderCreate)                                                          \
  X(JxlDecoderDestroy)                                                         \
  X(JxlDecoderSetParallelRunner)                                               \
  X(JxlDecoderSetKeepOrientation)                                              \
  X(JxlDecoderSubscribeEvents) X(JxlDecoderSetInput) X(JxlDecoderProcessInput) \
      X(JxlDecoderGetBasicInfo) X(JxlDecoderImageOutBufferSize) X(JxlDecoderSetImageOutBuffer)
#define DAX_JXL_THREADS_FNS(X) \
  X(JxlThreadParallelRunner) X(JxlThreadParallelRunnerCreate) X(JxlThreadParallelRunnerDestroy)

enum { DAX_JXL_FNS(DAX_LAZY_INDEX) kJxlCount };
enum { DAX_JXL_THREADS_FNS(DAX_LAZY_INDEX) kJxlThreadsCount };
const char* const kJxlNames[] = {DAX_JXL_FNS(DAX_LAZY_NAME)};
const char* const kJxlThreadsNames[] = {DAX_JXL_THREADS_FNS(DAX_LAZY_NAME)};
void* jxl_fns[kJxlCount];
void* jxl_threads_fns[kJxlThreadsCount];

}  // namespace

namespace dax {

LazyLib jxl_lib{"libjxl.so.0.7", kJxlNames, kJxlCount, jxl_fns};
LazyLib jxl_threads_lib{"libjxl_threads.so.0.7", kJxlThreadsNames, kJxlThreadsCount,
                        jxl_threads_fns};

bool jxl_available(std::string* why) {
  for (LazyLib* lib : {&jxl_lib, &jxl_threads_lib}) {
    if (!lazy_load(*lib)) {
      if (why) *why = lib->why;
      return false;
    }
  }
  return true;
}

}  // namespace dax

using dax::jxl_lib;
using dax::jxl_threads_lib;

JxlDecoder* JxlDecoderCreate(const JxlMemoryManager* m) {
  return DAX_LAZY_CALL(jxl_lib, JxlDecoderCreate)(m);
}
void JxlDecoderDestroy(JxlDecoder* dec) {
  DAX_LAZY_CALL(jxl_lib, JxlDecoderDestroy)(dec);
}
JxlDecoderStatus JxlDecoderSetParallelRunner(JxlDecoder* dec, JxlParallelRunner runner,
                                             void* opaque) {
  return DAX_LAZY_CALL(jxl_lib, JxlDecoderSetParallelRunner)(dec, runner, opaque);
}
JxlDecoderStatus JxlDecoderSetKeepOrientation(JxlDecoder* dec, JXL_BOOL skip) {
  return DAX_LAZY_CALL(jxl_lib, JxlDecoderSetKeepOrientation)(dec, skip);
}
JxlDecoderStatus JxlDecoderSubscribeEvents(JxlDecoder* dec, int events) {
  return DAX_LAZY_CALL(jxl_lib, JxlDecoderSubscribeEvents)(dec, events);
}
JxlDecoderStatus JxlDecoderSetInput(JxlDecoder* dec, const uint8_t* data, size_t size) {
  return DAX_LAZY_CALL(jxl_lib, JxlDecoderSetInput)(dec, data, size);
}
JxlDecoderStatus JxlDecoderProcessInput(JxlDecoder* dec) {
  return DAX_LAZY_CALL(jxl_lib, JxlDecoderProcessInput)(dec);
}
JxlDecoderStatus JxlDecoderGetBasicInfo(const JxlDecoder* dec, JxlBasicInfo* info) {
  return DAX_LAZY_CALL(jxl_lib, JxlDecoderGetBasicInfo)(dec, info);
}
JxlDecoderStatus JxlDecoderImageOutBufferSize(const JxlDecoder* dec, const JxlPixelFormat* format,
                                              size_t* size) {
  return DAX_LAZY_CALL(jxl_lib, JxlDecoderImageOutBufferSize)(dec, format, size);
}
JxlDecoderStatus JxlDecoderSetImageOutBuffer(JxlDecoder* dec, const JxlPixelFormat* format,
                                             void* buffer, size_t size) {
  return DAX_LAZY_CALL(jxl_lib, JxlDecoderSetImageOutBuffer)(dec, format, buffer, size);
}

JxlParallelRetCode JxlThreadParallelRunner(void* runner, void* opaque, JxlParallelRunInit init,
                                           JxlParallelRunFunction func, uint32_t start,
                                           uint32_t end) {
  return DAX_LAZY_CALL(jxl_threads_lib, JxlThreadParallelRunner)(runner, opaque, init, func, start,
                                                                 end);
}
void* JxlThreadParallelRunnerCreate(const JxlMemoryManager* m, size_t threads) {
  return DAX_LAZY_CALL(jxl_threads_lib, JxlThreadParallelRunnerCreate)(m, threads);
}
void JxlThreadParallelRunnerDestroy(void* runner) {
  DAX_LAZY_CALL(jxl_threads_lib, JxlThreadParallelRunnerDestroy)(runner);
}
