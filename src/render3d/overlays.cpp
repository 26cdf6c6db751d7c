#include "render3d/overlays.h"

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "core/compose.h"
#include "core/display.h"
#include "core/font.h"
#include "core/image.h"
#include "core/terminal.h"
#include "platform/platform.h"
#include "render3d/dxf_raster.h"
#include "render3d/frame.h"
#include "render3d/render3d.h"
#include "render3d/rotate.h"

namespace dax {

int* plot_unit_inch;

namespace {

// Pixel (col, row) of gimage (rows from the bottom), or null outside the block's rows and pitch.
uint16_t* frame_pixel(int col, int row) {
  if (!gimage || use_x24 < 1 || use_x24_3 < 3) return nullptr;
  const int64_t rows = gimage_values / use_x24_3;
  if (col < 0 || col >= use_x24 || row < 0 || row >= rows) return nullptr;
  return gimage + static_cast<int64_t>(row) * use_x24_3 + 3 * static_cast<int64_t>(col);
}

void dot(int col, int row, int axis) {
  for (int dy = 0; dy < 2; dy++)
    for (int dx = 0; dx < 2; dx++) {
      uint16_t* p = frame_pixel(col + dx, row + dy);
      if (!p) continue;
      p[0] = p[1] = p[2] = 0;
      p[axis] = 4080;
    }
}

// The blend toward the protractor colour by a of the pixel (col, row).
void blend(int col, int row, float a) {
  uint16_t* p = frame_pixel(col, row);
  if (!p) return;
  const float target[3] = {0, 3080, 4080};
  for (int c = 0; c < 3; c++)
    p[c] =
        static_cast<uint16_t>(static_cast<int>(static_cast<int>(p[c] * (1 - a)) + a * target[c]));
}

struct Rgb {
  float r, g, b;
};

Rgb text_colour(float threshold) {
  return BackGfloat > threshold ? Rgb{0.02f, 0.05f, 0.01f} : Rgb{0.8f, 0.95f, 0.65f};
}

// The label spacing for the scale F of the plot view.
double label_step(double F) {
  const double limits[] = {0.001, 0.003, 0.005, 0.03, 0.08, 0.8, 2.5, 6, 35, 50, 800};
  const double steps[] = {50000, 5000, 2000, 1000, 200, 50, 10, 5, 1, 0.5, 0.1};
  for (int i = 0; i < 11; i++)
    if (F < limits[i]) return steps[i];
  return 0.01;
}

void label_text(double v, double g, char* out, size_t n) {
  if (g < 0.05)
    snprintf(out, n, "%.2f", v);
  else if (g < 1)
    snprintf(out, n, "%.1f", v);
  else
    snprintf(out, n, "%.0f", v);  // whole numbers, also beyond the range of an int
}

// A label centred on the column q x 9 in the top text row.
void top_label(double q, double v, double g, const Rgb& c) {
  char text[48];
  label_text(v, g, text, sizeof text);
  const int L = static_cast<int>(strlen(text));
  for (int n = 0; n < L; n++)
    print_char_img_x(static_cast<float>(n + q - L / 2 + 0.1), 0, 0, text[n], c.r, c.g, c.b);
}

// A label beside the row q x 18 at the left edge.
void left_label(double q, double v, double g, const Rgb& c) {
  char text[48];
  label_text(v, g, text, sizeof text);
  const int L = static_cast<int>(strlen(text));
  for (int n = 0; n < L; n++)
    print_char_img_y(static_cast<float>(q - 0.4), n + 1, 0, text[n], c.r, c.g, c.b);
}

// The index of the ruler mark nearest v, marks step apart from 0 (0 when v is 0 or out of reach).
int64_t index_near(double v, double step) {
  const double k = nearbyint(v / step);
  return fabs(k) < 1e15 ? static_cast<int64_t>(k) : 0;
}

void tick_column(int col, int rows, const Rgb& c) {
  for (int y = 0; y < rows; y++) set_pixel_img(col, y, c.r, c.g, c.b, 1);
}
void tick_row(int row, int cols, const Rgb& c) {
  for (int x = 0; x < cols; x++) set_pixel_img(x, row, c.r, c.g, c.b, 1);
}

}  // namespace

void draw_axis_cross() {
  float x[3], d[3], z[3];
  const float unit[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int k = 0; k < 3; k++) do_rotate(unit[k][0], unit[k][1], unit[k][2], &x[k], &d[k], &z[k]);
  int order[3];
  auto set = [&](int a, int b, int c) { order[0] = a, order[1] = b, order[2] = c; };
  if (d[0] <= d[1] && d[1] <= d[2])
    set(2, 1, 0);
  else if (d[2] > d[1])
    set(0, 2, 1);
  else if (d[2] > d[0])
    set(2, 1, 0);
  else if (d[1] > d[0])
    set(1, 0, 2);
  else
    set(0, 1, 2);
  for (int axis : order)
    for (int K = 0; K < 16; K++) {
      const int col = static_cast<int>(K * x[axis]) + 20, row = static_cast<int>(K * z[axis]) + 20;
      dot(col, row, axis);
      if (stereo_mode > 0) dot(col + use_x24 / 2, row, axis);
    }
}

void draw_protractor(int W, int H) {
  const long long t0 = now_msec();
  const int J = W < H ? W : H;
  const float M = 0.45f * J;
  const float inner = 0.32f * J;
  for (int k = 0; k < (H + 1) / 2; k++) {
    const float L = k - H * 0.5f;
    if (L < -1 - M) continue;
    if (L > M + 1) break;
    for (int l = 0; l < (W + 1) / 2; l++) {
      const float O = l - W * 0.5f;
      if (O < -1 - M) continue;
      if (O > M + 1) break;
      const float P = O * O + L * L;
      if (!(P <= (M + 1) * (M + 1) && (P <= 25 || P >= 0.1024f * M * M))) continue;
      int j = 0;
      for (int m = 0; m < 4; m++)
        for (int n = 0; n < 4; n++) {
          const float sy = L + (m + 0.5f) * 0.25f, sx = O + (n + 0.5f) * 0.25f;
          const float U = sx * sx + sy * sy;
          if (U < 25) {
            j++;
            continue;
          }
          if (U < inner * inner || U > M * M) continue;
          const double A = atan2(sy, sx) * 57.29577951308232 + 360;
          const int V = static_cast<int>(A + 0.5);
          if (fabs(A - V) > 0.12) continue;
          const float f = V % 90 == 0   ? 0.32f
                          : V % 30 == 0 ? 0.34f
                          : V % 10 == 0 ? 0.38f
                          : V % 5 == 0  ? 0.39f
                                        : 0.40f;
          if (U >= (f * J) * (f * J)) j++;
        }
      if (j == 0) continue;
      const float a = j / 16.0f * 0.77f;
      const bool mirror_col = !(W % 2 == 1 && l == W / 2);
      const bool mirror_row = !(H % 2 == 1 && k == H / 2);
      blend(l, k, a);
      if (mirror_col) blend(W - 1 - l, k, a);
      if (mirror_row) blend(l, H - 1 - k, a);
      if (mirror_col && mirror_row) blend(W - 1 - l, H - 1 - k, a);
    }
  }
  say("time (angles): %.3f sec\n", (now_msec() - t0) / 1000.0);
}

void draw_plot_ticks() {
  const double E = -new_magn / camera_pos, s = stl_scale;
  const double F = E / 24 * s;
  if (!(F > 0.0001)) return;
  const Rgb c = text_colour(0.55f);
  const double Rx = 2 * width / (s * E), Ry = 2 * height / (s * E);
  const double P = sqrt(log10(Rx) * log10(Ry));
  // A drawing far from the origin is drawn about an origin of its own: the rulers count the
  // file's coordinates from there.
  const double ox = dxf_shown_origin(0), oy = dxf_shown_origin(1);
  auto top_q = [&](double v) { return (dispX + s * E * (v - ox - stl_center_x / s) + width) / 18; };
  auto left_q = [&](double v) {
    return (height - (s * E * (v - oy - stl_center_y / s) + dispY)) / 36;
  };
  if (!std::isnan(P)) {
    const double unit = pow(10, floor(P) - 1);
    const int64_t kx = index_near(ox, 2 * unit), ky = index_near(oy, 2 * unit);
    for (int64_t i = kx - 500; i <= kx + 500; i++) {
      const double q = top_q(2 * i * unit);
      if (q < 8) continue;
      if (q * 9 > image_xres) break;
      tick_column(static_cast<int>(q * 9), i % 5 == 0 ? 8 : 4, c);
    }
    for (int64_t i = ky - 500; i <= ky + 500; i++) {
      const double q = left_q(2 * i * unit);
      if (q < 1.5) break;
      if (q * 18 > image_yres) continue;
      tick_row(static_cast<int>(q * 18), i % 5 == 0 ? 8 : 4, c);
    }
  }
  const double g = label_step(F);
  const int64_t kx = index_near(ox, g), ky = index_near(oy, g);
  for (int64_t i = kx - 1500; i <= kx + 1500; i++) {
    const double q = top_q(i * g);
    if (q < 8) continue;
    if ((q - 40) * 9 > image_xres) break;  // every later label lies past the right edge
    top_label(q, i * g, g, c);
  }
  for (int64_t i = ky - 1500; i <= ky + 1500; i++) {
    const double q = left_q(i * g);
    if (q < 1.5) continue;
    left_label(q, i * g, g, c);
  }
  const char* unit_text = plot_unit_inch && *plot_unit_inch ? "[in]" : "    ";
  for (int i = 0; i < 4; i++) print_char_img(i, 0, unit_text[i]);
}

void draw_print_ticks() {
  const double E = -new_magn / camera_pos;
  const double F = E / 24;
  if (!(F > 0.0001)) return;
  const Rgb c = text_colour(0.3f);
  const double g = label_step(F);
  const double ox = dxf_shown_origin(0), oy = dxf_shown_origin(1);
  const int64_t kx = index_near(ox, g), ky = index_near(oy, g);
  for (int64_t i = kx - 50; i <= kx + 50; i++) {
    const double q = (dispX + E * i * g - E * ox + width) / 18;
    if (q < 8) continue;
    top_label(q, i * g, g, c);
    tick_column(static_cast<int>(q * 9), 4, c);
  }
  for (int64_t i = ky - 50; i <= ky + 50; i++) {
    const double q = (height - (dispY + E * i * g - E * oy)) / 36;
    if (q < 1.5) continue;
    left_label(q, i * g, g, c);
    tick_row(static_cast<int>(q * 18), 4, c);
  }
}

void draw_frame_rate(long long msec) {
  double fps = msec > 0 ? 1000.0 / msec : 99;
  if (fps > 99) fps = 99;
  char text[32];
  snprintf(text, sizeof text, fps < 0.2 ? "%5.3f fps" : "%6.2f fps", fps);
  const Rgb c = text_colour(0.55f);
  const int len = static_cast<int>(strlen(text));
  for (int i = 0; i < len; i++)
    print_char_img_xy(static_cast<float>(width / 9 + i - len),
                      static_cast<float>((height - 20) / 18), text[i], c.r, c.g, c.b);
}

void draw_contour_overlay() {}

}  // namespace dax
