// Opening a file: the open file's name, its pictures, and the reader dispatch.
#pragma once

#include <stdint.h>

namespace dax {

constexpr int kPathMax = 4096;  // the longest path the program holds, terminator included

extern char
    openfilename[kPathMax];   // path of the open file; set by the entry points, emptied by Close
extern int n_img;             // pictures of the open file; set by the dispatch
extern int current_subimage;  // picture shown, from 0; set by the dispatch, page keys, animation
extern int is_rendered;       // the open file was decoded since it was read; do_open, do_interpret
extern double loading_time;   // seconds of the last successful open, 0 after a failure; do_open
extern int load_result;       // reader result of the last open (0 loaded, 101, 999, other); do_open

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

// Opens openfilename: reads it whole, sets its kind and runs its reader. reset: best zoom and a
// centred pan for a new image; render: 1 decode, 0 only set the kind, -1 decide from the view
// chooser (no decoding on none, hex or text); refresh: redraw the view, restore the cursor and
// flush at the end. Returns the seconds taken: 0 when the name is empty, the buffer cannot be had
// or the reader failed; the time taken also when the file cannot be opened or is empty. While
// another guarded operation runs it opens nothing and returns 0, and the name the caller wrote is
// put back to the shown file's. A failed open keeps the previous file, its name, kind and image.
double do_open(int reset, int render, int refresh);

// Runs the reader of the open file's kind (the flags of check_file_extensions), or with render 0
// only enters its kind. Does nothing once the file was decoded (is_rendered). Returns the reader's
// result for the readers that report one, else 0.
int do_interpret(int reset, int render);

}  // namespace dax
