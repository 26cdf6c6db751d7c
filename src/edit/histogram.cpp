#include "edit/histogram.h"

#include <FL/Fl.H>
#include <FL/Fl_Chart.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "core/display.h"
#include "core/image.h"
#include "core/imgops.h"
#include "core/settings.h"
#include "core/status.h"
#include "core/ui.h"
#include "core/util.h"
#include "edit/edit.h"
#include "edit/tone.h"
#include "platform/memory.h"

namespace dax {

namespace {

const int kBins = 40;

Fl_Window* view_window;  // the histogram window while it is open
Fl_Chart* chart;         // its bar chart
char val_str[] = "";     // the label of every bar

// The bin of a brightness bw of stored values. The clamp is decided on the float before any
// conversion, so NaN and infinite samples land in the end bins.
inline int bin_of_bw(float bw, int count) {
  float f = srgb2lin(bw) * count;
  if (!(f > 0)) return 0;
  if (f >= count - 1) return count - 1;
  return static_cast<int>(f);
}

inline float bw_of(const float* p) {
  return static_cast<float>(0.3 * p[0] + 0.59 * p[1] + 0.11 * p[2]);
}

// The bins by their edges on the stored brightness, which spares the transfer function for
// almost every pixel: edge[k] is the smallest brightness of bin k or above (found by halving
// over the ordered bit patterns of positive floats). Near an edge, and for anything not a
// positive finite number, the bin is computed as bin_of_bw does, so the answer is the same.
struct BinEdges {
  int count;
  float edge[64];
  explicit BinEdges(int count_) : count(count_) {
    for (int k = 1; k < count; k++) {
      uint32_t lo = 0, hi = 0x40800000;  // 0 is in bin 0, 4 in the top bin
      while (hi - lo > 1) {
        uint32_t mid = lo + (hi - lo) / 2;
        float x;
        memcpy(&x, &mid, 4);
        (bin_of_bw(x, count) >= k ? hi : lo) = mid;
      }
      memcpy(&edge[k], &hi, 4);
    }
  }
  int bin(float bw) const {
    if (!(bw > 0) || !(bw < 2)) return bin_of_bw(bw, count);
    int k = static_cast<int>(std::upper_bound(edge + 1, edge + count, bw) - (edge + 1));
    const float margin = 1e-5f;  // some 80 float steps: far more than the rounding of srgb2lin
    if ((k > 0 && bw - edge[k] <= edge[k] * margin) ||
        (k + 1 < count && edge[k + 1] - bw <= edge[k + 1] * margin))
      return bin_of_bw(bw, count);
    return k;
  }
};

// Counts rows y0..y1 into slice (count counters, zeroed by the caller).
void count_rows(int y0, int y1, int count, unsigned long long* slice) {
  const float* p = img_content + array4(image_xres, y0, 0);
  if (count > 64) {
    for (int64_t i = static_cast<int64_t>(y1 - y0) * image_xres; i > 0; i--, p += 4)
      slice[bin_of_bw(bw_of(p), count)]++;
    return;
  }
  const BinEdges edges(count);
  for (int64_t i = static_cast<int64_t>(y1 - y0) * image_xres; i > 0; i--, p += 4)
    slice[edges.bin(bw_of(p))]++;
}

// The per-band slices of a split count: count counters for each of num_proc() parts.
struct Slices {
  unsigned long long* table = nullptr;
  int count = 0, parts = 0;
  explicit Slices(int count_) : count(count_) {
    parts = num_proc() < 1 ? 1 : num_proc();
    uint64_t bytes = static_cast<uint64_t>(count) * parts * sizeof *table;
    table = static_cast<unsigned long long*>(tone_alloc(bytes));
    if (table) memset(table, 0, bytes);
  }
  ~Slices() { big_free(table); }
  Slices(const Slices&) = delete;
  Slices& operator=(const Slices&) = delete;
  unsigned long long* slice(int p) { return table + static_cast<int64_t>(p) * count; }
  // Sums the slices into bins and returns the total.
  unsigned long long sum(unsigned long long* bins) {
    unsigned long long total = 0;
    for (int k = 0; k < count; k++) {
      bins[k] = 0;
      for (int p = 0; p < parts; p++) bins[k] += table[static_cast<int64_t>(p) * count + k];
      total += bins[k];
    }
    return total;
  }
};

unsigned long long largest(const unsigned long long* bins, int count) {
  unsigned long long max = 0;
  for (int k = 0; k < count; k++)
    if (bins[k] > max) max = bins[k];
  return max;
}

}  // namespace

int get_histogram(unsigned long long* bins, int count, unsigned long long& total) {
  if (count < 1 || !tone_pixels()) return 1;
  Slices s(count);
  if (!s.table) return 1;
  tone_bands(image_yres, [&](int p, int y0, int y1) { count_rows(y0, y1, count, s.slice(p)); });
  total = s.sum(bins);
  return 0;
}

void cancel_hist_view() {
  if (!view_window) return;
  view_window->hide();
  Fl::delete_widget(view_window);  // the chart goes with it; safe inside the button's callback
  view_window = nullptr;
  chart = nullptr;
}

void cb_histogram(Fl_Widget*, void*) {
  if (edit_no_window) return;
  cancel_hist_view();
  cursor_wait();
  unsigned long long bins[kBins], total = 0;
  int failed = get_histogram(bins, kBins, total);
  unsigned long long max = failed ? 0 : largest(bins, kBins);
  if (failed || max == 0) {  // nothing to draw, and nothing to divide by
    if (failed && tone_pixels()) set_status_mem_err();
    cursor_default();
    return;
  }
  view_window = new Fl_Window(530, 520, "Histogram");
  view_window->set_modal();
  view_window->callback([](Fl_Widget*, void*) { cancel_hist_view(); });
  chart = new Fl_Chart(20, 20, 490, 460, "brightness (linear)");
  chart->bounds(0, 80);
  for (int k = 0; k < kBins; k++) chart->add(static_cast<double>(bins[k] * 80 / max), val_str, 63);
  Fl_Return_Button* close = new Fl_Return_Button(450, 490, 70, btn_hgt(), "Close");
  close->labelsize(text_sz());
  close->callback([](Fl_Widget*, void*) { cancel_hist_view(); });
  cursor_default();
  ui->check();
  view_window->end();
  view_window->show();
}

void cb_mild_equalize(Fl_Widget*, void*) {
  start_loading();
  unsigned long long bins[kBins], total = 0;
  if (get_histogram(bins, kBins, total)) {
    if (tone_pixels()) set_status_mem_err();
    leave_loading();
    return;
  }
  // The first and last bin holding at least 1 % of the fullest one bound the stretch.
  unsigned long long max = largest(bins, kBins);
  if (max == 0) {  // cannot happen with pixels to count; never a division by 0
    leave_loading();
    return;
  }
  int lo = kBins - 1, hi = 0;
  for (int k = 0; k < kBins; k++) {
    if (bins[k] * 100 / max == 0) continue;
    if (k < lo) lo = k;
    if (k > hi) hi = k;
  }
  double a = lo / static_cast<double>(kBins), b = (hi + 1) / static_cast<double>(kBins);
  int w = image_xres;
  // Stretch of the linear value (HSV V) from a..b to 0..1, counting the result as it goes.
  Slices s(kBins);
  if (!s.table) {
    set_status_mem_err();
    leave_loading();
    return;
  }
  const BinEdges edges(kBins);
  tone_bands(image_yres, [&](int p, int y0, int y1) {
    unsigned long long* slice = s.slice(p);
    // The new value is a function of the old V alone; pictures hold few distinct V, so the
    // last results are kept by V's bit pattern.
    const int kMemo = 1024;
    uint32_t memo_key[kMemo];
    float memo_val[kMemo];
    bool memo_used[kMemo] = {};
    float* q = img_content + array4(w, y0, 0);
    for (int64_t i = static_cast<int64_t>(y1 - y0) * w; i > 0; i--, q += 4) {
      float h, sat, v;
      rgb2hsv(q[0], q[1], q[2], &h, &sat, &v);
      uint32_t key;
      memcpy(&key, &v, 4);
      int slot = static_cast<int>((key ^ (key >> 13)) & (kMemo - 1));
      float nv;
      if (memo_used[slot] && memo_key[slot] == key) {
        nv = memo_val[slot];
      } else {
        double l = srgb2lin(v);
        if (l < a) l = a;
        if (l > b) l = b;
        nv = lin2srgb(static_cast<float>((l - a) / (b - a)));
        memo_used[slot] = true, memo_key[slot] = key, memo_val[slot] = nv;
      }
      hsv2rgb(h, sat, nv, q, q + 1, q + 2);
      slice[edges.bin(bw_of(q))]++;
    }
  });
  s.sum(bins);
  // Walk in from both ends until the two halves of the pixels meet.
  uint32_t left = static_cast<uint32_t>(bins[0]), right = static_cast<uint32_t>(bins[kBins - 1]);
  int k = 0, j = kBins - 1;
  while (k < j - 1) {
    if (static_cast<int32_t>(left) < static_cast<int32_t>(right))
      left += static_cast<uint32_t>(bins[++k]);
    else
      right += static_cast<uint32_t>(bins[--j]);
  }
  double median = static_cast<double>(k * k + j * j) / ((k + j) * kBins);
  printf("median (lin): %.2f\n", median);
  float m = lin2srgb(static_cast<float>(median));
  printf("median (srgb): %.2f\n", m);
  float t = lin2srgb(0.5f);
  printf("target median (srgb): %.2f\n", t);
  double dgamma = static_cast<double>(m) / t;
  double power = sqrt(dgamma);
  if (power > 1.8) power = 1.8;
  if (power < 0.6) power = 0.7;  // a very dark picture is brightened less than 0.6 would
  printf("dgamma = %.2f\n", dgamma);
  printf("correcting with power = %.3f\n", power);
  fflush(stdout);
  const double e = static_cast<float>(power);
  if (e != 1.0) {
    tone_bands(image_yres, [&](int, int y0, int y1) {
      // v^e in double as exp(e log v), negative and NaN samples giving 0; recent results are
      // kept by the sample's bit pattern, as many pixels share their values
      const int kMemo = 4096;
      uint32_t memo_key[kMemo] = {};
      float memo_val[kMemo] = {};  // key 0 is the sample +0, whose power is 0
      float* q = img_content + array4(w, y0, 0);
      for (int64_t i = static_cast<int64_t>(y1 - y0) * w; i > 0; i--, q += 4)
        for (int c = 0; c < 3; c++) {
          uint32_t key;
          memcpy(&key, &q[c], 4);
          int slot = static_cast<int>((key ^ (key >> 12)) & (kMemo - 1));
          if (memo_key[slot] == key) {
            q[c] = memo_val[slot];
            continue;
          }
          float r = q[c] > 0 ? static_cast<float>(exp(e * log(static_cast<double>(q[c])))) : 0.0f;
          memo_key[slot] = key, memo_val[slot] = r;
          q[c] = r;
        }
    });
  }
  upd_rgb(0);
  leave_loading();
  ui->check();
}

}  // namespace dax
