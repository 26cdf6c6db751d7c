// Quantisation and screen refresh of a 1920 x 1080 view, against one memcpy of its float frame.
#include <string.h>

#include <random>
#include <vector>

#include "app/app_hooks.h"
#include "bench_util.h"
#include "core/compose.h"
#include "core/content.h"
#include "core/display.h"
#include "core/image.h"

using namespace dax;

static void setup_view() {
  static bool done = false;
  if (done) return;
  alloc_err_lines(3 * 1920 + 240);
  alloc_fimage(1920, 1080);
  resize_view_buffers(1920, 1080);
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  for (size_t i = 0; i < size_t(1920) * 1080 * 4; i++) fimage[i] = u(rng);
  // An image the size of the view, shown at 1:1, for the whole refresh.
  img_alloc(1920, 1080);
  memcpy(img_content, fimage, size_t(1920) * 1080 * 16);
  set_content_other_image(1);
  image_post(1920, 1080, 1);
  done = true;
}

static void BM_memcpy_frame(benchmark::State& st) {
  setup_view();
  std::vector<float> dst(size_t(1920) * 1080 * 4);
  for (auto _ : st) {
    memcpy(dst.data(), fimage, dst.size() * sizeof(float));
    benchmark::DoNotOptimize(dst.data());
  }
}

static void BM_quant_display(benchmark::State& st) {
  setup_view();
  for (auto _ : st) quant_display(uimage, 0);
}

// The same in the plain scalar form (one channel a thread), the form the vector one replaced.
static void BM_quant_display_scalar(benchmark::State& st) {
  setup_view();
  const int was = quant_use_vectors(0);
  for (auto _ : st) quant_display(uimage, 0);
  quant_use_vectors(was);
}

// The refresh of an image shown at 1:1 (composition, quantisation, redraw request).
static void BM_upd_rgb(benchmark::State& st) {
  setup_view();
  set_content_other_image(1);
  for (auto _ : st) upd_rgb(0);
}

// The refresh of the empty view (background gradient, quantisation).
static void BM_upd_rgb_empty(benchmark::State& st) {
  setup_view();
  set_content_empty(0);
  for (auto _ : st) upd_rgb(0);
  set_content_other_image(1);
}

BENCHMARK(BM_memcpy_frame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_quant_display)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_quant_display_scalar)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_upd_rgb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_upd_rgb_empty)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  dax::install_app_hooks();
  return run_with_ratios(argc, argv,
                         {{"BM_quant_display", "BM_memcpy_frame"},
                          {"BM_quant_display_scalar", "BM_memcpy_frame"},
                          {"BM_quant_display", "BM_quant_display_scalar"},
                          {"BM_upd_rgb", "BM_memcpy_frame"},
                          {"BM_upd_rgb_empty", "BM_memcpy_frame"}});
}
