// Opening and drawing a 3601 x 3601 SRTM1 elevation tile at a 1280 x 800 view (the load entry:
// grid, holes, terrain colours, fit and first frame) against reading the tile's bytes from disk.
// The tile is the corpus's gzip-compressed SRTM1 tile unpacked to /tmp (DAX_SRTM1_GZ names
// another); without it a synthetic tile of the same size is used.
// The renderer prints one console line a frame: run as  bench_hgt | grep -v do_threads
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/app_hooks.h"
#include "app/startup.h"
#include "bench_util.h"
#include "core/content.h"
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
constexpr size_t kSrtm1Bytes = size_t(3601) * 3601 * 2;

const std::string& tile_path() {
  static std::string path;
  if (!path.empty()) return path;
  path = "/tmp/dax_bench_S46W066_" + std::to_string(getpid()) + ".hgt";
  const char* gz = getenv("DAX_SRTM1_GZ");
  const std::string src = gz ? gz : "/work/shared/corpus/hgt/S46W066.hgt.gz";
  const std::string cmd = "gzip -dc '" + src + "' > '" + path + "' 2>/dev/null";
  if (system(cmd.c_str()) != 0 || read_file(path).size() != kSrtm1Bytes) {
    // A synthetic tile: ridges and valleys with a few holes.
    std::vector<uint8_t> b(kSrtm1Bytes);
    for (size_t r = 0; r < 3601; r++)
      for (size_t c = 0; c < 3601; c++) {
        int v = static_cast<int>(800 + 400 * ((r * 7 + c * 3) % 97) / 97 + (c ^ r) % 50);
        if ((r * 3601 + c) % 100003 == 0) v = -32768;
        b[2 * (r * 3601 + c)] = static_cast<uint8_t>(v >> 8);
        b[2 * (r * 3601 + c) + 1] = static_cast<uint8_t>(v);
      }
    FILE* f = fopen(path.c_str(), "wb");
    if (f) fwrite(b.data(), 1, b.size(), f), fclose(f);
    printf("(synthetic SRTM1 tile)\n");
  }
  return path;
}

void setup_view() {
  static bool done = false;
  if (done) return;
  alloc_err_lines(3 * kW + 240);
  alloc_fimage(kW, kH);
  resize_view_buffers(kW, kH);
  width = kW, height = kH;
  done = true;
}

// Reading the tile's bytes from disk: the reference.
void BM_ReadTileBytes(benchmark::State& st) {
  const std::string& path = tile_path();
  for (auto _ : st) {
    auto b = read_file(path);
    benchmark::DoNotOptimize(b.data());
  }
}

// The elevation load entry on the tile in memory, drawn once at the view size.
void BM_OpenTile(benchmark::State& st) {
  setup_view();
  const auto bytes = read_file(tile_path());
  for (auto _ : st) {
    st.PauseTiming();
    bin_resize(bytes.size());
    memcpy(bin_content, bytes.data(), bytes.size());
    snprintf(openfilename, kPathMax, "%s", tile_path().c_str());
    set_content_srtm3();
    isHgt = 0;
    st.ResumeTiming();
    load_hgt();
  }
  st.counters["points"] = n_atoms;
}

}  // namespace

BENCHMARK(BM_OpenTile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadTileBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  dax::install_app_hooks();
  int r = run_with_ratios(argc, argv, {{"BM_OpenTile", "BM_ReadTileBytes"}});
  unlink(tile_path().c_str());
  return r;
}
