/*
 * Loads a PTX scan: column and row counts on the first two lines, eight pose lines that are
 * skipped, then one point per line as x y z intensity r g b. Points pass through read_records into
 * take as in the PTS reader. take also tracks the intensity range, which is printed but not
 * stored, and the extents that place the cloud.
 */
#include "model_io/cloud/pointclouds.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/content.h"
#include "core/filebuf.h"
#include "core/image.h"
#include "core/terminal.h"
#include "model_io/cloud/text_cloud.h"
#include "model_io/cloud/text_scan.h"
#include "model_io/model_io.h"
#include "render3d/camera.h"
#include "render3d/colour_schemes.h"
#include "render3d/groups.h"
#include "render3d/navigate.h"
#include "render3d/palette.h"
#include "render3d/raster_dispatch.h"
#include "render3d/render3d.h"
#include "render3d/scene.h"
#include "render3d/shading.h"

namespace dax {

using namespace cloud;

int OpenPtxFile(char*) {
  common_start(set_content_pts);
  TextLines lines(bin_content, bin_size);
  const char *b, *e;
  int64_t cols = -1, rows = -1;
  if (lines.next(&b, &e)) cols = count_of(b, e);
  if (lines.next(&b, &e)) rows = count_of(b, e);
  // A missing or non-positive count refuses the file, and so does a grid over 100000000 points.
  // Each count is capped before they are multiplied, so the product fits in int64.
  if (cols < 1 || rows < 1 || cols > 100000000 || rows > 100000000 || cols * rows > 100000000)
    return 1;
  const int64_t product = cols * rows;
  reserve_points(product);
  for (int i = 0; i < 8; i++) lines.next(&b, &e);  // the scanner's pose, not applied
  // A point of a line: coordinates, intensity, colour and the count of values after the colour.
  struct Point {
    double x, y, z, in;
    unsigned char rgb[3];
    int k;
  };
  const auto parse = [](const char* lb, const char* le, Point* p) {
    if (lb < le && *lb == '#') return false;
    Fields& f = thread_fields();
    f.scan(lb, le);
    p->x = f.at(0), p->y = f.at(1), p->z = f.at(2), p->in = f.at(3);
    for (int q = 0; q < 3; q++) {
      const double c = f.at(4 + static_cast<size_t>(q));
      // A colour outside the int range gives 0. Inside it, only the low byte is kept, so 300
      // becomes 44 and -1 becomes 255.
      p->rgb[q] = c > -2147483649.0 && c < 2147483648.0
                      ? static_cast<unsigned char>(static_cast<int>(c) & 255)
                      : 0;
    }
    p->k = f.v.size() > 7 ? static_cast<int>(f.v.size() - 7) : 0;
    return true;
  };
  Extents ex;
  MoreColumns more;
  // With no points, the printed range stays 1e9 .. 0.
  double imin = 1e9, imax = 0;
  int64_t read = 0;
  const auto take = [&](const Point& p, const char* lb, const char* le) {
    if (read >= product) return false;
    read++;
    if (p.in < imin) imin = p.in;
    if (p.in > imax) imax = p.in;
    if (!more.shown && p.k > 0 && p.k != 4) {
      Fields f;
      f.scan(lb, le);
      more.note(p.k, f, p.rgb, lb, le);
    }
    if (!add_point(p.x, p.y, p.z, p.rgb[0], p.rgb[1], p.rgb[2])) return false;
    ex.add(p.x, p.y, p.z);
    // Reading stops after cols x rows points, so any lines after them are not read.
    return read < product;
  };
  read_records<Point>(lines, parse, take);
  say("intensity: %f .. %f\n", imin, imax);
  set_content_pts();
  place_by_box(ex, false);
  say("ptx import n = %d (%d)\n", n_atoms, static_cast<int>(product));
  return common_end();
}

}  // namespace dax
