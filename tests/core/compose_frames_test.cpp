// The composed frame, bit for bit, at every zoom row: checksums of frames recorded from a known
// good build. Any change in the arithmetic of the composition (order of operations, rounding,
// blending thresholds, sample positions) shows here as a changed checksum of the row.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/brightness.h"
#include "core/colorspace.h"
#include "core/compose.h"
#include "core/content.h"
#include "core/display.h"
#include "core/image.h"
#include "core/settings.h"
#include "core/zoom.h"
#include "support/view.h"

namespace dax {
namespace {

struct Lcg {
  uint32_t s;
  uint32_t next() { return s = s * 1664525u + 1013904223u; }
  float unit() { return static_cast<float>(next() >> 8) * (1.0f / 16777216.0f); }
};

// A w x h image with colours in -0.1..1.1. Alpha: 1 on most rows; the rows in bands of 7 out of
// every 40 (and every pixel when `all_transparent`) draw from a list crossing both thresholds.
std::vector<float> fixture(int w, int h, bool all_transparent, uint32_t seed) {
  std::vector<float> img(static_cast<size_t>(w) * h * 4);
  Lcg g{seed};
  const float alphas[] = {0.0f, 0.3f, 0.5f, 0.9985f, 0.9995f, 1.0f, 1.0f, 1.0f};
  float* p = img.data();
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++, p += 4) {
      for (int c = 0; c < 3; c++) p[c] = g.unit() * 1.2f - 0.1f;
      bool mixed = all_transparent || (y + 13) % 40 < 7;
      p[3] = mixed ? alphas[g.next() >> 29] : 1.0f;
    }
  return img;
}

uint64_t fnv(uint64_t h, const void* data, size_t n) {
  const unsigned char* b = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; i++) h = (h ^ b[i]) * 0x100000001b3ull;
  return h;
}

// Checksums of every zoom row over both fixtures, four settings and four pans.
const uint64_t kRowSums[kZoomRows] = {
    0x60d9b06303b3eedcull, 0x101a30b24e0429c7ull, 0x86cb5934d33cec95ull, 0xddef31d8e1f33aaaull,
    0x82667268809c088bull, 0x436c27da26db7cc1ull, 0x3f6b0032b5e52c8dull, 0x5d890557804c7de4ull,
    0x3a3aaf8afd972cb9ull, 0xa992e34b972e8382ull, 0x9fee4da3ddba55c0ull, 0x1ffdd16dec6943aeull,
    0xc4037a1163bc5a2full, 0x3fa344c76a6140c2ull, 0x714ec455f50d2e83ull, 0xcf0cdd3a9d555826ull,
    0xe207e47ffee72c5dull, 0x1f9b068a2bd751a0ull, 0x6a9316e9f4049cd1ull, 0xc70a08f07645fb03ull,
    0x502d748774a22a4aull, 0x49a36fb583344526ull, 0xa0843e035c811424ull, 0xac70dc40c9e14a9bull,
    0x214b871f9441d755ull, 0xbff4a9d9a7bd9843ull, 0xd8ce74d38d592329ull, 0x11b42a907b31c9b0ull,
    0xa41d22b8237d8f9cull, 0x61891903d2bfe6d6ull, 0x0fe3d4bc12532b0full, 0x4dbc8422b5411e2full,
    0x9f061a0317fa2401ull, 0xeacafbd9cc31e1d0ull, 0x7d70aa0ea9557a63ull, 0x91e86c815ce02c96ull,
    0xb23b79ac22b3c86cull, 0x45715f66cebe3e1cull, 0x36529e3dc604c4f8ull, 0x1c33aec59961a854ull,
    0x586719cba27a8f2bull, 0x257124b61aa44f17ull, 0x5eb938a659e32295ull, 0x0f726b42618a521bull,
    0x75a5bf9b0a78f227ull, 0x5fbeff51165ceab6ull, 0xd1d921bac6369a52ull, 0xa08836b34f42348aull,
    0x7c92da5aab937f14ull, 0x3689f01ce18e6976ull, 0x7cdf5557b08b0b3dull, 0x7ebb88aa60339bfaull,
    0xc5ec44f1759733b5ull, 0xff5bb7d3fb7a16f0ull, 0x76292cfe0a36962eull, 0x4dd0f841638d1181ull,
    0x88e8e6b5dfede3adull, 0xbb24e8330b52d3fbull, 0x86784da003317505ull, 0x0c30d1eec0d57269ull,
    0x147c89a5d3eaf0acull, 0x9eacf5d0bd5e035aull, 0x4977afd1b4bedd48ull, 0x3c949439ce7d01d8ull};

TEST(ComposeFrames, EveryRowBitForBitAsRecorded) {
  struct Fixture {
    int w, h, vw, vh;
    bool all_transparent;
  } fixtures[] = {{640, 480, 200, 150, false}, {57, 41, 150, 110, true}};
  struct Setting {
    bool alpha, r, g, b;
    int bkg;
    bool back;
  } settings[] = {{true, true, true, true, 1, false},
                  {true, true, true, true, 0, false},
                  {false, false, true, true, 1, false},
                  {true, true, false, true, 2, true}};
  const int pans[][2] = {{0, 0}, {5, -3}, {-40, 27}, {123, -77}};
  n_o_p = 4;
  rgb_mode = 0;
  show_protractor = 0;
  reset_brightness();
  set_content_other_image(1);
  uint64_t sums[kZoomRows];
  for (uint64_t& s : sums) s = 0xcbf29ce484222325ull;
  uint32_t seed = 11;
  for (const Fixture& f : fixtures) {
    std::vector<float> img = fixture(f.w, f.h, f.all_transparent, seed++);
    make_view(f.vw, f.vh);
    ASSERT_EQ(img_alloc(f.w, f.h), 0);
    memcpy(img_content, img.data(), img.size() * sizeof(float));
    image_xres = f.w, image_yres = f.h;
    for (const Setting& st : settings) {
      global_show_rgba[0] = st.r, global_show_rgba[1] = st.g, global_show_rgba[2] = st.b;
      global_show_rgba[3] = st.alpha;
      global_image_bkg = static_cast<unsigned char>(st.bkg);
      if (st.back) {
        ASSERT_EQ(reallocate_background(f.w / 2 + 3, f.h / 3 + 1), 0);
        for (int64_t i = 0; i < capacity_background * 3; i++)
          img_background[i] = static_cast<float>(i % 11) / 11.0f;
      } else {
        reallocate_background(0, 0);
      }
      for (int row = 0; row < kZoomRows; row++)
        for (const auto& pan : pans) {
          shiftx = pan[0], shifty = pan[1];
          image2frame(row);
          sums[row] = fnv(sums[row], fimage, static_cast<size_t>(f.vw) * f.vh * 4 * sizeof(float));
        }
    }
  }
  reallocate_background(0, 0);
  shiftx = shifty = 0;
  global_show_rgba[0] = global_show_rgba[1] = global_show_rgba[2] = global_show_rgba[3] = 1;
  global_image_bkg = 1;
  n_o_p = 1;
  std::string table;
  for (int row = 0; row < kZoomRows; row++) {
    char line[64];
    snprintf(line, sizeof line, "0x%016llxull,%s", static_cast<unsigned long long>(sums[row]),
             row % 3 == 2 ? "\n" : " ");
    table += line;
    EXPECT_EQ(sums[row], kRowSums[row]) << "row " << row;
  }
  if (HasFailure()) printf("%s\n", table.c_str());
}

// A view of more than 4 MB at every row (frames of that size are written another way).
TEST(ComposeFrames, LargeViewBitForBitAsRecorded) {
  const int w = 1500, h = 1000, vw = 720, vh = 400;
  std::vector<float> img = fixture(w, h, false, 5);
  make_view(vw, vh);
  ASSERT_EQ(img_alloc(w, h), 0);
  memcpy(img_content, img.data(), img.size() * sizeof(float));
  image_xres = w, image_yres = h;
  n_o_p = 4;
  rgb_mode = 0;
  show_protractor = 0;
  reset_brightness();
  set_content_other_image(1);
  global_show_rgba[0] = global_show_rgba[1] = global_show_rgba[2] = global_show_rgba[3] = 1;
  global_image_bkg = 1;
  reallocate_background(0, 0);
  shiftx = 7, shifty = -5;
  uint64_t sum = 0xcbf29ce484222325ull;
  for (int row = 0; row < kZoomRows; row++) {
    image2frame(row);
    sum = fnv(sum, fimage, static_cast<size_t>(vw) * vh * 4 * sizeof(float));
  }
  shiftx = shifty = 0;
  n_o_p = 1;
  EXPECT_EQ(sum, 0x32c5048087ed51feull) << std::hex << sum;
}

}  // namespace
}  // namespace dax
