// The open file as the readers see it: its name, its pictures, the result of its reader, and the
// guard that keeps one long operation at a time. The open and dispatch in src/app write them.
#pragma once

#include <stdint.h>

#include "core/load_result.h"

namespace dax {

constexpr int kPathMax = 4096;  // the longest path the program holds, terminator included

extern char
    openfilename[kPathMax];   // path of the open file; set by the entry points, emptied by Close
extern int n_img;             // pictures of the open file; set by the dispatch
extern int current_subimage;  // picture shown, from 0; set by the dispatch, page keys, animation
extern int is_rendered;       // the open file was decoded since it was read; do_open, do_interpret
extern double loading_time;   // seconds of the last successful open, 0 after a failure; do_open
extern int
    load_result;  // reader result of the last open, a load_code (core/load_result.h); do_open
// 1 while the view shows a picture that was not read from openfilename (a paste, a screenshot,
// New Image), which keep the name; set by those, cleared when do_open reads a file.
extern int foreign_picture;

// Files from this size on are refused: the readers' offsets are 32-bit.
constexpr uint64_t kMaxFileSize = 0x80000000u;

// One long operation at a time. Readers call Fl::check(), so menu, key and mouse callbacks can
// run nested inside an open or a command; open, close, view change, page keys and image commands
// take a BusyGuard and do nothing when it is not ok.
extern int busy;  // depth of running guarded operations; BusyGuard
struct BusyGuard {
  bool ok;
  BusyGuard() : ok(busy == 0) { busy++; }
  ~BusyGuard() { busy--; }
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;
};

}  // namespace dax
