// JPEG 2000 files made by opj_compress (JP2 and codestreams, 8 and 16 bits, grey, an image
// origin off zero, subsampled components) against opj_decompress, codestreams inside other
// data, and damaged files.
#include <gtest/gtest.h>
#include <openjpeg.h>
#include <string.h>

#include <string>

#include "core/filebuf.h"
#include "core/image.h"
#include "core/openfile.h"
#include "raster/modern.h"
#include "raster/reader_fixture.h"
#include "support/reader_check.h"
#include "support/tools.h"

namespace dax {
namespace {

// The reference: opj_decompress's netpbm output, each sample over 2^bits.
Reference reference_of(const tools::Raster& r, int bits) {
  Reference want;
  want.w = r.w, want.h = r.h;
  const double scale = 1.0 / (1 << bits);
  for (int y = 0; y < r.h; y++)
    for (int x = 0; x < r.w; x++) {
      for (int c = 0; c < 3; c++) want.rgba.push_back(r.at(x, y, r.n >= 3 ? c : 0) * scale);
      want.rgba.push_back(1.0);
    }
  return want;
}

TEST(J2k, FilesMatchOpenJpegsOwnDecode) {
  DAX_NEED_TOOLS("opj_compress", "opj_decompress");
  tools::Scratch dir;
  tools::write_netpbm(dir / "rgb.ppm", tools::picture(45, 31, false));
  tools::Raster grey16 = tools::picture(33, 20, false);
  {
    tools::Raster g;
    g.w = grey16.w, g.h = grey16.h, g.n = 1, g.maxval = 65535;
    for (size_t i = 0; i < grey16.v.size(); i += 3) g.v.push_back(grey16.v[i] * 257);
    tools::write_netpbm(dir / "grey16.pgm", g);
  }
  struct Case {
    const char *in, *out, *options;
    int bits;
  } cases[] = {
      {"rgb.ppm", "a.jp2", "-n 4", 8},
      {"rgb.ppm", "b.J2K", "-n 4 -r 20", 8},     // lossy codestream, extension in capitals
      {"rgb.ppm", "c.jp2", "-n 4 -d 7,5", 8},    // the image area starts at 7,5
      {"rgb.ppm", "d.j2k", "-t 16,16 -n 3", 8},  // tiles
      {"grey16.pgm", "e.jp2", "-n 4", 16},       // 16 bits: 32768 shows as 0.5
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    const std::string out = dir / c.out;
    ASSERT_EQ(tools::sh(std::string("opj_compress -i ") + dir / c.in + " -o " + out + " " +
                        c.options + " >/dev/null"),
              "");
    const std::string ref = dir / (c.bits == 16 ? "ref.pgm" : "ref.ppm");
    ASSERT_EQ(tools::sh("opj_decompress -i " + out + " -o " + ref + " >/dev/null"), "");
    tools::Raster r = tools::read_netpbm(ref);
    ASSERT_FALSE(r.empty());
    expect_matches(out, reference_of(r, c.bits), {1e-6});
  }
}

// A JP2 file of w x h whose components have the spacings dx[c], dy[c] and each one value,
// written by OpenJPEG's encoder.
void write_planes(const std::string& path, int w, int h, int n, const int* dx, const int* dy,
                  const int* value, OPJ_COLOR_SPACE space) {
  opj_image_cmptparm_t parm[3];
  memset(parm, 0, sizeof parm);
  for (int c = 0; c < n; c++) {
    parm[c].dx = dx[c], parm[c].dy = dy[c];
    parm[c].w = (w + dx[c] - 1) / dx[c], parm[c].h = (h + dy[c] - 1) / dy[c];
    parm[c].prec = 8;
  }
  opj_image_t* image = opj_image_create(n, parm, space);
  ASSERT_NE(image, nullptr);
  image->x0 = image->y0 = 0, image->x1 = w, image->y1 = h;
  for (int c = 0; c < n; c++)
    for (OPJ_UINT32 i = 0; i < parm[c].w * parm[c].h; i++) image->comps[c].data[i] = value[c];
  opj_cparameters_t p;
  opj_set_default_encoder_parameters(&p);
  p.tcp_numlayers = 1, p.tcp_rates[0] = 0, p.cp_disto_alloc = 1, p.numresolution = 2;
  opj_codec_t* codec = opj_create_compress(OPJ_CODEC_JP2);
  ASSERT_TRUE(opj_setup_encoder(codec, &p, image));
  opj_stream_t* stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_FALSE);
  EXPECT_TRUE(opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
              opj_end_compress(codec, stream));
  opj_stream_destroy(stream);
  opj_destroy_codec(codec);
  opj_image_destroy(image);
}

TEST(J2k, SubsampledAndGreyPlanes) {
  // sYCC with chroma planes of half size each way: grey luma 100 and centred chroma stay grey.
  const int dx[] = {1, 2, 2}, dy[] = {1, 2, 2}, ycc[] = {100, 128, 128};
  const std::string sycc = test_scratch() / "sycc.jp2";
  write_planes(sycc, 15, 9, 3, dx, dy, ycc, OPJ_CLRSPC_SYCC);
  ProbeResult r = open_as_viewer(sycc);
  ASSERT_EQ(r.exit_code, 0);
  ASSERT_EQ(r.image_w, 15);
  ASSERT_EQ(r.image_h, 9);
  for (int c = 0; c < 3; c++) EXPECT_NEAR(img_content[array4(15, 8, 14) + c], 100 / 256.0, 1e-6);
  // One component: grey. Two: grey as well (the second is not read as green).
  const int one[] = {1, 1}, grey[] = {64, 200};
  for (int n : {1, 2}) {
    const std::string path = test_scratch() / ("grey" + std::to_string(n) + ".jp2");
    write_planes(path, 7, 5, n, one, one, grey, OPJ_CLRSPC_GRAY);
    r = open_as_viewer(path);
    ASSERT_EQ(r.exit_code, 0);
    EXPECT_EQ(img_content[array4(7, 4, 6) + 1], 64 / 256.0f) << n;
    EXPECT_EQ(img_content[array4(7, 4, 6) + 2], 64 / 256.0f) << n;
  }
}

TEST(J2k, ExtensionTableAndCodestreamAtAnOffset) {
  DAX_NEED_TOOLS("opj_compress");
  tools::Scratch dir;
  tools::write_netpbm(dir / "in.ppm", tools::picture(16, 12, false));
  ASSERT_EQ(tools::sh("opj_compress -i " + dir / "in.ppm" + " -o " + dir / "s.j2k" + " -n 3" +
                      " -n 3" + " >/dev/null"),
            "");
  const std::string cs = tools::slurp(dir / "s.j2k");

  // A codestream 40 bytes into other data, under a name of another kind.
  testreader::hold(testreader::Bytes(40, 'x'), "icon.icns");
  std::string all = std::string(40, 'x') + cs;
  ASSERT_EQ(bin_resize(all.size()), 0);
  memcpy(bin_content, all.data(), all.size());
  EXPECT_EQ(load_j2k(40), 0);
  EXPECT_EQ(image_xres, 16);
  EXPECT_EQ(display_error, 0);

  // The whole file goes by its extension: png is not decoded here, and a broken codestream
  // shows the error screen.
  testreader::hold(testreader::Bytes(cs.begin(), cs.end()), "x.png");
  EXPECT_EQ(load_j2k(-1), 0);
  expect_error_screen("unsupported file format.");
  testreader::hold(testreader::Bytes(cs.begin(), cs.begin() + 60), "x.j2k");
  EXPECT_EQ(load_j2k(-1), 0);
  expect_error_screen("ERROR -> j2k_to_image: failed to decode image!\n");
}

TEST(J2k, DamagedFilesNeverCrash) {
  DAX_NEED_TOOLS("opj_compress");
  tools::Scratch dir;
  tools::write_netpbm(dir / "in.ppm", tools::picture(24, 16, false));
  for (const char* name : {"d.jp2", "d.j2k"}) {
    ASSERT_EQ(
        tools::sh("opj_compress -i " + dir / "in.ppm" + " -o " + dir / name + " -n 2 >/dev/null"),
        "");
    DamageOptions opt;
    opt.every_prefix_up_to = 0;
    opt.sampled_prefixes = 80;
    opt.changed_copies = 150;
    expect_survives_damage(dir / name, {load_loaded}, opt);
  }
}

}  // namespace
}  // namespace dax
