// The messages the program prints on its terminal: the readers' own lines, the warnings of the
// libraries under them and the renderer's notes. An open of a file, a page step and an export
// are each a span: a span lets its first say_line_limit lines through and counts the rest, and
// its end tells that count in one line on the stream whose lines it counts (a line each for
// standard output and standard error), so no file floods the terminal however often it repeats a
// cause. A line longer than kSayLineBytes is cut there, before a character of UTF-8 that would
// not fit whole. Within a span, what a file makes the program print cannot steer the terminal:
// a byte the terminal would act on instead of showing it (a C0 control but tab and newline, DEL,
// a C1 control as a character of UTF-8 or as a byte of its own) is shown escaped, as \x1b or
// \u009b, and a CR passes only right before a newline; the cut counts the escapes' bytes. A span's
// end finishes a line left open, so the next begins on a line of its own. The frames of an
// animation continue the span of the open that armed it: they take what is left of its lines, and
// what they leave out is told when the next open or step begins. Outside spans lines pass as they
// are, but for the cut; the start-up file's and the Lua console's output does not come here.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>

namespace dax {

constexpr long long kSayLines = 200;    // lines a span lets through
constexpr size_t kSayLineBytes = 1000;  // bytes of one line shown; the rest is cut

extern long long say_line_limit;  // lines a span lets through, kSayLines; only tests change it
extern long long say_shown;       // lines the span let through; written by say_text

// printf, and fprintf to standard output or standard error, within the span's bound.
int say(const char* format, ...) __attribute__((format(printf, 1, 2)));
int say_to(FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
int vsay_to(FILE* stream, const char* format, va_list args);
// n bytes of text as they stand (a library's message) within the span's bound. Safe from any
// thread.
void say_text(FILE* stream, const char* text, size_t n);

// The length of the longest start of the n bytes at text that holds at most max bytes and ends
// on a whole character: a cut that would split a character of UTF-8 comes before it, as the
// printer cuts a line; bytes that are not UTF-8 are cut where they stand. For a reader that keeps
// only the start of a file's line.
size_t utf8_prefix(const char* text, size_t n, size_t max);

// An open, a page step or an export (fresh: its own lines, after the count of what the last one
// left out untold), or an animation frame (not fresh: what is left of the last span's lines).
// Spans nest; the outermost one counts, and a fresh one tells what it left out when it ends.
void say_span_begin(bool fresh = true);
void say_span_end();
struct SaySpan {
  explicit SaySpan(bool fresh = true) { say_span_begin(fresh); }
  ~SaySpan() { say_span_end(); }
  SaySpan(const SaySpan&) = delete;
  SaySpan& operator=(const SaySpan&) = delete;
};

}  // namespace dax
