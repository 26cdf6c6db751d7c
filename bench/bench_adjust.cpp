// The adjustment dialogs' hot paths on a 6000 x 4000 image against ImageMagick doing the nearest
// operation on the same picture, timed in the same run:
//   gamma preview (one slider move: gamma_correction) against convert -gamma 2.2,
//   sharpen (sharpen_correction) against convert -sharpen 2x1 (a 5 x 5 kernel, as ours).
// ImageMagick's figure is (convert in.ppm -OP null:) less (convert in.ppm null:), so its reading
// does not count. The picture lives in WORK_DIR (default on /dev/shm), and so does ImageMagick's
// pixel cache should its limits send it to files. Each figure is the median of RUNS runs (default
// 5), the programs alternating, as wall time and as processor time (all threads), once with the
// default thread counts and once with one thread each: on a busy machine the processor times
// and the one-thread figures are the steadier ratios. usage: bench_adjust [RUNS] [WORK_DIR]
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/image.h"
#include "core/imgops.h"
#include "core/settings.h"
#include "edit/adjust.h"

namespace {

using namespace dax;

constexpr int kW = 6000, kH = 4000;

double clock_ms(clockid_t id) {
  timespec t;
  clock_gettime(id, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double children_cpu_ms() {
  rusage u;
  getrusage(RUSAGE_CHILDREN, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
         (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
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

// Wall and processor milliseconds of one measurement.
struct Times {
  std::vector<double> wall, cpu;
};

void time_ours(const std::function<void()>& f, Times* t) {
  double w0 = clock_ms(CLOCK_MONOTONIC), c0 = clock_ms(CLOCK_PROCESS_CPUTIME_ID);
  f();
  t->wall.push_back(clock_ms(CLOCK_MONOTONIC) - w0);
  t->cpu.push_back(clock_ms(CLOCK_PROCESS_CPUTIME_ID) - c0);
}

void time_command(const std::string& command, Times* t) {
  double w0 = clock_ms(CLOCK_MONOTONIC), c0 = children_cpu_ms();
  if (system(command.c_str()) != 0) {
    fprintf(stderr, "failed: %s\n", command.c_str());
    exit(1);
  }
  t->wall.push_back(clock_ms(CLOCK_MONOTONIC) - w0);
  t->cpu.push_back(children_cpu_ms() - c0);
}

void report(const char* what, const Times& ours, const Times& op, const Times& copy) {
  double w = median(ours.wall), c = median(ours.cpu);
  double iw = median(op.wall) - median(copy.wall), ic = median(op.cpu) - median(copy.cpu);
  printf("  %-34s wall %8.1f ms = %5.2f x (%.1f ms)   cpu %8.1f ms = %5.2f x (%.1f ms)\n", what, w,
         w / iw, iw, c, c / ic, ic);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? atoi(argv[1]) : 5;
  std::string dir = argc > 2 ? argv[2] : "/dev/shm/dax-bench-adjust";
  if (runs < 1) runs = 1;
  std::string convert = access("/usr/bin/convert", X_OK) == 0 ? "/usr/bin/convert" : "convert";
  if (system(("mkdir -p " + dir).c_str()) != 0) return 1;
  setenv("MAGICK_TMPDIR", dir.c_str(), 1);
  set_num_proc();
  const int parts = num_proc();
  make_picture();
  std::string in = dir + "/picture.ppm";
  if (!write_ppm(in)) return 1;
  if (backup_current_img()) return 1;  // the dialog's undo copy, made once when it opens
  printf("image %d x %d, %d worker parts; ImageMagick: %s\n", kW, kH, parts, convert.c_str());

  for (int threads : {0, 1}) {
    n_o_p = threads ? 1 : parts;
    std::string base = convert + (threads ? " -limit thread 1 " : " ") + in;
    Times gamma, sharpen, copy, im_gamma, im_sharpen;
    for (int r = 0; r < runs; r++) {
      time_ours([] { gamma_correction(2.2f); }, &gamma);
      time_ours([] { sharpen_correction(0.5f); }, &sharpen);
      time_command(base + " null:", &copy);
      time_command(base + " -gamma 2.2 null:", &im_gamma);
      time_command(base + " -sharpen 2x1 null:", &im_sharpen);
      printf(
          "run %d (%s): ours gamma %.1f, sharpen %.1f; convert read %.1f, -gamma %.1f, "
          "-sharpen %.1f ms wall\n",
          r + 1, threads ? "1 thread" : "default threads", gamma.wall.back(), sharpen.wall.back(),
          copy.wall.back(), im_gamma.wall.back(), im_sharpen.wall.back());
      fflush(stdout);
    }
    printf("\nMedians of %d runs, %s; ImageMagick less its plain read (%.1f ms wall):\n", runs,
           threads ? "one thread each" : "default thread counts", median(copy.wall));
    report("gamma preview / convert -gamma 2.2", gamma, im_gamma, copy);
    report("sharpen / convert -sharpen 2x1", sharpen, im_sharpen, copy);
    printf("\n");
  }
  reset_img_backup();
  remove(in.c_str());
  return 0;
}
