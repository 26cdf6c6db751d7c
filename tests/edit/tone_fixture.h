// The shared set-up of the tone, histogram and edge tests: a small view, an image made from a
// list of pixels, its pixels read back, and a way to make every large allocation fail.
#pragma once

#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "core/content.h"
#include "core/image.h"
#include "core/imgops.h"
#include "core/settings.h"
#include "core/status.h"
#include "edit/edit.h"
#include "platform/memory.h"
#include "support/recorder.h"
#include "support/view.h"

namespace dax {

struct Rgba {
  float r, g, b, a;
};

class ToneTest : public ::testing::Test {
 protected:
  ScopedRecorder rec;
  void SetUp() override {
    make_view(40, 30);
    set_content_other_image(1);
    n_o_p = 1;
    set_status("");
  }
  void TearDown() override {
    n_o_p = 1;
    memory_available_override = -1;
    edit_no_window = false;
  }
  // A w x h image, rows from the top.
  void make(int w, int h, const std::vector<Rgba>& px) {
    ASSERT_EQ(px.size(), static_cast<size_t>(w) * h);
    ASSERT_EQ(img_alloc(w, h), 0);
    image_xres = w, image_yres = h;
    for (size_t i = 0; i < px.size(); i++) set_pixel_4f(i * 4, px[i].r, px[i].g, px[i].b, px[i].a);
  }
  // A w x h image of one grey value with alpha 1.
  void make_grey(int w, int h, float v) {
    make(w, h, std::vector<Rgba>(static_cast<size_t>(w) * h, Rgba{v, v, v, 1}));
  }
  // A w x h grey image from a function of (x, y).
  template <class F>
  void make_fn(int w, int h, F f) {
    std::vector<Rgba> px;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        float v = f(x, y);
        px.push_back({v, v, v, 1});
      }
    make(w, h, px);
  }
  std::vector<float> pixels() const {
    return std::vector<float>(img_content,
                              img_content + static_cast<size_t>(image_xres) * image_yres * 4);
  }
  const float* px(int x, int y) const { return img_content + array4(image_xres, y, x); }
};

// Exact equality of float images with NaN equal to NaN.
inline bool same_pixels(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (!(a[i] == b[i] || (isnan(a[i]) && isnan(b[i])))) return false;
  return true;
}

}  // namespace dax
