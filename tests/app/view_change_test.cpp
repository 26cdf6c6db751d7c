#include "app/view_change.h"

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/folder.h"
#include "app/open.h"
#include "app/probe.h"
#include "app/reader_table.h"
#include "core/content.h"
#include "core/display.h"
#include "core/filebuf.h"
#include "core/filekind.h"
#include "core/image.h"
#include "core/openfile.h"
#include "core/status.h"
#include "core/zoom.h"
#include "raster/gif.h"
#include "render3d/render3d.h"
#include "support/guarded_open.h"
#include "support/recorder.h"
#include "support/scratch.h"
#include "support/view.h"

namespace dax {

extern int is_rendered;  // the reader dispatch's flag: the open file was decoded

namespace {

std::vector<std::string> calls;  // the readers the view change ran, with their arguments

std::string with(const char* name, int a) {
  return std::string(name) + " " + std::to_string(a);
}

// A reader that records its row's name and its arguments.
template <size_t I>
int record(int reset, int keep) {
  calls.push_back(with(program_readers.rows[I].name, reset) + " " + std::to_string(keep));
  return 0;
}

// The program's reader table with every reader replaced by a recorder.
template <size_t... I>
std::vector<ReaderRow> recording_rows(std::index_sequence<I...>) {
  std::vector<ReaderRow> rows(program_readers.rows, program_readers.rows + program_readers.n);
  int (*recorders[])(int, int) = {record<I>...};
  for (size_t i = 0; i < rows.size(); i++)
    if (rows[i].read) rows[i].read = recorders[i];
  return rows;
}
std::vector<ReaderRow> recording_table = recording_rows(std::make_index_sequence<100>());

ViewChangeCalls recording_calls() {
  ViewChangeCalls c;
  c.do_interpret = [](int reset, int render) {
    calls.push_back(with("interpret", reset) + " " + std::to_string(render));
    return 0;
  };
  c.do_open = [](int reset, int render, int refresh) {
    calls.push_back(with("open", reset) + " " + std::to_string(render) + " " +
                    std::to_string(refresh));
    zoom = 40, shiftx = 0, shifty = 0;  // the new image's best zoom
    return 0.0;
  };
  return c;
}

struct ViewChange : ::testing::Test {
  ScopedRecorder rec;
  ViewChangeCalls saved = view_change_calls;
  void SetUp() override {
    make_view(40, 30);
    ASSERT_LE(program_readers.n, 100);
    view_change_calls = recording_calls();
    reader_table = {recording_table.data(), static_cast<int>(recording_table.size())};
    calls.clear();
    busy = 0;
    is_rendered = 0;
    set_content_empty(0);
  }
  void TearDown() override {
    view_change_calls = saved;
    reader_table = program_readers;
    busy = 0;
    is_rendered = 0;
    openfilename[0] = 0;
    check_file_extensions();
    bin_clear();
    choice_jpeg = 4, choice_las = 5, choice_e57 = 6, choice_hex = 2;
    set_content_empty(0);
  }
  // The user picks entry v of the chooser.
  static void pick(int v) {
    choice_set(v);
    cb_choice(nullptr, nullptr);
  }
  // A file of that extension in the buffer, shown in a kind with the chooser on entry v, not
  // decoded yet.
  static void opened_on(void (*enter)(), int v, const char* ext) {
    snprintf(openfilename, kPathMax, "/tmp/x.%s", ext);
    check_file_extensions();
    ASSERT_EQ(bin_resize(16), 0);
    enter();
    choice_set(v);
    set_choice(v);
    is_rendered = 0;
  }
};

TEST_F(ViewChange, JpegOpenedInHexDecodesWithBestZoomFirstThenKeepsIt) {
  opened_on([] { set_content_jpeg(1); }, 1, "jpg");
  pick(3);  // img
  EXPECT_EQ(calls, std::vector<std::string>{"jpg 1 1"});
  EXPECT_EQ(choice_val, 3);
  EXPECT_EQ(choice_jpeg, 3);
  EXPECT_EQ(is_rendered, 1);
  pick(2);  // raw
  EXPECT_EQ(calls, (std::vector<std::string>{"jpg 1 1", "jpg 0 1"}));
  EXPECT_EQ(choice_jpeg, 2);
}

TEST_F(ViewChange, NoneOnlyRefreshes) {
  opened_on([] { set_content_jpeg(1); }, 3, "jpg");
  is_rendered = 1;
  int before = rec->refreshes;
  pick(0);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(rec->refreshes, before + 1);
  EXPECT_EQ(choice_val, 0);

  // Opened on none, then img: the first decode, with the best zoom.
  opened_on([] { set_content_jpeg(1); }, 0, "jpg");
  pick(3);
  EXPECT_EQ(calls, std::vector<std::string>{"jpg 1 1"});
}

TEST_F(ViewChange, LeavingHexForNoneEmptiesTheStatusAndOnlyRefreshes) {
  opened_on([] { set_content_other_image(1); }, 1, "png");
  set_status("41 %");
  pick(0);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(status_text(), "");
  // Entering hex decodes (flag 0) through the dispatch for an image kind.
  pick(1);
  EXPECT_EQ(calls, std::vector<std::string>{"interpret 0 1"});
}

TEST_F(ViewChange, PointCloudsRecolourWithoutReading) {
  opened_on(set_content_las, 4, "las");
  is_rendered = 1;
  pick(2);  // group
  EXPECT_EQ(colSelection, 52);
  pick(3);  // index
  EXPECT_EQ(colSelection, 106);
  EXPECT_TRUE(calls.empty());
  pick(4);  // gra: read again, keeping the camera; the points keep their colours
  EXPECT_EQ(calls, std::vector<std::string>{"las 0 1"});
  EXPECT_EQ(colSelection, 1000);

  calls.clear();
  opened_on(set_content_e57, 5, "e57");
  is_rendered = 1;
  const struct { int entry, scheme; } e57[] = {{2, 52}, {3, 106}, {4, 54}};
  for (auto e : e57) {
    pick(e.entry);
    EXPECT_EQ(colSelection, e.scheme);
  }
  EXPECT_TRUE(calls.empty());
  pick(5);
  EXPECT_EQ(calls, std::vector<std::string>{"e57 0 1"});
}

// The row the open ran for the file reads it again, whatever kind its reader left: a PTX or STEP
// file and a PLY cloud end as PTS content, a molecule SD file as PDB content.
TEST_F(ViewChange, EachFileIsReadAgainByItsOwnReader) {
  const struct {
    const char* ext;
    void (*enter)();
    int from, to;
    const char* want;
  } rows[] = {
      {"pts", set_content_pts, 5, 4, "pts 0 1"},
      {"pcd", set_content_pcd, 5, 4, "pcd 0 1"},
      {"ply", set_content_ply, 7, 5, "ply 0 1"},
      {"ply", set_content_pts, 5, 4, "ply 0 1"},
      {"stl", set_content_stl, 6, 5, "stl 0 1"},
      {"xb", set_content_xb, 6, 3, "xb 0 1"},
      {"off", set_content_off, 6, 3, "off 0 1"},
      {"iso", set_content_iso, 0, 2, "iso 0 1"},
      {"ptx", set_content_pts, 5, 4, "ptx 0 1"},
      {"stp", set_content_pts, 5, 4, "stp 0 1"},
      {"xyz", set_content_xyz, 4, 3, "xyz 0 1"},
      {"pdb", set_content_pdb, 7, 2, "pdb 0 1"},
      {"obj", set_content_obj, 5, 4, "obj 0 1"},
      {"nc", set_content_nc, 4, 3, "nc 0 1"},
      {"svg", set_content_svg, 4, 3, "svg 0 1"},
      {"ps", set_content_ps, 4, 3, "ps 0 1"},
      {"dxf", set_content_dxf, 4, 3, "dxf 0 1"},
      {"sdf", set_sdf, 4, 3, "sdf 0 1"},
      {"sdf", set_content_pdb, 7, 2, "sdf 0 1"},
      {"hgt", set_content_srtm3, 3, 2, "hgt 0 1"},
      {"g3d", set_content_g3d, 3, 2, "g3d 0 1"},
      {"xpm", set_content_xpm, 4, 3, "interpret 0 1"},
      {"txt", set_content_text, 3, 2, "interpret 0 1"},
      // DirectX files show the STL kind over the error screen: no STL reader reads them.
      {"x", set_content_x, 6, 5, "interpret 0 1"},
  };
  for (const auto& r : rows) {
    opened_on(r.enter, r.from, r.ext);
    is_rendered = 1;
    calls.clear();
    pick(r.to);
    EXPECT_EQ(calls, std::vector<std::string>{r.want}) << r.ext;
  }
}

// A picture that is no reading of the open file (the scene turned into a picture, a paste) and
// the empty window after Close are not read again: the file's reader would replace them.
TEST_F(ViewChange, WhatIsNotTheFilesReadingIsNotReadAgain) {
  opened_on([] { set_content_other_image(1); }, 3, "ply");
  pick(2);  // img
  foreign_picture = 1;
  opened_on([] { set_content_other_image(1); }, 3, "stl");
  pick(2);
  foreign_picture = 0;
  opened_on([] { set_content_empty(0); }, 2, "stl");
  openfilename[0] = 0;
  pick(2);  // auto
  EXPECT_EQ(calls, std::vector<std::string>(3, "interpret 0 1"));
}

TEST_F(ViewChange, AStaleEntryOfThePreviousKindIsNoLetter) {
  set_content_pdb();
  choice_set(7);
  set_choice(7);
  set_content_hex();  // three entries; choice_val still 7
  pick(1);
  EXPECT_EQ(calls, std::vector<std::string>{"interpret 0 1"});
}

TEST_F(ViewChange, NothingHappensWhileBusy) {
  opened_on([] { set_content_jpeg(1); }, 1, "jpg");
  ASSERT_EQ(bin_resize(10), 0);
  busy = 1;
  pick(3);
  cb_reload(nullptr, nullptr);
  cb_close(nullptr, nullptr);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(choice_val, 1);
  EXPECT_EQ(content, kind_jpeg);
  EXPECT_EQ(bin_size, 10u);
  EXPECT_STREQ(openfilename, "/tmp/x.jpg");
  busy = 0;
  bin_clear();
}

TEST_F(ViewChange, ReloadKeepsZoomAndPanOfRasterImagesOnly) {
  strcpy(openfilename, "/tmp/x.png");
  set_content_other_image(1);
  zoom = 20, shiftx = 7, shifty = -3;
  cb_reload(nullptr, nullptr);
  EXPECT_EQ(calls, std::vector<std::string>{"open 1 -1 1"});
  EXPECT_EQ(zoom, 20);
  EXPECT_EQ(shiftx, 7);
  EXPECT_EQ(shifty, -3);

  set_content_stl();
  zoom = 20, shiftx = 7, shifty = -3;
  cb_reload(nullptr, nullptr);
  EXPECT_EQ(zoom, 40);
  EXPECT_EQ(shiftx, 0);
}

// A picture zoomed to 1:1, then F5: the same zoom and pan, and the status line says 100 %, not the
// best fit the open chose.
TEST_F(ViewChange, ReloadTellsTheZoomItKeeps) {
  view_change_calls.do_open = do_open;
  reader_table = program_readers;
  ScratchDir scratch;
  std::string p = scratch / "pic.png";
  std::vector<unsigned char> rgb(8 * 6 * 3, 90);
  ASSERT_EQ(write_png_rgb8(p.c_str(), rgb.data(), 8, 6), 0);
  strcpy(openfilename, p.c_str());
  check_file_extensions();
  do_open(1, -1, 1);
  ASSERT_NE(zoom, kZoom11);  // the best fit magnifies 8 x 6 in a 40 x 30 view
  zoom = kZoom11, shiftx = 2, shifty = 1;
  cb_reload(nullptr, nullptr);
  EXPECT_EQ(zoom, kZoom11);
  EXPECT_EQ(shiftx, 2);
  EXPECT_EQ(shifty, 1);
  EXPECT_EQ(status_text(), "8 x 6  (100%)");
  EXPECT_EQ(rec->titles.back(), p);

  // A reload that fails keeps the failure on the status line.
  FILE* f = fopen(p.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fputs("no longer a png", f);
  fclose(f);
  cb_reload(nullptr, nullptr);
  EXPECT_EQ(status_text(), "error reading " + p + "\n");
}

TEST_F(ViewChange, ReloadWaitsForAFolderStepAndHoldsItsGuard) {
  strcpy(openfilename, "/tmp/x.png");
  set_content_other_image(1);
  do_navigate = 1;  // a step is running
  cb_reload(nullptr, nullptr);
  EXPECT_TRUE(calls.empty());
  do_navigate = 0;
  view_change_calls.do_open = [](int, int, int) {
    calls.push_back(do_navigate ? "open during the guard" : "open without the guard");
    return 0.0;
  };
  cb_reload(nullptr, nullptr);
  EXPECT_EQ(calls, std::vector<std::string>{"open during the guard"});
  EXPECT_EQ(do_navigate, 0);
}

TEST_F(ViewChange, CloseReturnsToTheEmptyWindow) {
  const struct {
    void (*enter)();
    int entry;  // where the chooser stood
    int want;   // the empty kind's entry
  } cases[] = {
      {[] { set_content_jpeg(1); }, 0, 0},
      {[] { set_content_jpeg(1); }, 1, 1},
      {[] { set_content_jpeg(1); }, 4, 2},
      {[] { set_content_jpeg(1); }, 2, 2},  // raw: any other view
      {set_content_las, 3, 2},
      {set_content_hex, 1, 1},
  };
  for (const auto& c : cases) {
    c.enter();
    choice_set(c.entry);
    strcpy(openfilename, "/tmp/some file.jpg");
    ASSERT_EQ(bin_resize(100), 0);
    play_gif = 1;
    rec->titles.clear();
    int full = rec->full_refreshes;
    cb_close(nullptr, nullptr);
    EXPECT_EQ(content, kind_empty);
    EXPECT_EQ(choice_value(), c.want);
    EXPECT_EQ(bin_size, 0u);
    EXPECT_EQ(bin_content, nullptr);
    EXPECT_STREQ(openfilename, "");
    EXPECT_EQ(play_gif, 0);
    EXPECT_EQ(img_allocated, 1);
    EXPECT_EQ(rec->titles, std::vector<std::string>{"dax-view"});
    EXPECT_EQ(status_text(), "Ready");
    EXPECT_EQ(rec->full_refreshes, full + 1);
    EXPECT_FALSE(view_is_hex());
    EXPECT_TRUE(calls.empty());
  }
  // The cleared view: the grey background gradient.
  EXPECT_NEAR(uimage[0], 151, 1);
}

unsigned long long frame_hash() {
  unsigned long long h = 14695981039346656037ull;
  for (size_t i = 0; i < static_cast<size_t>(width) * height * 3; i++)
    h = (h ^ uimage[i]) * 1099511628211ull;
  return h;
}

int occurrences(const std::string& text, const std::string& line) {
  int n = 0;
  for (size_t at = 0; (at = text.find(line, at)) != std::string::npos; at += line.size()) n++;
  return n;
}

// Views picked one after the other, as a user does, after an open (and a page step): a change of
// view reads the file again through the reader its open ran, on the picture shown. Back on the
// open's view, the frame and the chooser's list of views are the open's; the console shows the
// file's own reader, at the open and at each reading; a file its reader refused shows its error
// screen with its message again.
TEST(ViewChangeFiles, BackOnTheOpensViewTheOpensFrameShows) {
  const struct Case {
    const char* file;    // under tests/data
    int page;            // picture shown by the page keys, from 1; 0: as opened
    const char* views;   // picked in order; the last is the view the open showed
    const char* line;    // a console line of the file's own reader ("": none)
    int times;           // how often it is printed: the open, the page, each reading
    const char* screen;  // the error screen's message of a refused file ("": none)
  } cases[] = {
      // Their readers leave another kind: PTX, STEP and a PLY cloud end as PTS content, an E57
      // picture as a JPEG picture.
      {"ptx/pdal_1.2-with-color.ptx", 0, "index gra auto", "ptx import n = 1065 (1065)", 4, ""},
      {"stp/lattice.stp", 0, "index hex auto", "stp import n = 1000 (0)", 4, ""},
      {"ply/helix_cloud.ply", 0, "index gra text auto", "ply import n = 600 points", 5, ""},
      {"e57/libe57_pumpAVisualReferenceImage.e57", 2, "img raw hex auto", "images: 1", 5, ""},
      // Refused.
      {"pcd/pdal_utm17_space.pcd", 0, "index hex gra auto", "OpenPcd", 5,
       "unsupported format (FIELDS x y z)"},
      {"e57/libE57Format_bad-crc.e57", 0, "index scan hex auto",
       "E57 error 4: bad checksum: page 0", 5, "unknown exception"},
      // Read again right before: a PTS cloud, an OBJ mesh, a LAS cloud recoloured and read, an
      // MPO picture stepped to.
      {"pts/pdal_test.pts", 0, "index hex auto", "pts import n = 19 (19)", 4, ""},
      {"obj/assimp_box.obj", 0, "index auto", "vertex size: 24 8", 3, ""},
      {"las/laspy_las1.2_pf3_simple.las", 0, "group index gra auto", "", 0, ""},
      {"mpo/pillow_frozenpond.mpo", 2, "raw hex auto", "number ifd: 9", 5, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    GuardedOpen job;
    job.path = std::string(DAX_CORPUS) + "/" + c.file;
    job.page = c.page;
    job.screen = c.screen;
    job.both_outputs = true;
    job.then = [views = std::string(c.views)] {
      const std::string listed = views_current;
      const unsigned long long shown = frame_hash();
      for (size_t at = 0; at < views.size();) {
        const size_t end = std::min(views.find(' ', at), views.size());
        const std::string v = views.substr(at, end - at);
        if (pick_view(v) < 0) printf("\n#no view %s\n", v.c_str());
        at = end + 1;
      }
      printf("\n#back %d %d\n", frame_hash() == shown, listed == views_current);
    };
    const GuardedOutcome o = open_guarded(job);
    ASSERT_EQ(o.status, 0);
    EXPECT_NE(o.console.find("\n#back 1 1\n"), std::string::npos) << "frame, views:" << o.console;
    if (*c.line) {
      EXPECT_EQ(occurrences(o.console, std::string(c.line) + "\n"), c.times) << o.console;
    }
    EXPECT_EQ(o.error_screen, *c.screen != 0);
    EXPECT_EQ(o.matches, *c.screen != 0);
  }
}

}  // namespace
}  // namespace dax
