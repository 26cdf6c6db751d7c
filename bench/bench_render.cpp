// The software renderer at a 1280 x 800 view: one full frame of a 1,000,000-triangle mesh and of
// 1,000,000 and 10,000,000 sphere points at 1, 2, 4 and 8 threads, with the speed-up against one
// thread; and the load of a 1,000,000-triangle binary STL against reading its bytes from disk.
// The renderer prints one console line a frame: run as  bench_render | grep -v do_threads
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "app/app_hooks.h"
#include "app/open.h"
#include "app/startup.h"
#include "bench_util.h"
#include "core/content.h"
#include "core/display.h"
#include "core/filebuf.h"
#include "core/image.h"
#include "model_io/model_io.h"
#include "model_io/mesh/stl.h"
#include "render3d/camera.h"
#include "render3d/frame.h"
#include "render3d/navigate.h"
#include "render3d/palette.h"
#include "render3d/raster_dispatch.h"
#include "render3d/scene.h"

using namespace dax;

namespace {

constexpr int kW = 1280, kH = 800;

void setup_view() {
  static bool done = false;
  if (done) return;
  alloc_err_lines(3 * kW + 240);
  alloc_fimage(kW, kH);
  resize_view_buffers(kW, kH);
  width = kW, height = kH;
  done = true;
}

// One full frame as PaintNew(0, 0, 0, 0) draws it for renderer content.
void frame() {
  if (is_content_render())
    PaintNew(0, 0, 0, 0);
  else
    UpdatePaint(0, 0, 0, 0);
}

// A closed surface of about n triangles (a torus), as binary STL bytes.
std::vector<uint8_t> torus_stl(int n) {
  const int rings = static_cast<int>(sqrt(n / 2.0 / 2.0)), segs = n / 2 / rings;
  const float R = 30, r = 10, pi = 3.14159265f;
  auto pt = [&](int i, int j, float* p) {
    float u = 2 * pi * i / rings, v = 2 * pi * j / segs;
    p[0] = (R + r * cosf(v)) * cosf(u), p[1] = (R + r * cosf(v)) * sinf(u), p[2] = r * sinf(v);
  };
  const uint32_t count = static_cast<uint32_t>(2 * rings * segs);
  std::vector<uint8_t> b(84 + 50 * static_cast<size_t>(count), 0);
  memcpy(b.data() + 80, &count, 4);
  size_t k = 0;
  for (int i = 0; i < rings; i++)
    for (int j = 0; j < segs; j++) {
      float c[2][9];
      pt(i, j, &c[0][0]), pt(i + 1, j, &c[0][3]), pt(i + 1, j + 1, &c[0][6]);
      pt(i, j, &c[1][0]), pt(i + 1, j + 1, &c[1][3]), pt(i, j + 1, &c[1][6]);
      for (auto& f : c) memcpy(b.data() + 84 + 50 * k++ + 12, f, 36);
    }
  return b;
}

const std::string& stl_path() {
  static std::string path;
  if (path.empty()) {
    auto bytes = torus_stl(1000000);
    path = "/tmp/dax_bench_render_" + std::to_string(getpid()) + ".stl";
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  return path;
}

std::vector<uint8_t> read_file(const std::string& path) {
  std::vector<uint8_t> b;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return b;
  fseek(f, 0, SEEK_END);
  b.resize(static_cast<size_t>(ftell(f)));
  fseek(f, 0, SEEK_SET);
  size_t got = fread(b.data(), 1, b.size(), f);
  b.resize(got);
  fclose(f);
  return b;
}

void load_mesh() {
  static bool done = false;
  setup_view();
  if (done) return;
  auto bytes = read_file(stl_path());
  bin_resize(bytes.size());
  memcpy(bin_content, bytes.data(), bytes.size());
  snprintf(openfilename, kPathMax, "%s", stl_path().c_str());
  set_content_stl();
  load_stl(0);
  done = true;
}

int points_loaded = 0;
void load_points(int n) {
  setup_view();
  if (points_loaded == n) return;
  set_content_pcd();
  ClientX = screen_x = kW, ClientY = screen_y = kH;
  img_alloc(kW, kH);
  DoInit();
  clr_render();
  InitMolData();
  show_triangles = 0;
  AllocMoreAtoms(n);
  std::mt19937 rng(7);
  std::normal_distribution<float> g(0.0f, 20.0f);
  for (int i = 0; i < n; i++) {
    AddBall_rgb(6, g(rng), g(rng), g(rng), 200, 150, 90);
    n_atoms++;
  }
  // Balls of one or two double-size pixels, as a scanned cloud shows them.
  RadMagn = n > 2000000 ? 0.03f : 0.06f;
  RadiusElement();
  AutoZoom(AUTO_PERSP);
  points_loaded = n;
}

// Each pass's share of a frame (milliseconds) as counters, when the renderer times its passes.
void start_timing() {
#ifdef DAX_RENDER_TIMING
  for (double& v : render_pass_ms) v = 0;
#endif
}
void pass_counters(benchmark::State& st) {
#ifdef DAX_RENDER_TIMING
  static const char* names[pass_count] = {"clear", "rot", "proj", "rast", "light", "ovl", "final"};
  const double n = st.iterations() > 0 ? static_cast<double>(st.iterations()) : 1.0;
  for (int k = 0; k < pass_count; k++) st.counters[names[k]] = render_pass_ms[k] / n;
#else
  (void)st;
#endif
}

void BM_MeshFrame(benchmark::State& st) {
  global_max_threads = static_cast<int>(st.range(0));
  load_mesh();
  points_loaded = 0;
  start_timing();
  for (auto _ : st) frame();
  pass_counters(st);
  global_max_threads = 8;
}

void BM_Points1M(benchmark::State& st) {
  global_max_threads = static_cast<int>(st.range(0));
  load_points(1000000);
  start_timing();
  for (auto _ : st) frame();
  pass_counters(st);
  global_max_threads = 8;
}

void BM_Points10M(benchmark::State& st) {
  global_max_threads = static_cast<int>(st.range(0));
  load_points(10000000);
  start_timing();
  for (auto _ : st) frame();
  pass_counters(st);
  global_max_threads = 8;
}

// Reading the STL's bytes from disk: the reference of the load.
void BM_ReadStlBytes(benchmark::State& st) {
  const std::string& path = stl_path();
  for (auto _ : st) {
    auto b = read_file(path);
    benchmark::DoNotOptimize(b.data());
  }
}

// The STL load entry on the file in memory: header test, canvas, import, fit and first frame.
void BM_LoadStl(benchmark::State& st) {
  load_mesh();
  points_loaded = 0;
  for (auto _ : st) load_stl(0);
}

}  // namespace

BENCHMARK(BM_MeshFrame)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_LoadStl)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadStlBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Points1M)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Points10M)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
  dax::install_app_hooks();
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const char* b : {"BM_MeshFrame", "BM_Points1M", "BM_Points10M"})
    for (const char* t : {"/2", "/4", "/8"})
      pairs.emplace_back(std::string(b) + t, std::string(b) + "/1");
  pairs.emplace_back("BM_LoadStl", "BM_ReadStlBytes");
  int r = run_with_ratios(argc, argv, pairs);
  unlink(stl_path().c_str());
  return r;
}
