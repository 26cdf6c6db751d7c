// Work that must not be trusted with the viewer's process: it runs in a child process of its own,
// its standard output is collected, and it is ended when it runs too long.
#pragma once

#include <stddef.h>

#include <string>

namespace dax {

enum isolated_result {
  isolated_no_child = -1,  // no child process could be made
  isolated_time_out = -2,  // the limit ran out; the child was ended
  isolated_abnormal = -4,  // the child ended on a signal
};

// The way the child's error output reaches ours: n bytes of text at a time.
using PassOn = void (*)(const char* text, size_t n);

// Runs work(arg) in a child process whose standard output goes into *out: its first max_bytes,
// the rest read and dropped, so a child that writes more still runs to its end. The child's error
// output is passed on to ours (through pass_on when given), its first lines only, then one line
// with the count of the rest.
// The child's temporary folder (TMPDIR, TEMP, TMP) is a private empty one, removed with whatever
// it holds when the child has ended: programs that may use the temporary folder freely never see
// the system's. Returns work's result (the child's exit status, 0..255) or an isolated_result.
// The child never returns into the caller's code: it ends right after work.
int run_isolated(int (*work)(void* arg), void* arg, std::string* out, int limit_ms,
                 size_t max_bytes, PassOn pass_on = nullptr);

// For the work of run_isolated, before it starts what it runs: from here on the process may take
// at most bytes of memory more than it holds now (what it holds already, the blocks it shares with
// the viewer included, stays). A request past that fails as when the machine has no memory left.
// False when the bound cannot be set.
bool bound_child_memory(size_t bytes);

}  // namespace dax
