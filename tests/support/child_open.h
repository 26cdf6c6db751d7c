// A file opened through the headless driver in a child process of its own, as the viewer opens
// one: with a memory guard, with or without threads, in a time limit, its peak memory measured.
// A hang, a crash or a run-away allocation ends the child, not the test program.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>

namespace dax {

struct ChildOpen {
  std::string path;
  int view_w = 64, view_h = 48;
  int64_t memory_guard = int64_t(1) << 30;  // what memory_available reports; < 0: the system's
  bool refuse_threads = false;              // every thread start is refused
  // The child runs as a user who may start no further process or thread (root becomes nobody;
  // the file must be readable by all). status is kNoProcessLimit where that cannot be had.
  bool process_limit = false;
  int processors = 8;  // the worker count (NUMBER_OF_PROCESSORS), 0: as set
  std::string screen;  // the error screen's text to compare with
  int limit_ms = 120000;
  std::function<void()> before_open;  // runs in the child after the set-up, before the open
};

struct ChildOutcome {
  int status = 0;        // the child's exit status or an isolated_result (time-out, signal)
  std::string console;   // its standard output, the report line taken out
  long peak_kb = -1;     // the most the open added to the child's resident memory
  int error_screen = 0;  // the error screen is up
  int matches = 0;       // and shows ChildOpen::screen
  int kind = 0, w = 0, h = 0;
  long ms = 0;
  int refusals = 0;  // thread starts refused
  // Hashes of the stored image (its floats) and of the view (its bytes), 0 when there is none.
  unsigned long long image_hash = 0, view_hash = 0;
};

constexpr int kNoProcessLimit = 4;

ChildOutcome open_in_child(const ChildOpen& how);

}  // namespace dax
