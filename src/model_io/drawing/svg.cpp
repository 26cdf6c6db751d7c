// The SVG view: the opener, the composition of the view frame from the drawing rasterised at twice
// the view's resolution, the point of interest that keeps the view centre when zooming, and close.
#include "model_io/drawing/svg.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "core/compose.h"
#include "core/display.h"
#include "core/filebuf.h"
#include "core/image.h"
#include "core/settings.h"
#include "core/status.h"
#include "core/terminal.h"
#include "core/wait_pointer.h"
#include "model_io/drawing/cairo_lib.h"
#include "model_io/model_io.h"
#include "model_io/scene_setup.h"
#include "platform/memory.h"
#include "platform/platform.h"
#include "render3d/camera.h"
#include "render3d/colour_schemes.h"
#include "render3d/dxf_entity.h"
#include "render3d/frame.h"
#include "render3d/groups.h"
#include "render3d/navigate.h"
#include "render3d/palette.h"
#include "render3d/raster_dispatch.h"
#include "render3d/render3d.h"
#include "render3d/scene.h"
#include "render3d/shading.h"

namespace dax {

NSVGimage* image;
NSVGrasterizer* rast;
int svg_width, svg_height;
int svg_workspace_rgb = 171 | 171 << 8 | 171 << 16;

namespace {

// A drawing size in px as an int: not a number or negative gives 0, a huge one is held to a
// size the view arithmetic can take.
int size_px(float v) {
  if (!(v > 0)) return 0;
  if (v > 1e8f) return 100000000;
  return static_cast<int>(v);
}

// The open file's bytes as NUL-terminated text, parsed; null when there is no memory.
NSVGimage* parse_open_file(const char* path) {
  if (!bin_content) return path ? nsvgParseFromFile(path, "px", 96) : nullptr;
  if (!memory_fits(bin_size + 1)) return nullptr;
  char* text = static_cast<char*>(malloc(static_cast<size_t>(bin_size) + 1));
  if (!text) return nullptr;
  memcpy(text, bin_content, static_cast<size_t>(bin_size));
  text[bin_size] = 0;
  NSVGimage* img = nsvgParse(text, "px", 96);
  free(text);
  return img;
}

void clear_scene() {
  dxf_n_grp = 0;
  dxf_entity_list.clear();
  SetContent(content_points);
  RadiusElement();
  gra_triangles.clear();
  gra_triangles.shrink_to_fit();
  show_dxf = 0;
  shade_mode = 0;
  show_surface = 0;
  show_triangles = 0;
  set_persp_coord();
  InitMolData();
  FreeAtoms();
  ClearColor();
  free_group();
}

}  // namespace

int OpenSvgFile(char* path) {
  WaitPointer wait;
  clear_scene();
  nsvgDelete(image);
  image = parse_open_file(path);
  svg_width = image ? size_px(image->width) : 0;
  svg_height = image ? size_px(image->height) : 0;
  if (!rast) rast = nsvgCreateRasterizer();
  flat_drawing_defaults();
  magn_user = 1;
  set_svg_point_of_interest(svg_width * 0.5f, svg_height * 0.5f);
  PaintNew(0, 0, 0, 0);
  if (!image) {
    // Nothing to show: the drawing is never rasterised.
    bluescreen("svg: out of memory");
    return 0;
  }
  std::string missing;
  if (!cairo_available(&missing)) {
    // Without the rasteriser's library the drawing is as good as unread.
    CloseSvgFile();
    bluescreen(("svg: " + missing).c_str());
    return 0;
  }
  image_post(width, height, 1);
  // A load entry that holds the frames shows the view once, when it is done.
  if (!frames_held) upd_rgb(0);
  set_persp(persp_plot);
  return 0;
}

void CloseSvgFile() {
  nsvgDelete(image);
  image = nullptr;
  svg_width = svg_height = 0;
}

int ViewSvgFile(int w, int h, int, bool low_mem) {
  if (low_mem) say("ViewSvgFile: low_mem (todo)\n");
  const bool fitted = w != 0 && h != 0;
  const float kept_magn = magn_user;
  const int kept_dx = dispX, kept_dy = dispY;
  const float ws[3] = {(svg_workspace_rgb & 0xff) / 255.0f,
                       ((svg_workspace_rgb >> 8) & 0xff) / 255.0f,
                       ((svg_workspace_rgb >> 16) & 0xff) / 255.0f};
  const int ow = fitted ? w : width, oh = fitted ? h : height;
  if (!fimage || ow < 1 || oh < 1) return 0;
  if (!image) {
    // No drawing (the file could not be read): the empty view, nothing rasterised.
    if (fitted) {
      for (int64_t k = 0; k < static_cast<int64_t>(ow) * oh; k++) {
        float* o = fimage + k * 4;
        o[0] = ws[0], o[1] = ws[1], o[2] = ws[2], o[3] = 1;
      }
    } else {
      do_clear();
      quant_display(uimage, 0);
    }
    return 0;
  }
  const int bw = 2 * ow, bh = 2 * oh;
  const uint64_t bytes = static_cast<uint64_t>(bw) * static_cast<uint64_t>(bh) * 4;
  // A kept big block: no fresh pages and no clearing of samples that are never read.
  uint32_t* block = static_cast<uint32_t*>(big_alloc(bytes));
  if (!block) {
    say("svg memory error\n");
    return 1;
  }
  if (fitted) {
    // A drawing of no size keeps the magnification it has.
    float mx = svg_width > 0 ? static_cast<float>(w) / svg_width : 0;
    float my = svg_height > 0 ? static_cast<float>(h) / svg_height : 0;
    if (mx > 0 && my > 0)
      magn_user = mx < my ? mx : my;
    else if (mx > 0 || my > 0)
      magn_user = mx > my ? mx : my;
  }
  const double page_w = 2.0 * svg_width * magn_user, page_h = 2.0 * svg_height * magn_user;
  auto col_in = [&](int X) {
    const double j = 2.0 * X - dispX;
    return !(j < 0 || j > page_w);
  };
  auto row_in = [&](int Y) {
    const double i = 2.0 * Y - dispY;
    return !(i < 0 || i > page_h);
  };
  // The page's pixels form one rectangle of the view; only its samples are cleared and read.
  int x0 = 0, x1 = ow, y0 = 0, y1 = oh;
  while (x0 < ow && !col_in(x0)) x0++;
  while (x1 > x0 && !col_in(x1 - 1)) x1--;
  while (y0 < oh && !row_in(y0)) y0++;
  while (y1 > y0 && !row_in(y1 - 1)) y1--;
  if (x0 < x1 && y0 < y1)
    svg_rasterize_rows(rast, image, static_cast<float>(dispX), static_cast<float>(dispY),
                       2 * magn_user, block, bw, bh, 2 * y0, 2 * y1);
  const float br = backg_r, bg = backg_g, bb = backg_b;
  float unit[256];
  for (int v = 0; v < 256; v++) unit[v] = v / 255.0f;
  const int parts = global_max_threads < 1 ? 1 : global_max_threads > 8 ? 8 : global_max_threads;
  split_work(parts, [&](int part) {
    const int ya = static_cast<int>(static_cast<int64_t>(oh) * part / parts);
    const int yb = static_cast<int>(static_cast<int64_t>(oh) * (part + 1) / parts);
    for (int Y = ya; Y < yb; Y++) {
      float* o = fimage + static_cast<size_t>(Y) * ow * 4;
      const bool inside = Y >= y0 && Y < y1;
      const uint32_t* r0 = block + static_cast<size_t>(2 * Y) * bw;
      const uint32_t* r1 = r0 + bw;
      // Flat areas repeat their samples: a pixel of the same four samples as the one before
      // is that pixel again.
      uint32_t last[4] = {0, 0, 0, 0};
      const float* last_o = nullptr;
      for (int X = 0; X < ow; X++, o += 4) {
        if (!inside || X < x0 || X >= x1) {
          o[0] = ws[0], o[1] = ws[1], o[2] = ws[2], o[3] = 1;
          continue;
        }
        const uint32_t s[4] = {r0[2 * X], r0[2 * X + 1], r1[2 * X], r1[2 * X + 1]};
        if (last_o && s[0] == last[0] && s[1] == last[1] && s[2] == last[2] && s[3] == last[3]) {
          o[0] = last_o[0], o[1] = last_o[1], o[2] = last_o[2], o[3] = last_o[3];
          continue;
        }
        memcpy(last, s, sizeof last);
        last_o = o;
        float sr = 0, sg = 0, sb = 0, sa = 0;
        for (uint32_t v : s) {
          unsigned char q[4];
          svg_unpremultiply(v, q);
          const float a = unit[q[3]];
          sr += unit[q[0]] * a + br * (1 - a);
          sg += unit[q[1]] * a + bg * (1 - a);
          sb += unit[q[2]] * a + bb * (1 - a);
          sa += a;
        }
        o[0] = sr * 0.25f, o[1] = sg * 0.25f, o[2] = sb * 0.25f, o[3] = sa * 0.25f;
      }
    }
  });
  big_free(block);
  if (fitted) {
    magn_user = kept_magn;
    dispX = kept_dx;
    dispY = kept_dy;
  } else {
    quant_display(uimage, 0);
  }
  set_status("");
  return 0;
}

void get_svg_point_of_interest(float* x, float* y) {
  *x = width * 0.5f / magn_user - dispX / (2 * magn_user);
  *y = height * 0.5f / magn_user - dispY / (2 * magn_user);
}

namespace {

// Rounds halves away from zero, within the range of an int.
int round_pan(double v) {
  if (!(v > -1e9)) return -1000000000;
  if (v > 1e9) return 1000000000;
  return static_cast<int>(lround(v));
}

}  // namespace

void set_svg_point_of_interest(float x, float y) {
  dispX = round_pan(width - 2.0 * x * magn_user);
  dispY = round_pan(height - 2.0 * y * magn_user);
}

}  // namespace dax
