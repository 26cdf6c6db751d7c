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

// The bytes of a character of UTF-8 that starts with b, 0 when b starts none.
size_t utf8_length(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

// Whether the n bytes at p begin a character of UTF-8 (n from 1 to its length), one with no
// overlong form, surrogate or code point beyond U+10FFFF.
bool utf8_begins(const unsigned char* p, size_t n) {
  if (n == 0 || n > utf8_length(p[0])) return false;
  for (size_t i = 1; i < n; i++)
    if ((p[i] & 0xC0) != 0x80) return false;
  if (n == 1) return true;
  if (p[0] == 0xE0) return p[1] >= 0xA0;
  if (p[0] == 0xED) return p[1] <= 0x9F;
  if (p[0] == 0xF0) return p[1] >= 0x90;
  if (p[0] == 0xF4) return p[1] <= 0x8F;
  return true;
}

// Whether the n bytes at p are one character of UTF-8.
bool utf8_character(const unsigned char* p, size_t n) {
  return n > 0 && n == utf8_length(p[0]) && utf8_begins(p, n);
}

// Where the last line written to a stream stands: a line is let through or left out whole, as
// its first bytes were. A line let through is shown a piece at a time, a piece being a character
// of UTF-8 or a byte that begins none, until a piece does not fit in kSayLineBytes: the line is
// cut before it, so a cut line stays valid UTF-8. Within a span a byte that the terminal acts on
// (a C0 control but tab, DEL, a C1 control as a character or a byte) is shown escaped, as \x1b or
// \u009b, and counts as the bytes shown. The writes may split a line anywhere: the start of a
// character, or a CR, waits in pending until the next byte tells what it is (a CR right before
// the line's end shows as it is, the end of a line ended CR LF).
struct LineState {
  bool mid_line = false;  // the last text ended inside a line
  bool passing = false;   // that line is let through
  size_t shown = 0;       // bytes of that line shown so far
  bool cut = false;       // a piece did not fit: the rest of the line is dropped
  unsigned char pending[4];
  size_t n_pending = 0;
  long long left_out = 0;  // lines of this stream left out and not yet told
};
LineState out_line, err_line;

LineState& line_of(FILE* stream) {
  return stream == stderr ? err_line : out_line;
}

// What one call writes on a stream, gathered into few writes (standard error has no buffer).
struct Writer {
  FILE* stream;
  char buf[1024];
  size_t n = 0;
  explicit Writer(FILE* f) : stream(f) {}
  ~Writer() { flush(); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  void put(const void* p, size_t k) {
    if (n + k > sizeof buf) flush();
    if (k > sizeof buf) {
      fwrite(p, 1, k, stream);
    } else {
      memcpy(buf + n, p, k);
      n += k;
    }
  }
  void flush() {
    if (n > 0) fwrite(buf, 1, n, stream);
    n = 0;
  }
};

// Whether the terminal acts on byte b instead of showing it, where b is no part of a character of
// UTF-8: the C0 controls but tab (the newline never comes here), DEL and the C1 controls.
bool control_byte(unsigned char b) {
  return (b < 0x20 && b != '\t') || (b >= 0x7F && b <= 0x9F);
}

// Bytes shown as they stand, between the controls: ASCII's printable ones and tab.
bool plain_byte(unsigned char b) {
  return (b >= 0x20 && b < 0x7F) || b == '\t';
}

// n bytes of a line let through, written when they fit in its kSayLineBytes; else the line is
// cut before them.
void show(Writer& w, LineState& s, const void* p, size_t n) {
  if (s.cut) return;
  if (s.shown + n > kSayLineBytes) {
    s.cut = true;
    return;
  }
  w.put(p, n);
  s.shown += n;
}

// A byte that is no part of a character of UTF-8, escaped when the terminal acts on it.
void show_byte(Writer& w, LineState& s, unsigned char b, bool escape) {
  if (escape && control_byte(b)) {
    char e[8];
    show(w, s, e, static_cast<size_t>(snprintf(e, sizeof e, "\\x%02x", b)));
  } else {
    show(w, s, &b, 1);
  }
}

// The pending bytes, now whole or cut short by the next byte: a character (a C1 control escaped),
// a CR (as it stands before the line's end), or bytes that begin no character, one by one.
void show_pending(Writer& w, LineState& s, bool escape, bool at_line_end) {
  const unsigned char* p = s.pending;
  const size_t n = s.n_pending;
  s.n_pending = 0;
  if (utf8_character(p, n)) {
    if (escape && p[0] == 0xC2 && p[1] < 0xA0) {
      char e[8];
      show(w, s, e, static_cast<size_t>(snprintf(e, sizeof e, "\\u00%02x", p[1])));
    } else {
      show(w, s, p, n);
    }
  } else if (n == 1 && p[0] == '\r' && at_line_end) {
    show(w, s, p, 1);
  } else {
    for (size_t i = 0; i < n; i++) show_byte(w, s, p[i], escape);
  }
}

// n more bytes of a line let through, its newline not among them.
void write_piece(Writer& w, LineState& s, const unsigned char* p, size_t n, bool escape) {
  for (size_t i = 0; i < n && !s.cut;) {
    const unsigned char b = p[i];
    if (s.n_pending > 0) {
      s.pending[s.n_pending] = b;
      if (utf8_begins(s.pending, s.n_pending + 1)) {
        i++;
        if (++s.n_pending == utf8_length(s.pending[0])) show_pending(w, s, escape, false);
      } else {
        show_pending(w, s, escape, false);  // and b again, with nothing pending
      }
    } else if (b == '\r' || utf8_length(b) > 0) {
      s.pending[0] = b;
      s.n_pending = 1;
      i++;
    } else if (!plain_byte(b)) {
      show_byte(w, s, b, escape);
      i++;
    } else {
      size_t run = 1;
      while (i + run < n && plain_byte(p[i + run])) run++;
      const size_t room = kSayLineBytes - s.shown;
      show(w, s, p + i, std::min(run, room));
      if (run > room) s.cut = true;
      i += run;
    }
  }
}

// Ends the line the stream is in: a line let through gets what is pending and its newline (after
// " ..." when it was cut); a line left out is counted.
void end_line(Writer& w, LineState& s, bool escape) {
  if (s.passing) {
    show_pending(w, s, escape, true);
    const char* end = s.cut ? " ...\n" : "\n";
    w.put(end, strlen(end));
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

size_t utf8_prefix(const char* text, size_t n, size_t max) {
  if (n <= max) return n;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  for (size_t at = max > 3 ? max - 3 : 0; at < max; at++) {
    const size_t len = utf8_length(p[at]);
    if (len > 0 && at + len > max && at + len <= n && utf8_character(p + at, len)) return at;
  }
  return max;
}

void say_text(FILE* stream, const char* text, size_t n) {
  if (!stream || !text) return;
  std::lock_guard<std::mutex> hold(say_lock);
  LineState& s = line_of(stream);
  Writer w(stream);
  const bool escape = spans_open > 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  for (size_t i = 0; i < n;) {
    const auto* nl = static_cast<const unsigned char*>(memchr(p + i, '\n', n - i));
    const size_t end = nl ? static_cast<size_t>(nl - p) + 1 : n;
    if (!s.mid_line) {
      s.mid_line = true;
      s.passing = spans_open == 0 || say_shown < say_line_limit;
      if (s.passing && spans_open > 0) say_shown++;
      s.shown = 0, s.cut = false, s.n_pending = 0;
    }
    if (s.passing) write_piece(w, s, p + i, end - i - (nl ? 1 : 0), escape);
    if (nl) end_line(w, s, escape);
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
  for (FILE* stream : {stdout, stderr}) {
    LineState& s = line_of(stream);
    Writer w(stream);
    if (s.mid_line) end_line(w, s, true);
  }
  if (span_fresh) tell_left_out();
}

}  // namespace dax
