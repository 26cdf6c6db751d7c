// Opening one large GIF picture: a 5000 x 4000 plasma of 48 colours that ImageMagick writes in the
// run (about 9 MB of LZW data), opened as the viewer opens it (arm, frame 1, count, frame 1), and
// the count alone (where the frames' data is walked for the pixels it spells, and the screen's
// canvas is taken), against ImageMagick decoding the same file on one thread.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/app_hooks.h"
#include "bench_util.h"
#include "core/display.h"
#include "core/filebuf.h"
#include "core/image.h"
#include "raster/gif.h"

using namespace dax;

static std::string gif_path() {
  return "/tmp/dax_bench_gif_large_" + std::to_string(getpid()) + ".gif";
}

static void setup() {
  static bool done = false;
  if (done) return;
  alloc_err_lines(3 * 800 + 240);
  alloc_fimage(800, 500);
  resize_view_buffers(800, 500);
  const std::string cmd = "convert -seed 7 -size 5000x4000 plasma:fractal -blur 0x2 -colors 48 " +
                          gif_path() + " 2>/dev/null";
  if (system(cmd.c_str()) != 0) abort();
  const std::vector<uint8_t> b = read_file(gif_path());
  if (b.empty() || bin_resize(b.size()) != 0) abort();
  std::copy(b.begin(), b.end(), bin_content);
  printf("%s: %zu bytes\n", gif_path().c_str(), b.size());
  done = true;
}

static void BM_gif_large_open(benchmark::State& st) {
  setup();
  for (auto _ : st) {
    load_gif(1, 1, 1);
    load_gif(1, 1, 0);
    if (load_gif(-1, 0, 0) != 1) st.SkipWithError("not one picture");
    load_gif(1, 1, 0);
  }
}

static void BM_gif_large_count(benchmark::State& st) {
  setup();
  for (auto _ : st) {
    load_gif(1, 1, 1);
    if (load_gif(-1, 0, 0) != 1) st.SkipWithError("not one picture");
  }
}

static void BM_magick_decode_large(benchmark::State& st) {
  setup();
  const std::string cmd = "MAGICK_THREAD_LIMIT=1 convert " + gif_path() + " null:";
  for (auto _ : st)
    if (system(cmd.c_str()) != 0) st.SkipWithError("convert failed");
}

BENCHMARK(BM_gif_large_open)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_gif_large_count)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_magick_decode_large)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  dax::install_app_hooks();
  int r = run_with_ratios(argc, argv,
                          {{"BM_gif_large_open", "BM_magick_decode_large"},
                           {"BM_gif_large_count", "BM_magick_decode_large"}});
  unlink(gif_path().c_str());
  return r;
}
