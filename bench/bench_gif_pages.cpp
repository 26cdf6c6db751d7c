// Reaching a frame deep in a long animation: a 5000-frame GIF (64 x 48, written in the run) is
// opened; then picture 100 is reached as Page Up reaches it (frames 1 .. 100 composed in turn)
// and frame 4001 is stepped to as Page Down steps, each against decoding the only frame of a
// one-frame file of the same kind.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "app/app_hooks.h"
#include "bench_util.h"
#include "core/display.h"
#include "core/filebuf.h"
#include "core/image.h"
#include "raster/gif.h"

using namespace dax;

static const int kW = 64, kH = 48, kFrames = 5000;

// Every frame a full image under a 40 ms graphic control extension, its pixels coded as 9-bit
// literals with a clear code before the codes would widen.
static std::vector<unsigned char> make_file(int frames) {
  std::vector<unsigned char> f = {'G', 'I', 'F', '8', '9', 'a', kW, 0, kH, 0, 0xF7, 0, 0};
  for (int i = 0; i < 256; i++)
    f.insert(f.end(), {static_cast<unsigned char>(i), static_cast<unsigned char>(255 - i),
                       static_cast<unsigned char>(i * 7)});
  for (int k = 0; k < frames; k++) {
    f.insert(f.end(), {0x21, 0xF9, 4, 0, 4, 0, 0, 0});
    f.insert(f.end(), {0x2C, 0, 0, 0, 0, kW, 0, kH, 0, 0, 8});
    std::vector<unsigned char> d;
    uint32_t acc = 0;
    int n = 0, run = 0;
    auto put = [&](int code) {
      acc |= static_cast<uint32_t>(code) << n;
      for (n += 9; n >= 8; n -= 8) d.push_back(acc & 255), acc >>= 8;
    };
    put(256);
    for (int i = 0; i < kW * kH; i++) {
      if (run == 254) put(256), run = 0;
      put((i + k) % 200);
      run++;
    }
    put(257);
    if (n > 0) d.push_back(acc & 255);
    for (size_t i = 0; i < d.size(); i += 255) {
      size_t len = std::min<size_t>(255, d.size() - i);
      f.push_back(static_cast<unsigned char>(len));
      f.insert(f.end(), d.begin() + i, d.begin() + i + len);
    }
    f.push_back(0);
  }
  f.push_back(0x3B);
  return f;
}

// The file in the buffer, opened as the viewer opens it (arm, frame 1, count, frame 1).
static void use(int frames) {
  static int open_frames = 0;
  if (open_frames == frames) return;
  if (open_frames == 0) {
    alloc_err_lines(3 * 800 + 240);
    alloc_fimage(800, 500);
    resize_view_buffers(800, 500);
  }
  std::vector<unsigned char> f = make_file(frames);
  if (bin_resize(f.size()) != 0) abort();
  memcpy(bin_content, f.data(), f.size());
  load_gif(1, 1, 1);
  load_gif(1, 1, 0);
  if (load_gif(-1, 0, 0) != frames) abort();
  load_gif(1, 1, 0);
  open_frames = frames;
}

static void BM_gif_one_frame_file(benchmark::State& st) {
  use(1);
  for (auto _ : st)
    if (load_gif(1, 0, 0)) st.SkipWithError("frame failed");
}

static void BM_gif_page_100(benchmark::State& st) {
  use(kFrames);
  for (auto _ : st)
    for (int i = 1; i <= 100; i++)
      if (load_gif(i, 0, 0)) st.SkipWithError("frame failed");
}

static void BM_gif_step_to_4001(benchmark::State& st) {
  use(kFrames);
  for (auto _ : st)
    if (load_gif(4001, 0, 0)) st.SkipWithError("frame failed");
}

BENCHMARK(BM_gif_one_frame_file)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_gif_page_100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_gif_step_to_4001)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  dax::install_app_hooks();
  return run_with_ratios(argc, argv,
                         {{"BM_gif_page_100", "BM_gif_one_frame_file"},
                          {"BM_gif_step_to_4001", "BM_gif_one_frame_file"}});
}
