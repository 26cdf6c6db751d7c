// Opening a file in a test as the command line does, and telling whether it opened.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace dax {

// Opens path through do_open (reset on, render as given, refresh on) and says whether the file
// opened: the whole file read, its name kept, its reader's result 0 and, unless error_screen_ok,
// no error screen (a reader that is not asked for its result shows its failure there). do_open's
// own return is the time the open took, in whole milliseconds, so a small file that opens in under
// a millisecond reads 0 as a failure does: it tells nothing of the outcome.
::testing::AssertionResult open_file(const std::string& path, int render = 1,
                                     bool error_screen_ok = false);

}  // namespace dax
