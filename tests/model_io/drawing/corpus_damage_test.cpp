// The SVG drawings of other programs in tests/data (icons and examples of Debian packages),
// damaged: seeded prefixes and seeded byte changes of each, opened as the viewer opens a file.
#include <gtest/gtest.h>

#include "support/corpus_damage.h"

namespace dax {
namespace {

const std::vector<load_code> kDrawing = {load_loaded, load_failed, load_out_of_memory};

const CorpusFile kFiles[] = {
    {"svg/doxygen.svg", kDrawing},       {"svg/f3d.svg", kDrawing},
    {"svg/feh.svg", kDrawing},           {"svg/folder-symbolic.svg", kDrawing},
    {"svg/gvim.svg", kDrawing},          {"svg/inkscape-glass.svg", kDrawing},
    {"svg/js-flavor-esm.svg", kDrawing}, {"svg/user-trash-symbolic.svg", kDrawing},
    {"svg/yudit.svg", kDrawing},
};

struct DrawingCorpusDamage : ::testing::TestWithParam<CorpusFile> {};

TEST_P(DrawingCorpusDamage, OpensToADrawingOrAnError) {
  expect_corpus_file_survives(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Drawings, DrawingCorpusDamage, ::testing::ValuesIn(kFiles),
                         [](const ::testing::TestParamInfo<CorpusFile>& i) {
                           return corpus_case_name(i.param);
                         });

}  // namespace
}  // namespace dax
