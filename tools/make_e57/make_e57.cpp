// Writes the E57 input of bench/families.sh: one scan of N points (default 3,000,000) on a rippled
// terrain of 1000 x 1000 m, scaled-integer coordinates of 1 mm and 8-bit colours, the same on
// every run.
//   make_e57 OUT.e57 [N]
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <random>
#include <vector>

#include "model_io/cloud/e57/e57_writer.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: make_e57 OUT.e57 [N]\n");
    return 2;
  }
  const long n = argc > 2 ? atol(argv[2]) : 3000000;
  if (n <= 0) return 2;
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> place(0, 1000);
  std::normal_distribution<double> noise(0, 0.3);
  std::vector<e57test::Field> f(6);
  const char* names[6] = {"cartesianX", "cartesianY", "cartesianZ",
                          "colorRed",   "colorGreen", "colorBlue"};
  for (int k = 0; k < 6; k++) {
    f[k].name = names[k];
    f[k].type = k < 3 ? e57test::Field::ScaledInteger : e57test::Field::Integer;
    f[k].min = 0;
    f[k].max = k < 3 ? 1100000 : 255;
    f[k].scale = 0.001;
    f[k].raw.resize(static_cast<size_t>(n));
  }
  for (long i = 0; i < n; i++) {
    const double x = place(rng), y = place(rng);
    const double z = 50 + 20 * sin(x / 70) * cos(y / 90) + noise(rng);
    f[0].raw[i] = llround(x * 1000);
    f[1].raw[i] = llround(y * 1000);
    f[2].raw[i] = llround(z * 1000);
    f[3].raw[i] = llround(z * 2.5) & 255;
    f[4].raw[i] = llround(x / 4) & 255;
    f[5].raw[i] = llround(y / 4) & 255;
  }
  const std::vector<uint8_t> bytes = e57test::one_scan_file(f, 8000);
  FILE* out = fopen(argv[1], "wb");
  if (!out || fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || fclose(out)) {
    fprintf(stderr, "make_e57: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
