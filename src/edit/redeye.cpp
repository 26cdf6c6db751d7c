#include "edit/redeye.h"

#include <math.h>
#include <stdint.h>

#include "core/display.h"
#include "core/image.h"
#include "core/settings.h"
#include "core/status.h"
#include "core/util.h"
#include "core/zoom.h"
#include "platform/platform.h"

namespace dax {

namespace {

int64_t clamp_side(int64_t v, int n) {
  if (v < 0) v = 0;
  if (v > n - 1) v = n - 1;
  return v;
}

// The treated rectangle [x0, x1) x [y0, y1) of the image, its centre and the disc's radius.
struct Disc {
  int x0, y0, x1, y1, xc, yc;
  double r2;  // radius squared
};

// Blends one pixel toward its darkened colour; d2 is its squared distance from the centre.
void treat_pixel(float* p, double d2, const Disc& disc, float strength, int ring) {
  double r2 = d2 / disc.r2;
  if (!(r2 < 1.0)) return;  // outside the disc the colour stays
  // A pixel holding NaN or an infinity keeps its value: its hue has no meaning.
  if (!isfinite(p[0]) || !isfinite(p[1]) || !isfinite(p[2])) return;
  float h, s, v;
  rgb2hsv(p[0], p[1], p[2], &h, &s, &v);
  double c = cos(3.1415 * h);
  double vn = (static_cast<double>(0.05f) + static_cast<double>(0.95f) * (1.0 - c * c)) * v;
  double q = exp(-3.0 * (1.0 - s) * (1.0 - s));
  float nr, ng, nb;
  hsv2rgb(h, s, vn, &nr, &ng, &nb);
  double weight = r2 <= 0.3 ? 1.0 : (1.0 - r2) / 0.7;
  double u = (static_cast<double>(0.95f) * weight * q + static_cast<double>(0.05f)) * strength;
  p[0] = static_cast<float>((1.0 - u) * p[0] + u * nr);
  p[1] = static_cast<float>((1.0 - u) * p[1] + u * ng);
  p[2] = static_cast<float>((1.0 - u) * p[2] + u * nb);
  if (ring && r2 > 0.75 && r2 < 0.85) p[1] = 1.0f;
}

}  // namespace

void cb_red_eye(float strength, int ring) {
  start_loading();
  int w = image_xres, h = image_yres;
  int64_t pixels = static_cast<int64_t>(w) * h;
  bool have_image = img_content && w > 0 && h > 0 && pixels <= img_allocated;
  int row = zoom >= 0 && zoom < kZoomRows ? zoom : kZoom11;
  int64_t num = zooms[row].numerator, den = zooms[row].denominator;
  if (!have_image || num < 1 || den < 1) {
    leave_loading();
    return;
  }
  // Where the image lies in the view, then the visible rectangle in image pixels. Every division
  // truncates toward zero, in this order.
  int64_t ox = (width - w * num / den) / 2;
  int64_t oy = (height - h * num / den) / 2;
  Disc disc;
  disc.x0 = static_cast<int>(clamp_side((-ox - shiftx) * den / num - 3, w));
  disc.y0 = static_cast<int>(clamp_side((-oy - shifty) * den / num - 3, h));
  disc.x1 = static_cast<int>(clamp_side((width - ox - shiftx) * den / num + 3, w));
  disc.y1 = static_cast<int>(clamp_side((height - oy - shifty) * den / num + 3, h));
  int hx = (disc.x1 - disc.x0) / 2, hy = (disc.y1 - disc.y0) / 2;
  int radius = (hx > hy ? hx : hy) / 2;
  if (hx == 0 || hy == 0 || radius == 0) {
    // A rectangle of a pixel or two holds no disc: nothing to treat.
    set_status("red eye: the viewing area is too small");
    leave_loading();
    return;
  }
  disc.xc = (disc.x0 + disc.x1) / 2;
  disc.yc = (disc.y0 + disc.y1) / 2;
  disc.r2 = static_cast<double>(radius) * radius;
  int rows = disc.y1 - disc.y0;
  int parts = num_proc();
  if (parts < 1) parts = 1;
  if (parts > rows) parts = rows > 0 ? rows : 1;
  split_work(parts, [&](int k) {
    int ya = disc.y0 + static_cast<int>(static_cast<int64_t>(rows) * k / parts);
    int yb = disc.y0 + static_cast<int>(static_cast<int64_t>(rows) * (k + 1) / parts);
    for (int y = ya; y < yb; y++) {
      double dy = y - disc.yc;
      float* p = img_content + array4(w, y, disc.x0);
      for (int x = disc.x0; x < disc.x1; x++, p += 4) {
        double dx = x - disc.xc;
        treat_pixel(p, dx * dx + dy * dy, disc, strength, ring);
      }
    }
  });
  upd_rgb(0);
  leave_loading();
}

}  // namespace dax
