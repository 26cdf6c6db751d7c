// A file opened as the viewer opens it, in a child process whose memory guard gives it 1 GB: what
// the open took at its peak and how long, the size it showed, and whether the error screen shows
// a given text.
#pragma once

#include <stdint.h>

#include <string>

namespace dax {

constexpr int64_t kBoundedMemory = int64_t(1) << 30;
constexpr long kBoundedPeakKb = 100 * 1024;  // what a refused claim may add to the process

struct BoundedOpen {
  int status = 0;        // the child's exit status, or an isolated_result
  std::string console;   // its standard output, the report line taken out
  long peak_kb = -1;     // the most the open added to the process's resident memory
  int error_screen = 0;  // the error screen is up
  int matches = 0;       // and shows the text asked for
  int w = 0, h = 0;      // the stored image's size
  long ms = 0;
};

// Opens path at a view of 64 x 48; screen is the error screen text to compare with ("" for none).
BoundedOpen open_bounded(const std::string& path, const std::string& screen = "");

// "image too large for its data: W x H".
std::string too_large_text(int w, int h);

}  // namespace dax
