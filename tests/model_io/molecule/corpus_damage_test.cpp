// The molecule files of other programs in tests/data (PDB, mol and SD files of Debian's PyMOL
// data), damaged: seeded prefixes and seeded byte changes of each, opened as the viewer opens a
// file.
#include <gtest/gtest.h>

#include "support/corpus_damage.h"

namespace dax {
namespace {

const std::vector<load_code> kMolecule = {load_loaded, load_failed, load_out_of_memory};

const CorpusFile kFiles[] = {
    {"molecule/pymol_1hpv.pdb", kMolecule},          {"molecule/pymol_3al1_altloc.pdb", kMolecule},
    {"molecule/pymol_ligs3d.sdf", kMolecule, false}, {"molecule/pymol_small01.mol", kMolecule},
    {"molecule/pymol_tiny.pdb", kMolecule},
};

struct MoleculeCorpusDamage : ::testing::TestWithParam<CorpusFile> {};

TEST_P(MoleculeCorpusDamage, OpensToAMoleculeOrAnError) {
  expect_corpus_file_survives(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Molecules, MoleculeCorpusDamage, ::testing::ValuesIn(kFiles),
                         [](const ::testing::TestParamInfo<CorpusFile>& i) {
                           return corpus_case_name(i.param);
                         });

}  // namespace
}  // namespace dax
