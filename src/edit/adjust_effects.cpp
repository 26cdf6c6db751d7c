#include <math.h>
#include <stdint.h>

#include "core/image.h"
#include "core/imgops.h"
#include "core/settings.h"
#include "edit/adjust.h"
#include "platform/platform.h"

namespace dax {

namespace {

// NaN ends as 0.
inline float clamp01(double v) {
  return v > 0.0 ? (v < 1.0 ? static_cast<float>(v) : 1.0f) : 0.0f;
}

// ---- Sharpen ---------------------------------------------------------------------------------
// The weight (|dy| + 1)(|dx| + 1) is the product of a row weight and a column weight, and the
// neighbourhood is clipped to the image as a rectangle, so the weighted sum is taken in two
// passes: first down the five rows of each column (into a tile of column sums), then along the
// tile. The sums are kept in double: the products of a float by the small integer weights and
// their sums are exact there, so in a flat region m differs from b by far less than the float
// result can show, and the region stays exactly as it was.

constexpr int kTile = 256;                   // pixels of a tile of column sums
constexpr double kTap[5] = {3, 2, 1, 2, 3};  // weight of offsets -2..2

// Total weight of the taps of position i that fall inside 0..n-1.
double tap_weight(int i, int n) {
  double s = 0;
  for (int d = -2; d <= 2; d++)
    if (i + d >= 0 && i + d < n) s += kTap[d + 2];
  return s;
}

void sharpen_rows(float c, int y0, int y1) {
  const int w = image_xres, h = image_yres;
  const double k = c / (1.0 - c);
  double col[(kTile + 4) * 4];  // column sums of pixels xt - 2 .. xt + kTile + 1
  for (int y = y0; y < y1; y++) {
    const int ya = y - 2 < 0 ? 0 : y - 2, yb = y + 2 > h - 1 ? h - 1 : y + 2;
    const double wy = tap_weight(y, h), inv_mid = 1.0 / (wy * 11.0);
    for (int xt = 0; xt < w; xt += kTile) {
      const int xe = xt + kTile < w ? xt + kTile : w;
      const int xa = xt - 2 < 0 ? 0 : xt - 2, xb = xe + 2 > w ? w : xe + 2;
      const int n = (xe - xt + 4) * 4;
      for (int i = 0; i < n; i++) col[i] = 0.0;
      double* out = col + (xa - (xt - 2)) * 4;
      const int m = (xb - xa) * 4;
      for (int yy = ya; yy <= yb; yy++) {
        const double a = kTap[yy - y + 2];
        const float* s = img_backup + array4(w, yy, xa);
        for (int i = 0; i < m; i++) out[i] += a * s[i];
      }
      const float* b = img_backup + array4(w, y, xt);
      float* d = img_content + array4(w, y, xt);
      for (int x = xt; x < xe; x++, b += 4, d += 4) {
        const double* v = col + (x - xt + 2) * 4;
        const double inv = x >= 2 && x < w - 2 ? inv_mid : 1.0 / (wy * tap_weight(x, w));
        double mean[4];
        for (int ch = 0; ch < 4; ch++)
          mean[ch] = (3 * (v[ch - 8] + v[ch + 8]) + 2 * (v[ch - 4] + v[ch + 4]) + v[ch]) * inv;
        for (int ch = 0; ch < 3; ch++) d[ch] = clamp01(b[ch] + k * (b[ch] - mean[ch]));
      }
    }
  }
}

// Runs curve(b) on R, G and B of every pixel of the copy into the image, on num_proc() bands.
template <class Curve>
void map_colours(const Curve& curve) {
  if (!backup_fits()) return;
  int64_t pixels = static_cast<int64_t>(image_xres) * image_yres;
  int n = num_proc();
  if (n < 1) n = 1;
  split_work(n, [&](int p) {
    int64_t end = pixels * (p + 1) / n * 4;
    for (int64_t i = pixels * p / n * 4; i < end; i += 4) {
      img_content[i] = curve(img_backup[i]);
      img_content[i + 1] = curve(img_backup[i + 1]);
      img_content[i + 2] = curve(img_backup[i + 2]);
    }
  });
}

}  // namespace

void sharpen_correction(float c) {
  if (!backup_fits()) return;
  int n = num_proc();
  if (n > 4) n = 4;
  if (n < 1) n = 1;
  int h = image_yres;
  split_work(n, [&](int p) {
    sharpen_rows(c, static_cast<int>(static_cast<int64_t>(h) * p / n),
                 static_cast<int>(static_cast<int64_t>(h) * (p + 1) / n));
  });
}

void overlay_correction(double c) {
  map_colours([c](float f) {
    double b = f;
    if (b < c) return clamp01(b * b / c);
    if (b > c) return clamp01(1.0 - (1.0 - b) * (1.0 - b) / (1.0 - c));
    return clamp01(b);
  });
}

void flatten_correction(double c) {
  map_colours([c](float f) {
    double b = f;
    if (b < c) return clamp01(sqrt(b * c));
    if (b > c) return clamp01(1.0 - sqrt((1.0 - b) * (1.0 - c)));
    return clamp01(b);
  });
}

}  // namespace dax
