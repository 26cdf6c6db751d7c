#include "render_support.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <gtest/gtest.h>

#include "core/display.h"
#include "core/filebuf.h"
#include "core/image.h"
#include "core/openfile.h"
#include "render3d/camera.h"
#include "render3d/frame.h"
#include "render3d/raster_dispatch.h"
#include "render3d/scene.h"
#include "support/view.h"

namespace dax {

std::vector<uint8_t> binary_stl(const std::vector<Facet>& facets, const std::string& header,
                                uint16_t attr) {
  std::vector<uint8_t> b(84 + 50 * facets.size(), 0);
  memcpy(b.data(), header.data(), header.size() < 80 ? header.size() : 80);
  uint32_t n = static_cast<uint32_t>(facets.size());
  memcpy(b.data() + 80, &n, 4);
  for (size_t k = 0; k < facets.size(); k++) {
    uint8_t* f = b.data() + 84 + 50 * k;
    memcpy(f + 12, facets[k].data(), 36);
    f[48] = static_cast<uint8_t>(attr & 255);
    f[49] = static_cast<uint8_t>(attr >> 8);
  }
  return b;
}

std::string ascii_stl(const std::vector<Facet>& facets) {
  std::string s = "solid test\n";
  char line[200];
  for (const Facet& f : facets) {
    s += "  facet normal 0 0 0\n    outer loop\n";
    for (int c = 0; c < 3; c++) {
      snprintf(line, sizeof line, "      vertex %.6g %.6g %.6g\n", f[3 * c], f[3 * c + 1],
               f[3 * c + 2]);
      s += line;
    }
    s += "    endloop\n  endfacet\n";
  }
  return s + "endsolid test\n";
}

std::vector<Facet> cube(float a, float cx, float cy, float cz) {
  // Corners by bits: x = bit 0, y = bit 1, z = bit 2.
  auto P = [&](int i, float* p) {
    p[0] = cx + (i & 1 ? a : -a), p[1] = cy + (i & 2 ? a : -a), p[2] = cz + (i & 4 ? a : -a);
  };
  static const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                  {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  std::vector<Facet> out;
  for (const auto& q : quads) {
    const int tris[2][3] = {{q[0], q[1], q[2]}, {q[0], q[2], q[3]}};
    for (const auto& t : tris) {
      Facet f;
      for (int c = 0; c < 3; c++) P(t[c], &f[3 * c]);
      out.push_back(f);
    }
  }
  return out;
}

std::vector<Facet> sphere_mesh(float r, int rings, int segments) {
  const float pi = 3.14159265f;
  auto pt = [&](int i, int j, float* p) {
    float th = pi * i / rings, ph = 2 * pi * j / segments;
    p[0] = r * sinf(th) * cosf(ph), p[1] = r * sinf(th) * sinf(ph), p[2] = r * cosf(th);
  };
  std::vector<Facet> out;
  for (int i = 0; i < rings; i++)
    for (int j = 0; j < segments; j++) {
      Facet a, b;
      pt(i, j, &a[0]), pt(i + 1, j, &a[3]), pt(i + 1, j + 1, &a[6]);
      pt(i, j, &b[0]), pt(i + 1, j + 1, &b[3]), pt(i, j + 1, &b[6]);
      out.push_back(a), out.push_back(b);
    }
  return out;
}

void open_bytes(const void* data, size_t size, const char* name) {
  ASSERT_EQ(bin_resize(size), 0);
  if (size) memcpy(bin_content, data, size);
  snprintf(openfilename, kPathMax, "%s", name);
}

void fresh_renderer(int w, int h) {
  make_view(w, h);
  width = w, height = h;
  ClientX = screen_x = w;
  ClientY = screen_y = h;
  clr_render();
  // The first-time defaults every time: a test before may have turned the view (the rotation,
  // lights and background are set only by the first DoInit of a process).
  FirstTimeInit = 1;
  DoInit();
  // The camera, pan and perspective of a process that has drawn nothing yet: the fit starts
  // from them, and a mesh read over a mesh keeps the perspective chosen.
  camera_pos = -80.0f, magn_user = 2.5f, ClipDist = 30.0f, dispX = dispY = 0;
  new_magn = 1.0f;
  persp_menu = 2, have_persp = 1, persp_plain = have_coords = 0;
  stereo_mode = 0;
  ASSERT_EQ(img_alloc(w, h), 0);
  img_fill(w, h);
}

void draw_frame() {
  UpdatePaint(0, 0, 0, 0);
}

std::array<int, 3> pixel(int x, int y) {
  const float* p = img_content + array4(width, y, x);
  return {static_cast<int>(lroundf(p[0] * 255)), static_cast<int>(lroundf(p[1] * 255)),
          static_cast<int>(lroundf(p[2] * 255))};
}

void write_ppm(const char* path, int w, int h) {
  FILE* f = fopen(path, "wb");
  if (!f) return;
  fprintf(f, "P6\n%d %d\n255\n", w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      auto p = pixel(x, y);
      for (int v : p) fputc(v < 0 ? 0 : v > 255 ? 255 : v, f);
    }
  fclose(f);
}

}  // namespace dax
