// The first picture of a big JPEG named on the command line: the reduced copy shows fitted in the
// image area before the open, and the open then shows exactly what it shows without the copy.
#include <gtest/gtest.h>  // before FLTK: its X11 headers define None

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "app/first_picture.h"
#include "app/input.h"
#include "app/main_window.h"
#include "app/open.h"
#include "core/content.h"
#include "core/display.h"
#include "core/filekind.h"
#include "core/image.h"
#include "core/openfile.h"
#include "core/status.h"
#include "gui_support.h"
#include "raster/jpeg_fixture.h"
#include "support/scratch.h"

namespace dax {
namespace {

using namespace testjpeg;

struct FirstPictureGui : ::testing::Test {
  ScratchDir scratch;
  void SetUp() override { start_viewer_once(); }
  void TearDown() override {
    first_picture_end();
    openfilename[0] = 0;
    display_error = 0;
    set_content_empty(1);
    upd_rgb(0);
    settle();
  }
  std::string big_jpeg(int orientation) {
    Enc e;
    e.w = 3000, e.h = 2000, e.jfif = 0, e.quality = 85;
    e.markers.push_back({JPEG_APP0 + 1, exif_segment(true, {short1(true, 0x112, orientation)})});
    Bytes jpg = encode(e, pattern(e.w, e.h, 3));
    std::string path = scratch / "big.jpg";
    FILE* f = fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f) {
      fwrite(jpg.data(), 1, jpg.size(), f);
      fclose(f);
    }
    return path;
  }
  static std::vector<unsigned char> image_area() {
    return read_window(p_image_box->x(), p_image_box->y(), width, height);
  }
  // What the window shows once the file is open, with or without the copy drawn first; *copy gets
  // the image area as the copy showed it.
  static std::vector<unsigned char> opened(const std::string& path, bool with_copy,
                                           std::vector<unsigned char>* copy, std::string* status,
                                           std::string* title) {
    snprintf(openfilename, sizeof openfilename, "%s", path.c_str());
    check_file_extensions();
    if (with_copy) {
      first_picture_begin(path.c_str());
      first_picture_view_size(width, height);
      EXPECT_EQ(first_picture_show(), 1);
      settle();
      *copy = image_area();
    }
    do_open(1, 1, 1);
    EXPECT_EQ(load_result, 0);
    EXPECT_EQ(display_error, 0);
    EXPECT_EQ(std::string(openfilename), path);
    first_picture_end();
    settle();
    *status = status_text();
    *title = window->label();
    return image_area();
  }
};

TEST_F(FirstPictureGui, TheCopyShowsFirstAndTheOpenShowsTheSameAsWithout) {
  for (int orientation : {1, 6}) {
    SCOPED_TRACE(orientation);
    const std::string path = big_jpeg(orientation);
    std::vector<unsigned char> copy, unused;
    std::string status0, title0, status1, title1;
    const std::vector<unsigned char> without = opened(path, false, &unused, &status0, &title0);
    const std::vector<unsigned char> with = opened(path, true, &copy, &status1, &title1);
    EXPECT_TRUE(with == without) << "the final view differs after the copy";
    EXPECT_EQ(status1, status0);
    EXPECT_EQ(title1, title0);
    // The copy stood where the picture is and looked like it: the mean difference is small.
    ASSERT_EQ(copy.size(), with.size());
    double diff = 0;
    for (size_t i = 0; i < copy.size(); i++) diff += abs(copy[i] - with[i]);
    EXPECT_LT(diff / copy.size(), 6.0);
  }
}

TEST_F(FirstPictureGui, NoCopyForFilesTheOpenDoesNotDecodeAsJpeg) {
  const std::string path = big_jpeg(1);
  const std::string png_named = scratch / "big.png";
  ASSERT_EQ(rename(path.c_str(), png_named.c_str()), 0);
  snprintf(openfilename, sizeof openfilename, "%s", png_named.c_str());
  check_file_extensions();
  first_picture_begin(png_named.c_str());
  first_picture_view_size(width, height);
  EXPECT_EQ(first_picture_show(), 0);
  EXPECT_EQ(first_picture_pending(), 0);
}

}  // namespace
}  // namespace dax
