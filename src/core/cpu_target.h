// Code built for an instruction set the build does not assume, taken at run time only where
// __builtin_cpu_supports finds it: DAX_TARGET_<SET>_BEGIN before it, DAX_TARGET_END after it.
// GCC takes its target pragma; clang (the fuzz build) an attribute on every function in between.
#pragma once

#if defined(__clang__)
#define DAX_TARGET_SSE41_BEGIN \
  _Pragma("clang attribute push(__attribute__((target(\"sse4.1\"))), apply_to = function)")
#define DAX_TARGET_AVX_BEGIN \
  _Pragma("clang attribute push(__attribute__((target(\"avx\"))), apply_to = function)")
#define DAX_TARGET_AVX2_BEGIN \
  _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define DAX_TARGET_END _Pragma("clang attribute pop")
#else
#define DAX_TARGET_SSE41_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"sse4.1\")")
#define DAX_TARGET_AVX_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx\")")
#define DAX_TARGET_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define DAX_TARGET_END _Pragma("GCC pop_options")
#endif
