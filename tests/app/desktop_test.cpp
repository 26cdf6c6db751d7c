#include "app/desktop.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "app/prefs.h"
#include "core/colorspace.h"
#include "core/content.h"
#include "core/display.h"
#include "core/filebuf.h"
#include "core/image.h"
#include "core/openfile.h"
#include "core/status.h"
#include "core/zoom.h"
#include "platform/platform.h"
#include "support/recorder.h"
#include "support/scratch.h"
#include "support/tools.h"
#include "support/view.h"

namespace dax {
namespace {

struct Scale {
  int n, d;
};

Scale scale_of(int row) {
  return {zooms[row].numerator, zooms[row].denominator};
}

TEST(PrintScale, LargestFittingScaleOfTheTable) {
  struct Case {
    int W, H, P, Q, m;
    Scale want;
    int v, h;  // printed size
  };
  const Case cases[] = {
      // 20:1 fits 3840 x 5640.
      {100, 100, 4800, 6600, 960, {20, 1}, 2000, 2000},
      // 2:1 is 5000 wide; 3:2 fits.
      {2500, 1800, 4800, 6600, 960, {3, 2}, 3750, 2700},
      // 4000 wide at 20:1; 18:1 fits. 3600 at 12:1 (16:1 and 14:1 are too wide).
      {200, 200, 4800, 6600, 960, {18, 1}, 3600, 3600},
      {300, 300, 4800, 6600, 960, {12, 1}, 3600, 3600},
      // Wider than the printable area: 1:2, never a cropped 1:1.
      {6000, 1000, 4800, 6600, 960, {1, 2}, 3000, 500},
      // Too tall for 1:1 and 3:2 while P - m >= 2W held in the old rule.
      {1000, 6000, 4800, 6600, 960, {1, 2}, 500, 3000},
      // Fits only at 1:1.
      {3000, 3000, 4800, 6600, 960, {1, 1}, 3000, 3000},
      // Far larger: the largest reduction that fits.
      {90000, 90000, 4800, 6600, 960, {1, 24}, 3750, 3750},
      // "Min. Border": the whole page counts.
      {100, 100, 2000, 2000, 0, {20, 1}, 2000, 2000},
  };
  for (const Case& c : cases) {
    int row = print_zoom_row(c.W, c.H, c.P, c.Q, c.m);
    ASSERT_GE(row, 0);
    Scale s = scale_of(row);
    EXPECT_EQ(s.n, c.want.n) << c.W << " x " << c.H;
    EXPECT_EQ(s.d, c.want.d) << c.W << " x " << c.H;
    EXPECT_EQ(zoom_scaled(c.W, row), c.v) << c.W << " x " << c.H;
    EXPECT_EQ(zoom_scaled(c.H, row), c.h) << c.W << " x " << c.H;
    EXPECT_LE(zoom_scaled(c.W, row), c.P - c.m);
  }
  // A picture larger than 60 pages keeps the smallest reduction (the page then cuts it).
  EXPECT_EQ(scale_of(print_zoom_row(90000, 90000, 100, 100, 20)).d, 60);
}

TEST(PrintScale, MarginAndPlacement) {
  EXPECT_EQ(print_margin(4800, 6600, 0), 960);
  EXPECT_EQ(print_margin(6600, 4800, 0), 960);
  EXPECT_EQ(print_margin(4800, 6600, 1), 0);
  struct Case {
    int P, Q, v, h, left, top;
  };
  const Case cases[] = {
      {4800, 6600, 2000, 2000, 1400, 2300},
      {11, 11, 4, 4, 3, 4},    // floor across, ceil down
      {10, 10, 30, 40, 0, 0},  // larger than the page
      {10, 10, 10, 10, 0, 0},
  };
  for (const Case& c : cases) {
    int left = -1, top = -1;
    print_placement(c.P, c.Q, c.v, c.h, &left, &top);
    EXPECT_EQ(left, c.left) << c.P << " " << c.v;
    EXPECT_EQ(top, c.top) << c.Q << " " << c.h;
  }
}

TEST(Screenshot, FileBufferIsAPpmWithZeroTail) {
  const float white = 255 / 256.0f;
  std::vector<float> img = {white, white, white, 1, 0.5f, NAN, 2.0f, 1, 0, 0.1f, -1, 1};
  ASSERT_EQ(screenshot_to_file_buffer(img.data(), 3, 1), 0);
  ASSERT_EQ(bin_size, 3u * 3 + 40);
  std::string head = "P6\n3 1\n255\n";
  ASSERT_EQ(std::string(reinterpret_cast<char*>(bin_content), head.size()), head);
  const unsigned char* p = bin_content + head.size();
  // A screen byte 255 was stored as 255/256 and is written as 254; NaN as 0, above 1 as 255.
  const unsigned char want[9] = {254, 254, 254, 127, 0, 255, 0, 25, 0};
  EXPECT_EQ(std::vector<unsigned char>(p, p + 9), std::vector<unsigned char>(want, want + 9));
  for (uint64_t i = head.size() + 9; i < bin_size; i++) EXPECT_EQ(bin_content[i], 0) << i;
  EXPECT_EQ(screenshot_to_file_buffer(nullptr, 3, 1), 1);
  bin_clear();
}

TEST(Paste, BytesBecomeFloatsOver256WithAlphaOne) {
  ScopedRecorder rec;
  make_view(40, 30);
  ASSERT_EQ(bin_resize(5), 0);
  strcpy(openfilename, "/tmp/kept.png");
  rgb_mode = 1;  // a pasted picture is taken as it is, whatever the colour space
  // Two pixels of RGBA with a padded row; then a grey picture.
  const unsigned char rgba[2 * 12] = {255, 128, 0,  7,  1,  2,  3,  4,  0, 0, 0, 0,
                                      10,  20,  30, 40, 50, 60, 70, 80, 0, 0, 0, 0};
  ASSERT_EQ(image_from_rgb(rgba, 2, 2, 4, 12), 0);
  EXPECT_EQ(image_xres, 2);
  EXPECT_EQ(image_yres, 2);
  EXPECT_TRUE(is_content_image());
  EXPECT_FLOAT_EQ(img_content[0], 0.99609375f);
  EXPECT_FLOAT_EQ(img_content[1], 0.5f);
  EXPECT_FLOAT_EQ(img_content[3], 1.0f);
  EXPECT_FLOAT_EQ(img_content[array4(2, 1, 1) + 2], 70 / 256.0f);
  EXPECT_FLOAT_EQ(img_content[array4(2, 1, 1) + 3], 1.0f);
  const unsigned char grey[3] = {64, 128, 255};
  ASSERT_EQ(image_from_rgb(grey, 3, 1, 1, 0), 0);
  EXPECT_FLOAT_EQ(img_content[array4(3, 0, 1) + 2], 0.5f);
  // The file buffer and the name stay.
  EXPECT_EQ(bin_size, 5u);
  EXPECT_STREQ(openfilename, "/tmp/kept.png");
  EXPECT_EQ(image_from_rgb(grey, 0, 1, 3, 0), 1);
  EXPECT_EQ(image_xres, 3);
  rgb_mode = 0;
  openfilename[0] = 0;
  bin_clear();
}

TEST(ClipboardCommands, NeedAPictureOrAClipboard) {
  ScopedRecorder rec;
  make_view(40, 30);
  set_content_hex();
  cb_copyclipboard(nullptr, nullptr);
  EXPECT_EQ(status_text(), "no image loaded");
  // Without a display nobody holds a picture.
  set_content_other_image(1);
  cb_pasteclipboard(nullptr, nullptr);
  EXPECT_EQ(status_text(), "no clipboard data");
  set_content_text();
  cb_print(nullptr, nullptr);
  EXPECT_EQ(status_text(), "no graphics");
  set_content_empty(0);
}

// ---- Trash ---------------------------------------------------------------------------------

struct Trash : ::testing::Test {
  ScratchDir dir;
  ScopedRecorder rec;
  std::string data = dir / "data";
  void SetUp() override {
    // GLib reads the variable once a process; the first test that trashes sets it.
    mkdir(data.c_str(), 0700);
    env_set("XDG_DATA_HOME", data.c_str());
    make_view(40, 30);
  }
  bool in_trash(const std::string& name) {
    struct stat st;
    return stat((data + "/Trash/files/" + name).c_str(), &st) == 0 &&
           stat((data + "/Trash/info/" + name + ".trashinfo").c_str(), &st) == 0;
  }
};

TEST_F(Trash, AsksThenMovesTheWholePathAndKeepsThePicture) {
  // A path longer than any fixed buffer of a thousand bytes.
  std::string deep = dir.path;
  for (int i = 0; i < 12; i++) {
    deep += "/" + std::string(100, static_cast<char>('a' + i));
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
  }
  std::string path = deep + "/picture one.png";
  ASSERT_GT(path.size(), 1200u);
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fputs("bytes", f);
  fclose(f);

  // No open file: nothing is asked.
  openfilename[0] = 0;
  cb_trash(nullptr, nullptr);
  EXPECT_TRUE(rec->questions.empty());

  // "No" keeps the file. The question names it.
  strcpy(openfilename, path.c_str());
  foreign_picture = 0;
  set_content_other_image(1);
  rec->answer = 1;
  cb_trash(nullptr, nullptr);
  ASSERT_EQ(rec->questions.size(), 1u);
  EXPECT_EQ(rec->questions[0], "Are you sure to send the file to the Recycle Bin?\n" + path);
  EXPECT_EQ(tools::slurp(path), "bytes");
  EXPECT_STREQ(openfilename, path.c_str());

  rec->answer = 0;
  cb_trash(nullptr, nullptr);
  EXPECT_EQ(tools::slurp(path), "");
  EXPECT_TRUE(in_trash("picture one.png"));
  std::string info = tools::slurp(data + "/Trash/info/picture one.png.trashinfo");
  EXPECT_NE(info.find("[Trash Info]"), std::string::npos);
  EXPECT_NE(info.find("Path="), std::string::npos);
  EXPECT_EQ(status_text(), "File " + path + " has been moved to Recycle Bin.");
  // The picture stays under its name, for the folder steps to start from.
  EXPECT_STREQ(openfilename, path.c_str());
  EXPECT_TRUE(is_content_image());
  openfilename[0] = 0;
}

// A paste, a screenshot or New Image keeps the file's name but shows another picture: Trash
// leaves the file alone and says why.
TEST_F(Trash, NothingIsMovedWhileTheViewShowsAnotherPicture) {
  const std::string path = dir.file("photo.png", "bytes");
  static const unsigned char px[3 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  struct Case {
    const char* what;
    void (*replace)();
  } cases[] = {
      {"paste", [] { ASSERT_EQ(image_from_rgb(px, 2, 2, 3, 0), 0); }},
      {"New Image", [] { cb_new(nullptr, nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    strcpy(openfilename, path.c_str());
    foreign_picture = 0;
    c.replace();
    EXPECT_STREQ(openfilename, path.c_str());  // the name stays: Save still proposes it
    ASSERT_FALSE(rec->titles.empty());
    EXPECT_EQ(rec->titles.back(), "dax-view");
    rec->answer = 0;
    rec->questions.clear();
    set_status("");
    cb_trash(nullptr, nullptr);
    EXPECT_TRUE(rec->questions.empty());
    EXPECT_EQ(status_text(), "no file shown");
    EXPECT_EQ(tools::slurp(path), "bytes");
  }
  openfilename[0] = 0;
  foreign_picture = 0;
}

TEST_F(Trash, AFailureIsReportedAndKeepsTheFileOpen) {
  std::string path = dir / "gone.png";
  strcpy(openfilename, path.c_str());
  foreign_picture = 0;
  rec->answer = 0;
  set_status("before");
  testing::internal::CaptureStdout();
  cb_trash(nullptr, nullptr);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("error! (", 0), 0u) << out;
  EXPECT_EQ(status_text(), "before");
  EXPECT_STREQ(openfilename, path.c_str());
  openfilename[0] = 0;
}

}  // namespace
}  // namespace dax
