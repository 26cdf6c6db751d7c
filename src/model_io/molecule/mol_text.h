// Lines of a molecule text for its readers: from a file (lines up to 254 characters, empty lines
// kept) or from text in memory (lines up to 99 characters, runs of CR and LF skipped). A longer
// line is cut and the rest of it dropped. The text ends at its size or at a NUL in memory.
#pragma once

#include <stdint.h>
#include <string.h>

namespace dax {

struct MolLines {
  const unsigned char* p;
  const unsigned char* end;
  bool memory;
  char line[256];  // the current line, NUL-padded to the end of the buffer
  int len = 0;

  MolLines(const unsigned char* data, uint64_t size, bool in_memory)
      : p(data), end(data + size), memory(in_memory) {
    memset(line, 0, sizeof line);
  }

  // The next line into line/len; false at the end of the text.
  bool next() {
    const int cap = memory ? 99 : 254;
    memset(line, 0, sizeof line);
    len = 0;
    if (memory) {
      while (p < end && (*p == '\r' || *p == '\n')) p++;
      if (p >= end || *p == 0) return false;
      while (p < end && *p != '\r' && *p != '\n' && *p != 0) {
        if (len < cap) line[len++] = static_cast<char>(*p);
        p++;
      }
      if (p < end && *p == 0) p = end;
      return true;
    }
    if (p >= end) return false;
    bool stopped = false;  // a NUL ends what the line holds
    while (p < end && *p != '\n') {
      if (*p == 0) stopped = true;
      if (!stopped && len < cap) line[len++] = static_cast<char>(*p);
      p++;
    }
    if (p < end) p++;  // the line feed
    while (len > 0 && line[len - 1] == '\r') line[--len] = 0;
    return true;
  }
  bool starts(const char* s) const { return strncmp(line, s, strlen(s)) == 0; }
};

}  // namespace dax
