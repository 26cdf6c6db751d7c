#include "app/open.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/folder.h"
#include "app/hexview.h"
#include "app/probe.h"
#include "core/content.h"
#include "core/display.h"
#include "core/filebuf.h"
#include "core/filekind.h"
#include "core/font.h"
#include "core/image.h"
#include "core/status.h"
#include "model_io/model_io.h"
#include "platform/platform.h"
#include "raster/gif.h"
#include "raster/jpeg.h"
#include "support/recorder.h"
#include "support/scratch.h"
#include "support/view.h"

namespace dax {
namespace {

// A recorder whose message box takes a while to answer, as a person does.
struct SlowMessageUi : RecorderUi {
  void message(const char* text) override {
    RecorderUi::message(text);
    sleep_msec(30);
  }
};

class OpenTest : public ::testing::Test {
 protected:
  SlowMessageUi rec;
  ScratchDir scratch;  // no dot anywhere in its path, so names without one really have none
  std::string dir = scratch.path;

  void SetUp() override {
    set_ui(&rec);
    make_view(160, 100);
    set_font_size(4);
    set_content_empty(0);
    choice_set(2);
    choice_hex = 2;
    bin_clear();
    openfilename[0] = 0;
    display_error = 0;
  }
  void TearDown() override { set_ui(nullptr); }

  std::string file(const std::string& name, const std::string& bytes) {
    return scratch.file(name, bytes);
  }

  // Opens path as the command line and drag and drop do.
  double open(const std::string& path, int render = -1) {
    snprintf(openfilename, sizeof openfilename, "%s", path.c_str());
    check_file_extensions();
    return do_open(1, render, 1);
  }

  static std::string read_whole(const std::string& path) {
    std::string s;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    fclose(f);
    return s;
  }

  std::string buffer() const {
    return bin_content ? std::string(reinterpret_cast<const char*>(bin_content), bin_size) : "";
  }
};

TEST_F(OpenTest, TextFileOpensInTheTextView) {
  std::string p = file("notes.txt", "one\ntwo\n");
  double t = open(p);
  EXPECT_GE(t, 0.0);
  EXPECT_EQ(t, loading_time);
  EXPECT_EQ(content, kind_text);
  EXPECT_EQ(buffer(), "one\ntwo\n");
  EXPECT_STREQ(openfilename, p.c_str());
  ASSERT_FALSE(rec.titles.empty());
  EXPECT_EQ(rec.titles.back(), p);
  EXPECT_TRUE(rec.messages.empty());
  EXPECT_EQ(display_error, 0);
  EXPECT_EQ(is_rendered, 1);
  EXPECT_EQ(n_img, 1);
  EXPECT_EQ(load_result, 0);
  EXPECT_GT(rec.refreshes, 0);
}

TEST_F(OpenTest, UnknownKindsShowTheirBytesWithoutJpegMetadata) {
  const char* names[] = {"dump.bin", "archive.zip", "image.bpg"};
  for (const char* name : names) {
    jpg_orientation_pos = 100;
    jpg_have_orientation = 1;
    std::string p = file(name, std::string("\x01\x02\x03\x04", 4));
    open(p);
    EXPECT_EQ(content, kind_hex) << name;
    EXPECT_EQ(jpg_orientation_pos, -1) << name;
    EXPECT_EQ(jpg_have_orientation, 0) << name;
    EXPECT_EQ(bin_size, 4u);
  }
}

TEST_F(OpenTest, EmptyFileShowsTheErrorScreen) {
  std::string p = file("empty.png", "");
  double t = open(p);
  EXPECT_GE(t, 0.0);
  EXPECT_EQ(display_error, 1);
  EXPECT_EQ(content, kind_image);
  EXPECT_EQ(bin_size, 0u);
  EXPECT_EQ(bin_content, nullptr);
  EXPECT_EQ(rec.titles.back(), p);
  EXPECT_TRUE(rec.messages.empty());
  // The hex view of the empty buffer: the header alone and no percentage.
  do_hexview();
  EXPECT_EQ(status_text(), "");
}

TEST_F(OpenTest, MissingPathKeepsThePreviousFileAndReturnsTheTimeTaken) {
  std::string a = file("first.txt", "kept\n");
  open(a);
  size_t titles = rec.titles.size();
  std::string missing = dir + "/gone%s%n.png";
  double t = open(missing);
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0], "error opening file: >" + missing + "<\n");
  EXPECT_GE(t, 0.025);  // the message box was answered inside the open
  EXPECT_EQ(t, loading_time);
  EXPECT_STREQ(openfilename, a.c_str());
  EXPECT_EQ(extension[ext_text], 1);
  EXPECT_EQ(extension[ext_png], 0);
  EXPECT_EQ(content, kind_text);
  EXPECT_EQ(buffer(), "kept\n");
  EXPECT_EQ(rec.titles.size(), titles);
}

TEST_F(OpenTest, DirectoryIsNotOpened) {
  std::string a = file("first.bin", "abc");
  open(a);
  std::string sub = dir + "/folder.jpg";
  ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
  open(sub);
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0], "error opening file: >" + sub + "<\n");
  EXPECT_STREQ(openfilename, a.c_str());
  EXPECT_EQ(content, kind_hex);
  EXPECT_EQ(buffer(), "abc");
}

TEST_F(OpenTest, ShortReadChangesNothing) {
  // Files of the kernel's sysfs are regular, say 4096 bytes and give fewer.
  const char* candidates[] = {"/sys/devices/system/cpu/online",
                              "/sys/kernel/mm/transparent_hugepage/enabled", "/sys/power/state"};
  const char* shortfile = nullptr;
  for (const char* c : candidates) {
    struct stat st;
    if (stat(c, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) continue;
    FILE* f = fopen(c, "rb");
    if (!f) continue;
    char buf[8192];
    size_t n = fread(buf, 1, sizeof buf, f);
    fclose(f);
    if (n < static_cast<size_t>(st.st_size)) {
      shortfile = c;
      break;
    }
  }
  if (!shortfile) GTEST_SKIP() << "no file that reads shorter than its size";
  std::string a = file("first.txt", "kept\n");
  open(a);
  open(shortfile);
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0], std::string("error opening file: >") + shortfile + "<\n");
  EXPECT_STREQ(openfilename, a.c_str());
  EXPECT_EQ(buffer(), "kept\n");
  EXPECT_EQ(content, kind_text);
}

TEST_F(OpenTest, LargeFilesAreReadWholeInParts) {
  // Large enough to be read in several parts side by side, and not a multiple of the parts.
  std::string bytes(50u * 1024 * 1024 + 7, '\0');
  uint32_t x = 12345;
  for (char& c : bytes) x = x * 1664525u + 1013904223u, c = static_cast<char>(x >> 24);
  std::string p = file("large.bin", bytes);
  open(p);
  EXPECT_EQ(content, kind_hex);
  ASSERT_EQ(bin_size, bytes.size());
  EXPECT_TRUE(buffer() == bytes);
  EXPECT_TRUE(rec.messages.empty());
}

TEST_F(OpenTest, FilesOfTwoGigabytesAreRefused) {
  std::string a = file("first.txt", "kept\n");
  open(a);
  std::string big = dir + "/big.bin";
  int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(kMaxFileSize)), 0);  // sparse: takes no disk
  close(fd);
  open(big);
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0], "file too large (2 GiB or more): >" + big + "<\n");
  EXPECT_STREQ(openfilename, a.c_str());
  EXPECT_EQ(buffer(), "kept\n");
}

TEST_F(OpenTest, EmptyNameDoesNothing) {
  openfilename[0] = 0;
  EXPECT_EQ(do_open(1, 1, 1), 0.0);
  EXPECT_TRUE(rec.messages.empty());
  EXPECT_TRUE(rec.titles.empty());
}

TEST_F(OpenTest, NoDotJpegRuleNeedsMoreThan80Bytes) {
  std::string jpeg80 = std::string("\xff\xd8", 2) + std::string(78, 'x');
  std::string p = file("README", jpeg80);
  ASSERT_EQ(strchr(p.c_str(), '.'), nullptr);
  open(p);
  EXPECT_EQ(content, kind_hex);
  EXPECT_EQ(display_error, 0);  // nothing was decoded

  p = file("PHOTO", jpeg80 + std::string(20, 'y'));
  open(p);
  EXPECT_EQ(content, kind_jpeg);
}

TEST_F(OpenTest, PdbAndSdfByContent) {
  open(file("symbols.pdb", "Microsoft C/C++ MSF 7.00\r\n"));
  EXPECT_EQ(content, kind_hex);
  open(file("protein.pdb", "ATOM      1  N   ALA A   1\nEND\n"));
  EXPECT_EQ(content, kind_pdb);

  // A lens surface stays one although "M  END" comes later.
  open(file("lens.sdf", "SURFMT 1\n0 0 0\nM  END\n"));
  EXPECT_EQ(content, kind_sdf);
  open(file("mols.sdf", "x\n\n\n  0  0  0  0  0  0            999 V2000\nM  END\n$$$$\n"));
  EXPECT_EQ(content, kind_pdb);
  EXPECT_EQ(max_sdf_surface, 1);
}

// A PNG that does not decode: the reader's error screen tells why, the status line names the file,
// and neither changes when the view is drawn again.
TEST_F(OpenTest, FailingPngShowsTheReadersErrorScreen) {
  std::string whole_path = dir + "/whole.png";
  std::vector<unsigned char> rgb(64 * 64 * 3);
  for (size_t i = 0; i < rgb.size(); i++) rgb[i] = static_cast<unsigned char>(i * 2654435761u >> 7);
  ASSERT_EQ(write_png_rgb8(whole_path.c_str(), rgb.data(), 64, 64), 0);
  std::string whole = read_whole(whole_path);
  ASSERT_GT(whole.size(), 300u);
  const std::string bytes[] = {"not a png at all", whole.substr(0, 300)};
  for (const std::string& b : bytes) {
    std::string p = file("broken.png", b);
    SCOPED_TRACE(b.size());
    jpg_orientation_pos = 7;
    EXPECT_EQ(open(p), 0.0);
    EXPECT_EQ(content, kind_image);
    EXPECT_EQ(display_error, 1);
    EXPECT_EQ(jpg_orientation_pos, -1);
    EXPECT_NE(load_result, 0);
    EXPECT_EQ(loading_time, 0.0);
    EXPECT_STREQ(openfilename, p.c_str());
    EXPECT_EQ(rec.titles.back(), p);
    const std::string error = "error reading " + p + "\n";
    EXPECT_EQ(status_text(), error);
    ASSERT_GE(img_allocated, static_cast<int64_t>(image_xres) * image_yres);
    std::vector<float> shown(img_content, img_content + array4(image_xres, image_yres, 0));
    upd_rgb(0);  // drawn again, as a key or the side bar does
    EXPECT_EQ(status_text(), error);
    // The picture is the error screen with the reader's message.
    bluescreen("png reading error");
    EXPECT_EQ(shown, std::vector<float>(img_content, img_content + shown.size()));
  }
}

// A reader that fails without an error screen leaves the bytes in the hex view; its failure stays
// on the status line when the hex view is drawn again or scrolled, also after a folder step.
TEST_F(OpenTest, ReaderFailureStaysOnTheHexViewsStatusLine) {
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  std::string a = file("a.bin", "first\n");  // names sort by extension first: .bin, then .icns
  std::string ico = file("b.icns", std::string(2000, 'x'));
  open(a);
  cb_next(nullptr, nullptr);
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_STREQ(openfilename, ico.c_str());
  EXPECT_EQ(content, kind_hex);
  const std::string error = "error reading " + ico + "\n";
  EXPECT_EQ(status_text(), error);
  upd_rgb(0);
  EXPECT_EQ(status_text(), error);
  start_hex_line = 3;
  upd_rgb(0);
  EXPECT_EQ(status_text(), error);

  // The next file's hex view tells how far it reaches again.
  open(file("c.bin", std::string(2000, 'y')));
  upd_rgb(0);
  EXPECT_NE(status_text().find(" %"), std::string::npos) << status_text();
}

TEST_F(OpenTest, HexChooserRecordsTheKindWithoutDecoding) {
  choice_set(1);  // the chooser stands on hex
  std::string p = file("photo.jpg", "\xff\xd8 not decoded");
  open(p);
  EXPECT_EQ(content, kind_jpeg);
  EXPECT_EQ(display_error, 0);
  EXPECT_EQ(is_rendered, 0);
  EXPECT_EQ(choice_value(), 1);
  EXPECT_EQ(views_current[choice_value()], 'B');

  // File > Open always decodes.
  open(p, 1);
  EXPECT_EQ(is_rendered, 1);
}

TEST_F(OpenTest, MultiImageKindsCountEvenInTheHexView) {
  choice_set(1);
  // TIFF and MPO count their pictures and decode the first in either mode.
  open(file("pages.tif", "II*\0garbage"));
  EXPECT_EQ(is_rendered, 0);
  EXPECT_EQ(display_error, 1);  // the first page was decoded (and failed)
  // E57 only counts.
  open(file("scan.e57", "ASTM-E57 garbage"));
  EXPECT_EQ(is_rendered, 0);
  EXPECT_EQ(content, kind_e57);
}

TEST_F(OpenTest, NothingOpensWhileAnotherOperationRuns) {
  std::string a = file("first.txt", "kept\n");
  open(a);
  std::string b = file("second.bin", "new");
  size_t titles = rec.titles.size();
  {
    BusyGuard running;
    ASSERT_TRUE(running.ok);
    EXPECT_EQ(open(b), 0.0);
  }
  EXPECT_STREQ(openfilename, a.c_str());
  EXPECT_EQ(extension[ext_text], 1);
  EXPECT_EQ(buffer(), "kept\n");
  EXPECT_EQ(content, kind_text);
  EXPECT_EQ(rec.titles.size(), titles);
  EXPECT_EQ(busy, 0);
}

TEST_F(OpenTest, FailedOpenAfterCloseLeavesNoName) {
  open(file("first.txt", "text\n"));
  // What Close does to the buffer and the kind.
  bin_clear();
  set_content_empty(1);
  open(dir + "/missing.txt");
  EXPECT_STREQ(openfilename, "");
  EXPECT_EQ(extension_set(), -1);
}

TEST_F(OpenTest, OpenStopsTheAnimationOfAnotherFile) {
  play_gif = 1;
  open(file("notes.txt", "x\n"));
  EXPECT_EQ(play_gif, 0);
}

TEST_F(OpenTest, OpenResetsTheViewOfThePreviousFile) {
  open(file("a.txt", "1\n2\n3\n"));
  start_hex_line = 5;
  start_txt_line = 2;
  n_img = 4;
  current_subimage = 3;
  open(file("b.txt", "x\n"));
  EXPECT_EQ(start_hex_line, 0);
  EXPECT_EQ(start_txt_line, 0);
  EXPECT_EQ(n_img, 1);
  EXPECT_EQ(current_subimage, 0);
}

TEST_F(OpenTest, BinHexShowsWhatItsReaderMade) {
  open(file("paint.hqx", "(This file must be converted with BinHex 4.0)\n:!!!:\n"));
  EXPECT_EQ(content, kind_image);
}

// The chooser entries of the kinds come from the content registry; these hold once it lists the
// index views of the point-cloud and mesh kinds.
TEST_F(OpenTest, WithRegistry_IndexViewCarriesOverToTheNextCloud) {
  set_content_pts();
  if (find_index_menu() < 0) GTEST_SKIP() << "the content registry has no index views yet";
  choice_set(find_index_menu());
  open(file("next.pts", "1\n0 0 0 5 1 2 3\n"));
  EXPECT_EQ(views_current[choice_value()], 'i');
  open(file("mesh.stl", "solid a\nendsolid a\n"));
  EXPECT_EQ(content, kind_stl);
  EXPECT_EQ(views_current[choice_value()], 'i');
}

}  // namespace
}  // namespace dax
