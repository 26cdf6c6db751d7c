// Opening and drawing a DXF drawing of 1,000,000 entities (short lines, arcs, circles and
// light-weight polyline vertices on a few layers, over a 1000-unit square), against reading the
// file's bytes.
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "app/app_hooks.h"
#include "bench_util.h"
#include "core/content.h"
#include "core/display.h"
#include "core/filebuf.h"
#include "core/image.h"
#include "core/openfile.h"
#include "model_io/model_io.h"
#include "render3d/dxf_entity.h"
#include "render3d/frame.h"

using namespace dax;

namespace {

constexpr int kW = 1280, kH = 800, kEntities = 1000000;

const std::string& dxf_path() {
  static std::string path;
  if (!path.empty()) return path;
  path = "/tmp/dax_bench_dxf_" + std::to_string(getpid()) + ".dxf";
  FILE* f = fopen(path.c_str(), "w");
  if (!f) abort();
  fputs("0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n4\n0\nENDSEC\n", f);
  fputs("0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n", f);
  for (int l = 0; l < 8; l++) fprintf(f, "0\nLAYER\n2\nlayer%d\n70\n0\n62\n%d\n", l, l + 1);
  fputs("0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n", f);
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> p(0, 1000), r(0.5, 20);
  int n = 0;
  while (n < kEntities) {
    const int layer = n % 8;
    switch (n % 4) {
      case 0: {
        // Segments of a few units, as the outlines of a part drawing are.
        const double x = p(rng), y = p(rng);
        fprintf(f, "0\nLINE\n8\nlayer%d\n10\n%.4f\n20\n%.4f\n11\n%.4f\n21\n%.4f\n", layer, x, y,
                x + r(rng) - 10, y + r(rng) - 10);
        n++;
        break;
      }
      case 1:
        fprintf(f, "0\nARC\n8\nlayer%d\n10\n%.4f\n20\n%.4f\n40\n%.4f\n50\n%.1f\n51\n%.1f\n", layer,
                p(rng), p(rng), r(rng), p(rng) / 3, p(rng) / 3);
        n++;
        break;
      case 2:
        fprintf(f, "0\nCIRCLE\n8\nlayer%d\n62\n%d\n10\n%.4f\n20\n%.4f\n40\n%.4f\n", layer,
                n % 255 + 1, p(rng), p(rng), r(rng));
        n++;
        break;
      default: {
        // A closed square with one bulged side: five records.
        const double x = p(rng), y = p(rng), s = r(rng);
        fprintf(f,
                "0\nLWPOLYLINE\n8\nlayer%d\n90\n4\n70\n1\n10\n%.4f\n20\n%.4f\n10\n%.4f\n20\n%.4f\n"
                "42\n0.5\n10\n%.4f\n20\n%.4f\n10\n%.4f\n20\n%.4f\n",
                layer, x, y, x + s, y, x + s, y + s, x, y + s);
        n += 5;
        break;
      }
    }
  }
  fputs("0\nENDSEC\n0\nEOF\n", f);
  fclose(f);
  return path;
}

void setup() {
  static bool done = false;
  if (done) return;
  alloc_err_lines(3 * kW + 240);
  alloc_fimage(kW, kH);
  resize_view_buffers(kW, kH);
  width = kW, height = kH;
  const std::vector<uint8_t> bytes = read_file(dxf_path());
  bin_resize(bytes.size());
  memcpy(bin_content, bytes.data(), bytes.size());
  snprintf(openfilename, kPathMax, "%s", dxf_path().c_str());
  done = true;
}

// The DXF load entry on the file in memory: the reader, the layers, the fit and the frames drawn.
void BM_OpenDxf(benchmark::State& st) {
  setup();
  for (auto _ : st) {
    set_content_dxf();
    load_dxf(0);
  }
  st.counters["entities"] = static_cast<double>(dxf_entity_list.size());
}

// Reading the file's bytes from disk: the reference.
void BM_ReadDxfBytes(benchmark::State& st) {
  setup();
  for (auto _ : st) {
    auto b = read_file(dxf_path());
    benchmark::DoNotOptimize(b.data());
  }
}

}  // namespace

BENCHMARK(BM_OpenDxf)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadDxfBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  dax::install_app_hooks();
  const int r = run_with_ratios(argc, argv, {{"BM_OpenDxf", "BM_ReadDxfBytes"}});
  unlink(dxf_path().c_str());
  return r;
}
