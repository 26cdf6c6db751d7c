// Opening a 6000 x 4000 16-bit RGB LZW TIFF (the program's own decoder) into the float image,
// against ImageMagick decoding the same file (`convert x.tif ppm:/dev/null`, or `magick`).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tiffio.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "app/app_hooks.h"
#include "bench_util.h"
#include "core/display.h"
#include "core/filebuf.h"
#include "core/image.h"
#include "core/openfile.h"
#include "raster/tiff.h"

using namespace dax;

static const int kW = 6000, kH = 4000;

static std::string file_path() {
  return "/tmp/dax_bench_tiff_" + std::to_string(getpid()) + ".tif";
}

// A photo-like picture: smooth gradients with a little noise, written by libtiff.
static void write_file() {
  TIFF* t = TIFFOpen(file_path().c_str(), "w");
  if (!t) abort();
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kW);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, kH);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16);
  std::mt19937 rng(7);
  std::vector<uint16_t> row(size_t(kW) * 3);
  for (int y = 0; y < kH; y++) {
    for (int x = 0; x < kW; x++) {
      double v[3] = {x / double(kW), y / double(kH), (x + y) / double(kW + kH)};
      for (int c = 0; c < 3; c++) row[size_t(x) * 3 + c] = uint16_t(v[c] * 65000) + rng() % 64;
    }
    if (TIFFWriteScanline(t, row.data(), uint32_t(y), 0) < 0) abort();
  }
  TIFFClose(t);
}

static void setup() {
  static bool done = false;
  if (done) return;
  alloc_err_lines(3 * 800 + 240);
  alloc_fimage(800, 500);
  resize_view_buffers(800, 500);
  write_file();
  done = true;
}

// The file read into the buffer and decoded, as an open does.
static void BM_load_tif(benchmark::State& st) {
  setup();
  snprintf(openfilename, kPathMax, "%s", file_path().c_str());
  for (auto _ : st) {
    FILE* f = fopen(file_path().c_str(), "rb");
    if (!f) abort();
    fseek(f, 0, SEEK_END);
    long n = ftell(f);
    rewind(f);
    if (bin_resize(uint64_t(n)) || fread(bin_content, 1, size_t(n), f) != size_t(n)) abort();
    fclose(f);
    if (load_tif(1) != 0 || image_xres != kW) st.SkipWithError("load_tif failed");
  }
}

static std::string magick() {
  return system("command -v magick >/dev/null 2>&1") == 0 ? "magick " : "convert ";
}

static void BM_imagemagick_decode(benchmark::State& st) {
  setup();
  const std::string command = magick() + file_path() + " ppm:/dev/null";
  for (auto _ : st)
    if (system(command.c_str()) != 0) st.SkipWithError("ImageMagick failed");
}

BENCHMARK(BM_load_tif)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_imagemagick_decode)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  dax::install_app_hooks();
  int r = run_with_ratios(argc, argv, {{"BM_load_tif", "BM_imagemagick_decode"}});
  unlink(file_path().c_str());
  return r;
}
