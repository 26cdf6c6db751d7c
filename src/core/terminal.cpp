#include "core/terminal.h"

#include <string.h>

#include <mutex>
#include <string>

namespace dax {

long long say_line_limit = kSayLines;
long long say_shown;
long long say_left_out;

namespace {

std::mutex say_lock;  // guards everything below and the three counts
int spans_open;       // spans begun and not ended
bool span_fresh;      // the outermost span tells what it left out when it ends

// Where the last line written to a stream stands: a line is let through or left out whole, as
// its first bytes were.
struct LineState {
  bool mid_line = false;  // the last text ended inside a line
  bool passing = false;   // that line is let through
  size_t bytes = 0;       // bytes of that line so far
};
LineState out_line, err_line;

LineState& line_of(FILE* stream) {
  return stream == stderr ? err_line : out_line;
}

void tell_left_out() {
  if (say_left_out <= 0) return;
  fprintf(stdout, "(%lld more lines left out)\n", say_left_out);
  say_left_out = 0;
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
      s.passing = spans_open == 0 || say_shown < say_line_limit;
      if (s.passing && spans_open > 0) say_shown++;
      s.bytes = 0;
    }
    if (s.passing) {
      const size_t body = end - i - (nl ? 1 : 0);
      const size_t room = s.bytes < kSayLineBytes ? kSayLineBytes - s.bytes : 0;
      fwrite(text + i, 1, body < room ? body : room, stream);
      s.bytes += body;
      if (nl) fputs(s.bytes > kSayLineBytes ? " ...\n" : "\n", stream);
    } else if (nl) {
      say_left_out++;
    }
    s.mid_line = nl == nullptr;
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
  if (span_fresh) tell_left_out();
}

}  // namespace dax
