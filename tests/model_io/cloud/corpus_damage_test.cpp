// The point clouds of other programs in tests/data (LAS, LAZ, E57, PTX, PTS, PCD), damaged:
// seeded prefixes and seeded byte changes of each, opened as the viewer opens a file.
#include <gtest/gtest.h>

#include "support/corpus_damage.h"

namespace dax {
namespace {

// The E57 importer answers a file it refuses with -1.
const std::vector<load_code> kCloud = {
    static_cast<load_code>(-1), load_loaded,       load_failed, load_partial,
    load_out_of_memory,         load_picture_shown};

const CorpusFile kFiles[] = {
    {"las/laspy_las1.2_pf3_simple.las", kCloud},
    {"las/laspy_las1.3_pf4_waveform.las", kCloud},
    {"las/laspy_las1.4_pf3_extrabytes.las", kCloud},
    {"las/laspy_las1.4_pf6_evlr.las", kCloud},
    {"las/laspy_las1.4_pf7_22600pts.las", kCloud},
    {"las/made_pf6_15_returns.las", kCloud},
    {"las/made_pf7_channel_change.las", kCloud},
    {"las/pdal_las1.0_pf0_1point.las", kCloud},
    {"las/pdal_las1.1_pf1_1point.las", kCloud},
    {"las/pdal_las1.2_no_points.las", kCloud},
    {"las/pdal_las1.2_pf0_1point.las", kCloud},
    {"las/pdal_las1.2_pf0_epsg4326.las", kCloud},
    {"las/pdal_las1.2_pf1_1point.las", kCloud},
    {"las/pdal_las1.2_pf1_mvk-thin.las", kCloud},
    {"las/pdal_las1.2_pf2_1point.las", kCloud},
    {"las/pdal_las1.2_pf3_1point.las", kCloud},
    {"las/pdal_las1.2_pf3_with-color.las", kCloud},
    {"las/pdal_las1.4_pf6.las", kCloud},
    {"las/pdal_las1.4_pf7_autzen-bmx.las", kCloud},
    {"laz/laspy_laz1.2_pf3_simple.laz", kCloud},
    {"laz/laspy_laz1.4_pf6_evlr.laz", kCloud},
    {"laz/laspy_laz1.4_pf8_terrascan.laz", kCloud},
    {"laz/made_pf6_15_returns.laz", kCloud},
    {"laz/made_pf7_channel_change.laz", kCloud},
    {"laz/pdal_copc1.4_pf7.laz", kCloud},
    {"laz/pdal_laz1.2_pf3_autzen_trim_110k.laz", kCloud},
    {"laz/pdal_laz1.2_pf3_laszip1.2r0.laz", kCloud},
    {"e57/las2e57_ColourRepresentation.e57", kCloud},
    {"e57/libE57Format_ColouredCubeDouble.e57", kCloud},
    {"e57/libE57Format_ColouredCubeFloat.e57", kCloud},
    {"e57/libE57Format_PinholeImages_noScan.e57", kCloud},
    {"e57/libE57Format_ZeroPoints.e57", kCloud},
    {"e57/libE57Format_bad-crc.e57", kCloud, false},
    {"e57/libE57Format_empty.e57", kCloud},
    {"e57/libe57_bunnyDouble.e57", kCloud},
    {"e57/libe57_bunnyInt32.e57", kCloud},
    {"e57/libe57_pumpAVisualReferenceImage.e57", kCloud},
    {"e57/pdal_one_scan_A4.e57", kCloud},
    {"e57/pdal_two_scans_A_B.e57", kCloud},
    {"e57/pdal_two_scans_different_fields.e57", kCloud},
    {"e57/pye57_testWithNormals.e57", kCloud},
    {"e57/pye57_translationWithoutRotation.e57", kCloud},
    {"ptx/pdal_1.2-with-color.ptx", kCloud},
    {"ptx/pdal_complex-transform.ptx", kCloud},
    {"ptx/pdal_multiple-and-transform.ptx", kCloud},
    {"ptx/pdal_no-color.ptx", kCloud},
    {"pts/pdal_autzen.pts", kCloud},
    {"pts/pdal_bunny_8.pts", kCloud},
    {"pts/pdal_site_56_8.pts", kCloud},
    {"pts/pdal_test.pts", kCloud},
    {"pcd/pdal_autzen-utm.pcd", kCloud, false},
    {"pcd/pdal_missingheader.pcd", kCloud, false},
    {"pcd/pdal_utm17_comma.pcd", kCloud, false},
    {"pcd/pdal_utm17_space.pcd", kCloud, false},
    {"pcd/pdal_utm17_tab.pcd", kCloud, false},
};

struct CloudCorpusDamage : ::testing::TestWithParam<CorpusFile> {};

TEST_P(CloudCorpusDamage, OpensToACloudOrAnError) {
  expect_corpus_file_survives(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Clouds, CloudCorpusDamage, ::testing::ValuesIn(kFiles),
                         [](const ::testing::TestParamInfo<CorpusFile>& i) {
                           return corpus_case_name(i.param);
                         });

}  // namespace
}  // namespace dax
