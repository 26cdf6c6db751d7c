// Composing the 1920 x 1080 SVG view of a drawing of 10,000 paths (filled and stroked curves and
// polygons, some with gradients), written in the run, against rsvg-convert rendering the same file
// at that size to a PNG file.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <random>
#include <string>

#include "app/app_hooks.h"
#include "bench_util.h"
#include "core/display.h"
#include "core/filebuf.h"
#include "core/openfile.h"
#include "model_io/model_io.h"
#include "model_io/drawing/svg.h"

using namespace dax;

static const int kW = 1920, kH = 1080, kPaths = 10000;

static std::string file_path() {
  return "/tmp/dax_bench_svg_" + std::to_string(getpid()) + ".svg";
}
static std::string out_path() {
  return "/tmp/dax_bench_svg_" + std::to_string(getpid()) + ".png";
}

static void write_file() {
  std::mt19937 rng(7);
  auto u = [&](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
  };
  std::string s =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
      "width=\"1920\" height=\"1080\" viewBox=\"0 0 1920 1080\"><defs>"
      "<linearGradient id=\"l\" x1=\"0%\" y1=\"0%\" x2=\"100%\" y2=\"100%\">"
      "<stop offset=\"0\" stop-color=\"#ff8000\"/><stop offset=\"1\" stop-color=\"#0040ff\" "
      "stop-opacity=\"0.5\"/></linearGradient>"
      "<radialGradient id=\"r\"><stop offset=\"0\" stop-color=\"white\"/>"
      "<stop offset=\"1\" stop-color=\"#008040\"/></radialGradient></defs>";
  char buf[512];
  for (int k = 0; k < kPaths; k++) {
    double x = u(0, kW), y = u(0, kH), r = u(4, 40);
    const char* fill = k % 10 == 0 ? "url(#l)" : k % 10 == 1 ? "url(#r)" : nullptr;
    char colour[16];
    snprintf(colour, sizeof colour, "#%06x", static_cast<unsigned>(rng() & 0xffffff));
    if (k % 2) {
      snprintf(buf, sizeof buf,
               "<path d=\"M%.1f %.1f C%.1f %.1f %.1f %.1f %.1f %.1f S%.1f %.1f %.1f %.1f Z\" "
               "fill=\"%s\" fill-opacity=\"0.7\" stroke=\"black\" stroke-width=\"%.1f\"/>",
               x, y, x + r, y - r, x + 2 * r, y + r, x + r, y + 2 * r, x - r, y + r, x, y,
               fill ? fill : colour, u(0.5, 3));
    } else {
      snprintf(buf, sizeof buf,
               "<path d=\"M%.1f %.1f l%.1f %.1f l%.1f %.1f l%.1f %.1f z\" fill=\"%s\" "
               "stroke=\"%s\" stroke-linejoin=\"round\" stroke-width=\"%.1f\"/>",
               x, y, u(-r, r), u(-r, r), u(-r, r), u(-r, r), u(-r, r), u(-r, r),
               fill ? fill : colour, colour, u(0.5, 2));
    }
    s += buf;
  }
  s += "</svg>\n";
  FILE* f = fopen(file_path().c_str(), "wb");
  if (!f || fwrite(s.data(), 1, s.size(), f) != s.size()) abort();
  fclose(f);
}

static void setup() {
  static bool done = false;
  if (done) return;
  alloc_err_lines(3 * kW + 240);
  alloc_fimage(kW, kH);
  resize_view_buffers(kW, kH);
  write_file();
  bin_clear();
  snprintf(openfilename, kPathMax, "%s", file_path().c_str());
  if (OpenSvgFile(openfilename) != 0 || svg_width != kW) abort();
  done = true;
}

// The view composed from the parsed drawing: rasterised at 2x, reduced, quantised.
static void BM_svg_compose(benchmark::State& st) {
  setup();
  for (auto _ : st)
    if (ViewSvgFile(0, 0, 0, false) != 0) st.SkipWithError("ViewSvgFile failed");
}

// The file parsed, then the view composed.
static void BM_svg_parse_and_compose(benchmark::State& st) {
  setup();
  for (auto _ : st) {
    NSVGimage* kept = image;
    image = nsvgParseFromFile(file_path().c_str(), "px", 96);
    if (!image || ViewSvgFile(0, 0, 0, false) != 0) st.SkipWithError("parse failed");
    nsvgDelete(image);
    image = kept;
  }
}

// rsvg-convert reading the same file and rendering it at 1920 x 1080 into a PNG file.
static void BM_rsvg_convert(benchmark::State& st) {
  setup();
  const std::string cmd =
      "rsvg-convert -w 1920 -h 1080 '" + file_path() + "' -o '" + out_path() + "'";
  for (auto _ : st)
    if (system(cmd.c_str()) != 0) st.SkipWithError("rsvg-convert failed (librsvg2-bin)");
}

BENCHMARK(BM_svg_compose)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_svg_parse_and_compose)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_rsvg_convert)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  dax::install_app_hooks();
  int r = run_with_ratios(
      argc, argv,
      {{"BM_svg_compose", "BM_rsvg_convert"}, {"BM_svg_parse_and_compose", "BM_rsvg_convert"}});
  unlink(file_path().c_str());
  unlink(out_path().c_str());
  return r;
}
