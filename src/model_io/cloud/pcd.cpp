/*
 * Loads an ASCII PCD point cloud from the file bytes in bin_content into the scene, between
 * common_start and common_end. The header must hold nine lines in a fixed order, each checked only
 * by how it starts. The POINTS count limits how many records are read, and binary data sections
 * are refused. Each data line gives x, y and z from its first three fields and is added in one
 * fixed colour. The points' extents then set the scale used to place them around their mean.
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

int OpenPcdFile(char*) {
  say("OpenPcd\n");
  common_start(set_content_pcd);
  TextLines lines(bin_content, bin_size);
  const char *b = nullptr, *e = nullptr;
  bool have = lines.next(&b, &e);
  // At most two leading '#' lines are skipped before the header.
  for (int i = 0; i < 2 && have && b < e && *b == '#'; i++) have = lines.next(&b, &e);
  struct Header {
    const char* start;
    const char* message;
  };
  static const Header kHeader[] = {{"VERSION", "unsupported format (VERSION)"},
                                   {"FIELDS x y z", "unsupported format (FIELDS x y z)"},
                                   {"SIZE 4 4 4 4", "unsupported format (SIZE)"},
                                   {"TYPE ", "unsupported format (TYPE)"},
                                   {"COUNT ", "unsupported format (count)"},
                                   {"WIDTH ", "unsupported format (width)"},
                                   {"HEIGHT ", "unsupported format (height)"},
                                   {"VIEWPOINT ", "unsupported format (viewpoint)"},
                                   {"POINTS ", "unsupported format (points)"}};
  for (size_t i = 0; i < sizeof kHeader / sizeof kHeader[0]; i++) {
    // The first header entry is checked against the line already read above, so only later entries
    // fetch a new line.
    if (i > 0) have = lines.next(&b, &e);
    if (!have || !starts(b, e, kHeader[i].start)) {
      bluescreen(kHeader[i].message);
      return 1;
    }
  }
  // After the loop b..e is the POINTS line, and 7 skips its "POINTS " prefix.
  const int64_t points = count_of(b + 7, e);
  if (points < 1 || points > 10000000) return 1;
  have = lines.next(&b, &e);
  // Tested before "DATA binary", which is a prefix of this line and would match it too.
  if (have && starts(b, e, "DATA binary_compressed")) {
    bluescreen("unsupported format: binary compressed");
    return 1;
  }
  if (have && starts(b, e, "DATA binary")) {
    bluescreen("unsupported format: binary");
    return 1;
  }
  if (!have || !starts(b, e, "DATA ascii")) {
    bluescreen("unknown format");
    return 1;
  }
  reserve_points(points);
  struct Point {
    double x, y, z;
  };
  const auto parse = [](const char* lb, const char* le, Point* p) {
    if (lb < le && *lb == '#') return false;
    Fields& f = thread_fields();
    f.scan(lb, le);
    p->x = f.at(0), p->y = f.at(1), p->z = f.at(2);
    return true;
  };
  Extents ex;
  int64_t read = 0;
  const auto take = [&](const Point& p, const char*, const char*) {
    // The result turns false once POINTS records are taken or add_point refuses one.
    if (read >= points) return false;
    read++;
    if (!add_point(p.x, p.y, p.z, 100, 150, 200)) return false;
    ex.add(p.x, p.y, p.z);
    return read < points;
  };
  read_records<Point>(lines, parse, take);
  set_content_pcd();
  const double d = ex.largest();
  ex.print();
  say("delta: %e\n", d < 0.1 ? 0.1 : d);
  // The scale is 3300/d, kept at most 100: d = 330 gives 10, while d = 10 or any d below 0.1 gives
  // 100.
  const double s = d < 0.1 || 3300 / d > 100 ? 100 : 3300 / d;
  say("scale: %e\n", s);
  place_by_mean(s);
  say("pcd import n = %d (%d)\n", n_atoms, static_cast<int>(points));
  return common_end();
}

}  // namespace dax
