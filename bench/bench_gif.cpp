// Decoding every frame of a 1000-frame GIF (160 x 120, written in the run) as the viewer opens
// and animates it, against ImageMagick decoding all the frames of the same file on one thread.
// And one large picture: a 5000 x 4000 plasma of 48 colours that ImageMagick writes in the run
// (about 9 MB of LZW data), opened as the viewer opens it and counted alone (where the frames'
// data is walked for the pixels it spells and the screen's canvas is taken), against ImageMagick
// decoding it on one thread.
// And noise frames cut by a narrow screen (1000 x 1000 on 5 columns, 80 x 2000 on 3) against the
// same frames landing whole on a screen of their size: a cut frame costs no more than a whole one.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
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

static const int kW = 160, kH = 120, kFrames = 1000;

static std::string gif_path() {
  return "/tmp/dax_bench_gif_" + std::to_string(getpid()) + ".gif";
}

static std::string large_path() {
  return "/tmp/dax_bench_gif_large_" + std::to_string(getpid()) + ".gif";
}

// Codes of 9 bits, least significant bit first, gathered into data sub-blocks.
struct Codes {
  std::vector<unsigned char> data;
  uint32_t acc = 0;
  int n = 0;
  void put(int code) {
    acc |= static_cast<uint32_t>(code) << n;
    for (n += 9; n >= 8; n -= 8) data.push_back(acc & 255), acc >>= 8;
  }
};

// A 1000-frame GIF: drifting bands of 64 colours and a moving square, every frame a full image
// under a 40 ms graphic control extension. The LZW data codes every pixel as a literal, with a
// clear code before the codes would widen (any decoder reads it as an ordinary stream).
static void write_file() {
  std::vector<unsigned char> f = {'G',     'I',      'F',     '8',  '9', 'a', kW & 255,
                                  kW >> 8, kH & 255, kH >> 8, 0xF7, 0,   0};
  for (int i = 0; i < 256; i++)
    f.insert(f.end(), {static_cast<unsigned char>((i & 3) * 85),
                       static_cast<unsigned char>((i >> 2 & 3) * 85),
                       static_cast<unsigned char>((i >> 4 & 3) * 85)});
  for (int k = 0; k < kFrames; k++) {
    f.insert(f.end(), {0x21, 0xF9, 4, 0, 4, 0, 0, 0});
    f.insert(f.end(), {0x2C, 0, 0, 0, 0, kW & 255, kW >> 8, kH & 255, kH >> 8, 0, 8});
    Codes c;
    c.put(256);
    int run = 0;
    for (int y = 0; y < kH; y++)
      for (int x = 0; x < kW; x++) {
        bool square = x >= k % kW && x < k % kW + 20 && y >= 40 && y < 60;
        int v =
            square ? 3 : ((x + k) / 16 % 4) | ((y + k / 4) / 8 % 4) << 2 | ((x ^ y) / 32 % 4) << 4;
        if (run == 254) c.put(256), run = 0;
        c.put(v);
        run++;
      }
    c.put(257);
    if (c.n > 0) c.data.push_back(c.acc & 255);
    for (size_t i = 0; i < c.data.size(); i += 255) {
      size_t len = std::min<size_t>(255, c.data.size() - i);
      f.push_back(static_cast<unsigned char>(len));
      f.insert(f.end(), c.data.begin() + i, c.data.begin() + i + len);
    }
    f.push_back(0);
  }
  f.push_back(0x3B);
  FILE* out = fopen(gif_path().c_str(), "wb");
  if (!out || fwrite(f.data(), 1, f.size(), out) != f.size()) abort();
  fclose(out);
}

// The file at path in the file buffer, as an open reads it; the view set up once.
static void load(const std::string& path) {
  static bool view = false;
  if (!view) {
    alloc_err_lines(3 * 800 + 240);
    alloc_fimage(800, 500);
    resize_view_buffers(800, 500);
    view = true;
  }
  const std::vector<uint8_t> b = read_file(path);
  if (b.empty() || bin_resize(b.size()) != 0) abort();
  std::copy(b.begin(), b.end(), bin_content);
}

static void setup() {
  static bool done = false;
  if (!done) write_file(), done = true;
  load(gif_path());
}

static void setup_large() {
  static bool done = false;
  if (!done) {
    const std::string cmd = "convert -seed 7 -size 5000x4000 plasma:fractal -blur 0x2 -colors 48 " +
                            large_path() + " 2>/dev/null";
    if (system(cmd.c_str()) != 0) abort();
    done = true;
  }
  load(large_path());
}

// Interlaced noise of 256 colours, w x h, written by ImageMagick into two files that differ only in
// their screen's width: the frame's own, and `cut` columns.
static std::string noise_path(int w, bool cut) {
  return "/tmp/dax_bench_gif_noise_" + std::to_string(w) + (cut ? "_cut_" : "_whole_") +
         std::to_string(getpid()) + ".gif";
}

static void setup_noise(int w, int h, int cut_cols, bool cut) {
  static std::vector<int> made;
  if (std::find(made.begin(), made.end(), w) == made.end()) {
    const std::string whole = noise_path(w, false);
    const std::string cmd = "convert -seed 11 -size " + std::to_string(w) + "x" +
                            std::to_string(h) + " xc: +noise Random -dither None -colors 256 " +
                            "-interlace GIF " + whole + " 2>/dev/null";
    if (system(cmd.c_str()) != 0) abort();
    std::vector<uint8_t> b = read_file(whole);
    if (b.size() < 13) abort();
    b[6] = static_cast<uint8_t>(cut_cols), b[7] = 0;
    FILE* out = fopen(noise_path(w, true).c_str(), "wb");
    if (!out || fwrite(b.data(), 1, b.size(), out) != b.size()) abort();
    fclose(out);
    made.push_back(w);
  }
  load(noise_path(w, cut));
}

// An open of one picture: arm, frame 1, count, frame 1.
static void open_one(benchmark::State& st) {
  load_gif(1, 1, 1);
  load_gif(1, 1, 0);
  if (load_gif(-1, 0, 0) != 1) st.SkipWithError("not one picture");
  load_gif(1, 1, 0);
}

static void BM_gif_noise_cut(benchmark::State& st) {
  setup_noise(1000, 1000, 5, true);
  for (auto _ : st) open_one(st);
}

static void BM_gif_noise_whole(benchmark::State& st) {
  setup_noise(1000, 1000, 5, false);
  for (auto _ : st) open_one(st);
}

static void BM_gif_narrow_noise_cut(benchmark::State& st) {
  setup_noise(80, 2000, 3, true);
  for (auto _ : st) open_one(st);
}

static void BM_gif_narrow_noise_whole(benchmark::State& st) {
  setup_noise(80, 2000, 3, false);
  for (auto _ : st) open_one(st);
}

// The open (arm, frame 1, count, frame 1) and then every later frame, as the main loop steps.
static void BM_load_gif_all_frames(benchmark::State& st) {
  setup();
  for (auto _ : st) {
    load_gif(1, 1, 1);
    load_gif(1, 1, 0);
    int n = load_gif(-1, 0, 0);
    load_gif(1, 1, 0);
    if (n != kFrames) st.SkipWithError("wrong frame count");
    for (int k = 2; k <= n; k++)
      if (load_gif(k, 0, 0)) st.SkipWithError("frame failed");
  }
}

static void BM_magick_decode(benchmark::State& st) {
  setup();
  std::string cmd = "MAGICK_THREAD_LIMIT=1 convert " + gif_path() + " null:";
  for (auto _ : st)
    if (system(cmd.c_str()) != 0) st.SkipWithError("convert failed");
}

static void BM_magick_coalesce(benchmark::State& st) {
  setup();
  std::string cmd = "MAGICK_THREAD_LIMIT=1 convert " + gif_path() + " -coalesce null:";
  for (auto _ : st)
    if (system(cmd.c_str()) != 0) st.SkipWithError("convert failed");
}

static void BM_gif_large_open(benchmark::State& st) {
  setup_large();
  for (auto _ : st) open_one(st);
}

static void BM_gif_large_count(benchmark::State& st) {
  setup_large();
  for (auto _ : st) {
    load_gif(1, 1, 1);
    if (load_gif(-1, 0, 0) != 1) st.SkipWithError("not one picture");
  }
}

static void BM_magick_decode_large(benchmark::State& st) {
  setup_large();
  const std::string cmd = "MAGICK_THREAD_LIMIT=1 convert " + large_path() + " null:";
  for (auto _ : st)
    if (system(cmd.c_str()) != 0) st.SkipWithError("convert failed");
}

BENCHMARK(BM_load_gif_all_frames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_magick_decode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_magick_coalesce)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_gif_large_open)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_gif_large_count)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_magick_decode_large)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_gif_noise_cut)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_gif_noise_whole)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_gif_narrow_noise_cut)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_gif_narrow_noise_whole)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  dax::install_app_hooks();
  int r = run_with_ratios(argc, argv,
                          {{"BM_load_gif_all_frames", "BM_magick_decode"},
                           {"BM_load_gif_all_frames", "BM_magick_coalesce"},
                           {"BM_gif_large_open", "BM_magick_decode_large"},
                           {"BM_gif_large_count", "BM_magick_decode_large"},
                           {"BM_gif_noise_cut", "BM_gif_noise_whole"},
                           {"BM_gif_narrow_noise_cut", "BM_gif_narrow_noise_whole"}});
  unlink(gif_path().c_str());
  unlink(large_path().c_str());
  for (int w : {1000, 80})
    for (bool cut : {false, true}) unlink(noise_path(w, cut).c_str());
  return r;
}
