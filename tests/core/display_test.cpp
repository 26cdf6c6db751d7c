#include "core/display.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "app/layout.h"
#include "core/compose.h"
#include "core/content.h"
#include "core/image.h"
#include "support/recorder.h"
#include "support/view.h"

namespace dax {
namespace {

// The quantiser written straight from its definition: explicit edge tests, row copies, one
// channel after the other, the kernel sum in the order it is defined and the errors in their own
// units.
std::vector<unsigned char> literal_quant(const std::vector<float>& frame, int w, int h, int mode) {
  std::vector<unsigned char> out(static_cast<size_t>(w) * h * 3);
  for (int c = 0; c < 3; c++) {
    std::vector<float> e0(w, 0.0f), e1(w, 0.0f), e2(w, 0.0f);
    for (int y = 0; y < h; y++) {
      float I = 0, H = 0;
      for (int n = 0; n < w; n++) {
        int x = (y % 2 == 0) ? n : w - 1 - n;
        float f = frame[(static_cast<size_t>(y) * w + x) * 4 + c];
        if (!(f > 0)) f = 0;
        if (f > 1) f = 1;
        float L = 26.0f * f + 5.0f * (I + e1[x]) + 3.0f * (H + e2[x]);
        L = L + (x >= 1 ? 3.0f * e1[x - 1] : 0.0f) + (x >= 1 ? e2[x - 1] : 0.0f) +
            (x >= 2 ? e1[x - 2] : 0.0f) + (x + 1 < w ? 3.0f * e1[x + 1] : 0.0f) +
            (x + 1 < w ? e2[x + 1] : 0.0f) + (x + 2 < w ? e1[x + 2] : 0.0f);
        float v = L * 0.03846154f;
        int q;
        float e;
        if (mode == 256) {
          q = static_cast<int>(v * 255.0f);
          q = q > 255 ? 255 : q < 0 ? 0 : q;
          e = (v * 255.0f - q) / 255.05f;
          e = e > 0.004f ? 0.004f : e < -0.004f ? -0.004f : e;
        } else if (mode == 32) {
          int k = static_cast<int>(v * 32.0f);
          k = k > 31 ? 31 : k < 0 ? 0 : k;
          q = k * 8;
          e = (v * 255.0f - q) / 256.1f;
          e = e > 0.03f ? 0.03f : e < -0.03f ? -0.03f : e;
        } else {
          int k = static_cast<int>(v * 16.0f);
          k = k > 15 ? 15 : k < 0 ? 0 : k;
          q = k * 16;
          e = (v * 256.0f - q) / 256.0f;
          e = e > 0.03f ? 0.03f : e < -0.03f ? -0.03f : e;
        }
        out[(static_cast<size_t>(y) * w + x) * 3 + c] = static_cast<unsigned char>(q);
        e0[x] = e;
        H = I;
        I = e;
      }
      e2 = e1;
      e1 = e0;
    }
  }
  return out;
}

// The same arithmetic as the program's quantiser (known terms first, errors scaled by the mode's
// divisor), written plainly: the program's bands, threads and guard cells must give these bytes.
std::vector<unsigned char> plain_quant(const std::vector<float>& frame, int w, int h, int mode) {
  const float scale = mode == 16 ? 256.0f : 255.0f;
  const float divisor = mode == 256 ? 255.05f : mode == 32 ? 256.1f : 256.0f;
  const float emax = (mode == 256 ? 0.004f : 0.03f) * divisor;
  const float cw = scale / (26.0f * divisor);
  std::vector<unsigned char> out(static_cast<size_t>(w) * h * 3);
  for (int c = 0; c < 3; c++) {
    std::vector<float> e0(w + 4, 0.0f), e1(w + 4, 0.0f), e2(w + 4, 0.0f);  // 2 cells each side
    for (int y = 0; y < h; y++) {
      float I = 0, H = 0;
      for (int n = 0; n < w; n++) {
        int x = (y % 2 == 0) ? n : w - 1 - n, i = x + 2;
        float f = frame[(static_cast<size_t>(y) * w + x) * 4 + c];
        f = f > 0 ? (f < 1 ? f : 1) : 0;
        float known = 5.0f * e1[i] + 3.0f * e2[i] + 3.0f * e1[i - 1] + e2[i - 1] + e1[i - 2] +
                      3.0f * e1[i + 1] + e2[i + 1] + e1[i + 2];
        float t = (scale * f + cw * known + 3.0f * cw * H) + 5.0f * cw * I;
        float q;
        if (mode == 256) {
          q = static_cast<float>(static_cast<int>(t));
          q = q > 255 ? 255 : q < 0 ? 0 : q;
        } else if (mode == 32) {
          q = static_cast<float>(static_cast<int>(t * (32.0f / 255.0f)));
          q = (q > 31 ? 31 : q < 0 ? 0 : q) * 8;
        } else {
          q = static_cast<float>(static_cast<int>(t * (1.0f / 16.0f)));
          q = (q > 15 ? 15 : q < 0 ? 0 : q) * 16;
        }
        float e = t - q;
        e = e > emax ? emax : e < -emax ? -emax : e;
        out[(static_cast<size_t>(y) * w + x) * 3 + c] = static_cast<unsigned char>(q);
        e0[i] = e;
        H = I;
        I = e;
      }
      e2 = e1;
      e1 = e0;
    }
  }
  return out;
}

struct Quant : ::testing::Test {
  void TearDown() override { col_high = col_palette = 0; }
  std::vector<unsigned char> run(const std::vector<float>& frame, int w, int h, int mode,
                                 int always8bit = 0) {
    make_view(w, h);
    memcpy(fimage, frame.data(), frame.size() * sizeof(float));
    col_high = mode == 32;
    col_palette = mode == 16;
    std::vector<unsigned char> out(static_cast<size_t>(w) * h * 3, 7);
    quant_display(out.data(), always8bit);
    return out;
  }
};

TEST_F(Quant, WhiteAndBlackInEachMode) {
  struct Row {
    int mode, white;
  } rows[] = {{256, 255}, {32, 248}, {16, 240}};
  for (const Row& r : rows) {
    for (unsigned char b : run(flat_frame(17, 9, 1.0f), 17, 9, r.mode)) EXPECT_EQ(b, r.white);
    for (unsigned char b : run(flat_frame(17, 9, 0.0f), 17, 9, r.mode)) EXPECT_EQ(b, 0);
  }
  // always8bit overrides the display's depth
  for (unsigned char b : run(flat_frame(5, 5, 1.0f), 5, 5, 16, 1)) EXPECT_EQ(b, 255);
}

TEST_F(Quant, HalfGreyDithersFromTheSecondRow) {
  int w = 40, h = 6;
  auto out = run(flat_frame(w, h, 0.5f), w, h, 256);
  for (int i = 0; i < w * 3; i++) EXPECT_EQ(out[i], 127) << i;
  int n127 = 0, n128 = 0;
  for (size_t i = static_cast<size_t>(w) * 3; i < out.size(); i++) {
    EXPECT_TRUE(out[i] == 127 || out[i] == 128);
    (out[i] == 127 ? n127 : n128)++;
  }
  EXPECT_GT(n127, 0);
  EXPECT_GT(n128, 0);
}

TEST_F(Quant, MatchesTheDefinitionOnRandomFrames) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-0.2f, 1.2f);
  struct Size {
    int w, h;
  } sizes[] = {{1, 7}, {2, 3}, {3, 3}, {5, 4}, {64, 33}, {257, 19}, {640, 64}};
  for (const Size& s : sizes) {
    std::vector<float> frame(static_cast<size_t>(s.w) * s.h * 4);
    for (float& v : frame) v = u(rng);
    for (int mode : {256, 32, 16}) {
      auto got = run(frame, s.w, s.h, mode);
      EXPECT_EQ(got, plain_quant(frame, s.w, s.h, mode)) << s.w << "x" << s.h << " mode " << mode;
      // Against the defining formula only float rounding differs: a rare byte one level off.
      auto lit = literal_quant(frame, s.w, s.h, mode);
      int step = mode == 256 ? 1 : mode == 32 ? 8 : 16;
      size_t off = 0;
      for (size_t i = 0; i < got.size(); i++) {
        if (got[i] == lit[i]) continue;
        off++;
        EXPECT_EQ(abs(got[i] - lit[i]), step) << i;
      }
      EXPECT_LE(off, got.size() / 200 + 1) << s.w << "x" << s.h << " mode " << mode;
    }
  }
}

// The quantiser as it stood before its vector form, copied whole: one channel at a time, three
// error rows a channel in rotating slots with two zero cells either side. Its bytes and the error
// lines it leaves are what every form must give.
struct Reference {
  std::vector<unsigned char> bytes;
  std::vector<float> lines[3];  // each 3 x (w + 4) floats
};

Reference reference_quant(const std::vector<float>& frame, int w, int h, int mode) {
  const int m = mode == 256 ? 0 : mode == 32 ? 1 : 2;
  const float scales[3] = {255.0f, 255.0f, 256.0f}, divisors[3] = {255.05f, 256.1f, 256.0f},
              emaxes[3] = {0.004f, 0.03f, 0.03f};
  const float c = scales[m] / (26.0f * divisors[m]);
  const float c3 = 3.0f * c, c5 = 5.0f * c, emax = emaxes[m] * divisors[m];
  Reference ref;
  ref.bytes.assign(static_cast<size_t>(w) * h * 3, 0);
  const size_t row = static_cast<size_t>(w) + 4;
  for (int ch = 0; ch < 3; ch++) {
    std::vector<float>& line = ref.lines[ch];
    line.assign(3 * row, 0.0f);
    float* r0 = line.data() + 2;
    float* r1 = r0 + row;
    float* r2 = r1 + row;
    for (int y = 0; y < h; y++) {
      const float* src = frame.data() + static_cast<size_t>(y) * w * 4 + ch;
      unsigned char* out = ref.bytes.data() + static_cast<size_t>(y) * w * 3 + ch;
      const int step = (y & 1) == 0 ? 1 : -1;
      float I = 0.0f, H = 0.0f;
      int x = step > 0 ? 0 : w - 1;
      for (int n = 0; n < w; n++, x += step) {
        float known = 5.0f * r1[x] + 3.0f * r2[x] + 3.0f * r1[x - 1] + r2[x - 1] + r1[x - 2] +
                      3.0f * r1[x + 1] + r2[x + 1] + r1[x + 2];
        const float f = src[static_cast<size_t>(x) * 4];
        const float s = f > 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f;
        float t = (scales[m] * s + c * known + c3 * H) + c5 * I;
        float q;
        if (m == 0) {
          q = static_cast<float>(static_cast<int>(t));
          if (q > 255.0f) q = 255.0f;
          if (q < 0.0f) q = 0.0f;
        } else if (m == 1) {
          q = static_cast<float>(static_cast<int>(t * (32.0f / 255.0f)));
          q = (q > 31.0f ? 31.0f : q < 0.0f ? 0.0f : q) * 8.0f;
        } else {
          q = static_cast<float>(static_cast<int>(t * (1.0f / 16.0f)));
          q = (q > 15.0f ? 15.0f : q < 0.0f ? 0.0f : q) * 16.0f;
        }
        float e = t - q;
        if (e > emax) e = emax;
        if (e < -emax) e = -emax;
        out[static_cast<size_t>(x) * 3] = static_cast<unsigned char>(static_cast<int>(q));
        r0[x] = e;
        H = I;
        I = e;
      }
      float* t = r2;
      r2 = r1;
      r1 = r0;
      r0 = t;
    }
  }
  return ref;
}

// Seeded frames of the kinds that take different ways through the quantiser: values across and
// outside 0..1 with NaN and infinities, near white (levels clamped at the top), near black, and a
// smooth ramp.
std::vector<float> test_frame(int kind, int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  std::vector<float> f(static_cast<size_t>(w) * h * 4);
  const float odd[] = {NAN, INFINITY, -INFINITY, -0.0f, 1e-40f, 1.0f, 2.5f, -1.0f};
  for (size_t i = 0; i < f.size(); i++) {
    const float r = u(rng);
    switch (kind) {
      case 0:
        f[i] = r < 0.05f ? odd[static_cast<size_t>(r * 160.0f) % 8] : -0.2f + 1.4f * u(rng);
        break;
      case 1:
        f[i] = 0.985f + 0.03f * r;
        break;
      case 2:
        f[i] = 0.01f * r;
        break;
      default:
        f[i] = static_cast<float>((i / 4) % static_cast<size_t>(w)) / w + 0.001f * r;
    }
  }
  return f;
}

TEST_F(Quant, EveryFormGivesTheBytesAndErrorLinesOfTheReference) {
  struct Size {
    int w, h;
  } sizes[] = {{1, 1}, {2, 5}, {3, 2},  {4, 3},   {5, 4},
               {7, 7}, {8, 1}, {13, 6}, {64, 33}, {257, 19}};
  unsigned seed = 1;
  for (int vectors : {1, 0}) {
    const int was = quant_use_vectors(vectors);
    for (const Size& s : sizes)
      for (int kind = 0; kind < 4; kind++)
        for (int mode : {256, 32, 16}) {
          const auto frame = test_frame(kind, s.w, s.h, seed++);
          const Reference ref = reference_quant(frame, s.w, s.h, mode);
          const auto got = run(frame, s.w, s.h, mode);
          const std::string what = "vectors " + std::to_string(vectors) + ", " +
                                   std::to_string(s.w) + "x" + std::to_string(s.h) + ", kind " +
                                   std::to_string(kind) + ", mode " + std::to_string(mode);
          EXPECT_EQ(got, ref.bytes) << what;
          const float* lines[3] = {err_lines_r, err_lines_g, err_lines_b};
          for (int c = 0; c < 3; c++)
            EXPECT_EQ(memcmp(lines[c], ref.lines[c].data(), ref.lines[c].size() * sizeof(float)), 0)
                << what << ", error line " << c;
        }
    quant_use_vectors(was);
  }
}

TEST_F(Quant, NonFiniteAndNegativeSamplesCountAsBlack) {
  int w = 9, h = 5;
  auto frame = flat_frame(w, h, 0.5f);
  auto zeroed = frame;
  const float bad[] = {NAN, -INFINITY, -3.0f};
  for (int i = 0; i < 3; i++) {
    frame[(static_cast<size_t>(2) * w + 3 + i) * 4 + 1] = bad[i];
    zeroed[(static_cast<size_t>(2) * w + 3 + i) * 4 + 1] = 0.0f;
  }
  frame[(static_cast<size_t>(4) * w + 8) * 4] = INFINITY;
  zeroed[(static_cast<size_t>(4) * w + 8) * 4] = 1.0f;
  EXPECT_EQ(run(frame, w, h, 256), run(zeroed, w, h, 256));
}

TEST_F(Quant, ZeroRowsOrShortErrorLinesWriteNothing) {
  make_view(8, 4);
  std::vector<unsigned char> out(8 * 4 * 3, 7);
  int saved = height;
  height = 0;
  quant_display(out.data(), 0);
  height = saved;
  for (unsigned char b : out) EXPECT_EQ(b, 7);
  ASSERT_EQ(alloc_err_lines(3 * 8), 0);  // too short for the guard cells
  quant_display(out.data(), 0);
  for (unsigned char b : out) EXPECT_EQ(b, 7);
}

TEST(Refresh, EmptyViewShowsTheGreyGradient) {
  ScopedRecorder rec;
  make_view(30, 20);
  set_content_empty(0);
  contentview = 0;
  upd_rgb(0);
  // Top row: 0.5411765 + 0.05 quantised; bottom row nearly the plain background.
  EXPECT_NEAR(uimage[0], 151, 1);
  EXPECT_NEAR(uimage[2], 155, 1);
  EXPECT_NEAR(uimage[(19 * 30) * 3], 138, 1);
  EXPECT_EQ(rec->refreshes, 1);
  EXPECT_EQ(rec->uncaches, 1);
  upd_rgb(1);
  EXPECT_EQ(rec->full_refreshes, 1);
}

TEST(Refresh, NothingIsComposedWhileTheWindowResizes) {
  ScopedRecorder rec;
  make_view(10, 10);
  set_content_empty(0);
  memset(uimage, 9, 300);
  semaphore_2 = 1;
  upd_rgb(0);
  EXPECT_EQ(semaphore_2, -1);
  EXPECT_EQ(uimage[0], 9);
  EXPECT_EQ(rec->uncaches, 0);  // a resize is in progress
  semaphore_2 = 0;
  upd_rgb(0);
  EXPECT_NE(uimage[0], 9);
}

TEST(ViewBuffers, AFailedResizeKeepsTheOldSize) {
  make_view(40, 30);
  unsigned char* u = uimage;
  float* f = fimage;
  EXPECT_EQ(resize_view_buffers(100000, 1 << 30), 1);
  EXPECT_EQ(width, 40);
  EXPECT_EQ(height, 30);
  EXPECT_EQ(uimage, u);
  EXPECT_EQ(fimage, f);
  EXPECT_EQ(resize_view_buffers(0, 5), 1);
  // Growing the view grows the error lines to 3 w + 60.
  ASSERT_EQ(resize_view_buffers(2000, 3), 0);
  EXPECT_GE(err_alloc, 3 * 2000 + 60);
  EXPECT_EQ(short2float(65535), 1.0f);
}

}  // namespace
}  // namespace dax
