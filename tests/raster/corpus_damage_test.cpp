// The picture files of other programs in tests/data, damaged: seeded prefixes and seeded byte
// changes of each, opened as the viewer opens a file.
#include <gtest/gtest.h>

#include "support/corpus_damage.h"

namespace dax {
namespace {

const std::vector<load_code> kPicture = {load_loaded, load_failed, load_twelve_bit, load_partial,
                                         load_out_of_memory};

const CorpusFile kFiles[] = {
    {"tga/truevision_CBW8.TGA", kPicture},
    {"tga/truevision_CCM8.TGA", kPicture},
    {"tga/truevision_CTC16.TGA", kPicture},
    {"tga/truevision_CTC24.TGA", kPicture},
    {"tga/truevision_CTC32.TGA", kPicture},
    {"tga/truevision_UBW8.TGA", kPicture},
    {"tga/truevision_UCM8.TGA", kPicture},
    {"tga/truevision_UTC16.TGA", kPicture},
    {"tga/truevision_UTC24.TGA", kPicture},
    {"tga/truevision_UTC32.TGA", kPicture},
    {"tiff/libtiff_flower-minisblack-02.tif", kPicture},
    {"tiff/libtiff_flower-minisblack-12.tif", kPicture},
    {"tiff/libtiff_flower-palette-04.tif", kPicture},
    {"tiff/libtiff_flower-rgb-contig-10.tif", kPicture},
    {"tiff/libtiff_flower-rgb-contig-32.tif", kPicture},
    {"tiff/libtiff_flower-rgb-planar-16.tif", kPicture},
    {"tiff/libtiff_flower-separated-contig-16.tif", kPicture},
    {"tiff/libtiff_flower-separated-planar-08.tif", kPicture},
    {"tiff/libtiff_quad-lzw.tif", kPicture},
    {"tiff/libtiff_ycbcr-cat.tif", kPicture},
    {"cineon/oiio_checker.cin", kPicture},
    {"jpeg/oiio_tahoe-gps.jpg", kPicture},
    {"mpo/pillow_sugarshack.mpo", kPicture},
    {"mpo/pillow_frozenpond.mpo", kPicture},
    {"icns/pillow2_it32_ic08_ic09.icns", kPicture},
    {"icns/pillow3_jpeg2000_entries.icns", kPicture, false},
    {"icns/pillow_png_entries_ic10_retina.icns", kPicture},
    // Camera raw headers whose image data was stripped: refused whole, and damaged.
    {"raw/exiftool_DNG.dng", kPicture, false},
    {"raw/exiftool_FujiFilm.raf", kPicture, false},
    {"raw/exiftool_Nikon.nef", kPicture, false},
    {"raw/exiftool_Panasonic.rw2", kPicture, false},
};

struct PictureCorpusDamage : ::testing::TestWithParam<CorpusFile> {};

TEST_P(PictureCorpusDamage, OpensToAPictureOrAnError) {
  expect_corpus_file_survives(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Pictures, PictureCorpusDamage, ::testing::ValuesIn(kFiles),
                         [](const ::testing::TestParamInfo<CorpusFile>& i) {
                           return corpus_case_name(i.param);
                         });

}  // namespace
}  // namespace dax
