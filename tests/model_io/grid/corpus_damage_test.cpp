// The elevation tiles of other programs in tests/data, damaged: seeded prefixes and seeded byte
// changes, each opened as the viewer opens a file; the plain tile is the zipped one's member.
#include <gtest/gtest.h>

#include "support/corpus_damage.h"
#include "support/reader_check.h"
#include "support/tools.h"

namespace dax {
namespace {

const std::vector<load_code> kGrid = {load_loaded, load_failed, load_out_of_memory};

const CorpusFile kFiles[] = {
    {"hgt/N43E007.hgt.zip", kGrid},
    {"hgt/S29W072.hgt.zip", kGrid},
};

struct GridCorpusDamage : ::testing::TestWithParam<CorpusFile> {};

TEST_P(GridCorpusDamage, OpensToATileOrAnError) {
  expect_corpus_file_survives(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Tiles, GridCorpusDamage, ::testing::ValuesIn(kFiles),
                         [](const ::testing::TestParamInfo<CorpusFile>& i) {
                           return corpus_case_name(i.param);
                         });

// The 1201 x 1201 tile as it is distributed unzipped (unzip's copy of the member).
TEST(GridCorpusDamagePlain, N43E007_hgt) {
  DAX_NEED_TOOLS("unzip");
  const std::string path = test_scratch() / "N43E007.hgt";
  ASSERT_EQ(tools::sh("unzip -p " DAX_CORPUS "/hgt/N43E007.hgt.zip N43E007.hgt > " + path), "");
  DamageOptions opt;
  opt.every_prefix_up_to = 0, opt.sampled_prefixes = 4, opt.changed_copies = 4;
  opt.seed = 43007;
  expect_survives_damage(path, kGrid, opt);
}

}  // namespace
}  // namespace dax
