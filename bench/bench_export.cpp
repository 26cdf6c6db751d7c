// Exporting a 1,000,000-triangle STL mesh (a height grid, so most corners are shared) as a PTS
// point list, against writing the same bytes with one fwrite.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench_util.h"
#include "core/content.h"
#include "core/openfile.h"
#include "model_io/model_io.h"
#include "render3d/scene.h"

using namespace dax;

namespace {

constexpr int kTriangles = 1000000;
// 708 points a side make 707 x 707 cells of two triangles, or 999,698. The remaining 302 triangles
// repeat the first cell's first triangle.
constexpr int kGrid = 708;  // 2 x 707 x 707 = 999,698 triangles; the rest repeat the first

const std::string& base_path() {
  // Including the process id keeps runs started at the same time from sharing files.
  static const std::string path = "/tmp/dax_bench_export_" + std::to_string(getpid()) + ".stl";
  return path;
}

void make_scene() {
  static bool made = false;
  if (made) return;
  made = true;
  InitMolData();
  set_content_stl();
  AllocMoreAtoms(3 * kTriangles);
  // Heights run from 0 to 2.5 in steps of 0.25; for example, x = 1, y = 1 gives 10 % 11 = 10, so
  // 2.5. Neighbouring triangles compute the same height at a shared corner.
  auto z = [](int x, int y) { return 0.25 * ((x * 7 + y * 3) % 11); };
  int t = 0;
  for (int y = 0; y + 1 < kGrid && t < kTriangles; y++)
    for (int x = 0; x + 1 < kGrid && t < kTriangles; x++) {
      add_triangle(x, y, z(x, y), x + 1, y, z(x + 1, y), x + 1, y + 1, z(x + 1, y + 1), 0, 0, 1,
                   120, 130, 140, 0);
      // The comma expression increments t only when the second triangle of the cell is added.
      if (++t < kTriangles)
        add_triangle(x, y, z(x, y), x + 1, y + 1, z(x + 1, y + 1), x, y + 1, z(x, y + 1), 0, 0, 1,
                     120, 130, 140, 0),
            ++t;
    }
  // The post-increment runs this exactly kTriangles minus t times, so the scene ends at exactly
  // 1,000,000 triangles.
  while (t++ < kTriangles)
    add_triangle(0, 0, z(0, 0), 1, 0, z(1, 0), 1, 1, z(1, 1), 0, 0, 1, 120, 130, 140, 0);
  // The export writes to this name with ".pts" appended, which is the path the benchmarks unlink
  // and read back.
  snprintf(openfilename, kPathMax, "%s", base_path().c_str());
}

void BM_ExportPts(benchmark::State& state) {
  make_scene();
  const std::string out = base_path() + ".pts";
  for (auto _ : state) {
    unlink(out.c_str());
    cb_export_pts(nullptr, nullptr);
  }
}

// Exports once outside the timing and reads the result back in 64 KiB chunks. Only the single
// fwrite of those bytes to another file is timed.
void BM_FwriteSameBytes(benchmark::State& state) {
  make_scene();
  const std::string out = base_path() + ".pts";
  unlink(out.c_str());
  cb_export_pts(nullptr, nullptr);
  std::string bytes;
  FILE* in = fopen(out.c_str(), "rb");
  if (!in) abort();
  char buf[1 << 16];
  for (size_t n; (n = fread(buf, 1, sizeof buf, in)) > 0;) bytes.append(buf, n);
  fclose(in);
  const std::string copy = base_path() + ".copy";
  for (auto _ : state) {
    FILE* f = fopen(copy.c_str(), "w");
    // Aborts on an open failure or a short write, so no timing ever counts a partial file.
    if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) abort();
    fclose(f);
  }
  unlink(copy.c_str());
  unlink(out.c_str());
  state.counters["bytes"] = static_cast<double>(bytes.size());
}

}  // namespace

BENCHMARK(BM_ExportPts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FwriteSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  return run_with_ratios(argc, argv, {{"BM_ExportPts", "BM_FwriteSameBytes"}});
}
