// A fresh folder under /tmp for a test's files, removed with everything in it at the end.
#pragma once

#include <string>
#include <vector>

namespace dax {

struct ScratchDir {
  std::string path;
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string operator/(const std::string& name) const { return path + "/" + name; }
  // Writes bytes into the file name of the folder; returns its path.
  std::string file(const std::string& name, const std::string& bytes = "") const;
  // The folder's entries, sorted.
  std::vector<std::string> names() const;
};

}  // namespace dax
