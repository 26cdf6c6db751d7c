// Runs the registered benchmarks and prints each one's time as a ratio to a reference benchmark
// measured in the same run.
#pragma once

#include <benchmark/benchmark.h>
#include <stdint.h>
#include <stdio.h>

#include <map>
#include <string>
#include <vector>

namespace dax {

// The whole file at path; empty when it cannot be read.
inline std::vector<uint8_t> read_file(const std::string& path) {
  std::vector<uint8_t> b;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return b;
  fseek(f, 0, SEEK_END);
  const long n = ftell(f);
  b.resize(n > 0 ? static_cast<size_t>(n) : 0);
  fseek(f, 0, SEEK_SET);
  b.resize(fread(b.data(), 1, b.size(), f));
  fclose(f);
  return b;
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  static double unit_ns(benchmark::TimeUnit u) {
    return u == benchmark::kSecond        ? 1e9
           : u == benchmark::kMillisecond ? 1e6
           : u == benchmark::kMicrosecond ? 1e3
                                          : 1.0;
  }
  std::map<std::string, double> times;  // real time per iteration, ns
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration || r.aggregate_name == "median")
        times[r.benchmark_name().substr(0, r.benchmark_name().find("/real_time"))] =
            r.GetAdjustedRealTime() * unit_ns(r.time_unit);
    ConsoleReporter::ReportRuns(runs);
  }
};

// Runs everything; then prints each pair's first benchmark as a ratio to its second (the
// reference), both measured in this run.
inline int run_with_ratios(int argc, char** argv,
                           const std::vector<std::pair<std::string, std::string>>& pairs) {
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  printf("\nRatios (same run):\n");
  for (const auto& p : pairs) {
    auto a = rep.times.find(p.first), b = rep.times.find(p.second);
    if (a == rep.times.end() || b == rep.times.end()) continue;
    printf("  %-40s %9.3f ms = %6.2f x %s (%.3f ms)\n", p.first.c_str(), a->second / 1e6,
           a->second / b->second, p.second.c_str(), b->second / 1e6);
  }
  benchmark::Shutdown();
  return 0;
}

}  // namespace dax
