#include "render3d/colour_schemes.h"

#include <math.h>
#include <stdint.h>

#include "core/util.h"
#include "render3d/bonds.h"
#include "render3d/palette.h"
#include "render3d/render3d.h"
#include "render3d/scene.h"
#include "render3d/surface_analysis.h"

namespace dax {

int colSelection = 54;
int hue_offset;
float legend_min, legend_max;
int have_selected = -1;
unsigned char r_selected, g_selected, b_selected;

namespace {

// Residue code -> amino-acid class (palette entry startAmino + class).
const int8_t amino_tab[31] = {6, 7, 8, 3,  8,  3,  1,  0,  8,  4,  0,  11, 1,  9,  4, 9,
                              2, 5, 5, 10, 12, 12, 11, 11, 12, 12, 12, 12, 12, 12, 12};

// A ramp entry from a hue in degrees (not wrapped), saturation and value.
void ramp_entry(int entry, double hue, double s, double v) {
  float r, g, b;
  hsv2rgb(hue / 360.0, s, v, &r, &g, &b);
  CMap[entry][0] = static_cast<uint8_t>(r * 255);
  CMap[entry][1] = static_cast<uint8_t>(g * 255);
  CMap[entry][2] = static_cast<uint8_t>(b * 255);
}

// A position on the ramp from a computed value: truncated and kept on the ramp; NaN is 0.
int ramp_pos(double x) {
  if (!(x >= 0)) return 0;
  if (x >= 255) return 255;
  return static_cast<int>(x);
}

// Point i takes palette entry e (kept inside the palette), or the selection colour.
void paint(int i, int e) {
  if (at_col[i] < 0) e = startSpec;
  if (e < 0) e = 0;
  if (e >= CMapSize) e = CMapSize - 1;
  at[i].r = CMap[e][0], at[i].g = CMap[e][1], at[i].b = CMap[e][2];
}

void ColorUser() {
  colSelection = 51;
  for (int i = 0; i < n_atoms; i++) paint(i, get_usercol(i));
}

void ColorCharge() {
  colSelection = 53;
  for (int i = 0; i < 256; i++) {
    const double q = (i - 128) * 0.1;
    const double u = q < -0.05 ? q - 1.25 : q > 0.05 ? q + 1.9 : q;
    const double s = q == 0 ? 0.05 : fmin(0.8, 3.5 * sqrt(fabs(q)) + 0.05);
    const double v = q >= 0.3 ? 0.84 : q <= -0.3 ? 0.66 : fmin(0.95, 0.3 * q + 0.75);
    ramp_entry(startCharge + i, hue_offset + 120 - 38 * u, s, v);
  }
  for (int i = 0; i < n_atoms; i++) {
    const double c = get_charge(i);
    // trunc(10 c) + 128, kept inside the ramp: charges beyond -12.8 .. 12.7 take its ends.
    const double x = c != c ? 0 : trunc(10 * c) + 128;
    paint(i, startCharge + ramp_pos(x));
  }
}

void Color_z() {
  colSelection = 54;
  for (int i = 0; i < 256; i++) {
    const double d = isHgt          ? 200 * sqrt(i / 256.0)
                     : isXYZ2d == 2 ? 200 * i / 256.0
                                    : 360 * i / 256.0;
    double hue = 360 - (hue_offset + d + 180);
    if (hue >= 360) hue -= 360;
    ramp_entry(startCharge + 255 - i, hue, 0.8, 0.75);
  }
  float zmin = 1e8f, zmax = -1e8f;
  for (int i = 0; i < n_atoms; i++) {
    const float z = at_r[3 * i + 2];
    if (z < zmin) zmin = z;
    if (z > zmax) zmax = z;
  }
  legend_min = zmin, legend_max = zmax;
  const double k = isHgt ? 220 : 200;
  for (int i = 0; i < n_atoms; i++) {
    const double a = zmin == zmax ? 0 : trunc((at_r[3 * i + 2] - zmin) * k / (zmax - zmin));
    paint(i, startCharge + (511 - ramp_pos(a)) % 256);
  }
}

void ColorAmino() {
  colSelection = 57;
  for (int i = 0; i < n_atoms; i++) paint(i, startAmino + get_amino(i));
}

void ColorTemp() {
  if (n_atoms <= 0) return;
  colSelection = 58;
  for (int i = 0; i < 256; i++)
    ramp_entry(startCharge + i, 220 + 0.55 * i, 0.3 + 0.3 * (i - 128) * (i - 128) / 16384.0,
               0.25 + 0.0025 * i);
  double tmin = 0, tmax = 0;
  bool first = true;
  int64_t bins[1000] = {};
  for (int i = 0; i < n_atoms; i++) {
    const double t = get_temperature(i);
    if (t != t) {
      bins[0]++;
      continue;
    }
    if (first || t < tmin) tmin = t;
    if (first || t > tmax) tmax = t;
    first = false;
    const double a = fabs(t);
    bins[a >= 999 ? 999 : static_cast<int>(a)]++;
  }
  const int64_t half = n_atoms / 2;
  int m = 1000;
  int64_t sum = 0;
  for (int b = 0; b < 1000; b++) {
    sum += bins[b];
    if (sum >= half) {
      m = b;
      break;
    }
  }
  for (int i = 0; i < n_atoms; i++) {
    const double t = get_temperature(i);
    double x;
    if (!(tmax > tmin) || n_atoms == 1)
      x = 128;
    else if (tmin < m && m < tmax)
      x = t < m ? 127 * ((t - tmin) / (m - tmin)) * ((t - tmin) / (m - tmin))
                : 127 + trunc(127 * sqrt((t - m) / (tmax - m)));
    else
      x = 255 * (t - tmin) / (tmax - tmin);
    paint(i, startCharge + ramp_pos(x));
  }
}

void ColorShapely() {
  colSelection = 97;
  for (int i = 0; i < n_atoms; i++) paint(i, startShapely + get_shapely(i));
}

void Color_bb() {
  colSelection = 105;
  for (int i = 0; i < n_atoms; i++) paint(i, 12);
  for (int k = 0; k < have_backbone; k++) {
    const int i = backbones[k];
    if (i >= 0 && i < n_atoms) paint(i, 10);
  }
}

void Color_Index() {
  colSelection = 106;
  for (int i = 0; i < 256; i++) {
    double hue = 360 - (hue_offset + 360 * i / 256.0 + 180);
    if (hue >= 360) hue -= 360;
    ramp_entry(startCharge + i, hue, 0.7, 0.75);
  }
  const int64_t n = n_atoms;
  for (int i = 0; i < n_atoms; i++) paint(i, startCharge + static_cast<int>(256 * int64_t{i} / n));
}

void Color_Pos() {
  if (n_atoms <= 0) return;
  colSelection = 107;
  for (int i = 0; i < 256; i++)
    ramp_entry(startCharge + i, 360 * i / 256.0 + 220 + hue_offset, 0.8, 0.5);
  double c[3] = {0, 0, 0};
  for (int i = 0; i < n_atoms; i++)
    for (int k = 0; k < 3; k++) c[k] += at_r[3 * i + k];
  for (double& v : c) v /= n_atoms;
  auto dist = [&](int i) {
    const double dx = at_r[3 * i] - c[0], dy = at_r[3 * i + 1] - c[1], dz = at_r[3 * i + 2] - c[2];
    return sqrt(dx * dx + dy * dy + dz * dz);
  };
  double dmax = 0;
  for (int i = 0; i < n_atoms; i++) dmax = fmax(dmax, dist(i));
  for (int i = 0; i < n_atoms; i++) {
    double a = dmax == 0 ? 0 : 1.5 * dist(i) / dmax;
    if (!isfinite(a)) a = 0;
    while (a > 1) a -= 1;
    paint(i, startCharge + ramp_pos(255 * a));
  }
}

void Color_Mass() {
  if (n_atoms <= 0) return;
  colSelection = 410;
  for (int i = 0; i < 256; i++)
    ramp_entry(startCharge + i, hue_offset + 0.55 * i + 120, 0.3, 0.25 + 0.0025 * (255 - i));
  if (CMapSize > 390) CMap[390][0] = 108, CMap[390][1] = 159, CMap[390][2] = 82;
  auto weight = [](int i) {
    int e = at_col[i] < 0 ? -at_col[i] : at_col[i];
    return mass[e > 112 ? 112 : e];  // beyond the table: the heaviest entry
  };
  double wmax = 1;
  for (int i = 0; i < n_atoms; i++) wmax = fmax(wmax, weight(i));
  for (int i = 0; i < n_atoms; i++)
    paint(i, startCharge + ramp_pos(255 * fmin(1, sqrt(weight(i) / wmax))));
}

void ColorElement() {
  for (int i = 0; i < n_atoms; i++) paint(i, startElem + at_col[i]);
  legend_min = 1, legend_max = 103;
  for (int e = 1; e <= 103; e++) {
    CMap[startCharge + e][0] = 150, CMap[startCharge + e][1] = 160, CMap[startCharge + e][2] = 170;
  }
}

// The file's own colours; only the first selected point is shown in the selection colour.
void ColorHighlight() {
  if (have_selected >= 0 && have_selected < n_atoms) {
    at[have_selected].r = r_selected, at[have_selected].g = g_selected;
    at[have_selected].b = b_selected;
  }
  have_selected = -1;
  for (int i = 0; i < n_atoms; i++) {
    if (at_col[i] >= 0) continue;
    have_selected = i;
    r_selected = at[i].r, g_selected = at[i].g, b_selected = at[i].b;
    at[i].r = CMap[startSpec][0], at[i].g = CMap[startSpec][1], at[i].b = CMap[startSpec][2];
    break;
  }
}

}  // namespace

int get_shapely(int i) {
  if (!shapely || i < 0 || i >= alloc_shapely) return 30;
  return shapely[i] <= 30 ? shapely[i] : 30;
}

int get_amino(int i) {
  return amino_tab[get_shapely(i)];
}

void RecalcGroup() {
  for (int i = 0; i < 256; i++) {
    const int hue = ((19080 * i / 256) + hue_offset + 60) % 360;
    ramp_entry(startGroup + i, hue, 0.55, 0.9);
  }
}

void ColorGroup() {
  colSelection = 52;
  for (int i = 0; i < n_atoms; i++) paint(i, startGroup + (get_group(i) & 255));
}

void ColorUpdate() {
  switch (colSelection) {
    case 51:
      ColorUser();
      break;
    case 52:
      RecalcGroup();
      ColorGroup();
      break;
    case 53:
      ColorCharge();
      break;
    case 54:
      Color_z();
      break;
    case 57:
      ColorAmino();
      break;
    case 58:
      ColorTemp();
      break;
    case 97:
      ColorShapely();
      break;
    case 105:
      Color_bb();
      break;
    case 106:
      Color_Index();
      break;
    case 107:
      Color_Pos();
      break;
    case 410:
      Color_Mass();
      break;
    case 411:
      Color_POW();
      break;
    case 412:
      Color_AST();
      break;
    case 413:
      Color_GAUSS();
      break;
    case 414:
      Color_THETA();
      break;
    case 415:
      Color_CURVMAX();
      break;
    case 420:
      Color_PHI();
      break;
    case 418:
    case 419:
    case 421:
      break;  // these codes leave the colours as they are
    case 1000:
      ColorHighlight();
      break;
    default:
      ColorElement();
      break;
  }
  update_cmap_f();
}

}  // namespace dax
