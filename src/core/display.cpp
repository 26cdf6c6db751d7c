#include "core/display.h"

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <vector>

#include "core/compose.h"
#include "core/content.h"
#include "core/cpu_target.h"
#include "core/hooks.h"
#include "core/image.h"
#include "core/openfile.h"
#include "core/settings.h"
#include "core/ui.h"
#include "core/zoom.h"
#include "platform/memory.h"
#include "platform/platform.h"

namespace dax {

int width, height;
unsigned char* uimage;
int err_alloc;
float* err_lines_r;
float* err_lines_g;
float* err_lines_b;
int col_high, col_palette;

namespace {

int64_t fimage_pixels;  // pixels the frame block holds

}  // namespace

int alloc_fimage(int w, int h) {
  big_free(fimage);
  fimage = nullptr;
  fimage_pixels = 0;
  return realloc_fimage(w, h);
}

int realloc_fimage(int w, int h) {
  if (w < 0 || h < 0) return 1;
  int64_t n = static_cast<int64_t>(w) * h;
  // The frame's block keeps its bytes; a larger one is taken (populated) when it must grow.
  const uint64_t bytes = static_cast<uint64_t>(n > 0 ? n : 1) * 16;
  if (!fimage || big_size(fimage) < bytes) {
    void* p = big_alloc(bytes);
    if (!p) return 1;
    if (fimage) memcpy(p, fimage, static_cast<size_t>(big_size(fimage)));
    big_free(fimage);
    fimage = static_cast<float*>(p);
  }
  fimage_pixels = n;
  return 0;
}

int alloc_err_lines(int per_line) {
  if (per_line < 1 || per_line > 100000000) return 1;
  float* block = static_cast<float*>(calloc(static_cast<size_t>(per_line) * 3, sizeof(float)));
  if (!block) return 1;
  free(err_lines_r);
  err_alloc = per_line;
  err_lines_r = block;
  err_lines_g = block + per_line;
  err_lines_b = block + 2 * static_cast<size_t>(per_line);
  return 0;
}

int resize_view_buffers(int w, int h) {
  if (w < 1 || h < 1 || w > 1000000) return 1;
  int64_t n = static_cast<int64_t>(w) * h;
  if (3 * w + 60 > err_alloc && alloc_err_lines(3 * w + 60)) return 1;
  // The 8-bit frame is written whole by every quantisation: a populated block spares the first
  // one a page fault for each page.
  unsigned char* u = static_cast<unsigned char*>(big_calloc(static_cast<uint64_t>(n) * 3));
  if (!u) return 1;
  if (n > fimage_pixels && realloc_fimage(w, h)) {
    big_free(u);
    return 1;
  }
  big_free(uimage);
  uimage = u;
  width = w;
  height = h;
  return 0;
}

int view_is_none() {
  return choice_value() == 0;
}

void image_post_c(int w, int h, int reset) {
  image_post(w, h, static_cast<char>(reset));
}

float short2float(int v) {
  return v / 65535.0f;
}

void do_clear() {
  if (!fimage) return;
  for (int y = 0; y < height; y++) {
    float t = static_cast<float>(DBACK * (1.0 - static_cast<double>(y) / height));
    float* p = fimage + array4(width, y, 0);
    for (int x = 0; x < width; x++, p += 4) {
      p[0] = RBACK + t, p[1] = GBACK + t, p[2] = BBACK + t, p[3] = 1.0f;
    }
  }
}

void do_clear_text() {
  if (!fimage || width <= 0 || height <= 0) return;
  int64_t n = static_cast<int64_t>(width) * height;
  float* p = fimage;
  for (int64_t i = 0; i < n; i++, p += 4) p[0] = p[1] = p[2] = 0.92f, p[3] = 1.0f;
}

void do_offscreen() {
  if (semaphore_2 > 0) {
    semaphore_2 = -1;
    return;
  }
  if (!fimage || !uimage || width < 1 || height < 1) return;
  if (view_is_hex()) return upper.hexview();
  if (view_is_none() || is_content_empty()) {
    do_clear();
    quant_display(uimage, 0);
    return;
  }
  if (view_is_text()) return upper.textview();
  if (is_content_svg()) {
    upper.svg_view(0, 0, 0, false);
    return;
  }
  if (is_content_ps()) {
    upper.ps_view(0, 0, 0, false);
    return;
  }
  if (view_is_html()) return upper.textview();
  if (view_is_auto()) {
    if (is_content_html()) return upper.textview();
    if (is_content_hex()) return upper.hexview();
  }
  if (contentview == 1) {
    image2frame(zoom);
    quant_display(uimage, 0);
  }
}

int upd_rgb(int full) {
  int was_critical = critical_path;
  do_offscreen();
  if (full) {
    if (!was_critical) critical_path = 1;
    ui->view_refresh(1, 0);
    if (!was_critical) critical_path = 0;
  } else {
    ui->view_refresh(0, semaphore_1 == 0 && semaphore_2 == 0);
  }
  return 0;
}

// ---- Quantisation ----------------------------------------------------------------------------
//
// Serpentine error diffusion, one colour channel per thread. Each channel's error line holds three
// rows: row 0 receives the errors of the row being quantised, row 1 those of the previous row and
// row 2 those of the row before. The rows are laid out with two zero cells on either side, so the
// kernel's neighbours outside the frame add nothing without a test per pixel.
//
// The kernel is L = 26 f + 5 (I + e1[x]) + 3 (H + e2[x]) + 3 e1[x-1] + e2[x-1] + e1[x-2]
// + 3 e1[x+1] + e2[x+1] + e1[x+2] with v = L / 26, where I and H are the errors of the previous two
// pixels of the row in scan order. The rate is bound by the chain from one pixel's error to the
// next, so the sum is formed with the known terms first and 3 H + 5 I last, and errors are kept in
// units of the mode's divisor (e' = e * divisor): the chain is then a multiply-add, a truncation
// and a subtraction.

enum { kLevels256, kLevels32, kLevels16 };

struct LevelMode {
  float scale;    // t = v * scale
  float divisor;  // e = (t - q) / divisor
  float emax;     // e is clamped to +-emax
};
namespace {

const LevelMode kModes[3] = {
    {255.0f, 255.05f, 0.004f}, {255.0f, 256.1f, 0.03f}, {256.0f, 256.0f, 0.03f}};

// A frame value as the quantiser takes it: NaN and values below 0 count as 0, above 1 as 1.
inline float sample(float f) {
  return f > 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f;
}

}  // namespace

#define DAX_QUANT_ROW(NAME, TRUNC)                                                                 \
  template <int MODE, int STEP>                                                                    \
  static void NAME(const float* src, unsigned char* out, int w, float* r0, const float* r1,        \
                   const float* r2) {                                                              \
    const LevelMode& m = kModes[MODE];                                                             \
    const float c = m.scale / (26.0f * m.divisor); /* weight of one scaled error in t */           \
    const float c3 = 3.0f * c, c5 = 5.0f * c, emax = m.emax * m.divisor;                           \
    float I = 0.0f, H = 0.0f;                                                                      \
    int x = STEP > 0 ? 0 : w - 1;                                                                  \
    for (int n = 0; n < w; n++, x += STEP) {                                                       \
      float known = 5.0f * r1[x] + 3.0f * r2[x] + 3.0f * r1[x - 1] + r2[x - 1] + r1[x - 2] +       \
                    3.0f * r1[x + 1] + r2[x + 1] + r1[x + 2];                                      \
      float t = (m.scale * sample(src[static_cast<size_t>(x) * 4]) + c * known + c3 * H) + c5 * I; \
      float q;                                                                                     \
      if (MODE == kLevels256) {                                                                    \
        q = TRUNC(t);                                                                              \
        if (q > 255.0f) q = 255.0f;                                                                \
        if (q < 0.0f) q = 0.0f;                                                                    \
      } else if (MODE == kLevels32) {                                                              \
        q = TRUNC(t * (32.0f / 255.0f));                                                           \
        q = (q > 31.0f ? 31.0f : q < 0.0f ? 0.0f : q) * 8.0f;                                      \
      } else {                                                                                     \
        q = TRUNC(t * (1.0f / 16.0f));                                                             \
        q = (q > 15.0f ? 15.0f : q < 0.0f ? 0.0f : q) * 16.0f;                                     \
      }                                                                                            \
      float e = t - q;                                                                             \
      if (e > emax) e = emax;                                                                      \
      if (e < -emax) e = -emax;                                                                    \
      out[static_cast<size_t>(x) * 3] = static_cast<unsigned char>(static_cast<int>(q));           \
      r0[x] = e;                                                                                   \
      H = I;                                                                                       \
      I = e;                                                                                       \
    }                                                                                              \
  }

namespace {

// Truncation toward zero: through an integer everywhere, by one instruction where SSE4.1 exists
// (every x86-64 processor of the last fifteen years); the results are the same.
inline float trunc_int(float t) {
  return static_cast<float>(static_cast<int>(t));
}

}  // namespace
DAX_QUANT_ROW(quant_row_generic, trunc_int)

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define DAX_QUANT_SSE41 1
__attribute__((target("sse4.1"))) static inline float trunc_sse41(float t) {
  __m128 v = _mm_set_ss(t);
  return _mm_cvtss_f32(_mm_round_ss(v, v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
}
DAX_TARGET_SSE41_BEGIN
DAX_QUANT_ROW(quant_row_sse41, trunc_sse41)
DAX_TARGET_END
namespace {

const bool have_sse41 = __builtin_cpu_supports("sse4.1");

}  // namespace
#endif

// ---- Vector form ------------------------------------------------------------------------------
//
// The three channels of a pixel travel in the lanes of one vector (the fourth lane carries the
// frame's alpha through the same arithmetic and is never used), with the error rows interleaved
// the same way: 4 floats a pixel, two zero pixels on either side. Every lane does the operations of
// the scalar form in the same order, so the bytes and errors are the same.
//
// The rate is bound by the chain from one pixel's error to the next. The known part of the sum
// is formed for two pixels at a time, off the chain. In 256-level mode the chain is shortened
// further: t lies within 0.32 above the known part (the errors are never negative there), so its
// level is one of two candidates ql = trunc(known) and ql + 1, and e = t - (ql + 1) or, when that
// is negative, t - ql. The choice is right exactly when the chosen e lies in [0, 1) and t < 256;
// four pixels are checked at once and, where a check fails, quantised again in the scalar order
// with every clamp.
#if defined(__x86_64__) && defined(__GNUC__)
#define DAX_QUANT_AVX2 1
DAX_TARGET_AVX2_BEGIN
namespace {

inline __m256 load8(const float* p) {
  return _mm256_loadu_ps(p);
}

// scale * sample + c * known of pixels x and x + 1 (lanes 0-3 and 4-7); p1, p2 point at pixel x
// of the previous two error rows, px at pixel x of the frame.
inline __m256 known_pair(const float* px, const float* p1, const float* p2, __m256 scale,
                         __m256 c) {
  const __m256 three = _mm256_set1_ps(3.0f);
  __m256 k = _mm256_mul_ps(_mm256_set1_ps(5.0f), load8(p1));
  k = _mm256_add_ps(k, _mm256_mul_ps(three, load8(p2)));
  k = _mm256_add_ps(k, _mm256_mul_ps(three, load8(p1 - 4)));
  k = _mm256_add_ps(k, load8(p2 - 4));
  k = _mm256_add_ps(k, load8(p1 - 8));
  k = _mm256_add_ps(k, _mm256_mul_ps(three, load8(p1 + 4)));
  k = _mm256_add_ps(k, load8(p2 + 4));
  k = _mm256_add_ps(k, load8(p1 + 8));
  // max returns its second operand for NaN and for two zeros: NaN and -0 become +0
  __m256 f = _mm256_min_ps(_mm256_max_ps(load8(px), _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
  return _mm256_add_ps(_mm256_mul_ps(scale, f), _mm256_mul_ps(c, k));
}

// The same for one pixel.
inline __m128 known_one(const float* px, const float* p1, const float* p2, __m128 scale, __m128 c) {
  const __m128 three = _mm_set1_ps(3.0f);
  __m128 k = _mm_mul_ps(_mm_set1_ps(5.0f), _mm_loadu_ps(p1));
  k = _mm_add_ps(k, _mm_mul_ps(three, _mm_loadu_ps(p2)));
  k = _mm_add_ps(k, _mm_mul_ps(three, _mm_loadu_ps(p1 - 4)));
  k = _mm_add_ps(k, _mm_loadu_ps(p2 - 4));
  k = _mm_add_ps(k, _mm_loadu_ps(p1 - 8));
  k = _mm_add_ps(k, _mm_mul_ps(three, _mm_loadu_ps(p1 + 4)));
  k = _mm_add_ps(k, _mm_loadu_ps(p2 + 4));
  k = _mm_add_ps(k, _mm_loadu_ps(p1 + 8));
  __m128 f = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(px), _mm_setzero_ps()), _mm_set1_ps(1.0f));
  return _mm_add_ps(_mm_mul_ps(scale, f), _mm_mul_ps(c, k));
}

// The level of t with every clamp, as in the scalar form (a -0 level there is +0 here; t - q and
// the byte are the same).
template <int MODE>
inline __m128 level_of(__m128 t) {
  const __m128 zero = _mm_setzero_ps();
  if (MODE == kLevels256) {
    __m128 q = _mm_round_ps(t, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    return _mm_max_ps(_mm_min_ps(q, _mm_set1_ps(255.0f)), zero);
  }
  if (MODE == kLevels32) {
    __m128 q = _mm_round_ps(_mm_mul_ps(t, _mm_set1_ps(32.0f / 255.0f)),
                            _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    return _mm_mul_ps(_mm_max_ps(_mm_min_ps(q, _mm_set1_ps(31.0f)), zero), _mm_set1_ps(8.0f));
  }
  __m128 q = _mm_round_ps(_mm_mul_ps(t, _mm_set1_ps(1.0f / 16.0f)),
                          _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  return _mm_mul_ps(_mm_max_ps(_mm_min_ps(q, _mm_set1_ps(15.0f)), zero), _mm_set1_ps(16.0f));
}

// The three bytes of a level vector.
inline void put_rgb(unsigned char* o, __m128 q) {
  __m128i i = _mm_cvttps_epi32(q);
  i = _mm_packus_epi16(_mm_packs_epi32(i, i), i);
  const uint32_t v = static_cast<uint32_t>(_mm_cvtsi128_si32(i));
  o[0] = static_cast<unsigned char>(v);
  o[1] = static_cast<unsigned char>(v >> 8);
  o[2] = static_cast<unsigned char>(v >> 16);
}

// One row in the vector form; e0, e1, e2 point at pixel 0 of the rows being written, previous and
// the one before. Pixels are quantised in the order of STEP.
template <int MODE, int STEP>
void lanes_row(const float* src, unsigned char* out, int w, float* e0, const float* e1,
               const float* e2) {
  const LevelMode& m = kModes[MODE];
  const float cf = m.scale / (26.0f * m.divisor);
  const float emax = m.emax * m.divisor;
  const __m256 scale8 = _mm256_set1_ps(m.scale), c8 = _mm256_set1_ps(cf);
  const __m128 scale4 = _mm_set1_ps(m.scale), c4 = _mm_set1_ps(cf);
  const __m128 c3 = _mm_set1_ps(3.0f * cf), c5 = _mm_set1_ps(5.0f * cf);
  const __m128 hi = _mm_set1_ps(emax), lo = _mm_set1_ps(-emax);
  __m128 I = _mm_setzero_ps(), H = _mm_setzero_ps();
  int n = 0;
  if (MODE == kLevels256) {
    const __m256 zero8 = _mm256_setzero_ps(), one8 = _mm256_set1_ps(1.0f);
    const __m128 t_end = _mm_set1_ps(256.0f);
    const __m128i e_end = _mm_set1_epi32(0x3f7fffff);  // the largest float below 1
    const __m128i rgb = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    for (; n + 4 <= w; n += 4) {
      const int x0 = STEP > 0 ? n : w - n - 4;  // the group's leftmost pixel
      const size_t at = static_cast<size_t>(x0) * 4;
      const __m256 ka = known_pair(src + at, e1 + at, e2 + at, scale8, c8);
      const __m256 kb = known_pair(src + at + 8, e1 + at + 8, e2 + at + 8, scale8, c8);
      const __m256 qa =
          _mm256_max_ps(_mm256_round_ps(ka, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC), zero8);
      const __m256 qb =
          _mm256_max_ps(_mm256_round_ps(kb, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC), zero8);
      const __m256 ra = _mm256_add_ps(qa, one8), rb = _mm256_add_ps(qb, one8);
      const __m128 K[4] = {_mm256_castps256_ps128(ka), _mm256_extractf128_ps(ka, 1),
                           _mm256_castps256_ps128(kb), _mm256_extractf128_ps(kb, 1)};
      const __m128 QL[4] = {_mm256_castps256_ps128(qa), _mm256_extractf128_ps(qa, 1),
                            _mm256_castps256_ps128(qb), _mm256_extractf128_ps(qb, 1)};
      const __m128 QH[4] = {_mm256_castps256_ps128(ra), _mm256_extractf128_ps(ra, 1),
                            _mm256_castps256_ps128(rb), _mm256_extractf128_ps(rb, 1)};
      const __m128 I0 = I, H0 = H;
      __m128 T[4], E[4];
      for (int j = 0; j < 4; j++) {
        const int k = STEP > 0 ? j : 3 - j;
        const __m128 t = _mm_add_ps(_mm_add_ps(K[k], _mm_mul_ps(c3, H)), _mm_mul_ps(c5, I));
        const __m128 below = _mm_sub_ps(t, QL[k]), above = _mm_sub_ps(t, QH[k]);
        const __m128 e = _mm_blendv_ps(above, below, above);
        T[k] = t;
        E[k] = e;
        H = I;
        I = e;
      }
      const __m128 tmax = _mm_max_ps(_mm_max_ps(T[0], T[1]), _mm_max_ps(T[2], T[3]));
      const __m128i emaxbits =
          _mm_max_epu32(_mm_max_epu32(_mm_castps_si128(E[0]), _mm_castps_si128(E[1])),
                        _mm_max_epu32(_mm_castps_si128(E[2]), _mm_castps_si128(E[3])));
      const __m128i ok = _mm_and_si128(_mm_castps_si128(_mm_cmplt_ps(tmax, t_end)),
                                       _mm_cmpeq_epi32(_mm_min_epu32(emaxbits, e_end), emaxbits));
      if (__builtin_expect((_mm_movemask_ps(_mm_castsi128_ps(ok)) & 7) == 7, 1)) {
        for (int k = 0; k < 4; k++) _mm_storeu_ps(e0 + at + 4 * k, E[k]);
        const __m128i b =
            _mm_packus_epi16(_mm_packs_epi32(_mm_cvttps_epi32(T[0]), _mm_cvttps_epi32(T[1])),
                             _mm_packs_epi32(_mm_cvttps_epi32(T[2]), _mm_cvttps_epi32(T[3])));
        const __m128i px = _mm_shuffle_epi8(b, rgb);
        unsigned char* o = out + static_cast<size_t>(x0) * 3;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o), px);
        const uint32_t tail = static_cast<uint32_t>(_mm_extract_epi32(px, 2));
        memcpy(o + 8, &tail, 4);
        continue;
      }
      I = I0, H = H0;  // a level outside the candidates or a clamp: the group again, plainly
      for (int j = 0; j < 4; j++) {
        const int k = STEP > 0 ? j : 3 - j;
        const __m128 t = _mm_add_ps(_mm_add_ps(K[k], _mm_mul_ps(c3, H)), _mm_mul_ps(c5, I));
        const __m128 q = level_of<MODE>(t);
        const __m128 e = _mm_max_ps(_mm_min_ps(_mm_sub_ps(t, q), hi), lo);
        put_rgb(out + static_cast<size_t>(x0 + k) * 3, q);
        _mm_storeu_ps(e0 + at + 4 * k, e);
        H = I;
        I = e;
      }
    }
  }
  for (; n < w; n++) {  // the row's last pixels, and every pixel in the other modes
    const int x = STEP > 0 ? n : w - 1 - n;
    const size_t at = static_cast<size_t>(x) * 4;
    const __m128 t =
        _mm_add_ps(_mm_add_ps(known_one(src + at, e1 + at, e2 + at, scale4, c4), _mm_mul_ps(c3, H)),
                   _mm_mul_ps(c5, I));
    const __m128 q = level_of<MODE>(t);
    const __m128 e = _mm_max_ps(_mm_min_ps(_mm_sub_ps(t, q), hi), lo);
    put_rgb(out + static_cast<size_t>(x) * 3, q);
    _mm_storeu_ps(e0 + at, e);
    H = I;
    I = e;
  }
}

template <int MODE>
void lanes_frame(const float* frame, unsigned char* dest, int w, int h, float* rows) {
  const size_t row = (static_cast<size_t>(w) + 4) * 4;
  memset(rows, 0, 3 * row * sizeof(float));
  float* r0 = rows + 8;
  float* r1 = r0 + row;
  float* r2 = r1 + row;
  for (int y = 0; y < h; y++) {
    const float* src = frame + static_cast<size_t>(y) * w * 4;
    unsigned char* out = dest + static_cast<size_t>(y) * w * 3;
    if ((y & 1) == 0)
      lanes_row<MODE, 1>(src, out, w, r0, r1, r2);
    else
      lanes_row<MODE, -1>(src, out, w, r0, r1, r2);
    float* t = r2;
    r2 = r1;
    r1 = r0;
    r0 = t;
  }
}

}  // namespace
DAX_TARGET_END
namespace {

const bool have_avx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));

}  // namespace
#endif

namespace {

int vectors_on = 1;  // quant_use_vectors

// The vector form into dest, leaving the error lines as the scalar form leaves them; false when it
// cannot run here.
bool quant_lanes(unsigned char* dest, int w, int h, int mode, float* const lines[3]) {
#ifdef DAX_QUANT_AVX2
  if (!vectors_on || !have_avx2) return false;
  thread_local std::vector<float> rows;
  const size_t row = (static_cast<size_t>(w) + 4) * 4;
  try {
    if (rows.size() < 3 * row) rows.resize(3 * row);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (mode == kLevels256)
    lanes_frame<kLevels256>(fimage, dest, w, h, rows.data());
  else if (mode == kLevels32)
    lanes_frame<kLevels32>(fimage, dest, w, h, rows.data());
  else
    lanes_frame<kLevels16>(fimage, dest, w, h, rows.data());
  // Row y's errors end in row slot (0, 2, 1)[y % 3] in both forms; the slots never written stay 0.
  const size_t line = static_cast<size_t>(w) + 4;
  for (int c = 0; c < 3; c++)
    for (size_t s = 0; s < 3; s++) {
      const float* from = rows.data() + s * row + c;
      float* to = lines[c] + s * line;
      for (size_t i = 0; i < line; i++) to[i] = from[i * 4];
    }
  return true;
#else
  (void)dest, (void)w, (void)h, (void)mode, (void)lines;
  return false;
#endif
}

}  // namespace

int quant_use_vectors(int on) {
  const int was = vectors_on;
  vectors_on = on;
  return was;
}

namespace {

template <int MODE, int STEP>
void quant_row(const float* src, unsigned char* out, int w, float* r0, const float* r1,
               const float* r2) {
#ifdef DAX_QUANT_SSE41
  if (have_sse41) return quant_row_sse41<MODE, STEP>(src, out, w, r0, r1, r2);
#endif
  quant_row_generic<MODE, STEP>(src, out, w, r0, r1, r2);
}

}  // namespace

namespace {

template <int MODE>
void quant_channel(const float* frame, unsigned char* dest, int w, int h, int c, float* line) {
  size_t row = static_cast<size_t>(w) + 4;
  memset(line, 0, 3 * row * sizeof(float));
  float* r0 = line + 2;
  float* r1 = r0 + row;
  float* r2 = r1 + row;
  for (int y = 0; y < h; y++) {
    const float* src = frame + static_cast<size_t>(y) * w * 4 + c;
    unsigned char* out = dest + static_cast<size_t>(y) * w * 3 + c;
    if ((y & 1) == 0)
      quant_row<MODE, 1>(src, out, w, r0, r1, r2);
    else
      quant_row<MODE, -1>(src, out, w, r0, r1, r2);
    // row 2 takes row 1, row 1 takes row 0; row 0 is written whole by the next row
    float* t = r2;
    r2 = r1;
    r1 = r0;
    r0 = t;
  }
}

}  // namespace

void quant_display(unsigned char* dest, int always8bit) {
  if (height <= 0 || width <= 0 || !dest || !fimage) return;
  if (err_alloc < 3 * (width + 4) || !err_lines_r) {
    fprintf(stderr, "quantisation: error lines too short for width %d\n", width);
    return;
  }
  int mode = always8bit ? kLevels256 : col_high ? kLevels32 : col_palette ? kLevels16 : kLevels256;
  float* const lines[3] = {err_lines_r, err_lines_g, err_lines_b};
  if (quant_lanes(dest, width, height, mode, lines)) return;
  const float* frame = fimage;
  int w = width, h = height;
  auto channel = [&](int c) {
    if (mode == kLevels256)
      quant_channel<kLevels256>(frame, dest, w, h, c, lines[c]);
    else if (mode == kLevels32)
      quant_channel<kLevels32>(frame, dest, w, h, c, lines[c]);
    else
      quant_channel<kLevels16>(frame, dest, w, h, c, lines[c]);
  };
  split_work(3, channel);
}

}  // namespace dax
