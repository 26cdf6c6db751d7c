// What the text point-cloud readers (PTS, PTX, PCD, STEP points) share: line fields, extents,
// the scene's start and end, placement, and the note on unexplained columns.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "model_io/cloud/text_scan.h"

namespace dax {
namespace cloud {

inline bool blank(char c) {
  return c == ' ' || c == '\t';
}

// The numbers of a line: fields separated by runs of blanks, each read as atof reads it.
struct Fields {
  std::vector<double> v;
  void scan(const char* b, const char* e) {
    v.clear();
    const char* end = line_content_end(b, e);
    const char* p = b;
    for (;;) {
      while (p < end && blank(*p)) p++;
      if (p >= end) break;
      v.push_back(scan_number(p, end));
      while (p < end && !blank(*p)) p++;
    }
  }
  double at(size_t i) const { return i < v.size() ? v[i] : 0.0; }
};

bool starts(const char* b, const char* e, const char* text);

struct Extents {
  double lo[3] = {9e9, 9e9, 9e9}, hi[3] = {-9e9, -9e9, -9e9};
  void add(double x, double y, double z) {
    const double p[3] = {x, y, z};
    for (int k = 0; k < 3; k++) {
      if (p[k] < lo[k]) lo[k] = p[k];
      if (p[k] > hi[k]) hi[k] = p[k];
    }
  }
  double largest() const {
    double e = 0;
    for (int k = 0; k < 3; k++)
      if (hi[k] - lo[k] > e) e = hi[k] - lo[k];
    return e;
  }
  void print() const {
    printf("coords: %e..%e  %e..%e  %e..%e\n", lo[0], hi[0], lo[1], hi[1], lo[2], hi[2]);
  }
};

// Points are stored less the first point, taken in double precision: a cloud in map coordinates
// (a UTM northing of millions of metres) keeps the steps between its points, which a float of
// the whole coordinate loses. The placement adds the origin back into the file's units.
struct CloudOrigin {
  bool set = false;
  double at[3] = {0, 0, 0};
  double sum[3] = {0, 0, 0};  // of the stored points, less the origin
};
extern CloudOrigin origin;  // the reading's origin; common_start clears it, add_point sets it

void common_start(void (*content)());

// One point; false when the scene has no room for it.
bool add_point(double x, double y, double z, unsigned char r, unsigned char g, unsigned char b);

// Room for the declared points, no more than the file has lines for.
void reserve_points(int64_t declared);

void place_by_box(const Extents& ex, bool print_scale);

// Every point becomes (point - mean) x s, the mean taken in double precision; the scale and
// centre of the store stay 1 and 0.
void place_by_mean(double s);

int common_end();

// The values after the coordinates (and after the colour of PTX) that no layout explains are
// shown once a file, with the line that has them.
struct MoreColumns {
  bool shown = false;
  void note(int k, const Fields& f, const unsigned char* rgb, const char* b, const char* e) {
    if (shown || k <= 0 || k == 4) return;
    shown = true;
    const size_t n = f.v.size();
    printf("more col = %d:  %f %f %f  %d %d %d\n", k, f.at(n - 3), f.at(n - 2), f.at(n - 1), rgb[0],
           rgb[1], rgb[2]);
    printf("%s\n", std::string(b, line_content_end(b, e)).c_str());
  }
};

// An integer count from a line: the integer part of its first number, or -1 when it has none
// that fits.
int64_t count_of(const char* b, const char* e);

}  // namespace cloud
}  // namespace dax
