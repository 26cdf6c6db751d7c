// Real files of other programs (tests/data) opened damaged through the viewer's open path: prefixes
// of seeded lengths and copies with seeded byte changes. An open costs 0.2-0.3 s of CPU under the
// sanitizers (most of it in the kernel), so a few of each per file keep the whole set to minutes.
// One gtest case per file, so ctest runs the files side by side.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "core/load_result.h"

namespace dax {

struct CorpusFile {
  const char* path;                // under tests/data
  std::vector<load_code> allowed;  // the results a damaged form may give
  bool opens = true;               // the undamaged file opens (false: it is itself refused)
  int sampled_prefixes = 4;        // prefixes of seeded lengths
  int changed_copies = 4;          // copies with 1 to 4 bytes changed
};

// Damages the file as above (the seed follows its name) and expects every form to end with an
// allowed result and the file to open as before afterwards.
void expect_corpus_file_survives(const CorpusFile& file);

// A gtest name for the file: its path with every other character than a letter or digit as "_".
std::string corpus_case_name(const CorpusFile& file);

inline void PrintTo(const CorpusFile& f, std::ostream* os) {
  *os << f.path;
}

}  // namespace dax
