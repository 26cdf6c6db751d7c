#include "support/corpus_damage.h"

#include <ctype.h>
#include <gtest/gtest.h>

#include <string>

#include "support/reader_check.h"

namespace dax {

void expect_corpus_file_survives(const CorpusFile& file) {
  const std::string path = std::string(DAX_TEST_DATA) + "/" + file.path;
  DamageOptions opt;
  opt.every_prefix_up_to = 0;
  opt.sampled_prefixes = file.sampled_prefixes;
  opt.changed_copies = file.changed_copies;
  opt.undamaged_opens = file.opens;
  unsigned seed = 2166136261u;  // the name's FNV-1a hash: a seed of its own for every file
  for (const char* s = file.path; *s; s++)
    seed = (seed ^ static_cast<unsigned char>(*s)) * 16777619u;
  opt.seed = seed;
  expect_survives_damage(path, file.allowed, opt);
}

std::string corpus_case_name(const CorpusFile& file) {
  std::string name;
  for (const char* s = file.path; *s; s++)
    name += isalnum(static_cast<unsigned char>(*s)) ? *s : '_';
  return name;
}

}  // namespace dax
