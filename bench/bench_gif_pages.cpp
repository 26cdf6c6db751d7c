// Reaching a frame deep in a long animation: a 5000-frame GIF (64 x 48, written in the run) is
// opened; then picture 100 is reached as Page Up reaches it (frames 1 .. 100 composed in turn)
// and frame 4001 is stepped to as Page Down steps, each against decoding the only frame of a
// one-frame file of the same kind. And picture 300 of a 3000 x 3000 animation whose later frames
// claim the whole screen with a pixel of data each, after strips that fill it or alone (a screen
// the frames hardly fill, shown whole as every screen up to 4096 x 4096 is).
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
static const int kScreen = 3000, kStrips = 30, kClaims = 1970;

static void header(std::vector<unsigned char>& f, int w, int h) {
  f = {'G', 'I', 'F', '8', '9', 'a'};
  f.insert(f.end(),
           {static_cast<unsigned char>(w & 255), static_cast<unsigned char>(w >> 8),
            static_cast<unsigned char>(h & 255), static_cast<unsigned char>(h >> 8), 0xF7, 0, 0});
  for (int i = 0; i < 256; i++)
    f.insert(f.end(), {static_cast<unsigned char>(i), static_cast<unsigned char>(255 - i),
                       static_cast<unsigned char>(i * 7)});
}

// A 40 ms graphic control extension (transparent index 0 when asked) and the descriptor of a
// w x h image at (left, top).
static void image(std::vector<unsigned char>& f, int left, int top, int w, int h,
                  bool transparent = false) {
  f.insert(f.end(), {0x21, 0xF9, 4, static_cast<unsigned char>(transparent ? 1 : 0), 4, 0, 0, 0});
  f.insert(f.end(),
           {0x2C, static_cast<unsigned char>(left & 255), static_cast<unsigned char>(left >> 8),
            static_cast<unsigned char>(top & 255), static_cast<unsigned char>(top >> 8),
            static_cast<unsigned char>(w & 255), static_cast<unsigned char>(w >> 8),
            static_cast<unsigned char>(h & 255), static_cast<unsigned char>(h >> 8), 0});
}

// n pixels of colour(i) coded as 9-bit literals, with a clear code before the codes would widen.
template <class Colour>
static void literals(std::vector<unsigned char>& f, int n, Colour colour) {
  f.push_back(8);
  std::vector<unsigned char> d;
  uint32_t acc = 0;
  int bits = 0, run = 0;
  auto put = [&](int code) {
    acc |= static_cast<uint32_t>(code) << bits;
    for (bits += 9; bits >= 8; bits -= 8) d.push_back(acc & 255), acc >>= 8;
  };
  put(256);
  for (int i = 0; i < n; i++) {
    if (run == 254) put(256), run = 0;
    put(colour(i));
    run++;
  }
  put(257);
  if (bits > 0) d.push_back(acc & 255);
  for (size_t i = 0; i < d.size(); i += 255) {
    size_t len = std::min<size_t>(255, d.size() - i);
    f.push_back(static_cast<unsigned char>(len));
    f.insert(f.end(), d.begin() + i, d.begin() + i + len);
  }
  f.push_back(0);
}

// Every frame a full image under a 40 ms graphic control extension.
static std::vector<unsigned char> make_file(int frames) {
  std::vector<unsigned char> f;
  header(f, kW, kH);
  for (int k = 0; k < frames; k++) {
    image(f, 0, 0, kW, kH);
    literals(f, kW * kH, [k](int i) { return (i + k) % 200; });
  }
  f.push_back(0x3B);
  return f;
}

// A 3000 x 3000 screen filled by strips of 100 rows, the first transparent (or without the
// strips), then frames that claim the whole screen from column k (k = 1 ..) with one pixel of
// data each.
static std::vector<unsigned char> make_claims(bool strips) {
  std::vector<unsigned char> f;
  header(f, kScreen, kScreen);
  for (int k = 0; k < (strips ? kStrips : 0); k++) {
    image(f, 0, 100 * k, kScreen, 100, k == 0);
    literals(f, kScreen * 100, [k](int) { return k == 0 ? 0 : 1 + k % 5; });
  }
  for (int k = 1; k <= kClaims; k++) {
    image(f, k, 0, kScreen, kScreen);
    literals(f, 1, [](int) { return 7; });
  }
  f.push_back(0x3B);
  return f;
}

// The file in the buffer, opened as the viewer opens it (arm, frame 1, count, frame 1).
static void use(int which, const std::vector<unsigned char>& (*make)(), int frames) {
  static int open_file = 0;
  if (open_file == which) return;
  if (open_file == 0) {
    alloc_err_lines(3 * 800 + 240);
    alloc_fimage(800, 500);
    resize_view_buffers(800, 500);
  }
  const std::vector<unsigned char>& f = make();
  if (bin_resize(f.size()) != 0) abort();
  memcpy(bin_content, f.data(), f.size());
  load_gif(1, 1, 1);
  load_gif(1, 1, 0);
  if (load_gif(-1, 0, 0) != frames) abort();
  load_gif(1, 1, 0);
  open_file = which;
}

static const std::vector<unsigned char>& one_frame() {
  static const std::vector<unsigned char> f = make_file(1);
  return f;
}
static const std::vector<unsigned char>& many_frames() {
  static const std::vector<unsigned char> f = make_file(kFrames);
  return f;
}
static const std::vector<unsigned char>& claims() {
  static const std::vector<unsigned char> f = make_claims(true);
  return f;
}
static const std::vector<unsigned char>& bare_claims() {
  static const std::vector<unsigned char> f = make_claims(false);
  return f;
}

static void BM_gif_one_frame_file(benchmark::State& st) {
  use(1, one_frame, 1);
  for (auto _ : st)
    if (load_gif(1, 0, 0)) st.SkipWithError("frame failed");
}

static void BM_gif_page_100(benchmark::State& st) {
  use(2, many_frames, kFrames);
  for (auto _ : st)
    for (int i = 1; i <= 100; i++)
      if (load_gif(i, 0, 0)) st.SkipWithError("frame failed");
}

static void BM_gif_step_to_4001(benchmark::State& st) {
  use(2, many_frames, kFrames);
  for (auto _ : st)
    if (load_gif(4001, 0, 0)) st.SkipWithError("frame failed");
}

// Picture 300 of the claims: the strips, then 270 frames of a pixel each over the whole screen.
static void BM_gif_claims_page_300(benchmark::State& st) {
  use(3, claims, kStrips + kClaims);
  for (auto _ : st)
    for (int i = 1; i <= 300; i++)
      if (load_gif(i, 0, 0)) st.SkipWithError("frame failed");
}

// The same without the strips: 300 frames of a pixel each over the whole screen.
static void BM_gif_bare_claims_page_300(benchmark::State& st) {
  use(4, bare_claims, kClaims);
  for (auto _ : st)
    for (int i = 1; i <= 300; i++)
      if (load_gif(i, 0, 0)) st.SkipWithError("frame failed");
}

BENCHMARK(BM_gif_one_frame_file)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_gif_page_100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_gif_step_to_4001)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_gif_claims_page_300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_gif_bare_claims_page_300)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  dax::install_app_hooks();
  return run_with_ratios(argc, argv,
                         {{"BM_gif_page_100", "BM_gif_one_frame_file"},
                          {"BM_gif_step_to_4001", "BM_gif_one_frame_file"},
                          {"BM_gif_claims_page_300", "BM_gif_one_frame_file"},
                          {"BM_gif_bare_claims_page_300", "BM_gif_one_frame_file"}});
}
