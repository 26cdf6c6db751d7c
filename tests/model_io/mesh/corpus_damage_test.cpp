// The meshes of other programs in tests/data (OBJ, OFF, PLY from Debian's assimp and geomview
// packages), damaged: seeded prefixes and seeded byte changes of each, opened as the viewer opens
// a file.
#include <gtest/gtest.h>

#include "support/corpus_damage.h"

namespace dax {
namespace {

const std::vector<load_code> kMesh = {load_loaded, load_failed, load_out_of_memory};

const CorpusFile kFiles[] = {
    {"obj/assimp_box.obj", kMesh},         {"obj/assimp_concave_polygon.obj", kMesh},
    {"obj/assimp_cube_usemtl.obj", kMesh}, {"off/assimp_Cube.off", kMesh},
    {"off/geomview_cube.off", kMesh},      {"off/geomview_icosa.off", kMesh},
    {"ply/assimp_cube.ply", kMesh},        {"ply/assimp_cube_binary.ply", kMesh},
    {"ply/assimp_float-color.ply", kMesh}, {"ply/assimp_points.ply", kMesh},
};

struct MeshCorpusDamage : ::testing::TestWithParam<CorpusFile> {};

TEST_P(MeshCorpusDamage, OpensToAMeshOrAnError) {
  expect_corpus_file_survives(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Meshes, MeshCorpusDamage, ::testing::ValuesIn(kFiles),
                         [](const ::testing::TestParamInfo<CorpusFile>& i) {
                           return corpus_case_name(i.param);
                         });

}  // namespace
}  // namespace dax
