// What the text point-cloud readers (PTS, PTX, PCD, STEP points) share: line fields, extents,
// the scene's start and end, placement, and the note on unexplained columns.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <condition_variable>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "core/terminal.h"
#include "model_io/cloud/text_scan.h"
#include "platform/platform.h"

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
      const char* after;
      v.push_back(scan_number(p, end, &after));
      // A field that starts with no white space is read from its first character, and what the
      // number took holds no blank: the field goes on from where the number stopped.
      if (*p != '\v' && *p != '\f') p = after;
      while (p < end && !blank(*p)) p++;
    }
  }
  double at(size_t i) const { return i < v.size() ? v[i] : 0.0; }
};

// The fields of the calling thread, for parsers that run side by side.
Fields& thread_fields();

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
    say("coords: %e..%e  %e..%e  %e..%e\n", lo[0], hi[0], lo[1], hi[1], lo[2], hi[2]);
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
    say("more col = %d:  %f %f %f  %d %d %d\n", k, f.at(n - 3), f.at(n - 2), f.at(n - 1), rgb[0],
        rgb[1], rgb[2]);
    say("%s\n", std::string(b, line_content_end(b, e)).c_str());
  }
};

// An integer count from a line: the integer part of its first number, or -1 when it has none
// that fits.
int64_t count_of(const char* b, const char* e);

// Parts a text of `bytes` bytes is read in: 1 (read in place) for a small text, else the
// processors (at most 8), one of them taking the records while the others parse.
int read_parts(uint64_t bytes);
extern int read_parts_override;  // when above 0, read_parts gives it for any text; tests set it

// Every line of what is left of `lines` through parse(b, e, &rec) (false: the line gives no
// record), then take(rec, b, e) for each record, in file order on the calling thread, until take
// returns false. A large text is parsed side by side in pieces, the lines that start in each
// stretch of kPiece bytes, while the calling thread takes the records of the pieces before:
// parse must touch no shared state. A few pieces per parser are held at a time, so the records
// waiting are bounded by the lines of those pieces, as the points they become are. The calling
// thread parses the next piece itself when no parser has begun it, so the reading ends also when
// no parser ever runs. When there is no memory for a piece's records, reading stops after the
// records parsed before it.
template <class Rec, class Parse, class Take>
void read_records(TextLines& lines, const Parse& parse, const Take& take) {
  const uint64_t size = lines.p < lines.end ? static_cast<uint64_t>(lines.end - lines.p) : 0;
  const int parts = read_parts(size);
  if (parts < 2) {
    const char *b, *e;
    Rec r;
    while (lines.next(&b, &e))
      if (parse(b, e, &r) && !take(r, b, e)) return;
    return;
  }
  constexpr uint64_t kPiece = 128u << 10;
  struct Item {
    Rec rec;
    const char* b;
    const char* e;
  };
  struct Slot {
    std::vector<Item> items;
    bool failed = false;
    bool ready = false;  // parsed, not yet taken
  };
  const char* const base = lines.p;
  const char* const end = lines.end;
  const uint64_t pieces = (size + kPiece - 1) / kPiece;
  const uint64_t slots = 3 * static_cast<uint64_t>(parts - 1);
  std::vector<Slot> ring(slots);
  std::mutex m;
  std::condition_variable parsed, freed;
  uint64_t next = 0;   // the next piece to parse
  uint64_t taken = 0;  // pieces taken
  bool stop = false;
  // Parses piece i into its slot, which its parser alone holds until it is ready.
  auto parse_piece = [&](uint64_t i) {
    Slot& s = ring[i % slots];
    s.items.clear();
    s.failed = false;
    // The first line that starts in the piece's stretch, if one does.
    const uint64_t from = i * kPiece;
    const uint64_t to = size - from < kPiece ? size : from + kPiece;
    const char* p = base + from;
    if (i > 0) {
      const void* lf = memchr(p - 1, '\n', static_cast<size_t>(to - from));
      p = lf ? static_cast<const char*>(lf) + 1 : base + to;
    }
    try {
      TextLines t(reinterpret_cast<const unsigned char*>(p), static_cast<uint64_t>(end - p));
      const char *lb, *le;
      Item it;
      while (t.p < base + to && t.next(&lb, &le)) {
        if (!parse(lb, le, &it.rec)) continue;
        it.b = lb, it.e = le;
        s.items.push_back(it);
      }
    } catch (const std::bad_alloc&) {
      s.failed = true;
    }
  };
  split_work(parts, [&](int k) {
    if (k == 0) {
      for (uint64_t i = 0; i < pieces; i++) {
        Slot& s = ring[i % slots];
        bool mine = false;
        {
          std::unique_lock<std::mutex> l(m);
          if (next == i) {  // no parser has begun it (its slot is free: the one before is taken)
            next = i + 1;
            mine = true;
          } else {
            parsed.wait(l, [&] { return s.ready; });
          }
        }
        if (mine) parse_piece(i);
        bool go = !s.failed;
        for (const Item& it : s.items)
          if (!take(it.rec, it.b, it.e)) {
            go = false;
            break;
          }
        {
          std::lock_guard<std::mutex> l(m);
          s.ready = false;
          taken = i + 1;
          if (!go || taken == pieces) stop = true;
        }
        freed.notify_all();
        if (!go) break;
      }
      return;
    }
    for (;;) {
      uint64_t i;
      {
        std::unique_lock<std::mutex> l(m);
        freed.wait(l, [&] { return stop || next >= pieces || next < taken + slots; });
        if (stop || next >= pieces) return;
        i = next++;
      }
      parse_piece(i);
      {
        std::lock_guard<std::mutex> l(m);
        ring[i % slots].ready = true;
      }
      parsed.notify_one();
    }
  });
  lines.p = lines.end;
}

}  // namespace cloud
}  // namespace dax
