#include "core/terminal.h"

#include <string.h>

#include <algorithm>
#include <mutex>
#include <string>

namespace dax {

long long say_line_limit = kSayLines;
long long say_shown;

namespace {

std::mutex say_lock;  // guards everything below and say_shown
int spans_open;       // spans begun and not ended
bool span_fresh;      // the outermost span tells what it left out when it ends

// Where the last line written to a stream stands: a line is let through or left out whole, as
// its first bytes were. A line let through is written as it comes, but for the bytes around the
// cut (kSayLineBytes), held until it is known whether a character of UTF-8 spans the cut: the cut
// then comes before that character, so a cut line stays valid UTF-8.
constexpr size_t kHoldFrom = kSayLineBytes - 3;  // the first byte held
constexpr size_t kHoldBytes = 6;                 // a 4-byte character that ends past the cut
static_assert(kSayLineBytes > 3, "the held bytes lie within the line");

struct LineState {
  bool mid_line = false;  // the last text ended inside a line
  bool passing = false;   // that line is let through
  size_t bytes = 0;       // bytes of that line so far
  char held[kHoldBytes];  // its bytes from kHoldFrom on, not yet written
  size_t n_held = 0;
  bool cut_written = false;  // the bytes before the cut are out; the rest is dropped
  long long left_out = 0;    // lines of this stream left out and not yet told
};
LineState out_line, err_line;

LineState& line_of(FILE* stream) {
  return stream == stderr ? err_line : out_line;
}

// The bytes of a character of UTF-8 that starts with b, 0 when b starts none.
size_t utf8_length(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

// Whether the n bytes at p are one character of UTF-8 (no overlong form, surrogate or code point
// beyond U+10FFFF).
bool utf8_character(const unsigned char* p, size_t n) {
  if (n != utf8_length(p[0])) return false;
  for (size_t i = 1; i < n; i++)
    if ((p[i] & 0xC0) != 0x80) return false;
  if (p[0] == 0xE0 && p[1] < 0xA0) return false;
  if (p[0] == 0xED && p[1] > 0x9F) return false;
  if (p[0] == 0xF0 && p[1] < 0x90) return false;
  if (p[0] == 0xF4 && p[1] > 0x8F) return false;
  return true;
}

// Writes the held bytes of a line let through: all of them when the line fits, else those before
// the cut, which moves back to the start of a character that spans it.
void write_held(FILE* stream, LineState& s) {
  if (s.cut_written) return;
  size_t keep = s.n_held;
  if (s.bytes > kSayLineBytes) {
    const auto* h = reinterpret_cast<const unsigned char*>(s.held);
    keep = kSayLineBytes - kHoldFrom;
    for (size_t at = 0; at < keep; at++) {
      const size_t n = utf8_length(h[at]);
      if (n > 0 && at + n > keep && at + n <= s.n_held && utf8_character(h + at, n)) {
        keep = at;
        break;
      }
    }
    s.cut_written = true;
  }
  fwrite(s.held, 1, keep, stream);
  s.n_held = 0;
}

// n more bytes of a line let through.
void write_piece(FILE* stream, LineState& s, const char* p, size_t n) {
  if (s.bytes < kHoldFrom) {
    const size_t direct = std::min(n, kHoldFrom - s.bytes);
    fwrite(p, 1, direct, stream);
    s.bytes += direct, p += direct, n -= direct;
  }
  if (n > 0 && !s.cut_written && s.n_held < kHoldBytes) {
    const size_t take = std::min(n, kHoldBytes - s.n_held);
    memcpy(s.held + s.n_held, p, take);
    s.n_held += take;
  }
  s.bytes += n;
  if (s.n_held == kHoldBytes) write_held(stream, s);
}

// Ends the line the stream is in: a line let through gets its held bytes and its newline (after
// " ..." when it was cut); a line left out is counted.
void end_line(FILE* stream, LineState& s) {
  if (s.passing) {
    write_held(stream, s);
    fputs(s.bytes > kSayLineBytes ? " ...\n" : "\n", stream);
  } else {
    s.left_out++;
  }
  s.mid_line = false;
}

// What each stream left out, told on that stream.
void tell_left_out() {
  for (FILE* stream : {stdout, stderr}) {
    LineState& s = line_of(stream);
    if (s.left_out <= 0) continue;
    fprintf(stream, "(%lld more lines left out)\n", s.left_out);
    s.left_out = 0;
  }
}

}  // namespace

void say_text(FILE* stream, const char* text, size_t n) {
  if (!stream || !text) return;
  std::lock_guard<std::mutex> hold(say_lock);
  LineState& s = line_of(stream);
  for (size_t i = 0; i < n;) {
    const char* nl = static_cast<const char*>(memchr(text + i, '\n', n - i));
    const size_t end = nl ? static_cast<size_t>(nl - text) + 1 : n;
    if (!s.mid_line) {
      s.mid_line = true;
      s.passing = spans_open == 0 || say_shown < say_line_limit;
      if (s.passing && spans_open > 0) say_shown++;
      s.bytes = 0, s.n_held = 0, s.cut_written = false;
    }
    if (s.passing) write_piece(stream, s, text + i, end - i - (nl ? 1 : 0));
    if (nl) end_line(stream, s);
    i = end;
  }
}

int vsay_to(FILE* stream, const char* format, va_list args) {
  char small[512];
  va_list again;
  va_copy(again, args);
  const int n = vsnprintf(small, sizeof small, format, args);
  if (n < 0) {
    va_end(again);
    return n;
  }
  if (static_cast<size_t>(n) < sizeof small) {
    say_text(stream, small, static_cast<size_t>(n));
  } else {
    std::string big(static_cast<size_t>(n) + 1, '\0');
    vsnprintf(&big[0], big.size(), format, again);
    say_text(stream, big.data(), static_cast<size_t>(n));
  }
  va_end(again);
  return n;
}

int say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = vsay_to(stdout, format, args);
  va_end(args);
  return n;
}

int say_to(FILE* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = vsay_to(stream, format, args);
  va_end(args);
  return n;
}

void say_span_begin(bool fresh) {
  std::lock_guard<std::mutex> hold(say_lock);
  if (spans_open++ > 0) return;
  span_fresh = fresh;
  if (!fresh) return;
  tell_left_out();  // what the frames of an animation left out
  say_shown = 0;
}

void say_span_end() {
  std::lock_guard<std::mutex> hold(say_lock);
  if (spans_open == 0 || --spans_open > 0) return;
  // The next open, step or export begins on a line of its own.
  if (out_line.mid_line) end_line(stdout, out_line);
  if (err_line.mid_line) end_line(stderr, err_line);
  if (span_fresh) tell_left_out();
}

}  // namespace dax
