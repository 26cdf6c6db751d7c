#include "support/scratch.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>

namespace dax {

ScratchDir::ScratchDir() {
  char tmpl[] = "/tmp/dax_test_XXXXXX";
  const char* p = mkdtemp(tmpl);
  EXPECT_NE(p, nullptr);
  path = p ? p : "";
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  if (!path.empty()) std::filesystem::remove_all(path, ec);
}

std::string ScratchDir::file(const std::string& name, const std::string& bytes) const {
  std::string p = *this / name;
  FILE* f = fopen(p.c_str(), "wb");
  EXPECT_NE(f, nullptr) << p;
  if (!f) return p;
  if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  return p;
}

std::vector<std::string> ScratchDir::names() const {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(path))
    out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace dax
