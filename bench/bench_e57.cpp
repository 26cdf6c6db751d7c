// E57 point clouds: a 3,000,000-point scan (scaled-integer coordinates of 24 bits and 8-bit
// colours) decoded by the E57 layer, and opened by the load entry into the scene, against
// reading the file's bytes from disk.
// The renderer prints one console line a frame: run as  bench_e57 | grep -v do_threads
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "../tests/model_io/cloud/e57/e57_writer.cpp"
#include "core/display.h"
#include "core/filebuf.h"
#include "core/image.h"
#include "app/open.h"
#include "bench_util.h"
#include "model_io/cloud/e57/e57file.h"
#include "model_io/model_io.h"
#include "render3d/frame.h"

using namespace dax;

namespace {

constexpr int kW = 1280, kH = 800, kPoints = 3000000;

const std::string& e57_path() {
  static std::string path;
  if (path.empty()) {
    std::mt19937 rng(1);
    std::vector<e57test::Field> fields;
    const char* names[6] = {"cartesianX", "cartesianY", "cartesianZ",
                            "colorRed",   "colorGreen", "colorBlue"};
    for (int k = 0; k < 6; k++) {
      e57test::Field f{names[k], k < 3 ? e57test::Field::ScaledInteger : e57test::Field::Integer,
                       k < 3 ? -8388608 : 0, k < 3 ? 8388607 : 255, 0.001};
      f.raw.resize(kPoints);
      for (auto& v : f.raw) v = f.min + static_cast<int64_t>(rng() % uint64_t(f.max - f.min + 1));
      fields.push_back(f);
    }
    std::vector<uint8_t> bytes = e57test::one_scan_file(fields, 8000);
    path = "/tmp/dax_bench_e57_" + std::to_string(getpid()) + ".e57";
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) abort();
    fclose(f);
  }
  return path;
}

std::vector<uint8_t> read_file(const std::string& path) {
  std::vector<uint8_t> b;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) abort();
  unsigned char buf[1 << 16];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) b.insert(b.end(), buf, buf + n);
  fclose(f);
  return b;
}

void load_into_buffer() {
  auto bytes = read_file(e57_path());
  bin_resize(bytes.size());
  memcpy(bin_content, bytes.data(), bytes.size());
  snprintf(openfilename, kPathMax, "%s", e57_path().c_str());
  static bool view = false;
  if (!view) {
    alloc_err_lines(3 * kW + 240);
    alloc_fimage(kW, kH);
    resize_view_buffers(kW, kH);
    width = kW, height = kH;
    view = true;
  }
}

// Reading the file's bytes from disk: the reference.
void BM_ReadE57Bytes(benchmark::State& st) {
  const std::string& path = e57_path();
  for (auto _ : st) {
    auto b = read_file(path);
    benchmark::DoNotOptimize(b.data());
  }
}

// Every record's six fields through the layer, from the file in memory.
void BM_E57Layer(benchmark::State& st) {
  auto bytes = read_file(e57_path());
  for (auto _ : st) {
    e57::ImageFile file(bytes.data(), bytes.size());
    e57::CompressedVectorNode points(file.root().get("/data3D/0/points"));
    double x[256], y[256], z[256];
    int32_t r[256], g[256], b[256];
    std::vector<e57::SourceDestBuffer> bufs;
    bufs.emplace_back(file, "cartesianX", x, 256, true, true);
    bufs.emplace_back(file, "cartesianY", y, 256, true, true);
    bufs.emplace_back(file, "cartesianZ", z, 256, true, true);
    bufs.emplace_back(file, "colorRed", r, 256, true);
    bufs.emplace_back(file, "colorGreen", g, 256, true);
    bufs.emplace_back(file, "colorBlue", b, 256, true);
    e57::CompressedVectorReader reader = points.reader(bufs);
    int64_t n = 0;
    while (unsigned k = reader.read()) n += k, benchmark::DoNotOptimize(x[0] + r[0]);
    if (n != kPoints) abort();
  }
  st.counters["points/s"] =
      benchmark::Counter(double(kPoints) * st.iterations(), benchmark::Counter::kIsRate);
}

// The load entry on the file in memory: the count, the import, the fit and the first frame.
void BM_LoadE57(benchmark::State& st) {
  load_into_buffer();
  for (auto _ : st) load_e57(0, 0);
  st.counters["points/s"] =
      benchmark::Counter(double(kPoints) * st.iterations(), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_E57Layer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadE57)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadE57Bytes)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  int r = run_with_ratios(argc, argv,
                          {{"BM_E57Layer", "BM_ReadE57Bytes"}, {"BM_LoadE57", "BM_ReadE57Bytes"}});
  unlink(e57_path().c_str());
  return r;
}
