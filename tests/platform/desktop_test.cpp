/*
 * Checks two desktop helpers against outside tools: bytes from bmp_of_rgb must decode through
 * convert back to the same RGB pixels, for widths that cover every amount of row padding, and
 * trash_file must fail with a reason for a missing or empty path.
 */
#include "platform/desktop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scratch.h"
#include "support/tools.h"

namespace dax {
namespace {

TEST(ClipboardBmp, OtherProgramsReadTheSamePixels) {
  DAX_NEED_TOOLS("convert");
  ScratchDir dir;
  // Widths with every row padding (3 bytes a pixel: 1, 2, 3 and 0 pad bytes).
  for (int w : {1, 2, 3, 4, 5}) {
    const int h = 3;
    std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
    // Neighbouring bytes differ by 29 (mod 256), so a swapped channel or a shifted row shows up as
    // a mismatch.
    for (size_t i = 0; i < rgb.size(); i++) rgb[i] = static_cast<unsigned char>(i * 29 + 3);
    std::vector<unsigned char> bmp = bmp_of_rgb(rgb.data(), w, h);
    std::string path = dir.file("p.bmp", std::string(bmp.begin(), bmp.end()));
    ASSERT_EQ(tools::sh("convert " + path + " " + dir / "p.ppm"), "");
    tools::Raster r = tools::read_netpbm(dir / "p.ppm");
    ASSERT_EQ(r.w, w);
    ASSERT_EQ(r.h, h);
    EXPECT_EQ(std::vector<unsigned char>(r.v.begin(), r.v.end()), rgb) << "width " << w;
  }
  // A zero width gives no file bytes at all, whatever the height.
  EXPECT_TRUE(bmp_of_rgb(nullptr, 0, 3).empty());
}

TEST(TrashFile, AMissingFileIsAnError) {
  ScratchDir dir;
  std::string why;
  EXPECT_NE(trash_file((dir / "none").c_str(), &why), 0);
  EXPECT_FALSE(why.empty());
  EXPECT_NE(trash_file("", &why), 0);
}

}  // namespace
}  // namespace dax
