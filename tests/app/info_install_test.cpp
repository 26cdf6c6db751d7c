// The desktop entry offers the program for the files it reads and only for them: every MIME type
// it lists names files (by the MIME database's patterns) that get one of the program's readers,
// and every type whose files get a reader is listed.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/reader_table.h"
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

// The MIME list of the entry as a set.
std::set<std::string> entry_types() {
  std::string entry = tools::slurp(DAX_SOURCE_DIR "/data/dax-view.desktop");
  size_t at = entry.find("\nMimeType=");
  std::set<std::string> types;
  if (at == std::string::npos) return types;
  std::istringstream items(entry.substr(at + 10, entry.find('\n', at + 1) - at - 10));
  for (std::string type; std::getline(items, type, ';');)
    if (!type.empty()) types.insert(type);
  return types;
}

TEST(DesktopEntry, EveryTypeAReaderOpensIsListed) {
  std::string globs = tools::slurp("/usr/share/mime/globs2");
  if (globs.empty()) GTEST_SKIP() << "no MIME database (shared-mime-info)";
  // Types whose file-name pattern is also one of ours but whose files are something else, or of
  // which the program shows only a part; file managers keep them for their own programs.
  const std::map<std::string, const char*> kept_out = {
      {"application/dicom", "DICOM files are recognised, not shown"},
      {"application/pdf", "only the JPEG inside a PDF is shown"},
      {"application/vnd.ms-xpsdocument", "only the JPEG inside an XPS package is shown"},
      {"application/vnd.palm", ".pdb: Palm databases, not protein structures"},
      {"application/x-aportisdoc", ".pdb: Palm e-books"},
      {"application/x-netcdf", ".nc: NetCDF data, not g-code"},
      {"application/x-raw-disk-image", ".img: disk images, not GEM IMG"},
      {"application/x-cd-image", ".iso: disk images, not water-jet programs"},
      {"application/x-dreamcast-rom", ".iso: disk images"},
      {"application/x-gamecube-rom", ".iso: disk images"},
      {"application/x-saturn-rom", ".iso: disk images"},
      {"application/x-sega-cd-rom", ".iso: disk images"},
      {"application/x-sega-pico-rom", ".iso: disk images"},
      {"application/x-wii-rom", ".iso: disk images"},
      {"application/x-tgif", ".obj: tgif drawings, not meshes"},
      {"image/x-photo-cd", ".pcd: Kodak Photo CD, not point clouds"},
      {"text/rust", ".rs: Rust sources, not Sun raster"},
  };
  const std::set<std::string> listed = entry_types();
  ASSERT_FALSE(listed.empty());
  std::set<std::string> missing;
  std::istringstream lines(globs);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    size_t a = line.find(':'), b = line.find(':', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    std::string type = line.substr(a + 1, b - a - 1), pat = line.substr(b + 1);
    pat = pat.substr(0, pat.find(':'));
    if (pat.rfind("*.", 0) != 0 || pat.find_first_of("*?[", 2) != std::string::npos) continue;
    snprintf(openfilename, sizeof openfilename, "/tmp/file.%s", pat.c_str() + 2);
    check_file_extensions();
    const ReaderRow* row = row_of_flag(extension_set());
    if (!row || (!row->read && !row->road)) continue;  // hex, text and HTML views only
    if (!listed.count(type) && !kept_out.count(type)) missing.insert(type + " (" + pat + ")");
  }
  openfilename[0] = 0;
  check_file_extensions();
  std::string names;
  for (const std::string& m : missing) names += " " + m;
  EXPECT_TRUE(missing.empty()) << "the entry lacks" << names;
}

}  // namespace
}  // namespace dax
