#include "support/open_file.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "app/open.h"
#include "core/filebuf.h"
#include "core/filekind.h"
#include "core/image.h"
#include "core/openfile.h"

namespace dax {

::testing::AssertionResult open_file(const std::string& path, int render, bool error_screen_ok) {
  snprintf(openfilename, sizeof openfilename, "%s", path.c_str());
  check_file_extensions();
  do_open(1, render, 1);
  struct stat st;
  if (stat(path.c_str(), &st) != 0)
    return ::testing::AssertionFailure() << path << ": no such file";
  if (path != openfilename)
    return ::testing::AssertionFailure() << path << ": the name shown is " << openfilename;
  if (!bin_content || bin_size != static_cast<uint64_t>(st.st_size))
    return ::testing::AssertionFailure()
           << path << ": " << bin_size << " bytes held of " << st.st_size;
  if (load_result != 0)
    return ::testing::AssertionFailure() << path << ": reader result " << load_result;
  if (display_error && !error_screen_ok)
    return ::testing::AssertionFailure() << path << ": the error screen shows";
  return ::testing::AssertionSuccess();
}

}  // namespace dax
