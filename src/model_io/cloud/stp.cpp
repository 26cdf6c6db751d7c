/*
 * Loads the CARTESIAN_POINT entities of a STEP text as a point cloud. step_point picks out the
 * three coordinates of each matching line, and every other line is ignored. The points get one
 * fixed colour and are centred on their mean at scale 1, with no extents and no declared count.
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

namespace {

// The point of a line "#12 = CARTESIAN_POINT ( 'name', ( x, y, z ) ) ;"; false for any other
// line.
bool step_point(const char* b, const char* e, double* p) {
  // An entity must sit on one line and start at its first character. Only plain spaces are skipped
  // between tokens, and a CR or NUL ends the line.
  const char* end = line_content_end(b, e);
  const char* q = b;
  if (q >= end || *q != '#') return false;
  q++;
  while (q < end && *q >= '0' && *q <= '9') q++;
  while (q < end && *q == ' ') q++;
  if (q >= end || *q != '=') return false;
  q++;
  while (q < end && *q == ' ') q++;
  if (!starts(q, end, "CARTESIAN_POINT")) return false;
  q += 15;
  while (q < end && *q == ' ') q++;
  if (q >= end || *q != '(') return false;
  q++;
  while (q < end && *q != '(') q++;
  if (q >= end) return false;
  // Missing coordinates are 0: for ( 1.5, 2 ) the search for a comma after 2 reaches the end, so z
  // is 0.
  for (int k = 0; k < 3; k++) {
    if (q >= end) {
      p[k] = 0;
      continue;
    }
    q++;  // past the '(' or the ','
    p[k] = scan_number(q, end);
    while (q < end && *q != ',') q++;
  }
  return true;
}

}  // namespace

int OpenStpFile(char*) {
  common_start(set_content_stp);
  TextLines lines(bin_content, bin_size);
  struct Point {
    double p[3];
  };
  const auto parse = [](const char* lb, const char* le, Point* p) {
    return lb < le && *lb == '#' && step_point(lb, le, p->p);
  };
  const auto take = [](const Point& p, const char*, const char*) {
    return add_point(p.p[0], p.p[1], p.p[2], 100, 150, 200);
  };
  read_records<Point>(lines, parse, take);
  set_content_pts();
  place_by_mean(1.0);
  say("stp import n = %d (%d)\n", n_atoms, 0);
  return common_end();
}

}  // namespace dax
