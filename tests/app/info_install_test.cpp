// The desktop entry offers the program only for files it reads: every MIME type it lists names
// files (by the MIME database's patterns) that get one of the program's readers.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/filekind.h"
#include "core/openfile.h"
#include "support/tools.h"

namespace dax {
namespace {

TEST(DesktopEntry, EveryMimeTypeReachesAReader) {
  std::string entry = tools::slurp(DAX_SOURCE_DIR "/data/dax-view.desktop");
  ASSERT_FALSE(entry.empty());
  std::string globs = tools::slurp("/usr/share/mime/globs2");
  if (globs.empty()) GTEST_SKIP() << "no MIME database (shared-mime-info)";

  // type -> the extensions of its "*.ext" patterns
  std::map<std::string, std::vector<std::string>> exts;
  std::istringstream lines(globs);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    size_t a = line.find(':'), b = line.find(':', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    std::string type = line.substr(a + 1, b - a - 1), pat = line.substr(b + 1);
    pat = pat.substr(0, pat.find(':'));
    if (pat.rfind("*.", 0) == 0 && pat.find_first_of("*?[", 2) == std::string::npos)
      exts[type].push_back(pat.substr(2));
  }

  size_t at = entry.find("\nMimeType=");
  ASSERT_NE(at, std::string::npos);
  std::string list = entry.substr(at + 10, entry.find('\n', at + 1) - at - 10);
  int types = 0;
  std::istringstream items(list);
  for (std::string type; std::getline(items, type, ';');) {
    if (type.empty()) continue;
    types++;
    SCOPED_TRACE(type);
    ASSERT_FALSE(exts[type].empty()) << "no file-name pattern in the MIME database";
    bool read = false;
    for (const std::string& ext : exts[type]) {
      snprintf(openfilename, sizeof openfilename, "/tmp/file.%s", ext.c_str());
      check_file_extensions();
      int flag = extension_set();
      read |= flag >= 0 && flag != ext_text && flag != ext_html && flag != ext_zip;
    }
    EXPECT_TRUE(read) << "none of its extensions has a reader";
  }
  openfilename[0] = 0;
  check_file_extensions();
  EXPECT_GE(types, 30);
}

}  // namespace
}  // namespace dax
