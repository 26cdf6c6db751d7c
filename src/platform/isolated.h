// Work that must not be trusted with the viewer's process: it runs in a child process of its own,
// its standard output is collected, and it is ended when it runs too long or writes too much.
#pragma once

#include <stddef.h>

#include <string>

namespace dax {

enum isolated_result {
  isolated_no_child = -1,  // no child process could be made
  isolated_time_out = -2,  // the limit ran out; the child was ended
  isolated_too_much = -3,  // the child wrote more than the cap; it was ended
  isolated_abnormal = -4,  // the child ended on a signal
};

// Runs work(arg) in a child process whose standard output goes into *out (at most max_bytes).
// The child's temporary folder (TMPDIR, TEMP, TMP) is a private empty one, removed with whatever
// it holds when the child has ended: programs that may use the temporary folder freely never see
// the system's. Returns work's result (the child's exit status, 0..255) or an isolated_result.
// The child never returns into the caller's code: it ends right after work.
int run_isolated(int (*work)(void* arg), void* arg, std::string* out, int limit_ms,
                 size_t max_bytes);

}  // namespace dax
