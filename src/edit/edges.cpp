#include "edit/edges.h"

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "core/display.h"
#include "core/image.h"
#include "core/settings.h"
#include "core/status.h"
#include "edit/edit.h"
#include "edit/tone.h"
#include "platform/memory.h"

namespace dax {

namespace {

const double kPi = 3.14159265358979323846;
const int kLevels = 400;  // bins of the magnitude histogram

// Derivative-of-Gaussian masks, [j + r][k + r]: j the vertical offset (down positive), k the
// horizontal one. The large one is cut to a disc of radius 6.
float mask_dx[13][13], mask_dy[13][13];
float mask_dx_small[3][3], mask_dy_small[3][3];
int n_threads;  // parts of the running gradient

void build_masks() {
  for (int j = -6; j <= 6; j++)
    for (int k = -6; k <= 6; k++) {
      double e = exp(-(j * j + k * k) / 8.0);
      bool in = j * j + k * k <= 36;
      mask_dx[j + 6][k + 6] = in ? static_cast<float>(k * e) : 0.0f;
      mask_dy[j + 6][k + 6] = in ? static_cast<float>(j * e) : 0.0f;
    }
  for (int j = -1; j <= 1; j++)
    for (int k = -1; k <= 1; k++) {
      double e = exp(-(j * j + k * k) / 2.0);
      mask_dx_small[j + 1][k + 1] = static_cast<float>(k * e);
      mask_dy_small[j + 1][k + 1] = static_cast<float>(j * e);
    }
}

// One pixel's gradient by the border rules; d is its distance to the nearest border. The masks
// are odd, so each sum runs over mirrored pairs of samples (a difference times the mask's weight
// on the positive side): a uniform area gives exactly 0, and where the window reaches past the
// border a pair is left out whole, so the cut window stays balanced.
void gradient_at(const float* lum, int w, int h, int x, int y, int d, float* gx, float* gy) {
  auto in = [&](int xx, int yy) { return xx >= 0 && yy >= 0 && xx < w && yy < h; };
  auto L = [&](int xx, int yy) { return lum[static_cast<int64_t>(yy) * w + xx]; };
  float sx = 0, sy = 0;
  if (d >= 4) {
    for (int j = -6; j <= 6; j++)
      for (int k = 1; k <= 6; k++) {
        float m = mask_dx[j + 6][k + 6];
        if (m != 0 && in(x + k, y + j) && in(x - k, y + j))
          sx += m * (L(x + k, y + j) - L(x - k, y + j));
      }
    for (int j = 1; j <= 6; j++)
      for (int k = -6; k <= 6; k++) {
        float m = mask_dy[j + 6][k + 6];
        if (m != 0 && in(x + k, y + j) && in(x + k, y - j))
          sy += m * (L(x + k, y + j) - L(x + k, y - j));
      }
    if (d <= 6) {
      float f = 0.16666667f * d;
      sx *= f, sy *= f;
    }
    sx *= 1.0f / 169, sy *= 1.0f / 169;
  } else if (d >= 1) {
    for (int j = -1; j <= 1; j++)
      sx += mask_dx_small[j + 1][2] * (L(x + 1, y + j) - L(x - 1, y + j));
    for (int k = -1; k <= 1; k++)
      sy += mask_dy_small[2][k + 1] * (L(x + k, y + 1) - L(x + k, y - 1));
    sx *= 1.0f / 9, sy *= 1.0f / 9;
  } else {
    bool end_x = x == 0 || x == w - 1, end_y = y == 0 || y == h - 1;
    if (end_x && end_y) {
      // a corner has no gradient
    } else if (end_y) {
      sx = 0.1f * (L(x + 1, y) - L(x - 1, y));
    } else {
      sy = 0.1f * (L(x, y + 1) - L(x, y - 1));
    }
  }
  *gx = sx, *gy = sy;
}

// The sector of a gradient angle: 45-degree sectors centred on multiples of 45 degrees.
unsigned char sector_of(double theta) {
  double deg = theta * 57.29577951308232 + (theta < -0.39269908169872414 ? 382.5 : 22.5);
  if (deg > 360) deg -= 360;
  double s = deg * 0.022222222222222223;
  if (!(s == s)) return 0;  // NaN never reaches the conversion
  if (s <= -1) return 7;
  if (s >= 8) return 0;
  return static_cast<unsigned char>(static_cast<int>(s));
}

// Rows y0..y1 of the gradient. gx and gy are w floats each of working space.
void gradient_rows(const float* lum, int w, int h, int y0, int y1, float* mag,
                   unsigned char* sector, float* gx, float* gy) {
  for (int y = y0; y < y1; y++) {
    int dy = y < h - 1 - y ? y : h - 1 - y;
    // Where the whole 13 x 13 window lies inside the image (d >= 6, a scale of 1), pair by pair
    // along the row, in the order of gradient_at; every other pixel by the border rules.
    int fx0 = 6, fx1 = dy >= 6 ? w - 6 : 6;
    if (fx1 > fx0) {
      for (int x = fx0; x < fx1; x++) gx[x] = gy[x] = 0;
      for (int j = -6; j <= 6; j++) {
        const float* row = lum + static_cast<int64_t>(y + j) * w;
        for (int k = 1; k <= 6; k++) {
          float m = mask_dx[j + 6][k + 6];
          if (m == 0) continue;
          const float *right = row + k, *left = row - k;
          for (int x = fx0; x < fx1; x++) gx[x] += m * (right[x] - left[x]);
        }
      }
      for (int j = 1; j <= 6; j++) {
        const float* below = lum + static_cast<int64_t>(y + j) * w;
        const float* above = lum + static_cast<int64_t>(y - j) * w;
        for (int k = -6; k <= 6; k++) {
          float m = mask_dy[j + 6][k + 6];
          if (m == 0) continue;
          const float *b = below + k, *a = above + k;
          for (int x = fx0; x < fx1; x++) gy[x] += m * (b[x] - a[x]);
        }
      }
      for (int x = fx0; x < fx1; x++) gx[x] *= 1.0f / 169, gy[x] *= 1.0f / 169;
    } else {
      fx1 = fx0;
    }
    for (int x = 0; x < w; x++) {
      if (x == fx0 && fx1 > fx0) x = fx1;
      if (x >= w) break;
      int d = dy;
      if (x < d) d = x;
      if (w - 1 - x < d) d = w - 1 - x;
      gradient_at(lum, w, h, x, y, d, gx + x, gy + x);
    }
    // Magnitude, and the direction smoothed along the row: a run of similar directions takes
    // the direction of the pixel that began it.
    float* m = mag + static_cast<int64_t>(y) * w;
    unsigned char* s = sector + static_cast<int64_t>(y) * w;
    double ref = 0;
    for (int x = 0; x < w; x++) {
      m[x] = sqrtf(gx[x] * gx[x] + gy[x] * gy[x]);
      double theta = atan2(gy[x], gx[x]);
      if (x == 0 || !(d_ang(theta, ref) < 0.17))
        ref = theta;
      else
        theta = ref;
      s[x] = sector_of(theta);
    }
  }
}

// The tables of one run, given back whichever way the run ends.
struct EdgeTables {
  float* grad_mag = nullptr;                // magnitudes, then the working edge map
  unsigned char* grad_dir_quant = nullptr;  // direction sectors
  float* map = nullptr;                     // the map buffer
  float* copy = nullptr;                    // brightness, then the comparison copy of the thinning
  bool get(uint64_t n) {
    grad_mag = static_cast<float*>(tone_alloc(n * sizeof(float)));
    grad_dir_quant = static_cast<unsigned char*>(tone_alloc(n));
    map = static_cast<float*>(tone_alloc(n * sizeof(float)));
    copy = static_cast<float*>(tone_alloc(n * sizeof(float)));
    return grad_mag && grad_dir_quant && map && copy;
  }
  ~EdgeTables() {
    big_free(grad_mag);
    big_free(grad_dir_quant);
    big_free(map);
    big_free(copy);
  }
};

bool adjacent(int a, int b) {
  int d = a > b ? a - b : b - a;
  return d <= 1 || d == 7;
}

// Thinning: P is cleared when a neighbour Q along an axis on which one of the two sectors lies,
// with a sector adjacent to P's, has a strictly larger comparison value. Reads only cmp and the
// sectors, so the rows can be done in any order.
void thin_rows(const float* cmp, const unsigned char* sec, float* out, int w, int h, int y0,
               int y1) {
  // neighbour offsets and the axis of each pair: 0 side by side, 2 one above the other, 1 the
  // falling diagonal (up-left to down-right), 3 the rising one
  static const int kDx[8] = {1, -1, 0, 0, 1, -1, 1, -1};
  static const int kDy[8] = {0, 0, 1, -1, 1, -1, -1, 1};
  static const int kAxis[8] = {0, 0, 2, 2, 1, 1, 3, 3};
  for (int y = y0; y < y1; y++)
    for (int x = 0; x < w; x++) {
      int64_t i = static_cast<int64_t>(y) * w + x;
      int sp = sec[i];
      for (int n = 0; n < 8; n++) {
        int qx = x + kDx[n], qy = y + kDy[n];
        if (qx < 0 || qy < 0 || qx >= w || qy >= h) continue;
        int64_t q = static_cast<int64_t>(qy) * w + qx;
        int sq = sec[q];
        if (!adjacent(sp, sq) || (sp % 4 != kAxis[n] && sq % 4 != kAxis[n])) continue;
        if (cmp[i] < cmp[q]) {
          out[i] = 0;
          break;
        }
      }
    }
}

}  // namespace

double d_ang(double a, double b) {
  double d = fabs(b - a);
  if (d > kPi) d = fabs(d - 2 * kPi);
  return d;
}

int edge_gradients(const float* lum, int w, int h, float* mag, unsigned char* sector) {
  build_masks();
  n_threads = num_proc() < 1 ? 1 : num_proc();
  float* rows = static_cast<float*>(tone_alloc(static_cast<uint64_t>(n_threads) * w * 2 * 4));
  if (!rows) return 1;
  tone_bands(h, [&](int p, int y0, int y1) {
    float* gx = rows + static_cast<int64_t>(p) * w * 2;
    gradient_rows(lum, w, h, y0, y1, mag, sector, gx, gx + w);
  });
  big_free(rows);
  return 0;
}

void edge_limits(const unsigned long long* bins, int w, int h, float* high, float* low) {
  double px = static_cast<double>(w) * h;
  double mp = px * 1e-6;
  double target = (1 + exp(-0.15 * mp * mp)) * 0.1 * px;
  if (bins[kLevels - 1] > target) {
    *high = 0.9975f, *low = 0.29925f;
    return;
  }
  double sum = static_cast<double>(bins[kLevels - 1]);
  for (int b = kLevels - 2; b >= 2; b--) {
    sum += static_cast<double>(bins[b]);
    if (sum > target) {
      *high = b * 0.0025f;
      *low = 0.3f * *high;
      return;
    }
  }
  *high = 0.0025f, *low = 0.00075f;
}

void cb_edge(Fl_Widget*, void* mode_data) {
  const bool illustration = reinterpret_cast<uintptr_t>(mode_data) == 1;
  start_loading();
  int64_t n = tone_pixels();
  int w = image_xres, h = image_yres;
  EdgeTables t;
  if (!n || !t.get(static_cast<uint64_t>(n))) {
    if (n) set_status_mem_err();
    leave_loading();
    return;
  }
  build_masks();
  for (int j = 0; j < 3; j++)
    for (int k = 0; k < 3; k++)
      printf("p=%d q=%d dx = %f\n", k - 1, j - 1, static_cast<double>(mask_dx_small[j][k]));

  // Brightness of the stored values; a sample that is not finite counts as black.
  float* lum = t.copy;
  tone_bands(h, [&](int, int y0, int y1) {
    const float* p = img_content + array4(w, y0, 0);
    float* l = lum + static_cast<int64_t>(y0) * w;
    for (int64_t i = static_cast<int64_t>(y1 - y0) * w; i > 0; i--, p += 4, l++) {
      float v = static_cast<float>(0.3 * p[0] + 0.59 * p[1] + 0.11 * p[2]);
      *l = isfinite(v) ? v : 0.0f;
    }
  });
  float* mag = t.grad_mag;
  unsigned char* sec = t.grad_dir_quant;
  if (edge_gradients(lum, w, h, mag, sec)) {
    set_status_mem_err();
    leave_loading();
    return;
  }

  // Normalisation and the thresholds.
  float max = 0;
  for (int64_t i = 0; i < n; i++)
    if (mag[i] > max) max = mag[i];
  if (!(max > 0) || !isfinite(max)) {
    set_status("Error: no edges found!");
    fflush(stdout);
    leave_loading();
    return;
  }
  unsigned long long bins[kLevels] = {};
  float scale = kLevels / max;
  for (int64_t i = 0; i < n; i++) {
    float f = mag[i] * scale;
    // NaN and negative land in bin 0, never in front of the table
    int b = f >= kLevels - 1 ? kLevels - 1 : f > 0 ? static_cast<int>(f) : 0;
    bins[b]++;
    mag[i] = mag[i] / max;
  }
  float high, low;
  edge_limits(bins, w, h, &high, &low);
  printf("limit=%.3f\n", static_cast<double>(high));
  fflush(stdout);

  // Suppression: weak values go (but the first of each row), local maxima across the gradient
  // are boosted, then each value becomes the mean with its left and upper neighbours.
  float* map = t.map;
  tone_bands(h, [&](int, int y0, int y1) {
    for (int y = y0; y < y1; y++) {
      float* m = mag + static_cast<int64_t>(y) * w;
      for (int x = 1; x < w; x++)
        if (m[x] < low) m[x] = 0;
    }
  });
  tone_bands(h, [&](int, int y0, int y1) {
    for (int y = y0; y < y1; y++) {
      int64_t r = static_cast<int64_t>(y) * w;
      memcpy(map + r, mag + r, static_cast<size_t>(w) * sizeof(float));
      for (int x = 1; x < w - 1; x++) {
        int64_t i = r + x;
        float v = mag[i];
        if (sec[i] == 2 || sec[i] == 6) {
          if (y >= 1 && y <= h - 2 && v > mag[i - w - 1] && v > mag[i + w + 1]) map[i] = 1.1f * v;
        } else if (v > mag[i - 1] && v > mag[i + 1]) {
          map[i] = 1.1f * v;
        }
      }
      for (int x = 0; x < w; x++)
        if (map[r + x] > 1) map[r + x] = 1;
    }
  });
  tone_bands(h, [&](int, int y0, int y1) {
    for (int y = y0; y < y1; y++)
      for (int x = 0; x < w; x++) {
        int64_t i = static_cast<int64_t>(y) * w + x;
        float sum = map[i];
        int cnt = 1;
        if (x > 0) sum += map[i - 1], cnt++;
        if (y > 0) sum += map[i - w], cnt++;
        mag[i] = sum / cnt;
      }
  });

  // Thinning along the gradient.
  float* cmp = t.copy;
  memcpy(cmp, mag, static_cast<size_t>(n) * sizeof(float));
  tone_bands(h, [&](int, int y0, int y1) { thin_rows(cmp, sec, mag, w, h, y0, y1); });

  // Hysteresis, in place: the left and upper neighbours are already treated.
  if (h > 2 && w > 2) {
    float mid = (high + low) / 2, k = (high / low) * low;
    for (int y = 1; y < h - 1; y++)
      for (int x = 1; x < w - 1; x++) {
        float* p = mag + static_cast<int64_t>(y) * w + x;
        if (*p < mid) {
          *p = 0;
          continue;
        }
        bool strong = p[-w - 1] > k || p[-w] > k || p[-w + 1] > k || p[-1] > k || p[1] > k ||
                      p[w - 1] > k || p[w] > k || p[w + 1] > k;
        if (!strong) *p = 0;
      }
  }

  // Three levels: background 1.0, weak edge 0.7, strong edge 0.4.
  tone_bands(h, [&](int, int y0, int y1) {
    for (int64_t i = static_cast<int64_t>(y0) * w; i < static_cast<int64_t>(y1) * w; i++)
      map[i] = mag[i] < low ? 1.0f : mag[i] > high ? 0.4f : 0.7f;
  });
  // Weak edges beside a strong one become strong; lone weak ones go.
  tone_bands(h, [&](int, int y0, int y1) {
    for (int y = y0; y < y1; y++)
      for (int x = 0; x < w; x++) {
        int64_t i = static_cast<int64_t>(y) * w + x;
        float v = map[i];
        if (fabsf(v - 0.7f) <= 0.1f) {
          bool strong = false;
          int weak = 0;
          auto look = [&](float q) {
            if (q < 0.5f) strong = true;
            if (q >= 0.5f && q <= 0.8f) weak++;
          };
          if (x > 0) look(map[i - 1]);
          if (x < w - 1) look(map[i + 1]);
          if (y > 0) look(map[i - w]);
          if (y < h - 1) look(map[i + w]);
          v = strong ? 0.4f : weak <= 1 ? 1.0f : 0.7f;
        }
        mag[i] = v;
      }
  });
  // Thickening: half way to the darkest of the pixel and its side neighbours.
  tone_bands(h, [&](int, int y0, int y1) {
    for (int y = y0; y < y1; y++)
      for (int x = 0; x < w; x++) {
        int64_t i = static_cast<int64_t>(y) * w + x;
        float v = mag[i], m = v;
        if (x > 0 && mag[i - 1] < m) m = mag[i - 1];
        if (x < w - 1 && mag[i + 1] < m) m = mag[i + 1];
        if (y > 0 && mag[i - w] < m) m = mag[i - w];
        if (y < h - 1 && mag[i + w] < m) m = mag[i + w];
        map[i] = (v + m) / 2;
      }
  });

  tone_bands(h, [&](int, int y0, int y1) {
    float* p = img_content + array4(w, y0, 0);
    const float* v = map + static_cast<int64_t>(y0) * w;
    for (int64_t i = static_cast<int64_t>(y1 - y0) * w; i > 0; i--, p += 4, v++)
      for (int c = 0; c < 3; c++)
        p[c] = illustration ? static_cast<float>(0.35 * p[c] + 0.65 * *v) : *v;
  });
  upd_rgb(0);
  if (!illustration) cb_doc_enh(nullptr, nullptr);
  leave_loading();
}

}  // namespace dax
