// Opening a 1,000,000-triangle binary PLY mesh and a 10,000,000-point PTS cloud (both made by the
// run) through their load entries, each against reading the file's bytes from disk.
// The renderer prints one console line a frame: run as  bench_meshes | grep -v do_threads
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "bench_util.h"
#include "core/display.h"
#include "core/filebuf.h"
#include "core/image.h"
#include "core/openfile.h"
#include "model_io/model_io.h"
#include "render3d/frame.h"
#include "render3d/scene.h"

using namespace dax;

namespace {

constexpr int kW = 1280, kH = 800;
constexpr int kGrid = 708;  // 708 x 708 vertices: 2 x 707 x 707 = 999,698 triangles, with the
                            // rest as a strip to make exactly 1,000,000
constexpr int kTriangles = 1000000, kPoints = 10000000;

std::string temp_path(const char* ext) {
  return "/tmp/dax_bench_meshes_" + std::to_string(getpid()) + ext;
}

void write_file(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) abort();
  fclose(f);
}

// A wavy height grid as a binary little-endian PLY with vertex colours.
const std::string& ply_path() {
  static std::string path;
  if (!path.empty()) return path;
  path = temp_path(".ply");
  std::vector<std::array<int, 3>> faces;
  for (int y = 0; y + 1 < kGrid && static_cast<int>(faces.size()) < kTriangles; y++)
    for (int x = 0; x + 1 < kGrid && static_cast<int>(faces.size()) < kTriangles; x++) {
      const int a = y * kGrid + x;
      faces.push_back({a, a + 1, a + kGrid + 1});
      if (static_cast<int>(faces.size()) < kTriangles)
        faces.push_back({a, a + kGrid + 1, a + kGrid});
    }
  while (static_cast<int>(faces.size()) < kTriangles) faces.push_back({0, 1, kGrid});
  std::string s =
      "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(kGrid * kGrid) +
      "\nproperty float x\nproperty float y\nproperty float z\n"
      "property uchar red\nproperty uchar green\nproperty uchar blue\n"
      "element face " +
      std::to_string(kTriangles) + "\nproperty list uchar int vertex_indices\nend_header\n";
  for (int y = 0; y < kGrid; y++)
    for (int x = 0; x < kGrid; x++) {
      const float p[3] = {static_cast<float>(x), static_cast<float>(y),
                          static_cast<float>(20 * sin(x * 0.05) * cos(y * 0.04))};
      s.append(reinterpret_cast<const char*>(p), 12);
      const unsigned char c[3] = {static_cast<unsigned char>(x), static_cast<unsigned char>(y),
                                  128};
      s.append(reinterpret_cast<const char*>(c), 3);
    }
  for (const auto& f : faces) {
    s += static_cast<char>(3);
    s.append(reinterpret_cast<const char*>(f.data()), 12);
  }
  write_file(path, s);
  return path;
}

// A scanner-like cloud: a count line, then x y z intensity r g b.
const std::string& pts_path() {
  static std::string path;
  if (!path.empty()) return path;
  path = temp_path(".pts");
  std::mt19937 rng(1);
  std::string s = std::to_string(kPoints) + "\n";
  s.reserve(static_cast<size_t>(kPoints) * 48);
  char line[128];
  for (int i = 0; i < kPoints; i++) {
    const double x = (rng() % 2000000) * 0.001, y = (rng() % 2000000) * 0.001;
    const int n =
        snprintf(line, sizeof line, "%.3f %.3f %.3f %d %u %u %u\n", x, y, (rng() % 100000) * 0.001,
                 -2048 + static_cast<int>(rng() % 4096), static_cast<unsigned>(rng() % 256),
                 static_cast<unsigned>(rng() % 256), static_cast<unsigned>(rng() % 256));
    s.append(line, static_cast<size_t>(n));
  }
  write_file(path, s);
  return path;
}

std::vector<uint8_t> read_file(const std::string& path) {
  std::vector<uint8_t> b;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) abort();
  fseek(f, 0, SEEK_END);
  b.resize(static_cast<size_t>(ftell(f)));
  fseek(f, 0, SEEK_SET);
  if (fread(b.data(), 1, b.size(), f) != b.size()) abort();
  fclose(f);
  return b;
}

// The file read into the open-file buffer, as the viewer reads it, and the view made once.
void read_into_buffer(const std::string& path) {
  static bool view = false;
  if (!view) {
    alloc_err_lines(3 * kW + 240);
    alloc_fimage(kW, kH);
    resize_view_buffers(kW, kH);
    width = kW, height = kH;
    view = true;
  }
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) abort();
  fseek(f, 0, SEEK_END);
  const uint64_t n = static_cast<uint64_t>(ftell(f));
  fseek(f, 0, SEEK_SET);
  if (bin_resize(n) || fread(bin_content, 1, n, f) != n) abort();
  fclose(f);
  snprintf(openfilename, kPathMax, "%s", path.c_str());
}

void BM_ReadPlyBytes(benchmark::State& st) {
  const std::string& path = ply_path();
  for (auto _ : st) benchmark::DoNotOptimize(read_file(path).data());
}

// The bytes read into the buffer, then the load entry: parse, mesh, fit and first frame.
void BM_OpenPly(benchmark::State& st) {
  const std::string& path = ply_path();
  for (auto _ : st) {
    read_into_buffer(path);
    load_ply(0);
    if (static_cast<int>(gra_triangles.size()) != kTriangles) abort();
  }
  st.counters["triangles/s"] =
      benchmark::Counter(double(kTriangles) * st.iterations(), benchmark::Counter::kIsRate);
}

void BM_ReadPtsBytes(benchmark::State& st) {
  const std::string& path = pts_path();
  for (auto _ : st) benchmark::DoNotOptimize(read_file(path).data());
}

void BM_OpenPts(benchmark::State& st) {
  const std::string& path = pts_path();
  for (auto _ : st) {
    read_into_buffer(path);
    load_pts(0);
    if (n_atoms != kPoints) abort();
  }
  st.counters["points/s"] =
      benchmark::Counter(double(kPoints) * st.iterations(), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_OpenPly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadPlyBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenPts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadPtsBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  int r = run_with_ratios(argc, argv,
                          {{"BM_OpenPly", "BM_ReadPlyBytes"}, {"BM_OpenPts", "BM_ReadPtsBytes"}});
  unlink(ply_path().c_str());
  unlink(pts_path().c_str());
  return r;
}
