// Composition and quantisation of a 6000 x 4000 image in a 1920 x 1080 view at the best-fit row,
// at 1:1 and at 4:1, against one memcpy of the view's float frame. BM_read_image reads the whole
// image once in the composition's 4 bands: the floor of the reductions that read every pixel.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "app/app_hooks.h"
#include "app/startup.h"
#include "bench_util.h"
#include "core/compose.h"
#include "core/content.h"
#include "core/display.h"
#include "core/image.h"
#include "core/zoom.h"
#include "platform/platform.h"

using namespace dax;

static const int kViewW = 1920, kViewH = 1080, kImgW = 6000, kImgH = 4000;
static int best_row;

// Builds the shared state once per process, so every benchmark can call it first and only the
// first call pays. The view buffers and the image must exist before image_post picks the zoom,
// which is read right after it.
static void setup() {
  static bool done = false;
  if (done) return;
  set_num_proc();
  alloc_err_lines(3 * kViewW + 240);
  alloc_fimage(kViewW, kViewH);
  resize_view_buffers(kViewW, kViewH);
  img_alloc(kImgW, kImgH);
  // A smooth picture with noise, opaque.
  uint32_t s = 12345;
  float* p = img_content;
  for (int y = 0; y < kImgH; y++)
    for (int x = 0; x < kImgW; x++, p += 4) {
      // This is a linear congruential step. Its top 24 bits (s >> 8) scaled by 1/16777216 give a
      // value in [0, 1), and the 0.1 keeps the noise just under 0.1. Red and green therefore stay
      // below 1.0, and blue stays between 0.5 and 0.6.
      s = s * 1664525u + 1013904223u;
      float noise = (s >> 8) * (1.0f / 16777216.0f) * 0.1f;
      p[0] = x / float(kImgW) * 0.9f + noise;
      p[1] = y / float(kImgH) * 0.9f + noise;
      p[2] = 0.5f + noise;
      p[3] = 1.0f;
    }
  // Marks the content as an image before image_post, which then sets the global zoom. That zoom is
  // kept as the best-fit row for BM_frame_best_fit and BM_compose_best_fit.
  set_content_other_image(1);
  image_post(kImgW, kImgH, 1);
  best_row = zoom;
  done = true;
}

static void BM_memcpy_frame(benchmark::State& st) {
  setup();
  std::vector<float> dst(size_t(kViewW) * kViewH * 4);
  for (auto _ : st) {
    // Copies the whole float frame: 1920 x 1080 x 4 floats, or 33,177,600 bytes. DoNotOptimize
    // keeps the copy from being removed.
    memcpy(dst.data(), fimage, dst.size() * sizeof(float));
    benchmark::DoNotOptimize(dst.data());
  }
}

static void BM_read_image(benchmark::State& st) {
  setup();
  // Four floats make two 64-bit words, so the image is 48,000,000 words.
  const size_t words = size_t(kImgW) * kImgH * 2;  // 16 bytes a pixel
  const uint64_t* src = reinterpret_cast<const uint64_t*>(img_content);
  for (auto _ : st) {
    uint64_t part[4] = {};
    // Band k covers words*k/4 to words*(k+1)/4. Multiplying before dividing makes the four bands
    // tile the image with no gap; for example, k = 1 spans 12,000,000 to 24,000,000. The XOR fold
    // into a per-band slot makes every word count as read, and it avoids any sharing between
    // bands.
    split_work(4, [&](int k) {
      uint64_t x = 0;
      for (size_t i = words * k / 4, e = words * (k + 1) / 4; i < e; i++) x ^= src[i];
      part[k] = x;
    });
    benchmark::DoNotOptimize(part);
  }
}

// A negative row selects the best-fit row. With quantise, each iteration also turns the composed
// float frame into the display buffer. The label records the row actually used.
static void frame(benchmark::State& st, int row, bool quantise) {
  setup();
  if (row < 0) row = best_row;
  for (auto _ : st) {
    image2frame(row);
    if (quantise) quant_display(uimage, 0);
  }
  st.SetLabel("row " + std::to_string(row));
}

static void BM_frame_best_fit(benchmark::State& st) {
  frame(st, -1, true);
}
static void BM_frame_1_1(benchmark::State& st) {
  frame(st, kZoom11, true);
}
static void BM_frame_4_1(benchmark::State& st) {
  frame(st, 44, true);
}
static void BM_compose_best_fit(benchmark::State& st) {
  frame(st, -1, false);
}
static void BM_compose_1_1(benchmark::State& st) {
  frame(st, kZoom11, false);
}
static void BM_compose_4_1(benchmark::State& st) {
  frame(st, 44, false);
}
static void BM_compose_7_8(benchmark::State& st) {
  frame(st, 31, false);
}
static void BM_compose_2_5(benchmark::State& st) {
  frame(st, 24, false);
}
static void BM_compose_2_11(benchmark::State& st) {
  frame(st, 16, false);
}
static void BM_compose_3_2(benchmark::State& st) {
  frame(st, 36, false);
}
static void BM_compose_1_24(benchmark::State& st) {
  frame(st, 4, false);
}
// Times quantisation alone, on whatever the float frame holds.
static void BM_quant_display(benchmark::State& st) {
  setup();
  for (auto _ : st) quant_display(uimage, 0);
}

// UseRealTime reports wall time, which counts the worker threads' time in split_work rather than
// only the calling thread's processor time.
BENCHMARK(BM_memcpy_frame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_read_image)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_quant_display)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_frame_best_fit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_frame_1_1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_frame_4_1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_compose_best_fit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_compose_1_1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_compose_4_1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_compose_7_8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_compose_2_5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_compose_2_11)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_compose_3_2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_compose_1_24)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each pair sets a benchmark against the frame memcpy, the file's reference.
int main(int argc, char** argv) {
  dax::install_app_hooks();
  return run_with_ratios(argc, argv,
                         {{"BM_read_image", "BM_memcpy_frame"},
                          {"BM_quant_display", "BM_memcpy_frame"},
                          {"BM_frame_best_fit", "BM_memcpy_frame"},
                          {"BM_frame_1_1", "BM_memcpy_frame"},
                          {"BM_frame_4_1", "BM_memcpy_frame"},
                          {"BM_compose_best_fit", "BM_memcpy_frame"},
                          {"BM_compose_1_1", "BM_memcpy_frame"},
                          {"BM_compose_4_1", "BM_memcpy_frame"},
                          {"BM_compose_7_8", "BM_memcpy_frame"},
                          {"BM_compose_2_5", "BM_memcpy_frame"},
                          {"BM_compose_2_11", "BM_memcpy_frame"},
                          {"BM_compose_3_2", "BM_memcpy_frame"},
                          {"BM_compose_1_24", "BM_memcpy_frame"}});
}
