/*
 * Loads a PTS cloud: an optional count line, then one point per line as x y z with optional
 * trailing values. read_records parses the lines, possibly on several threads, and hands the
 * records in file order to take. take counts them, stores each through add_point and grows the
 * extents that place_by_box uses to scale and centre the cloud.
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

int OpenPtsFile(char*) {
  common_start(set_content_pts);
  TextLines lines(bin_content, bin_size);
  const char *b, *e;
  if (!lines.next(&b, &e)) return 1;
  int64_t count = -1;  // -1: no count, read to the end
  // A first line starting with '#' is used up as a comment and leaves the count open. Any other
  // first line is the count, and a count below 1 or above 10000000 refuses the file.
  if (!(b < e && *b == '#')) {
    count = count_of(b, e);
    if (count < 1 || count > 10000000) return 1;
    reserve_points(count);
  }
  // A point of a line: its coordinates, colour and the count of values after the coordinates.
  struct Point {
    double x, y, z;
    unsigned char rgb[3];
    int k;
  };
  const auto parse = [](const char* lb, const char* le, Point* p) {
    if (lb < le && *lb == '#') return false;
    Fields& f = thread_fields();
    f.scan(lb, le);
    p->x = f.at(0), p->y = f.at(1), p->z = f.at(2);
    p->k = f.v.size() > 3 ? static_cast<int>(f.v.size() - 3) : 0;
    p->rgb[0] = 100, p->rgb[1] = 150, p->rgb[2] = 200;
    // With at least three extra values, the last three are a colour when each lies in 0..255,
    // dimmed by phong_factor, so 255 becomes about 188. Otherwise the default 100,150,200 stays.
    if (p->k > 2) {
      const size_t n = f.v.size();
      const double c[3] = {f.v[n - 3], f.v[n - 2], f.v[n - 1]};
      if (c[0] >= 0 && c[0] <= 255 && c[1] >= 0 && c[1] <= 255 && c[2] >= 0 && c[2] <= 255)
        for (int q = 0; q < 3; q++) p->rgb[q] = static_cast<unsigned char>(c[q] * phong_factor);
    }
    return true;
  };
  Extents ex;
  MoreColumns more;
  int64_t read = 0;
  const auto take = [&](const Point& p, const char* lb, const char* le) {
    if (count >= 0 && read >= count) return false;
    read++;
    if (!more.shown && p.k > 0 && p.k != 4) {
      Fields f;
      f.scan(lb, le);
      more.note(p.k, f, p.rgb, lb, le);
    }
    if (!add_point(p.x, p.y, p.z, p.rgb[0], p.rgb[1], p.rgb[2])) return false;
    ex.add(p.x, p.y, p.z);
    // This returns false once the declared count is reached, so later lines are never read. With
    // no count, reading runs to the end.
    return count < 0 || read < count;
  };
  read_records<Point>(lines, parse, take);
  set_content_pts();
  place_by_box(ex, true);
  say("pts import n = %d (%d)\n", n_atoms, static_cast<int>(count < 0 ? 0 : count));
  return common_end();
}

}  // namespace dax
