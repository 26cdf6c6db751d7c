#include "app/groups_dlg.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "app/open.h"
#include "core/choosers.h"
#include "core/compose.h"
#include "core/content.h"
#include "core/filebuf.h"
#include "core/filekind.h"
#include "core/font.h"
#include "core/image.h"
#include "core/imgops.h"
#include "core/openfile.h"
#include "core/status.h"
#include "raster/gif.h"
#include "raster/jpeg.h"
#include "render3d/frame.h"
#include "render3d/groups.h"
#include "render3d/render3d.h"
#include "support/open_file.h"
#include "support/reader_check.h"
#include "support/recorder.h"
#include "support/scratch.h"
#include "support/tools.h"
#include "support/view.h"

namespace dax {
namespace {

TEST(GroupsLayout, ColumnsRowsAndWindowFollowTheGroupCount) {
  const int r = 20;
  struct Case {
    int n, columns, rows, column_w, win_w, win_h;
  } cases[] = {
      {0, 1, 25, 190, 400, 80},            // no groups: one empty column
      {14, 1, 25, 190, 400, 14 * r + 80},  // 14 rows high
      {15, 1, 25, 190, 400, 25 * r + 80},  // 15..25: 25 rows high
      {25, 1, 25, 190, 400, 25 * r + 80},
      {27, 2, 14, 140, 400, 14 * r + 80},  // columns of 14 and 13
      {39, 2, 20, 140, 400, 20 * r + 80},
      {41, 2, 21, 140, 400, 25 * r + 80},  // 21 and 20, 25 rows high
      {51, 3, 25, 120, 400, 25 * r + 80},
      {76, 4, 25, 50, 850, 25 * r + 80},
      {400, 16, 25, 50, 850, 25 * r + 80},
      {401, 17, 25, 50, 1050, 25 * r + 80},
  };
  for (const Case& c : cases) {
    GroupsLayout L = groups_layout(c.n, r);
    EXPECT_EQ(L.columns, c.columns) << c.n;
    EXPECT_EQ(L.rows, c.rows) << c.n;
    EXPECT_EQ(L.column_w, c.column_w) << c.n;
    EXPECT_EQ(L.win_w, c.win_w) << c.n;
    EXPECT_EQ(L.win_h, c.win_h) << c.n;
  }
}

// One RGBA pixel of img_content.
std::vector<float> px(int x, int y) {
  const float* p = img_content + array4(image_xres, y, x);
  return {p[0], p[1], p[2], p[3]};
}

class AlphaPasses : public ::testing::Test {
 protected:
  ScopedRecorder rec;
  void SetUp() override {
    make_view(60, 40);
    ASSERT_EQ(img_alloc(3, 2), 0);
    image_post(3, 2, 1);
    const float pixels[6][4] = {{0.2f, 0.4f, 0.6f, 0.0f},  {0.2f, 0.4f, 0.6f, 1.0f},
                                {1.0f, 0.0f, 0.0f, 0.5f},  {0.1f, 0.1f, 0.1f, 0.25f},
                                {0.3f, 0.3f, 0.3f, 0.75f}, {0.9f, 0.9f, 0.9f, 1.0f}};
    memcpy(img_content, pixels, sizeof pixels);
  }
  void TearDown() override { global_image_bkg = 1; }
};

TEST_F(AlphaPasses, ApplyFlattensOverTheChosenGround) {
  global_image_bkg = 2;  // white
  apply_alpha();
  EXPECT_EQ(px(0, 0), (std::vector<float>{1.0f, 1.0f, 1.0f, 1.0f}));  // transparent: white
  EXPECT_EQ(px(1, 0), (std::vector<float>{0.2f, 0.4f, 0.6f, 1.0f}));  // opaque: as it was
  EXPECT_EQ(px(2, 0), (std::vector<float>{1.0f, 0.5f, 0.5f, 1.0f}));
  SetUp();
  global_image_bkg = 1;  // the gradient flattens over 0.7
  apply_alpha();
  EXPECT_FLOAT_EQ(px(0, 0)[0], 0.7f);
  EXPECT_FLOAT_EQ(px(0, 1)[0], 0.1f * 0.25f + 0.75f * 0.7f);
  SetUp();
  global_image_bkg = 0;
  apply_alpha();
  EXPECT_EQ(px(0, 0), (std::vector<float>{0.0f, 0.0f, 0.0f, 1.0f}));
}

TEST_F(AlphaPasses, InvertAndClear) {
  apply_invert();
  EXPECT_FLOAT_EQ(px(0, 0)[3], 1.0f);
  EXPECT_FLOAT_EQ(px(1, 0)[3], 0.0f);
  EXPECT_FLOAT_EQ(px(0, 1)[3], 0.75f);
  EXPECT_FLOAT_EQ(px(0, 1)[0], 0.1f);  // colour untouched
  clear_alpha();
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 3; x++) EXPECT_FLOAT_EQ(px(x, y)[3], 1.0f);
}

TEST_F(AlphaPasses, MaskLiesOnTheTopLeftCorner) {
  const float mask[2] = {0.25f, 0.5f};  // 2 x 1
  mask_alpha_pass(mask, 2, 1);
  EXPECT_FLOAT_EQ(px(0, 0)[3], 0.25f);
  EXPECT_FLOAT_EQ(px(1, 0)[3], 0.5f);
  EXPECT_FLOAT_EQ(px(2, 0)[3], 1.0f);
  for (int x = 0; x < 3; x++) EXPECT_FLOAT_EQ(px(x, 1)[3], 1.0f);
  EXPECT_FLOAT_EQ(px(2, 0)[0], 1.0f);  // colour untouched
}

class Groups : public ::testing::Test {
 protected:
  ScopedRecorder rec;
  void SetUp() override {
    make_view(60, 40);
    set_content_empty(0);
    reset_groups();
    for (const char* name : {"zeta", "aux", "alpha"}) set_grp_id(name);
    sort_groups();
  }
  void TearDown() override { reset_groups(); }
  // The visibility of the group called name.
  int shown(const char* name) {
    for (int i = 0; i < groups_size(); i++) {
      char n[kGroupName];
      get_group_name(i, n);
      if (strcmp(n, name) == 0) return grp_show[grp_sort[i]];
    }
    return -1;
  }
};

TEST_F(Groups, TogglingASortedPositionChangesTheGroupItNames) {
  char first[kGroupName];
  get_group_name(0, first);
  ASSERT_STREQ(first, "alpha");
  ASSERT_NE(grp_sort[0], 0) << "the sort must have moved the names";
  set_group_shown(0, 0);
  EXPECT_EQ(shown("alpha"), 0);
  EXPECT_EQ(shown("zeta"), 1);
  EXPECT_EQ(shown("aux"), 1);
  groups_none();
  for (const char* n : {"alpha", "aux", "zeta"}) EXPECT_EQ(shown(n), 0) << n;
  groups_all();
  for (const char* n : {"alpha", "aux", "zeta"}) EXPECT_EQ(shown(n), 1) << n;
  set_group_shown(3, 0);  // no such position
  set_group_shown(-1, 0);
  for (const char* n : {"alpha", "aux", "zeta"}) EXPECT_EQ(shown(n), 1) << n;
}

TEST_F(Groups, DeactivateAuxHidesOnlyAux) {
  deactivate_aux();
  EXPECT_EQ(shown("aux"), 0);
  EXPECT_EQ(shown("alpha"), 1);
  EXPECT_EQ(shown("zeta"), 1);
  reset_groups();
  set_grp_id("aux");  // a single group stays shown
  deactivate_aux();
  EXPECT_EQ(shown("aux"), 1);
}

TEST_F(Groups, StaleGroupsNeverPaintOverAPicture) {
  ASSERT_EQ(img_alloc(2, 2), 0);
  image_post(2, 2, 1);
  for (int i = 0; i < 16; i++) img_content[i] = 0.5f;
  set_content_other_image(1);
  deactivate_aux();
  groups_none();
  for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(img_content[i], 0.5f) << i;
  set_content_empty(0);
}

// "None" empties a scene whose points all lie in one group, which has no per-point group array:
// a one-scan E57 cloud, a molecule of one blank chain in the ball and the wire view.
TEST(GroupsNone, EmptiesEverySceneView) {
  ScopedRecorder rec;
  std::string chain;
  for (int i = 0; i < 6; i++) {
    char line[100];
    snprintf(line, sizeof line, "HETATM%5d  C   LIG  %4d    %8.3f%8.3f%8.3f  1.00 10.00\n", i + 1,
             1, 1.5 * i, 0.3 * (i % 2), 0.0);
    chain += line;
  }
  const std::string pdb = place_file("one_chain.pdb", chain);
  struct Case {
    std::string path;
    int choice;  // the molecule view, -1 none
  } cases[] = {{place_file("bunny.e57", SourceFile{"e57/libe57_bunnyInt32.e57"}), -1},
               {pdb, 7},   // element colours: balls
               {pdb, 2}};  // wire
  for (const Case& c : cases) {
    OpenHow how;
    how.view_w = 120, how.view_h = 90;
    const int keep = choice_pdb;
    if (c.choice >= 0) how.before_open = [&] { choice_pdb = c.choice; };
    const ProbeResult r = open_as_viewer(c.path, how);
    ASSERT_EQ(r.load_result, 0) << c.path;
    ASSERT_EQ(groups_size(), 1) << c.path;
    // The object ids of the last frame: one value, the background's, when nothing is drawn.
    auto uniform = [] {
      const int64_t n = static_cast<int64_t>(Axres) * Ayres;
      for (int64_t i = 1; i < n; i++)
        if (Abuffer[i] != Abuffer[0]) return false;
      return true;
    };
    EXPECT_FALSE(uniform()) << c.path << " view " << c.choice;
    groups_none();
    EXPECT_TRUE(uniform()) << c.path << " view " << c.choice;
    groups_all();
    EXPECT_FALSE(uniform()) << c.path << " view " << c.choice;
    choice_pdb = keep;
  }
}

// A chooser that answers with a set result and path.
struct FakeChooser {
  static inline int result = 1;
  static inline std::string answer;
  static inline int asked = 0;
  static int run(const FileChooserRequest&, std::string* path) {
    asked++;
    if (result == 0) *path = answer;
    return result;
  }
};

class LoadFromFile : public ::testing::Test {
 protected:
  ScopedRecorder rec;
  ScratchDir scratch;
  int (*saved)(const FileChooserRequest&, std::string*) = run_file_chooser;
  std::string picture_path, picture_bytes;

  void SetUp() override {
    run_file_chooser = FakeChooser::run;
    FakeChooser::asked = 0;
    make_view(120, 80);
    set_font_size(4);
    bin_clear();
    set_content_empty(0);
    reallocate_background(0, 0);
    // The open picture: 4 x 3, with a transparent first pixel.
    tools::Raster r;
    r.w = 4, r.h = 3, r.n = 4, r.maxval = 255;
    for (int i = 0; i < 12; i++)
      for (unsigned v : {40u, 80u, 120u, i == 0 ? 0u : 255u}) r.v.push_back(v);
    picture_path = scratch / "open.pam";
    tools::write_netpbm(picture_path, r);
    picture_bytes = tools::slurp(picture_path);
    ASSERT_TRUE(open_file(picture_path));
    ASSERT_TRUE(is_content_image());
    img_content[4] = 0.9f;  // an edit that was not saved
  }
  void TearDown() override {
    run_file_chooser = saved;
    reallocate_background(0, 0);
    bin_clear();
    openfilename[0] = 0;
    set_content_empty(0);
  }

  void choose(const std::string& path) {
    FakeChooser::result = 0;
    FakeChooser::answer = path;
  }
  std::string buffer() const {
    return bin_content ? std::string(reinterpret_cast<const char*>(bin_content), bin_size) : "";
  }
  // The open file stays what it was: bytes, name, kind, size and the edited pixels.
  void expect_open_file_kept() {
    EXPECT_EQ(buffer(), picture_bytes);
    EXPECT_EQ(std::string(openfilename), picture_path);
    EXPECT_EQ(content, kind_image);
    EXPECT_TRUE(extension[ext_pam]);
    EXPECT_EQ(image_xres, 4);
    EXPECT_EQ(image_yres, 3);
    EXPECT_FLOAT_EQ(img_content[4], 0.9f);
    EXPECT_FLOAT_EQ(img_content[3], 0.0f);
    EXPECT_FLOAT_EQ(img_content[7], 1.0f);
    EXPECT_EQ(img_backup, nullptr);
  }
  // A w x h PPM whose pixel i has the grey value 10 * i.
  std::string ppm(const std::string& name, int w, int h) {
    std::string s = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int i = 0; i < w * h; i++) s += std::string(3, static_cast<char>(10 * i));
    return scratch.file(name, s);
  }
};

TEST_F(LoadFromFile, BackgroundPictureLeavesTheOpenFileOpen) {
  std::string bkg = ppm("ground.ppm", 5, 2);
  choose(bkg);
  load_bkg();
  EXPECT_EQ(FakeChooser::asked, 1);
  expect_open_file_kept();
  ASSERT_EQ(xres_background, 5);
  ASSERT_EQ(yres_background, 2);
  EXPECT_STREQ(backg_filename, bkg.c_str());
  EXPECT_NEAR(img_background[3 * 7 + 1], 70 / 255.0f, 0.002);  // the reader's own scale
  cb_clear_bkg();
  EXPECT_EQ(xres_background, 0);
  EXPECT_STREQ(backg_filename, "");
}

TEST_F(LoadFromFile, JpegBackgroundKeepsTheOpenFilesKindAndMetadata) {
  choose(std::string(DAX_CORPUS) + "/jpeg/oiio_tahoe-gps.jpg");
  load_bkg();
  expect_open_file_kept();
  EXPECT_GT(xres_background, 4);
  EXPECT_STREQ(jpg_latitude, "");
  EXPECT_EQ(jpg_have_orientation, 0);
}

TEST_F(LoadFromFile, CancelledOrRefusedChoicesLeaveTheImage) {
  FakeChooser::result = 1;
  load_bkg();
  expect_open_file_kept();
  load_alpha();
  expect_open_file_kept();
  EXPECT_EQ(xres_background, 0);
  // A mesh, a missing file and a directory are no raster pictures.
  std::string stl = scratch.file("tri.stl",
                                 "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 "
                                 "0 0\nvertex 0 1 0\nendloop\nendfacet\nendsolid t\n");
  for (const std::string& p : {stl, scratch / "missing.ppm", scratch.path}) {
    choose(p);
    load_bkg();
    expect_open_file_kept();
    EXPECT_EQ(xres_background, 0) << p;
    EXPECT_NE(status_text().find("error reading"), std::string::npos) << p;
    load_alpha();
    expect_open_file_kept();
  }
  // A picture file that does not decode.
  choose(scratch.file("broken.png", "\x89PNG\r\n\x1a\nbroken"));
  load_bkg();
  expect_open_file_kept();
  EXPECT_EQ(xres_background, 0);
}

TEST_F(LoadFromFile, AlphaMaskIsTheGreyOfTheOtherPicture) {
  choose(ppm("mask.ppm", 2, 2));  // smaller than the image
  load_alpha();
  EXPECT_EQ(std::string(openfilename), picture_path);
  EXPECT_EQ(buffer(), picture_bytes);
  ASSERT_EQ(image_xres, 4);
  EXPECT_FLOAT_EQ(img_content[4], 0.9f);  // colours stay
  // Grey 0, 10, 20, 30 at (0,0) (1,0) (0,1) (1,1); alpha 1 outside the mask.
  auto alpha = [](int x, int y) { return img_content[array4(4, y, x) + 3]; };
  EXPECT_FLOAT_EQ(alpha(0, 0), 0.0f);
  EXPECT_NEAR(alpha(1, 0), 10 / 255.0f, 0.002);
  EXPECT_NEAR(alpha(1, 1), 30 / 255.0f, 0.002);
  EXPECT_FLOAT_EQ(alpha(2, 0), 1.0f);
  EXPECT_FLOAT_EQ(alpha(0, 2), 1.0f);
  EXPECT_EQ(img_backup, nullptr);
}

TEST_F(LoadFromFile, AnOpenAnimationKeepsItsOwnFrames) {
  DAX_NEED_TOOLS("convert");
  std::string anim = scratch / "anim.gif", other = scratch / "other.gif";
  ASSERT_EQ(tools::sh("convert -size 4x3 -delay 20 xc:red xc:blue " + anim), "");
  ASSERT_EQ(tools::sh("convert -size 9x7 xc:green " + other), "");
  ASSERT_TRUE(open_file(anim));
  ASSERT_EQ(n_img, 2);
  choose(other);
  load_bkg();
  EXPECT_EQ(xres_background, 9);
  EXPECT_EQ(std::string(openfilename), anim);
  EXPECT_EQ(n_img, 2);
  EXPECT_EQ(is_content_other_image(), 2);
  ASSERT_EQ(load_gif(2, 0, 0), 0);  // the animation's next frame
  EXPECT_EQ(image_xres, 4);
  EXPECT_EQ(image_yres, 3);
  EXPECT_NEAR(img_content[2], 1.0f, 0.01);  // blue
}

TEST_F(LoadFromFile, NothingLoadsWhileAnotherOperationRuns) {
  choose(ppm("ground.ppm", 5, 2));
  {
    BusyGuard running;
    load_bkg();
    load_alpha();
  }
  EXPECT_EQ(FakeChooser::asked, 0);
  EXPECT_EQ(xres_background, 0);
  expect_open_file_kept();
}

}  // namespace
}  // namespace dax
