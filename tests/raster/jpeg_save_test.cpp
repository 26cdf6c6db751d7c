#include "raster/jpeg_save.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/brightness.h"
#include "core/compose.h"
#include "core/status.h"
#include "raster/jpeg.h"
#include "raster/jpeg_fixture.h"
#include "raster/save_common.h"
#include "raster/save_fixture.h"

namespace dax {
namespace {

using namespace testsave;

class JpegSave : public SaverTest {};

std::vector<float> flat_image(int w, int h, int r, int g, int b) {
  std::vector<float> img(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < img.size(); i += 4)
    img[i] = r / 255.0f, img[i + 1] = g / 255.0f, img[i + 2] = b / 255.0f, img[i + 3] = 1.0f;
  return img;
}

// The quantisation tables (DQT segments) of a JPEG file.
Bytes dqt(const Bytes& f) {
  Bytes out;
  for (size_t i = 2; i + 4 <= f.size() && f[i] == 0xFF;) {
    int m = f[i + 1];
    size_t len = f[i + 2] << 8 | f[i + 3];
    if (m == 0xDB) out.insert(out.end(), f.begin() + i + 4, f.begin() + i + 2 + len);
    if (m == 0xDA) break;
    i += 2 + len;
  }
  return out;
}

double mean(const Picture& p) {
  double s = 0;
  for (unsigned v : p.px) s += v;
  return s / p.px.size();
}

// libjpeg's encode of the pixels with the savers' settings.
Bytes reference_encode(const Bytes& px, int w, int h, int n, int quality) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = w, c.image_height = h, c.input_components = n;
  c.in_color_space = n == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  c.smoothing_factor = 5;
  c.dct_method = JDCT_FLOAT;
  c.optimize_coding = TRUE;
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<unsigned char*>(px.data()) + size_t(c.next_scanline) * w * n;
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  Bytes file(out, out + size);
  free(out);
  jpeg_destroy_compress(&c);
  return file;
}

// The colour file is the image as the view shows it at 1:1 (transparency, protractor, raised
// brightness), at full size although the view is smaller, encoded with the savers' settings at
// jpg_qual; the grey file holds the grey of the same pixels. The view is as it was afterwards.
TEST_F(JpegSave, FilesHoldTheViewAtOneToOne) {
  install(pattern(80, 56, true), 80, 56, 40, 30, 38, 4, -3);
  show_protractor = 1;
  for (int i = 0; i < 3; i++) cb_Bright(nullptr, nullptr);
  Bytes want = composed();
  Bytes grey;
  for (size_t i = 0; i < want.size(); i += 3)
    grey.push_back(jpeg_grey(want[i], want[i + 1], want[i + 2]));
  jpg_qual = 90;
  ViewState before = ViewState::now();
  int refreshes = rec->refreshes;
  ASSERT_EQ(save_jpeg((dir / "c").c_str(), 0), kSaved);
  expect_same_view(before, ViewState::now());
  ASSERT_EQ(save_jpeg((dir / "g").c_str(), 1), kSaved);
  expect_same_view(before, ViewState::now());
  EXPECT_TRUE(read_file(dir / "c.jpg") == reference_encode(want, 80, 56, 3, 90));
  EXPECT_TRUE(read_file(dir / "g.jpg") == reference_encode(grey, 80, 56, 1, 90));
  Picture p = read_jpeg(dir / "c.jpg");
  ASSERT_EQ(p.w, 80);
  ASSERT_EQ(p.h, 56);
  ASSERT_EQ(p.n, 3);
  Picture g = read_jpeg(dir / "g.jpg");
  ASSERT_EQ(g.n, 1);
  double err = 0;
  for (size_t i = 0; i < grey.size(); i++) err += abs(static_cast<int>(g.px[i]) - grey[i]);
  EXPECT_LT(err / grey.size(), 3.0);
  EXPECT_EQ(rec->refreshes, refreshes);  // the screen is not redrawn
  EXPECT_EQ(rec->cursor_waits, 2);
  EXPECT_EQ(rec->cursor_defaults, 2);
  EXPECT_TRUE(rec->messages.empty());
}

// jpg_qual is the quality: the file's tables are libjpeg's at that quality, baseline.
TEST_F(JpegSave, QualityFromJpgQual) {
  install(pattern(32, 16, false), 32, 16, 20, 20, 32, 0, 0);
  for (int q : {80, 35}) {
    jpg_qual = q;
    std::string name = "q" + std::to_string(q);
    ASSERT_EQ(save_jpeg((dir / name).c_str(), 0), kSaved);
    testjpeg::Enc e;
    e.w = 32, e.h = 16, e.quality = q;
    EXPECT_EQ(dqt(read_file(dir / (name + ".jpg"))),
              dqt(testjpeg::encode(e, testjpeg::pattern(32, 16, 3))))
        << q;
  }
}

// Grey is (3R + 5G + 2B) / 10 of the composed pixel, the remainder dropped.
TEST_F(JpegSave, GreyFile) {
  EXPECT_EQ(jpeg_grey(100, 150, 200), 145);
  EXPECT_EQ(jpeg_grey(101, 150, 200), 145);
  EXPECT_EQ(jpeg_grey(255, 255, 255), 255);
  jpg_qual = 100;
  struct Case {
    int r, g, b, grey;
  } cases[] = {{100, 150, 200, 145}, {101, 150, 200, 145}, {0, 0, 255, 51}};
  for (const Case& c : cases) {
    install(flat_image(24, 16, c.r, c.g, c.b), 24, 16, 10, 10, 32, 0, 0);
    std::string name = dir / ("g" + std::to_string(c.r) + "_" + std::to_string(c.b));
    ASSERT_EQ(save_jpeg(name.c_str(), 1), kSaved);
    Picture p = read_jpeg(name + ".jpg");
    ASSERT_EQ(p.n, 1);
    ASSERT_EQ(p.w, 24);
    for (unsigned v : p.px) EXPECT_NEAR(static_cast<int>(v), c.grey, 1);
  }
}

// The raised display brightness shows in both 8-bit files.
TEST_F(JpegSave, BrightnessShows) {
  install(pattern(40, 40, false), 40, 40, 20, 20, 32, 0, 0);
  ASSERT_EQ(save_jpeg((dir / "plain").c_str(), 0), kSaved);
  ASSERT_EQ(save_jpeg((dir / "plain_g").c_str(), 1), kSaved);
  for (int i = 0; i < 5; i++) cb_Bright(nullptr, nullptr);
  ASSERT_EQ(save_jpeg((dir / "bright").c_str(), 0), kSaved);
  ASSERT_EQ(save_jpeg((dir / "bright_g").c_str(), 1), kSaved);
  EXPECT_GT(mean(read_jpeg(dir / "bright.jpg")), mean(read_jpeg(dir / "plain.jpg")) + 20);
  EXPECT_GT(mean(read_jpeg(dir / "bright_g.jpg")), mean(read_jpeg(dir / "plain_g.jpg")) + 20);
}

TEST_F(JpegSave, ExtensionAppendedUnlessPresent) {
  install(pattern(8, 8, false), 8, 8, 8, 8, 32, 0, 0);
  for (const char* name : {"a", "b.jpeg", "c.JPG", "d.jpg", "e.png", "f.jpg.x"})
    EXPECT_EQ(save_jpeg((dir / name).c_str(), 0), kSaved) << name;
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"a.jpg", "b.jpeg.jpg", "c.JPG", "d.jpg",
                                                   "e.png.jpg", "f.jpg.x.jpg"}));
}

TEST_F(JpegSave, OverwriteOnlyAfterYes) {
  install(pattern(8, 8, false), 8, 8, 8, 8, 32, 0, 0);
  std::string path = dir / "old.jpg";
  write_file(path, "old");
  chmod(path.c_str(), 0640);
  rec->answer = 1;
  EXPECT_EQ(save_jpeg(path.c_str(), 1), kSaveSkipped);
  EXPECT_EQ(rec->questions, std::vector<std::string>{"file exists, overwrite?"});
  EXPECT_EQ(read_file(path), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(rec->cursor_waits, 0);
  rec->answer = 0;
  EXPECT_EQ(save_jpeg(path.c_str(), 1), kSaved);
  EXPECT_EQ(read_jpeg(path).w, 8);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the replaced file's permissions
  EXPECT_EQ(dir.names(), std::vector<std::string>{"old.jpg"});
  // through a link, the file linked to is replaced and the link stays
  std::string link = dir / "link.jpg";
  ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
  EXPECT_EQ(save_jpeg(link.c_str(), 0), kSaved);
  struct stat lst;
  ASSERT_EQ(lstat(link.c_str(), &lst), 0);
  EXPECT_TRUE(S_ISLNK(lst.st_mode));
  EXPECT_EQ(read_jpeg(path).n, 3);
}

// A file that cannot be created, a full device and a disk filling up half way: reported, no
// file left under the name, an earlier file untouched, the view restored.
TEST_F(JpegSave, FailedWritesLeaveNoFile) {
  install(pattern(200, 150, false), 200, 150, 40, 30, 20, 2, 1);
  ViewState before = ViewState::now();
  EXPECT_EQ(save_jpeg((dir / "missing/x.jpg").c_str(), 0), kSaveFailed);
  EXPECT_EQ(status_text(), "error saving jpeg");
  EXPECT_TRUE(rec->messages.empty());
  expect_same_view(before, ViewState::now());

  rec->answer = 0;
  for (int grey : {0, 1}) {
    std::string link = dir / "full.jpg";
    unlink(link.c_str());
    ASSERT_EQ(symlink("/dev/full", link.c_str()), 0);
    rec->messages.clear();
    set_status("");
    EXPECT_EQ(save_jpeg(link.c_str(), grey), kSaveFailed);
    ASSERT_EQ(rec->messages.size(), 1u);
    EXPECT_EQ(rec->messages[0].rfind("error saving jpeg: ", 0), 0u) << rec->messages[0];
    EXPECT_EQ(status_text(), "error saving jpeg");
    expect_same_view(before, ViewState::now());
  }
  unlink((dir / "full.jpg").c_str());

  std::string path = dir / "keep.jpg";
  write_file(path, "earlier");
  rec->messages.clear();
  {
    FileSizeLimit limit(300);
    EXPECT_EQ(save_jpeg(path.c_str(), 0), kSaveFailed);
  }
  EXPECT_EQ(rec->messages.size(), 1u);
  EXPECT_EQ(read_file(path), (Bytes{'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
  EXPECT_EQ(dir.names(), std::vector<std::string>{"keep.jpg"});
  expect_same_view(before, ViewState::now());
}

// Sides the library cannot encode are its error, reported like a write error.
TEST_F(JpegSave, LibraryErrorIsReported) {
  std::vector<float> img(static_cast<size_t>(65501) * 4, 0.5f);
  install(img, 65501, 1, 8, 8, 0, 0, 0);
  EXPECT_EQ(save_jpeg((dir / "wide").c_str(), 0), kSaveFailed);
  ASSERT_EQ(rec->messages.size(), 1u);
  EXPECT_EQ(rec->messages[0].rfind("error saving jpeg: ", 0), 0u);
  EXPECT_TRUE(dir.names().empty());
}

TEST_F(JpegSave, MenuCallbacks) {
  install(pattern(8, 8, false), 8, 8, 8, 8, 32, 0, 0);
  {
    FakeChooser chooser(dir / "menu");
    cb_save_jpeg(nullptr, nullptr);
    cb_save_jpeg_bw(nullptr, nullptr);  // the same name: asks before replacing (No)
    EXPECT_EQ(FakeChooser::calls, 2);
    EXPECT_EQ(FakeChooser::filters[0], " \t*.jpg");
  }
  EXPECT_EQ(read_jpeg(dir / "menu.jpg").n, 3);
  EXPECT_EQ(rec->questions.size(), 1u);
  // The 12-bit saver asks through the same chooser and writes its own file
  FakeChooser chooser(dir / "twelve");
  cb_save_jpeg12(nullptr, nullptr);
  EXPECT_EQ(FakeChooser::calls, 1);
  EXPECT_EQ(FakeChooser::filters[0], " \t*.jpg");
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"menu.jpg", "twelve.jpg"}));
}

// JPEG in colour and grey, read by djpeg: the pixels cjpeg makes of the view at 1:1 (the grey
// saver's grey levels for the grey file) with the saver's settings.
class JpegSaveReadBack : public ReadBackTest {};

TEST_F(JpegSaveReadBack, FilesOpenInDjpeg) {
  DAX_NEED_TOOLS("cjpeg", "djpeg");
  Bytes want = composed();
  for (int grey : {0, 1}) {
    SCOPED_TRACE(grey);
    std::string file = dir / ("photo" + std::to_string(grey)), ref = dir / "ref";
    ASSERT_EQ(save_jpeg(file.c_str(), grey), kSaved);
    tools::Raster pixels;
    pixels.w = w, pixels.h = h, pixels.n = grey ? 1 : 3, pixels.maxval = 255;
    for (size_t i = 0; i < want.size(); i += 3) {
      if (grey)
        pixels.v.push_back(jpeg_grey(want[i], want[i + 1], want[i + 2]));
      else
        pixels.v.insert(pixels.v.end(), {want[i], want[i + 1], want[i + 2]});
    }
    tools::write_netpbm(ref + ".pnm", pixels);
    ASSERT_EQ(tools::sh("djpeg -pnm '" + file + ".jpg' > '" + file +
                        ".pnm' && cjpeg -quality 95 -smooth 5 "
                        "-dct float -optimize '" +
                        ref + ".pnm' > '" + ref + ".jpg' && djpeg -pnm '" + ref + ".jpg' > '" +
                        ref + ".pnm'"),
              "");
    tools::Raster got = tools::read_netpbm(file + ".pnm"), cjpeg = tools::read_netpbm(ref + ".pnm");
    ASSERT_EQ(got.w, w);
    ASSERT_EQ(got.h, h);
    ASSERT_EQ(got.n, grey ? 1 : 3);
    EXPECT_TRUE(got.v == cjpeg.v);
  }
}

}  // namespace
}  // namespace dax
