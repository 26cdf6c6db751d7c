// The orientation window's logic without a display: a new orientation in the file buffer, shown
// at once, and saved byte for byte as a new file that other programs read.
#include "app/orient.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>

#include <string>

#include "app/info.h"
#include "app/open.h"
#include "core/choosers.h"
#include "core/content.h"
#include "core/filebuf.h"
#include "core/filekind.h"
#include "core/font.h"
#include "core/image.h"
#include "core/openfile.h"
#include "core/status.h"
#include "core/util.h"
#include "raster/jpeg.h"
#include "raster/jpeg_fixture.h"
#include "support/recorder.h"
#include "support/scratch.h"
#include "support/tools.h"
#include "support/view.h"

namespace dax {
namespace {

using testjpeg::Bytes;

std::string chosen;  // what the stand-in save chooser picks ("" cancels)
int stand_in_chooser(const FileChooserRequest&, std::string* path) {
  if (chosen.empty()) return 1;
  *path = chosen;
  return 0;
}

// A 40 x 30 JPEG whose EXIF data (in either byte order) has an orientation tag, or not.
Bytes jpeg_40x30(bool le, int orientation) {
  testjpeg::Enc e;
  e.w = 40, e.h = 30;
  e.jfif = 0;
  std::vector<testjpeg::Tag> ifd0 = {testjpeg::ascii(0x10F, "Maker")};
  if (orientation) ifd0.push_back(testjpeg::short1(le, 0x112, orientation));
  e.markers.push_back({JPEG_APP0 + 1, testjpeg::exif_segment(le, ifd0)});
  return testjpeg::encode(e, testjpeg::pattern(e.w, e.h, 3));
}

struct OrientTest : ::testing::Test {
  ScopedRecorder rec;
  ScratchDir scratch;
  int (*saved_chooser)(const FileChooserRequest&, std::string*) = run_file_chooser;

  void SetUp() override {
    make_view(160, 100);
    set_font_size(4);
    set_content_empty(0);
    bin_clear();
    openfilename[0] = 0;
    run_file_chooser = stand_in_chooser;
    chosen.clear();
  }
  void TearDown() override {
    run_file_chooser = saved_chooser;
    bin_clear();
    set_content_empty(0);
    jpg_clear_metadata();
    openfilename[0] = 0;
  }
  // Writes the bytes as name and opens them as the command line does.
  std::string open(const Bytes& bytes, const char* name) {
    std::string path = scratch.file(name, std::string(bytes.begin(), bytes.end()));
    snprintf(openfilename, sizeof openfilename, "%s", path.c_str());
    check_file_extensions();
    do_open(1, 1, 1);
    return path;
  }
  std::string buffer() const {
    return std::string(reinterpret_cast<const char*>(bin_content), bin_size);
  }
};

TEST_F(OrientTest, NewValueTurnsThePictureAndChangesOneByte) {
  for (bool le : {true, false}) {
    SCOPED_TRACE(le ? "II" : "MM");
    Bytes jpg = jpeg_40x30(le, 1);
    std::string original(jpg.begin(), jpg.end());
    open(jpg, le ? "le.jpg" : "be.jpg");
    ASSERT_EQ(content, kind_jpeg);
    ASSERT_EQ(jpg_have_orientation, 1);
    ASSERT_EQ(image_xres, 40);
    ASSERT_EQ(image_yres, 30);

    EXPECT_EQ(set_jpeg_orientation(6), 0);
    EXPECT_EQ(image_xres, 30);
    EXPECT_EQ(image_yres, 40);
    EXPECT_EQ(jpg_orientation, 6);
    EXPECT_EQ(content, kind_jpeg);  // still the JPEG, with its buttons
    std::string now = buffer();
    ASSERT_EQ(now.size(), original.size());
    int differ = 0;
    for (size_t i = 0; i < now.size(); i++) differ += now[i] != original[i];
    EXPECT_EQ(differ, 1);
    EXPECT_EQ(now[jpg_orientation_pos], 6);
    EXPECT_NE(info_text_lines().find("\norientation: 6"), std::string::npos);

    EXPECT_EQ(set_jpeg_orientation(1), 0);
    EXPECT_EQ(buffer(), original);
    EXPECT_EQ(image_xres, 40);
  }
}

TEST_F(OrientTest, RefusedWithoutATagOrAValueOrWhileBusy) {
  open(jpeg_40x30(true, 0), "plain.jpg");
  std::string before = buffer();
  EXPECT_EQ(set_jpeg_orientation(6), 1);
  EXPECT_EQ(buffer(), before);
  cb_jpeg_orientation();
  ASSERT_EQ(rec->messages.size(), 1u);
  EXPECT_EQ(rec->messages[0], "No orientation flag found in file.");
  EXPECT_EQ(rot_window, nullptr);

  open(jpeg_40x30(true, 3), "three.jpg");
  before = buffer();
  EXPECT_EQ(set_jpeg_orientation(0), 1);
  EXPECT_EQ(set_jpeg_orientation(9), 1);
  {
    BusyGuard other;  // a reader or command is running
    EXPECT_EQ(set_jpeg_orientation(6), 1);
  }
  EXPECT_EQ(buffer(), before);
  EXPECT_EQ(jpg_orientation, 3);
}

TEST_F(OrientTest, SavedCopyIsReadByAnotherProgram) {
  DAX_NEED_TOOLS("exiftool");
  for (bool le : {true, false}) {
    SCOPED_TRACE(le ? "II" : "MM");
    std::string path = open(jpeg_40x30(le, 1), le ? "le.jpg" : "be.jpg");
    std::string original = tools::slurp(path);
    ASSERT_EQ(set_jpeg_orientation(8), 0);
    chosen = scratch / (le ? "turned_le.jpg" : "turned_be.jpg");
    orientation_save();
    EXPECT_EQ(status_text(), "saved file.");
    std::string copy = tools::slurp(chosen);
    EXPECT_EQ(copy, buffer());
    EXPECT_EQ(tools::slurp(path), original);  // the open file is untouched
    EXPECT_EQ(tools::sh("test \"$(exiftool -s3 -n -Orientation '" + chosen + "')\" = 8"), "");
  }
}

TEST_F(OrientTest, ExistingFilesAreNeverReplaced) {
  std::string path = open(jpeg_40x30(true, 1), "photo.jpg");
  ASSERT_EQ(set_jpeg_orientation(6), 0);
  std::string other = scratch.file("other.jpg", "keep me");
  for (const std::string& target : {path, other}) {
    rec->messages.clear();
    std::string before = tools::slurp(target);
    chosen = target;
    orientation_save();
    ASSERT_EQ(rec->messages.size(), 1u);
    EXPECT_EQ(rec->messages[0], "file does exist!");
    EXPECT_EQ(tools::slurp(target), before);
  }
  // A cancelled chooser writes nothing.
  chosen.clear();
  std::vector<std::string> names = scratch.names();
  orientation_save();
  EXPECT_EQ(scratch.names(), names);
}

TEST_F(OrientTest, FailedWritesAreReportedAndLeaveNoFile) {
  open(jpeg_40x30(true, 1), "photo.jpg");
  EXPECT_EQ(save_buffer_as_new((scratch / "no/such/folder.jpg").c_str()), 2);
  EXPECT_EQ(status_text(), "cannot write file.");

  // The disk fills up half way: the file size limit stands in for it.
  std::string target = scratch / "half.jpg";
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int r = save_buffer_as_new(target.c_str());
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, old_handler);
  EXPECT_EQ(r, 2);
  EXPECT_EQ(status_text(), "error writing file.");
  EXPECT_EQ(tools::slurp(target), "");
  EXPECT_FALSE(file_exists(target.c_str()));
}

}  // namespace
}  // namespace dax
