#!/bin/sh
# Runs the fuzz target of the open path (fuzz/fuzz_open.cpp) with clang's libFuzzer under
# AddressSanitizer and UndefinedBehaviorSanitizer.
#   scripts/fuzz.sh [SECONDS] [libFuzzer options...]     default 60 seconds
# The corpus it grows is kept in build-fuzz/corpus (the seeds stay in fuzz/corpus); inputs that
# crash, leak or time out are written to build-fuzz/artifacts/.
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
[ $# -gt 0 ] && shift
if ! command -v clang++ >/dev/null 2>&1; then
  echo "clang++ is needed: apt-get install clang libclang-rt-14-dev" >&2
  exit 2
fi
build=build-fuzz
cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDAX_FUZZ=ON -DDAX_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" --target dax_fuzz_open
mkdir -p "$build/corpus" "$build/artifacts"
exec "$build/fuzz/dax_fuzz_open" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
  -print_final_stats=1 -close_fd_mask=1 -artifact_prefix="$build/artifacts/" "$@" "$build/corpus" fuzz/corpus
