#include "render3d/contours.h"

#include <math.h>
#include <stdint.h>

#include <new>
#include <vector>

#include "core/compose.h"
#include "core/display.h"
#include "render3d/colour_schemes.h"
#include "render3d/frame.h"
#include "render3d/render3d.h"
#include "render3d/scene.h"

namespace dax {

namespace {

// The case of a triangle from the signs (-1, 0, +1, offset by one) of its corners 1, 2, 3:
// 0 no line; 1..3 between two corners (1-2, 2-3, 3-1); 4..6 a corner and the opposite side
// (1 and 2-3, 2 and 3-1, 3 and 1-2); 7..9 across two sides (1-2 and 2-3, 2-3 and 3-1, 3-1 and
// 1-2).
const int kCase[3][3][3] = {{{0, 0, 8}, {0, 2, 5}, {7, 6, 9}},
                            {{0, 3, 4}, {1, 3, 1}, {4, 3, 0}},
                            {{9, 6, 7}, {5, 2, 0}, {8, 0, 0}}};

}  // namespace

void Contour(const double* d, int stride, int ilb, int iub, int jlb, int jub, const double* x,
             const double* y, int nc, const double* z) {
  if (!d || !x || !y || !z || nc < 1) return;
  static const int im[4] = {0, 1, 1, 0}, jm[4] = {0, 0, 1, 1};
  auto D = [&](int i, int j) { return d[static_cast<int64_t>(j) * stride + i]; };
  for (int j = jub - 1; j >= jlb; j--) {
    for (int i = ilb; i <= iub - 1; i++) {
      const double c00 = D(i, j), c01 = D(i, j + 1), c10 = D(i + 1, j), c11 = D(i + 1, j + 1);
      const double dmin = fmin(fmin(c00, c01), fmin(c10, c11));
      const double dmax = fmax(fmax(c00, c01), fmax(c10, c11));
      if (dmax < z[0] || dmin > z[nc - 1]) continue;
      for (int k = 0; k < nc; k++) {
        if (z[k] < dmin || z[k] > dmax) continue;
        double h[5], xh[5], yh[5];
        int sh[5];
        for (int m = 4; m >= 0; m--) {
          if (m > 0) {
            h[m] = D(i + im[m - 1], j + jm[m - 1]) - z[k];
            xh[m] = x[i + im[m - 1]];
            yh[m] = y[j + jm[m - 1]];
          } else {
            h[0] = 0.25 * (h[1] + h[2] + h[3] + h[4]);
            xh[0] = 0.5 * (x[i] + x[i + 1]);
            yh[0] = 0.5 * (y[j] + y[j + 1]);
          }
          sh[m] = h[m] > 0 ? 1 : h[m] < 0 ? -1 : 0;
        }
        // Four triangles, each a side of the cell and the centre (vertex 0).
        for (int m = 1; m <= 4; m++) {
          const int m1 = m, m2 = 0, m3 = m != 4 ? m + 1 : 1;
          const int c = kCase[sh[m1] + 1][sh[m2] + 1][sh[m3] + 1];
          if (c == 0) continue;
          auto sx = [&](int p1, int p2) {
            return (h[p2] * xh[p1] - h[p1] * xh[p2]) / (h[p2] - h[p1]);
          };
          auto sy = [&](int p1, int p2) {
            return (h[p2] * yh[p1] - h[p1] * yh[p2]) / (h[p2] - h[p1]);
          };
          double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
          switch (c) {
            case 1:
              x1 = xh[m1], y1 = yh[m1], x2 = xh[m2], y2 = yh[m2];
              break;
            case 2:
              x1 = xh[m2], y1 = yh[m2], x2 = xh[m3], y2 = yh[m3];
              break;
            case 3:
              x1 = xh[m3], y1 = yh[m3], x2 = xh[m1], y2 = yh[m1];
              break;
            case 4:
              x1 = xh[m1], y1 = yh[m1], x2 = sx(m2, m3), y2 = sy(m2, m3);
              break;
            case 5:
              x1 = xh[m2], y1 = yh[m2], x2 = sx(m3, m1), y2 = sy(m3, m1);
              break;
            case 6:
              x1 = xh[m3], y1 = yh[m3], x2 = sx(m1, m2), y2 = sy(m1, m2);
              break;
            case 7:
              x1 = sx(m1, m2), y1 = sy(m1, m2), x2 = sx(m2, m3), y2 = sy(m2, m3);
              break;
            case 8:
              x1 = sx(m2, m3), y1 = sy(m2, m3), x2 = sx(m3, m1), y2 = sy(m3, m1);
              break;
            case 9:
              x1 = sx(m3, m1), y1 = sy(m3, m1), x2 = sx(m1, m2), y2 = sy(m1, m2);
              break;
            default:
              break;
          }
          ConrecLine(x1, y1, x2, y2, z[k]);
        }
      }
    }
  }
}

void ConrecLine(double x1, double y1, double x2, double y2, double) {
  if (!gimage || camera_pos == 0) return;
  const float s = static_cast<float>(0.333 * (-new_magn / camera_pos));
  const double k = 1.5 * s;
  uint16_t rgb[3] = {3264, 3876, 2652};
  if (BackGfloat > 0.55f) rgb[0] = 81, rgb[1] = 204, rgb[2] = 40;
  for (int t = 0; t <= 10; t++) {
    const double f = t / 10.0;
    const double X = f * x1 + (1 - f) * x2, Y = f * y1 + (1 - f) * y2;
    const double cx = dispX + X * k + width / 2, cy = dispY + height / 2 + Y * k;
    if (!(fabs(cx) < 1e9 && fabs(cy) < 1e9)) continue;
    const long col = lround(cx), row = lround(cy);
    if (col < 0 || col >= use_x || row < 0 || row >= use_y) continue;
    const int64_t at = (row + 2) * static_cast<int64_t>(use_x24_3) + 3 * col;
    if (at + 3 > gimage_values) continue;
    gimage[at] = rgb[0], gimage[at + 1] = rgb[1], gimage[at + 2] = rgb[2];
  }
}

void sdf_contour_overlay() {
  ColorUpdate();  // the scratch values hold the astigmatism again
  const int nx = zmat_nx, ny = zmat_ny;
  if (nx < 2 || ny < 2 || static_cast<int64_t>(nx) * ny > n_atoms) return;
  std::vector<double> field, xs, ys;
  try {
    field.resize(static_cast<size_t>(nx) * ny);
    xs.resize(static_cast<size_t>(nx));
    ys.resize(static_cast<size_t>(ny));
  } catch (const std::bad_alloc&) {
    return;  // no overlay in this frame
  }
  for (int64_t i = 0; i < static_cast<int64_t>(nx) * ny; i++)
    field[static_cast<size_t>(i)] = get_charge(static_cast<int>(i));
  for (int k = 0; k < nx; k++) xs[static_cast<size_t>(k)] = at_r[3 * k];
  for (int j = 0; j < ny; j++)
    ys[static_cast<size_t>(j)] = at_r[3 * (static_cast<int64_t>(j) * nx) + 1];
  static const double levels[4] = {0.5, 1, 2, 4};
  Contour(field.data(), nx, 0, nx - 1, 0, ny - 1, xs.data(), ys.data(), 4, levels);
}

}  // namespace dax
