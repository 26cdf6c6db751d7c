// Opening a file: the open file's name, its pictures, and the reader dispatch.
#pragma once

namespace dax {

constexpr int kPathMax = 4096;  // the longest path the program holds, terminator included

extern char
    openfilename[kPathMax];   // path of the open file; set by the entry points, emptied by Close
extern int n_img;             // pictures of the open file; set by the dispatch
extern int current_subimage;  // picture shown, from 0; set by the dispatch, page keys, animation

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

// Opens openfilename; returns the seconds taken (0 on failure).
double do_open(int reset, int render, int refresh);

}  // namespace dax
