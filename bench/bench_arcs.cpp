// Drawings made of arcs: 30,000 DXF arcs and a g-code program of 30,000 full circles, opened as
// the viewer opens a file (reader, fit and the frames drawn) and redrawn, each against a drawing
// of as many straight lines of the same lengths in the same frame, so the ratio shows what an arc
// costs over a line of its length, fitted and zoomed in. The open is also set against one frame
// of the view it leaves: the open's cost over its one frame is the reader's.
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "app/app_hooks.h"
#include "app/probe.h"
#include "bench_util.h"
#include "render3d/render3d.h"

using namespace dax;

namespace {

constexpr int kW = 1280, kH = 800, kCount = 30000;

struct Drawing {
  std::string path;
  std::vector<uint8_t> bytes;
};

std::string temp_name(const char* name) {
  return "/tmp/dax_bench_arcs_" + std::to_string(getpid()) + "_" + name;
}

// Arcs over a 1000-unit square with radii of 1 to 300 units; lines of the same lengths. A frame
// of four lines around the square gives both drawings the same extent.
Drawing& dxf_drawing(bool arcs) {
  static Drawing d[2];
  Drawing& out = d[arcs];
  if (!out.path.empty()) return out;
  std::string s = "0\nSECTION\n2\nENTITIES\n";
  char buf[256];
  const double frame[5][2] = {{-300, -300}, {1300, -300}, {1300, 1300}, {-300, 1300}, {-300, -300}};
  for (int i = 0; i < 4; i++) {
    snprintf(buf, sizeof buf, "0\nLINE\n8\n0\n10\n%g\n20\n%g\n11\n%g\n21\n%g\n", frame[i][0],
             frame[i][1], frame[i + 1][0], frame[i + 1][1]);
    s += buf;
  }
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> p(0, 1000), r(1, 300), a(0, 360);
  for (int i = 0; i < kCount; i++) {
    const double x = p(rng), y = p(rng), rad = r(rng), a0 = a(rng), a1 = a(rng);
    const double sweep = fmod(a1 - a0 + 360, 360) * M_PI / 180;
    if (arcs) {
      snprintf(buf, sizeof buf, "0\nARC\n8\n0\n10\n%.3f\n20\n%.3f\n40\n%.3f\n50\n%.2f\n51\n%.2f\n",
               x, y, rad, a0, a1);
    } else {
      // A line of the arc's length (up to 600 units) through the arc's centre, at its start
      // angle: inside the frame.
      const double len = std::min(rad * sweep, 600.0), t = a0 * M_PI / 180;
      const double x0 = x - len / 2 * cos(t), y0 = y - len / 2 * sin(t);
      snprintf(buf, sizeof buf, "0\nLINE\n8\n0\n10\n%.3f\n20\n%.3f\n11\n%.3f\n21\n%.3f\n", x0, y0,
               x0 + len * cos(t), y0 + len * sin(t));
    }
    s += buf;
  }
  s += "0\nENDSEC\n0\nEOF\n";
  out.path = temp_name(arcs ? "arcs.dxf" : "lines.dxf");
  out.bytes.assign(s.begin(), s.end());
  FILE* f = fopen(out.path.c_str(), "wb");
  if (!f) abort();
  fwrite(s.data(), 1, s.size(), f);
  fclose(f);
  return out;
}

// Full circles of 1 to 50 units about points of a 100-unit square (a G0 to the start, a G2 round);
// squares of the same perimeters. A G1 frame around the square gives both the same extent.
Drawing& nc_drawing(bool circles) {
  static Drawing d[2];
  Drawing& out = d[circles];
  if (!out.path.empty()) return out;
  std::string s = "G21\nG0 X-60 Y-60\nG1 X160 Y-60\nX160 Y160\nX-60 Y160\nX-60 Y-60\n";
  char buf[256];
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> p(0, 100), r(1, 50);
  for (int i = 0; i < kCount; i++) {
    const double x = p(rng), y = p(rng), rad = r(rng);
    if (circles) {
      snprintf(buf, sizeof buf, "G0 X%.3f Y%.3f\nG2 X%.3f Y%.3f I%.3f J0\n", x + rad, y, x + rad, y,
               -rad);
    } else {
      const double h = M_PI * rad / 4;  // half the side: the perimeter is the circumference
      snprintf(buf, sizeof buf,
               "G0 X%.3f Y%.3f\nG1 X%.3f Y%.3f\nX%.3f Y%.3f\nX%.3f Y%.3f\nX%.3f Y%.3f\n", x - h,
               y - h, x + h, y - h, x + h, y + h, x - h, y + h, x - h, y - h);
    }
    s += buf;
  }
  out.path = temp_name(circles ? "circles.nc" : "squares.nc");
  out.bytes.assign(s.begin(), s.end());
  FILE* f = fopen(out.path.c_str(), "wb");
  if (!f) abort();
  fwrite(s.data(), 1, s.size(), f);
  fclose(f);
  return out;
}

void setup() {
  static bool done = false;
  if (done) return;
  if (probe_setup(kW, kH)) abort();
  done = true;
}

// The viewer's open of the file: the load entry, the kind's switch and the frames they draw.
void open_file(const Drawing& d) {
  setup();
  ProbeOptions opt;
  opt.view_w = kW, opt.view_h = kH, opt.file = d.path;
  ProbeResult res;
  if (probe_open(opt, &res, nullptr) != 0) abort();
}

void open_dxf(const Drawing& d) {
  open_file(d);
}

void open_nc(const Drawing& d) {
  open_file(d);
}

// The opens: the reader, the fit and the frames they draw.
void BM_OpenDxfArcs(benchmark::State& st) {
  const Drawing& d = dxf_drawing(true);
  for (auto _ : st) open_dxf(d);
}
void BM_OpenDxfLines(benchmark::State& st) {
  const Drawing& d = dxf_drawing(false);
  for (auto _ : st) open_dxf(d);
}
void BM_OpenNcCircles(benchmark::State& st) {
  const Drawing& d = nc_drawing(true);
  for (auto _ : st) open_nc(d);
}
void BM_OpenNcSquares(benchmark::State& st) {
  const Drawing& d = nc_drawing(false);
  for (auto _ : st) open_nc(d);
}

// One frame of the view an open leaves, as a redraw draws it.
void frame(benchmark::State& st) {
  for (auto _ : st) PaintNew(0, 0, 0, 0);
}
void BM_FrameDxfArcs(benchmark::State& st) {
  open_dxf(dxf_drawing(true));
  frame(st);
}
void BM_FrameNcCircles(benchmark::State& st) {
  open_nc(nc_drawing(true));
  frame(st);
}

// One frame of the opened drawing zoomed in 16 times about its centre, as the mouse wheel
// draws it: most arcs and lines reach far beyond the view.
void redraw(benchmark::State& st) {
  srtm3_zoom(16);
  for (auto _ : st) PaintNew(0, 0, 0, 0);
}
void BM_RedrawDxfArcs(benchmark::State& st) {
  open_dxf(dxf_drawing(true));
  redraw(st);
}
void BM_RedrawDxfLines(benchmark::State& st) {
  open_dxf(dxf_drawing(false));
  redraw(st);
}
void BM_RedrawNcCircles(benchmark::State& st) {
  open_nc(nc_drawing(true));
  redraw(st);
}
void BM_RedrawNcSquares(benchmark::State& st) {
  open_nc(nc_drawing(false));
  redraw(st);
}

}  // namespace

BENCHMARK(BM_OpenDxfArcs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenDxfLines)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenNcCircles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenNcSquares)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameDxfArcs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameNcCircles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RedrawDxfArcs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RedrawDxfLines)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RedrawNcCircles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RedrawNcSquares)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  dax::install_app_hooks();
  const int r = run_with_ratios(argc, argv,
                                {{"BM_OpenDxfArcs", "BM_OpenDxfLines"},
                                 {"BM_OpenNcCircles", "BM_OpenNcSquares"},
                                 {"BM_OpenDxfArcs", "BM_FrameDxfArcs"},
                                 {"BM_OpenNcCircles", "BM_FrameNcCircles"},
                                 {"BM_RedrawDxfArcs", "BM_RedrawDxfLines"},
                                 {"BM_RedrawNcCircles", "BM_RedrawNcSquares"}});
  for (bool b : {false, true}) {
    unlink(dxf_drawing(b).path.c_str());
    unlink(nc_drawing(b).path.c_str());
  }
  return r;
}
