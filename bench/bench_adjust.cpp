// The adjustment dialogs' hot paths on a 6000 x 4000 image against ImageMagick doing the nearest
// operation on the same picture, timed in the same run:
//   gamma preview (one slider move: gamma_correction) against convert -gamma 2.2,
//   sharpen (sharpen_correction) against convert -sharpen 2x1 (a 5 x 5 kernel, as ours).
// ImageMagick's figure is (convert in.ppm -OP out.miff) less (convert in.ppm out.miff), so its
// reading and writing do not count. Each figure is the median of RUNS runs (default 7), the
// programs alternating. usage: bench_adjust [RUNS] [WORK_DIR]
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "core/image.h"
#include "core/imgops.h"
#include "core/settings.h"
#include "edit/adjust.h"

namespace {

using namespace dax;

constexpr int kW = 6000, kH = 4000;

double now_ms() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Smooth ramps with a little seeded noise, so neither program meets a flat picture.
void make_picture() {
  if (img_alloc(kW, kH)) exit(1);
  image_post(kW, kH, 1);
  uint32_t s = 12345;
  for (int y = 0; y < kH; y++)
    for (int x = 0; x < kW; x++) {
      s = s * 1664525u + 1013904223u;
      float noise = static_cast<float>(s >> 24) / 2550.0f;
      set_pixel_4f(array4(kW, y, x), 0.9f * x / kW + noise, 0.9f * y / kH + noise,
                   0.5f + 0.4f * ((x ^ y) & 255) / 255.0f, 1.0f);
    }
}

// The picture as a 16-bit PPM for ImageMagick.
bool write_ppm(const std::string& path) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  fprintf(f, "P6\n%d %d\n65535\n", kW, kH);
  std::vector<unsigned char> row(static_cast<size_t>(kW) * 6);
  for (int y = 0; y < kH; y++) {
    const float* p = img_content + array4(kW, y, 0);
    for (int x = 0; x < kW; x++)
      for (int c = 0; c < 3; c++) {
        float v = p[x * 4 + c];
        unsigned q = static_cast<unsigned>((v < 0 ? 0 : v > 1 ? 1 : v) * 65535.0f + 0.5f);
        row[x * 6 + c * 2] = static_cast<unsigned char>(q >> 8);
        row[x * 6 + c * 2 + 1] = static_cast<unsigned char>(q & 255);
      }
    fwrite(row.data(), 1, row.size(), f);
  }
  return fclose(f) == 0;
}

double run_ms(const std::string& command) {
  double t0 = now_ms();
  if (system(command.c_str()) != 0) {
    fprintf(stderr, "failed: %s\n", command.c_str());
    exit(1);
  }
  return now_ms() - t0;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? atoi(argv[1]) : 7;
  std::string dir = argc > 2 ? argv[2] : "/tmp/dax-bench-adjust";
  if (runs < 1) runs = 1;
  std::string convert = access("/usr/bin/convert", X_OK) == 0 ? "/usr/bin/convert" : "convert";
  if (system(("mkdir -p " + dir).c_str()) != 0) return 1;
  set_num_proc();
  make_picture();
  std::string in = dir + "/picture.ppm", out = dir + "/out.miff";
  if (!write_ppm(in)) return 1;
  if (backup_current_img()) return 1;  // the dialog's undo copy, made once when it opens
  printf("image %d x %d, %d worker parts; ImageMagick: %s\n", kW, kH, num_proc(), convert.c_str());

  std::vector<double> gamma, sharpen, copy, im_gamma, im_sharpen, im_sharpen4;
  std::string base = convert + " " + in;
  for (int r = 0; r < runs; r++) {
    double t0 = now_ms();
    gamma_correction(2.2f);
    gamma.push_back(now_ms() - t0);
    t0 = now_ms();
    sharpen_correction(0.5f);
    sharpen.push_back(now_ms() - t0);
    copy.push_back(run_ms(base + " " + out));
    im_gamma.push_back(run_ms(base + " -gamma 2.2 " + out));
    im_sharpen.push_back(run_ms(base + " -sharpen 2x1 " + out));
    im_sharpen4.push_back(run_ms(convert + " -limit thread 4 " + in + " -sharpen 2x1 " + out));
    printf(
        "run %d: ours gamma %.1f ms, sharpen %.1f ms; convert copy %.1f, -gamma %.1f, "
        "-sharpen %.1f, -sharpen (4 threads) %.1f ms\n",
        r + 1, gamma.back(), sharpen.back(), copy.back(), im_gamma.back(), im_sharpen.back(),
        im_sharpen4.back());
    fflush(stdout);
  }
  double c = median(copy);
  double g = median(gamma), s = median(sharpen);
  double ig = median(im_gamma) - c, is = median(im_sharpen) - c, is4 = median(im_sharpen4) - c;
  printf("\nMedians of %d runs (ImageMagick less its plain copy, %.1f ms):\n", runs, c);
  printf("  gamma preview  %8.1f ms = %5.2f x convert -gamma 2.2     (%.1f ms)\n", g, g / ig, ig);
  printf("  sharpen        %8.1f ms = %5.2f x convert -sharpen 2x1   (%.1f ms)\n", s, s / is, is);
  printf("  sharpen        %8.1f ms = %5.2f x the same on 4 threads  (%.1f ms)\n", s, s / is4, is4);
  reset_img_backup();
  remove(in.c_str());
  remove(out.c_str());
  return 0;
}
