// Lines and decimal numbers of a text held in memory, read without passing the end of the span.
#pragma once

#include <stdint.h>

namespace dax {

// The lines of a span, each without its line feed. A carriage return or NUL inside a line ends
// what the field scanners read of it.
struct TextLines {
  const char* p;
  const char* end;
  TextLines(const unsigned char* data, uint64_t size);
  // The next line as [*begin, *stop); false at the end of the text.
  bool next(const char** begin, const char** stop);
};

// The end of what a line holds for the scanners: its first CR or NUL, else stop.
const char* line_content_end(const char* begin, const char* stop);

// A decimal number as the C library's atof reads one: leading white space, then the longest valid
// prefix, 0 when there is none. Never reads at or past end; *after (when given) is the first
// character not used.
double scan_number(const char* p, const char* end, const char** after = nullptr);

// Lines of the text: line feeds, plus one when the last line has none. A large text is counted
// in parts side by side.
int64_t count_lines(const unsigned char* data, uint64_t size);

// The end of the piece of [p, end) that starts at p and holds about `bytes` bytes: just past the
// first line feed at or after p + bytes - 1, else end. A piece never splits a line.
const char* piece_end(const char* p, const char* end, uint64_t bytes);

}  // namespace dax
