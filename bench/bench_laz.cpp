// Reading the points of a LAZ file (the 110,000-point airborne tile of the test data) and of the
// same cloud written as plain LAS, against reading each file's bytes.
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench_util.h"
#include "model_io/cloud/laz/laszip.h"

using namespace dax;

static const std::string kLaz =
    std::string(DAX_BENCH_DATA) + "/laz/pdal_laz1.2_pf3_autzen_trim_110k.laz";

// Every point of the file; the number read.
static uint64_t read_points(const std::vector<uint8_t>& bytes) {
  laszip_POINTER r = nullptr;
  laszip_create(&r);
  laszip_BOOL compressed;
  uint64_t n = 0;
  if (laszip_open_reader_stream(r, bytes.data(), bytes.size(), &compressed) == 0) {
    laszip_header* h;
    laszip_point* p;
    laszip_get_header_pointer(r, &h);
    laszip_get_point_pointer(r, &p);
    int64_t sum = 0;
    while (n < h->number_of_point_records && laszip_read_point(r) == 0) sum += p->X, n++;
    benchmark::DoNotOptimize(sum);
    laszip_close_reader(r);
  }
  laszip_destroy(r);
  return n;
}

// The LAZ tile written as plain LAS (point format 3), made once.
static const std::string& las_path() {
  static std::string path;
  if (!path.empty()) return path;
  path = "/tmp/dax_bench_laz_" + std::to_string(getpid()) + ".las";
  std::vector<uint8_t> laz = read_file(kLaz);
  laszip_POINTER r = nullptr;
  laszip_create(&r);
  laszip_BOOL compressed;
  if (laszip_open_reader_stream(r, laz.data(), laz.size(), &compressed)) abort();
  laszip_header* h;
  laszip_point* p;
  laszip_get_header_pointer(r, &h);
  laszip_get_point_pointer(r, &p);
  std::vector<uint8_t> out(laz.begin(), laz.begin() + 227);
  out[104] = 3;
  uint32_t offset = 227, zero = 0;
  memcpy(out.data() + 96, &offset, 4);
  memcpy(out.data() + 100, &zero, 4);
  uint16_t length = 34;
  memcpy(out.data() + 105, &length, 2);
  for (uint32_t i = 0; i < h->number_of_point_records && laszip_read_point(r) == 0; i++) {
    uint8_t q[34] = {};
    memcpy(q, &p->X, 4), memcpy(q + 4, &p->Y, 4), memcpy(q + 8, &p->Z, 4);
    memcpy(q + 12, &p->intensity, 2);
    q[14] = uint8_t(p->return_number | p->number_of_returns << 3);
    q[15] = p->classification;
    memcpy(q + 20, &p->gps_time, 8);
    memcpy(q + 28, p->rgb, 6);
    out.insert(out.end(), q, q + 34);
  }
  laszip_close_reader(r);
  laszip_destroy(r);
  FILE* f = fopen(path.c_str(), "wb");
  fwrite(out.data(), 1, out.size(), f);
  fclose(f);
  return path;
}

static void bytes_of(benchmark::State& st, const std::string& path) {
  for (auto _ : st) benchmark::DoNotOptimize(read_file(path).size());
}

static void points_of(benchmark::State& st, const std::string& path) {
  uint64_t n = 0;
  for (auto _ : st) n = read_points(read_file(path));
  st.counters["points/s"] =
      benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate);
}

static void BM_LazPoints(benchmark::State& st) {
  points_of(st, kLaz);
}
static void BM_LazBytes(benchmark::State& st) {
  bytes_of(st, kLaz);
}
static void BM_LasPoints(benchmark::State& st) {
  points_of(st, las_path());
}
static void BM_LasBytes(benchmark::State& st) {
  bytes_of(st, las_path());
}
BENCHMARK(BM_LazPoints)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LazBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LasPoints)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LasBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  int r = run_with_ratios(argc, argv,
                          {{"BM_LazPoints", "BM_LazBytes"}, {"BM_LasPoints", "BM_LasBytes"}});
  unlink(las_path().c_str());
  return r;
}
