// A file opened as the viewer opens it, in a child process of its own whose memory guard allows
// 1 GB (or another bound), with or without threads: the open must end in time, and what it showed,
// how long it took and the most memory it added come back to the test. A hang, a crash or a
// run-away allocation ends the child, not the test program.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace dax {

constexpr long kGuardedPeakKb = 100 * 1024;  // what a refused claim may add to the process

struct GuardedOpen {
  std::string path;
  int view_w = 64, view_h = 48;
  int64_t memory_guard = int64_t(1) << 30;  // what memory_available reports; < 0: the system's
  bool refuse_threads = false;              // every thread start is refused
  // The child runs as a user who may start no further process or thread (root becomes nobody;
  // the file must be readable by all). status is kNoProcessLimit where that cannot be had.
  bool process_limit = false;
  int processors = 0;                       // the worker count (NUMBER_OF_PROCESSORS), 0: as set
  std::function<void()> before_open;        // runs in the child after the set-up, before the open
  bool both_outputs = false;                // the child's standard error joins console
  size_t console_bytes = 1 << 20;           // what is kept of the child's output
  int page = 0;                             // picture shown after the open, from 1; 0: the first
  std::string screen;                       // error screen text to compare with, when not empty
  std::vector<std::pair<int, int>> pixels;  // image pixels (x, y) to report
  int limit_ms = 120000;                    // the child is ended after this long
  // Run in the child after the open (as a user's next steps), its time and memory measured apart.
  std::function<void()> then;
};

struct GuardedOutcome {
  int status = 0;        // the child's exit status, or an isolated_result
  std::string console;   // its standard output (and error when asked), report lines taken out
  long peak_kb = -1;     // the most the open added to the process's resident memory
  int error_screen = 0;  // the error screen is up
  int matches = 0;       // and shows the text asked for
  int kind = 0, w = 0, h = 0;
  int pages = 0;
  long ms = 0;
  long then_peak_kb = -1;  // the most `then` added to the resident memory after the open
  long then_ms = 0;
  int refusals = 0;  // thread starts refused
  // Hashes of the stored image (its floats) and of the view (its bytes), 0 when there is none.
  unsigned long long image_hash = 0, view_hash = 0;
  // RGBA of the pixels asked for, after `then` (-1 outside the image)
  std::vector<std::array<float, 4>> pixels;
};

constexpr int kNoProcessLimit = 4;

GuardedOutcome open_guarded(const GuardedOpen& job);

// The first picture of path; screen is the error screen text to compare with ("" for none).
GuardedOutcome open_guarded(const std::string& path, const std::string& screen = "");

// "image too large for its data: W x H", the refusal of a claim beyond the data.
std::string too_large_text(int w, int h);

}  // namespace dax
