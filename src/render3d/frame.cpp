#include "render3d/frame.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#ifdef DAX_RENDER_TIMING
#include <chrono>
#endif

#include "core/compose.h"
#include "core/content.h"
#include "core/display.h"
#include "core/image.h"
#include "core/openfile.h"
#include "core/settings.h"
#include "core/status.h"
#include "core/terminal.h"
#include "platform/memory.h"
#include "platform/platform.h"
#include "render3d/camera.h"
#include "render3d/lighting.h"
#include "render3d/navigate.h"
#include "render3d/outlines.h"
#include "render3d/overlays.h"
#include "render3d/raster_dispatch.h"
#include "render3d/rotate.h"
#include "render3d/scene.h"
#include "render3d/trackball.h"

namespace dax {

int ClientX, ClientY;
int global_ctrlz_state;
int screen_x, screen_y;
int use_x, use_y;
int full_x;
int Axres, Ayres;
int xcenter, ycenter;
int use_x24, use_x24_3;
float new_magn = 1.0f;
int allocated = -1;
int allocated24;
float* Dbuffer;
float* tbuffer;
uint32_t* Abuffer;
uint32_t* A2buffer;
uint16_t* gimage;
int64_t gimage_values;
float eye_dist;
int mv_eye;
int frame_w, frame_h;
int frames_held;
int64_t frames_drawn;

namespace {

bool frame_noted;   // a frame was asked for during the hold
int error_at_hold;  // display_error when the hold began
}  // namespace

#ifdef DAX_RENDER_TIMING
double render_pass_ms[pass_count];
double render_clock_ms() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
#endif

namespace {

inline int round_up_even(int v) {
  return v + (v & 1);
}

void free_blocks() {
  big_free(Dbuffer), big_free(Abuffer), big_free(gimage);
  Dbuffer = tbuffer = nullptr;
  Abuffer = A2buffer = nullptr;
  gimage = nullptr;
  gimage_values = 0;
}

// tbuffer is read by the outline and lighting passes but drawn by no pass: it gets the value
// the lighting uses for samples off a bond.
void fill_tbuffer(int64_t count) {
  for (int64_t i = 0; i < count; i++) tbuffer[i] = 0.5f;
}

}  // namespace

int ReallocGraMem(int w2, int h2, int* axres, int* ayres, int* rows, int* reuse) {
  if (w2 == *axres && h2 == *ayres && Dbuffer && Abuffer && gimage) return 0;
  const int64_t count = static_cast<int64_t>(w2) * h2;
  const int64_t g = static_cast<int64_t>(h2) * use_x24;
  const int64_t need24 = (static_cast<int64_t>(*rows) + 2) * use_x24 * 3;
  if (count <= 0 || count > 0x7fffffff || g > 0x7fffffff) {
    *axres = *ayres = 0;
    return 1;
  }
  const bool have = Dbuffer && Abuffer && gimage && allocated > 0;
  bool keep = false;
  if (have && count < allocated) {
    keep = !(g >= allocated24 || (allocated >= 3 * count && allocated24 >= 3 * g));
    if (keep) *reuse = 0;
  } else if (have && count == allocated && g == allocated24) {
    keep = true;
  }
  if (keep) {
    if (gimage_values < need24) {
      void* p = big_calloc(static_cast<uint64_t>(need24) * sizeof(uint16_t));
      if (!p) {
        free_blocks();
        allocated = -1;
        *axres = *ayres = 0;
        return 1;
      }
      big_free(gimage);
      gimage = static_cast<uint16_t*>(p);
      gimage_values = need24;
    }
    A2buffer = Abuffer + count;
    tbuffer = Dbuffer + count;
    fill_tbuffer(count);
    *axres = w2, *ayres = h2;
    return 0;
  }
  free_blocks();
  allocated = -1;
  // The three blocks must fit in the memory the machine can give, or none is taken.
  const uint64_t bytes = static_cast<uint64_t>(2 * count) * (sizeof(float) + sizeof(uint32_t)) +
                         static_cast<uint64_t>(need24) * sizeof(uint16_t);
  if (!memory_fits(bytes)) {
    *axres = *ayres = 0;
    return 1;
  }
  Dbuffer = static_cast<float*>(big_alloc(static_cast<uint64_t>(2 * count) * sizeof(float)));
  Abuffer = static_cast<uint32_t*>(big_calloc(static_cast<uint64_t>(2 * count) * sizeof(uint32_t)));
  gimage = static_cast<uint16_t*>(big_calloc(static_cast<uint64_t>(need24) * sizeof(uint16_t)));
  if (!Dbuffer || !Abuffer || !gimage) {
    free_blocks();
    *axres = *ayres = 0;  // the next frame allocates again
    return 1;
  }
  gimage_values = need24;
  allocated = static_cast<int>(count);
  allocated24 = static_cast<int>(g);
  A2buffer = Abuffer + count;
  tbuffer = Dbuffer + count;
  for (int64_t i = 0; i < count; i++) Dbuffer[i] = 1e19f;
  fill_tbuffer(count);
  *axres = w2, *ayres = h2;
  *reuse = 0;
  return 0;
}

void smooth_g(const uint16_t* p, int* r, int* g, int* b) {
  const uint16_t* lo = p - use_x24_3;
  const uint16_t* hi = p + use_x24_3;
  int v;
  v = (lo[0] + 2 * p[0] + hi[0]) >> 2, *r = gammaTable[v < kGammaSize ? v : kGammaSize - 1];
  v = (lo[1] + 2 * p[1] + hi[1]) >> 2, *g = gammaTable[v < kGammaSize ? v : kGammaSize - 1];
  v = (lo[2] + 2 * p[2] + hi[2]) >> 2, *b = gammaTable[v < kGammaSize ? v : kGammaSize - 1];
}

void nonsmooth_g(const uint16_t* p, int* r, int* g, int* b) {
  *r = gammaTable[p[0] < kGammaSize ? p[0] : kGammaSize - 1];
  *g = gammaTable[p[1] < kGammaSize ? p[1] : kGammaSize - 1];
  *b = gammaTable[p[2] < kGammaSize ? p[2] : kGammaSize - 1];
}

namespace {

// The gamma table as the image's values (level / 1024, exact), made for each frame.
float gamma_float[kGammaSize];

// The levels of one output row (3 per pixel): the vertical 1-2-1 filter of the frame rows
// around `row`, or the row alone, cut to the gamma table.
template <bool Smooth>
void row_levels(const uint16_t* row, int n, int* v) {
  const uint16_t* lo = row - use_x24_3;
  const uint16_t* hi = row + use_x24_3;
  constexpr int kTop = kGammaSize - 1;
  int j = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128(), top = _mm_set1_epi32(kTop);
  auto cut = [&](__m128i x) {
    const __m128i over = _mm_cmpgt_epi32(x, top);
    return _mm_or_si128(_mm_and_si128(over, top), _mm_andnot_si128(over, x));
  };
  for (; j + 8 <= n; j += 8) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + j));
    __m128i a = _mm_unpacklo_epi16(p, zero), b = _mm_unpackhi_epi16(p, zero);
    if (Smooth) {
      const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lo + j));
      const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi + j));
      a = _mm_add_epi32(_mm_add_epi32(a, a),
                        _mm_add_epi32(_mm_unpacklo_epi16(l, zero), _mm_unpacklo_epi16(h, zero)));
      b = _mm_add_epi32(_mm_add_epi32(b, b),
                        _mm_add_epi32(_mm_unpackhi_epi16(l, zero), _mm_unpackhi_epi16(h, zero)));
      a = _mm_srli_epi32(a, 2), b = _mm_srli_epi32(b, 2);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(v + j), cut(a));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(v + j + 4), cut(b));
  }
#endif
  for (; j < n; j++) {
    const int x = Smooth ? (lo[j] + 2 * row[j] + hi[j]) >> 2 : row[j];
    v[j] = x < kGammaSize ? x : kTop;
  }
}

// One output row: the levels mapped through gamma_float into RGBA.
void final_row(const int* v, int cols, float* out) {
#if defined(__SSE2__)
  if ((reinterpret_cast<uintptr_t>(out) & 15) == 0) {
    // Each pixel is one aligned 16-byte group, written past the caches: the frame is not read
    // again before it is shown.
    for (int l = 0; l < cols; l++, v += 3)
      _mm_stream_ps(out + 4 * l,
                    _mm_setr_ps(gamma_float[v[0]], gamma_float[v[1]], gamma_float[v[2]], 1.0f));
    return;
  }
#endif
  for (int l = 0; l < cols; l++, v += 3) {
    out[4 * l] = gamma_float[v[0]];
    out[4 * l + 1] = gamma_float[v[1]];
    out[4 * l + 2] = gamma_float[v[2]];
    out[4 * l + 3] = 1.0f;
  }
}

}  // namespace

void final_pass(int w, int h) {
  if (!gimage || !img_content) return;
  // Never more than the image holds, nor more than the frame was built for.
  if (img_allocated < static_cast<int64_t>(width) * height) return;
  int rows = height < screen_y ? height : screen_y;
  int cols = width < screen_x ? width : screen_x;
  if (rows > h) rows = h;
  if (cols > w) cols = w;
  if (cols > use_x24) cols = use_x24;
  if (rows < 1 || cols < 1) return;
  for (int v = 0; v < kGammaSize; v++) gamma_float[v] = gammaTable[v] / 1024.0f;
  const int last = height - 1 < rows - 1 ? height - 1 : rows - 1;
  static std::vector<int> levels;
  if (levels.size() < 3 * static_cast<size_t>(cols)) levels.resize(3 * static_cast<size_t>(cols));
  for (int k = 0; k < rows; k++) {
    const uint16_t* row = gimage + static_cast<int64_t>(k + 2) * use_x24_3;
    if (k == 0 || k == last)
      row_levels<false>(row, 3 * cols, levels.data());
    else
      row_levels<true>(row, 3 * cols, levels.data());
    final_row(levels.data(), cols, img_content + array4(width, height - 1 - k, 0));
  }
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

namespace {

// Ids to 0 and depths to 1e19 over count pixels, in row bands.
void clear_eye(uint32_t* ids, int64_t count) {
  DAX_PASS_TIMER(pass_clear);
  int n = global_max_threads < 1 ? 1 : global_max_threads > 8 ? 8 : global_max_threads;
  split_work(n, [&](int p) {
    const int64_t a = count * p / n, b = count * (p + 1) / n;
    memset(ids + a, 0, static_cast<size_t>(b - a) * sizeof(uint32_t));
    for (int64_t i = a; i < b; i++) Dbuffer[i] = 1e19f;
  });
}

// Turns the view for a toe-in eye.
void turn_eye(double a) {
  if (!(toe_in || stereo_by_angle_only)) return;
  rot_z = static_cast<float>(rot_z + a);
  if (rot_z < 0) rot_z += 360;
  if (rot_z >= 360) rot_z -= 360;
  trackball_rot_eye(a);
}

// The column right of both eyes of a side-by-side view of odd width: the background.
void fill_odd_column(int e, int H) {
  const int c = 2 * e;
  if (c >= use_x24) return;
  float rgb[3] = {BackGfloat, BackGfloat, BackGfloat};
  if (show_triangles || show_dxf) rgb[0] = backg_r, rgb[1] = backg_g, rgb[2] = backg_b;
  for (int i = 0; i < H; i++) {
    uint16_t* p = gimage + static_cast<int64_t>(i + 2) * use_x24_3 + 3 * c;
    for (int k = 0; k < 3; k++) p[k] = static_cast<uint16_t>(4 * static_cast<int>(1020 * rgb[k]));
  }
}

// One frame of W x H window pixels. 0 done; 1 when the buffers could not be had.
int render_frame(int W, int H, int reuse, int skip, bool offscreen) {
  if (have_gra2d) reuse = skip = 0;
  if (offscreen) reuse = skip = 0;
  BackG = static_cast<int16_t>(1020 * BackGfloat);
  const bool stereo = stereo_mode == 3 || stereo_mode == 7;
  const int e = stereo ? W / 2 : W;
  if (e < 1 || H < 1) return 0;
  // The eye turns are undone exactly at the end of the frame.
  float saved_q[4], saved_m[4][4], saved_rot_z = rot_z;
  memcpy(saved_q, Quaternion, sizeof saved_q);
  memcpy(saved_m, RotMat, sizeof saved_m);
  const int saved_dx = dispX, saved_dy = dispY;
  const double a = stereo_angle;
  for (int eye = 0; eye < (stereo ? 2 : 1); eye++) {
    xcenter = round_up_even(e);
    ycenter = round_up_even(H);
    use_x = full_x = 2 * e;
    use_y = 2 * H;
    use_x24 = ((2 * e) & ~7) + 8;
    use_x24_3 = 3 * use_x24;
    if (eye == 0 && ReallocGraMem(2 * e, 2 * H, &Axres, &Ayres, &ycenter, &reuse)) {
      say("mem err\n");
      if (!offscreen) set_status_mem_err();
      return 1;
    }
    const int64_t count = static_cast<int64_t>(full_x) * use_y;
    if ((stereo || !reuse) && content_render != content_none) {
      clear_eye(eye ? A2buffer : Abuffer, count);
      outlines_forget(eye);
    }
    eye_dist = 0;
    if (stereo) {
      eye_dist = static_cast<float>((0 - camera_pos) * tan(stereo_angle * 0.017453292519943 * 0.5));
      const bool cross = stereo_mode == 7;
      if (eye == 0) {
        mv_eye = cross ? 1 : -1;
        turn_eye(cross ? -a / 2 : a / 2);
      } else {
        mv_eye = cross ? -1 : 1;
        turn_eye(cross ? a : -a);
      }
      UpdateAngles();
      DAX_PASS_TIMER(pass_rotate);
      rotation_mt();
    } else if (!skip) {
      DAX_PASS_TIMER(pass_rotate);
      rotation_mt();
    }
    new_magn = width * magn_user;
    if ((stereo || !reuse) && content_render == content_points) abuf_mt(eye);
    dispX = saved_dx / 2;
    dispY = saved_dy / 2;
    use_x = e;
    use_y = H;
    xcenter = round_up_even(e / 2);
    ycenter = round_up_even(H / 2);
    BackG = static_cast<int16_t>(1020 * BackGfloat);
    if (content_render != content_none) {
      initToon();
      DAX_PASS_TIMER(pass_light);
      lighting_mt(eye);
    }
    dispX = saved_dx;
    dispY = saved_dy;
  }
  if (stereo) {
    mv_eye = 0;
    rot_z = saved_rot_z;
    memcpy(Quaternion, saved_q, sizeof saved_q);
    memcpy(RotMat, saved_m, sizeof saved_m);
    UpdateAngles();
    if (W > 2 * e) fill_odd_column(e, H);
  }
  frame_w = W;
  frame_h = H;
  frames_drawn++;
  if (!offscreen) {
    DAX_PASS_TIMER(pass_overlay);
    if (!is_content_dxf() && show_3d_coords) draw_axis_cross();
    if (show_protractor) draw_protractor(W, H);
  }
  {
    DAX_PASS_TIMER(pass_final);
    final_pass(W, H);
  }
  return 0;
}

}  // namespace

void UpdatePaint(int w, int h, int reuse, int skip_rotation) {
  int W = w, H = h;
  if (W < 1 || H < 1) W = ClientX, H = ClientY;
  if (W < 1 || H < 1) return;
  render_frame(W, H, reuse, skip_rotation, false);
}

int UpdatePaint_offscreen() {
  const float dpi = global_screen_dpi;
  const int sv_x = screen_x, sv_y = screen_y, sv_dx = dispX, sv_dy = dispY;
  const float sv_magn = magn_user;
  auto restore = [&]() {
    global_screen_dpi = dpi;
    screen_x = sv_x, screen_y = sv_y;
    magn_user = sv_magn;
    dispX = sv_dx, dispY = sv_dy;
  };
  const int W = width, H = height;
  global_screen_dpi = 600;
  if (H > 0 && sv_y > 0) {
    float c = static_cast<float>(W) / H, d = static_cast<float>(sv_x) / sv_y;
    if (c > 1 && d > 1 && c < d)
      magn_user *= c / d;
    else if (c > 1 && d < 1)
      magn_user *= d / c;
    else if (c < 1 && d < 1 && c > d)
      magn_user *= d / c;
  }
  BackG = static_cast<int16_t>(1020 * BackGfloat);
  use_x = screen_x = W;
  use_y = screen_y = H;
  if (W <= 0 || H <= 0) {
    restore();
    return 1;
  }
  // The pan grows with the page; a view that never recorded a size keeps it.
  if (sv_x > 0) dispX *= W / sv_x;
  if (sv_y > 0) dispY *= H / sv_y;
  int r = render_frame(W, H, 0, 0, true);
  restore();
  return r;
}

namespace {

// What a frame of the client size leaves for the steps that follow it: the working raster's
// size and centre, the projection scale and the stored image's size.
void note_frame() {
  const int W = ClientX, H = ClientY;
  const bool stereo = stereo_mode == 3 || stereo_mode == 7;
  const int e = stereo ? W / 2 : W;
  frame_noted = true;
  if (e < 1 || H < 1) return;
  full_x = 2 * e;
  use_x24 = ((2 * e) & ~7) + 8;
  use_x24_3 = 3 * use_x24;
  use_x = e;
  use_y = H;
  xcenter = round_up_even(e / 2);
  ycenter = round_up_even(H / 2);
  // The next frame projects its points at the scale the previous one left.
  new_magn = width * magn_user;
  if (img_allocated >= static_cast<int64_t>(width) * height) {
    image_xres = width;
    image_yres = height;
  }
}

}  // namespace

void hold_frames() {
  if (frames_held++ == 0) {
    frame_noted = false;
    error_at_hold = display_error;
  }
}

void release_frames() {
  if (frames_held <= 0 || --frames_held > 0) return;
  const bool error_came = display_error && !error_at_hold;
  if (frame_noted && !error_came) PaintNew(0, 0, 0, 0);
  frame_noted = false;
}

int PaintNew(int reuse, int skip_rotation, int, int offscreen) {
  if (frames_held > 0 && !offscreen && is_content_render() && !is_content_svg() &&
      !is_content_ps()) {
    note_frame();
    return 0;
  }
  long long t0 = global_ctrlz_state == 3 ? now_msec() : 0;
  if (offscreen && is_content_render()) {
    if (UpdatePaint_offscreen()) return 1;
    if (img_allocated >= static_cast<int64_t>(width) * height) {
      image_xres = width;
      image_yres = height;
    }
    if (is_content_coords() && !have_persp && have_coords) draw_print_ticks();
    return 0;
  }
  if (is_content_svg()) return 0;
  if (is_content_ps()) return 0;
  if (is_content_render()) {
    UpdatePaint(0, 0, reuse, skip_rotation);
    if (img_allocated >= static_cast<int64_t>(width) * height) {
      image_xres = width;
      image_yres = height;
    }
    if (is_content_coords() && !have_persp && have_coords) draw_plot_ticks();
  }
  if (!is_content_image() && global_ctrlz_state == 3) draw_frame_rate(now_msec() - t0);
  return 0;
}

}  // namespace dax
