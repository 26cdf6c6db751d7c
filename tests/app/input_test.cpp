#include "app/input.h"
#include "core/filebuf.h"

#include <FL/Fl.H>
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/layout.h"
#include "app/menus.h"
#include "app/zoom_cmds.h"
#include "core/content.h"
#include "core/display.h"
#include "core/filekind.h"
#include "core/font.h"
#include "core/image.h"
#include "core/openfile.h"
#include "core/status.h"
#include "core/util.h"
#include "core/zoom.h"
#include "model_io/model_io.h"
#include "render3d/frame.h"
#include "support/guarded_open.h"
#include "support/recorder.h"
#include "support/view.h"

namespace dax {
namespace {

void make_image(int w, int h, int row) {
  ASSERT_EQ(img_alloc(w, h), 0);
  img_fill(w, h);
  set_content_other_image(1);
  image_post(w, h, 0);
  zoom = row;
  shiftx = shifty = 0;
}

struct Input : ::testing::Test {
  ScopedRecorder rec;
  void SetUp() override {
    make_view(800, 500);
    display_error = 0;
    busy = 0;
    Fl::e_state = 0;
    current_mouse_mode = 0;
    make_image(2000, 1500, kZoom11);
  }
  void TearDown() override {
    Fl::e_state = 0;
    current_mouse_mode = 0;
    set_content_empty(0);
    memset(extension, 0, sizeof extension);
  }
};

// ---- Keys -------------------------------------------------------------------------------------

TEST_F(Input, KeyTable) {
  // Each key on an image at 1:1, from a centred pan: its result and the pan it leaves.
  struct Case {
    int key, state, used, dx, dy;
  } cases[] = {
      {'h', 0, 1, -114, 0},       {FL_Right, 0, 1, -114, 0}, {'l', 0, 1, 114, 0},
      {FL_Left, 0, 1, 114, 0},    {'j', 0, 1, 0, -71},       {'k', 0, 1, 0, 71},
      {FL_Down, 0, 1, 0, -71},    {FL_Up, 0, 1, 0, 71},      {FL_Home, FL_CTRL, 0, 0, 0},
      {FL_End, FL_CTRL, 0, 0, 0}, {FL_Home, 0, 0, 0, 0},     {FL_Page_Down, 0, 0, 0, 0},
      {FL_Page_Up, 0, 0, 0, 0},   {'a', 0, 0, 0, 0},         {'e', 0, 0, 0, 0},
      {FL_Escape, 0, 1, 0, 0},    {'z', 0, 0, 0, 0},
  };
  strcpy(openfilename, "/pictures/one.png");
  for (const Case& c : cases) {
    shiftx = shifty = 0;
    Fl::e_state = c.state;
    EXPECT_EQ(handle_key_down(c.key), c.used) << c.key;
    EXPECT_EQ(shiftx, c.dx) << c.key;
    EXPECT_EQ(shifty, c.dy) << c.key;
  }
}

TEST_F(Input, CtrlZCyclesFourStatesAndGoesOnToTheMenus) {
  int start = global_ctrlz_state;
  Fl::e_state = FL_CTRL;
  for (int i = 1; i <= 4; i++) {
    EXPECT_EQ(handle_key_down('z'), 0);
    EXPECT_EQ(global_ctrlz_state, (start + i) % 4);
  }
  Fl::e_state = 0;
  handle_key_down('z');  // without Ctrl nothing
  EXPECT_EQ(global_ctrlz_state, start);
}

int hex_first, txt_first;
int hundred() {
  return 100;
}
int twenty() {
  return 20;
}

struct InputText : Input {
  TextViewLines saved = text_view_lines;
  void SetUp() override {
    Input::SetUp();
    text_view_lines = {&hex_first, &txt_first, hundred, twenty, hundred, hundred};
    hex_first = txt_first = 0;
    set_font_size(7);
  }
  void TearDown() override {
    text_view_lines = saved;
    Input::TearDown();
  }
};

TEST_F(InputText, HexViewKeys) {
  set_content_hex();
  EXPECT_EQ(handle_key_down(FL_Down), 1);
  EXPECT_EQ(hex_first, 1);
  EXPECT_EQ(handle_key_down(FL_Up), 1);
  EXPECT_EQ(handle_key_down(FL_Up), 1);
  EXPECT_EQ(hex_first, 0);
  for (int i = 0; i < 6; i++) EXPECT_EQ(handle_key_down(FL_Page_Down), 1);
  EXPECT_EQ(hex_first, 81);  // the last line at the bottom of the view
  EXPECT_EQ(handle_key_down(FL_Page_Up), 1);
  EXPECT_EQ(hex_first, 62);
  Fl::e_state = FL_CTRL;
  EXPECT_EQ(handle_key_down(FL_Home), 1);
  EXPECT_EQ(hex_first, 0);
  EXPECT_EQ(handle_key_down(FL_End), 1);
  EXPECT_EQ(hex_first, 81);
  EXPECT_EQ(handle_key_down(FL_Up), 1);  // Ctrl+Up: a larger font, the line stays
  EXPECT_EQ(get_font_size(), 8);
  EXPECT_EQ(handle_key_down(FL_Down), 1);
  EXPECT_EQ(get_font_size(), 7);
  EXPECT_EQ(hex_first, 81);
  Fl::e_state = 0;
  EXPECT_EQ(handle_key_down('j'), 1);  // two pages on, within n_lines - screen_lines + 3
  EXPECT_EQ(hex_first, 83);
}

TEST_F(InputText, TextViewKeysAndTheWheel) {
  set_content_text();
  for (int i = 0; i < 3; i++) handle_key_down(FL_Page_Down);
  EXPECT_EQ(txt_first, 57);
  MyBox box(4, 54, 800, 500);
  Fl::e_dy = 1;  // toward the user: in the text view one line back
  EXPECT_EQ(box.handle(FL_MOUSEWHEEL), 1);
  EXPECT_EQ(txt_first, 56);
  Fl::e_dy = -1;
  box.handle(FL_MOUSEWHEEL);
  box.handle(FL_MOUSEWHEEL);
  EXPECT_EQ(txt_first, 58);
  Fl::e_state = FL_CTRL;  // Ctrl: the font
  Fl::e_dy = -1;
  box.handle(FL_MOUSEWHEEL);
  EXPECT_EQ(get_font_size(), 8);
  Fl::e_dy = 2;
  box.handle(FL_MOUSEWHEEL);
  EXPECT_EQ(get_font_size(), 7);
  EXPECT_EQ(txt_first, 58);
}

// ---- Page keys over the pictures of a file ------------------------------------------------------

TEST_F(Input, PageKeysGoRoundThePictures) {
  strcpy(openfilename, "/scans/pages.tif");
  check_file_extensions();  // the page keys go by the open file's kind flags
  n_img = 5;
  current_subimage = 0;
  testing::internal::CaptureStdout();  // no TIFF in the buffer: each page is the error screen
  EXPECT_EQ(handle_key_down(FL_Page_Up), 0);
  EXPECT_EQ(current_subimage, 4);
  ASSERT_FALSE(rec->titles.empty());
  EXPECT_EQ(rec->titles.back(), "/scans/pages.tif (5 of 5)");
  EXPECT_EQ(handle_key_down(FL_Page_Down), 0);
  EXPECT_EQ(current_subimage, 0);
  EXPECT_EQ(rec->titles.back(), "/scans/pages.tif (1 of 5)");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "");
  // One picture, or none counted: the page stays on the first.
  n_img = 0;
  testing::internal::CaptureStdout();
  handle_key_down(FL_Page_Up);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(current_subimage, 0);
  // While another operation runs the key does nothing.
  n_img = 5;
  busy = 1;
  EXPECT_EQ(handle_key_down(FL_Page_Down), 0);
  EXPECT_EQ(current_subimage, 0);
  busy = 0;
  n_img = 0;
}

TEST_F(Input, PageKeysOfMpegFramesAndLensSurfaces) {
  strcpy(openfilename, "/v/clip.mpg");
  check_file_extensions();
  current_subimage = 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(handle_key_down(FL_Page_Up), 0);  // no frame before the first
  EXPECT_EQ(current_subimage, 0);
  EXPECT_EQ(rec->titles.back(), "/v/clip.mpg (1)");
  handle_key_down(FL_Page_Down);
  EXPECT_EQ(current_subimage, 1);
  testing::internal::GetCapturedStdout();
  strcpy(openfilename, "/lens/front.sdf");
  check_file_extensions();
  // A file of three surfaces: the reader counts them again at every page.
  std::string three;
  for (int k = 0; k < 3; k++) three += "SURFMT=1;R;B;4;4;3;3\nZZ=1;2;3;4\nZZ=1\nZZ=2\nZZ=3\n";
  ASSERT_EQ(bin_resize(three.size()), 0);
  memcpy(bin_content, three.data(), three.size());
  max_sdf_surface = 3;
  current_sdf_surface = 2;
  EXPECT_EQ(handle_key_down(FL_Page_Down), 0);  // the last surface stays
  EXPECT_EQ(current_sdf_surface, 2);
  EXPECT_EQ(rec->titles.back(), "/lens/front.sdf (3 of 3)");
  handle_key_down(FL_Page_Up);
  EXPECT_EQ(current_sdf_surface, 1);
  current_sdf_surface = 0;
  max_sdf_surface = 0;
  current_subimage = 0;
}

// ---- Drags ------------------------------------------------------------------------------------

struct Mouse : Input {
  MyBox box{4, 54, 800, 500};
  void press(int button, int x, int y, int state = 0) {
    Fl::e_keysym = FL_Button + button;
    Fl::e_state = state;
    Fl::e_x = x, Fl::e_y = y;
    EXPECT_EQ(box.handle(FL_PUSH), 1);
  }
  void drag_to(int x, int y) {
    Fl::e_x = x, Fl::e_y = y;
    EXPECT_EQ(box.handle(FL_DRAG), 1);
  }
  void release() { EXPECT_EQ(box.handle(FL_RELEASE), 1); }
};

TEST_F(Mouse, RightDragZoomsOnQuickMovesOnly) {
  press(FL_RIGHT_MOUSE, 100, 100);
  for (int y = 103; y <= 130; y += 3) drag_to(100, y);  // 3 pixels an event: never
  EXPECT_EQ(zoom, kZoom11);
  drag_to(100, 134);  // down quickly: out
  EXPECT_EQ(zoom, 31);
  drag_to(100, 140);
  EXPECT_EQ(zoom, 30);
  drag_to(100, 130);  // up quickly: in
  EXPECT_EQ(zoom, 31);
  EXPECT_EQ(status_text(), "2000 x 1500  (87%)");
  release();
  zoom = 0;
  press(FL_RIGHT_MOUSE, 100, 100);
  drag_to(100, 120);
  EXPECT_EQ(zoom, 0);  // the first row is the end
}

TEST_F(Mouse, CtrlLeftDragZoomsTheOtherWay) {
  press(FL_LEFT_MOUSE, 100, 100, FL_CTRL);
  drag_to(100, 102);
  EXPECT_EQ(zoom, kZoom11);
  drag_to(100, 105);  // down: in
  EXPECT_EQ(zoom, 33);
  drag_to(100, 100);  // up: out
  EXPECT_EQ(zoom, kZoom11);
  EXPECT_GT(rec->refreshes, 0);
  zoom = 63;
  drag_to(100, 120);
  EXPECT_EQ(zoom, 63);  // the last row is the end
}

TEST_F(Mouse, LeftDragPansWithinTenPixelsPastTheEdge) {
  press(FL_LEFT_MOUSE, 400, 300);
  drag_to(350, 280);
  EXPECT_EQ(shiftx, -50);
  EXPECT_EQ(shifty, -20);
  drag_to(-5000, -5000);
  EXPECT_EQ(shiftx, -610);  // (800 - 2000) / 2 - 10
  EXPECT_EQ(shifty, -510);
  drag_to(5000, 5000);
  EXPECT_EQ(shiftx, 610);
  release();
  make_image(300, 200, kZoom11);  // an image that fits does not pan
  press(FL_LEFT_MOUSE, 400, 300);
  drag_to(450, 350);
  EXPECT_EQ(shiftx, 0);
  EXPECT_EQ(shifty, 0);
}

TEST_F(Mouse, DragZoomStepScalesThePanAndNeverDividesByZero) {
  drag_zoom_step(1, 0);
  EXPECT_EQ(zoom, 33);
  shiftx = 200;
  drag_zoom_step(1, 0);  // 2222 -> 2500 columns
  EXPECT_EQ(shiftx, 225);
  // A 16-pixel icon at 1:18 scales to 0 columns; stepping in from there keeps the pan defined.
  make_image(16, 16, 6);
  shiftx = 3, shifty = -3;
  drag_zoom_step(1, 0);
  EXPECT_EQ(zoom, 7);
  EXPECT_EQ(shiftx, 3);
  drag_zoom_step(0, 1);  // the right button's rule: the icon fits, the pan goes
  EXPECT_EQ(zoom, 6);
  EXPECT_EQ(shiftx, 0);
  EXPECT_EQ(shifty, 0);
  // The right button's rule drops the pan on an axis that fits.
  make_image(2000, 400, kZoom11);
  shiftx = 100, shifty = 50;
  drag_zoom_step(0, 1);
  EXPECT_EQ(shiftx, 87);
  EXPECT_EQ(shifty, 0);
}

TEST_F(Mouse, WheelStepsTheRows) {
  make_image(300, 200, kZoom11);
  Fl::e_dy = 1;  // toward the user: out
  EXPECT_EQ(box.handle(FL_MOUSEWHEEL), 1);
  EXPECT_EQ(zoom, 31);
  Fl::e_dy = -1;
  box.handle(FL_MOUSEWHEEL);
  box.handle(FL_MOUSEWHEEL);
  EXPECT_EQ(zoom, 33);
  Fl::e_dy = 0;
  box.handle(FL_MOUSEWHEEL);
  EXPECT_EQ(zoom, 33);
}

// ---- Hover readout ----------------------------------------------------------------------------

TEST_F(Mouse, HoverShowsTheShownColourInInfoMode) {
  upd_rgb(0);
  set_status("before");
  Fl::e_x = 4 + 10, Fl::e_y = 54 + 20;
  box.handle(FL_MOVE);  // "std" mode: nothing
  EXPECT_EQ(status_text(), "before");
  current_mouse_mode = 1;
  uimage[(20 * 800 + 10) * 3] = 201;
  uimage[(20 * 800 + 10) * 3 + 1] = 5;
  uimage[(20 * 800 + 10) * 3 + 2] = 77;
  // The margins of a 96-dpi window with its tool bar, where the image area stands at (4, 54):
  // the view position counts from the image area's own corner, the pixel under the pointer, not
  // from the margins (which would be 3 pixels off in each direction).
  const int saved[5] = {WW, HM, HH, HT, g_have_toolbar};
  WW = 8, HM = 20, HH = 8, HT = 26, g_have_toolbar = 1;
  box.handle(FL_MOVE);
  WW = saved[0], HM = saved[1], HH = saved[2], HT = saved[3];
  g_have_toolbar = static_cast<unsigned char>(saved[4]);
  EXPECT_EQ(status_text(), "10 / 20: 201 / 5 / 77");
  Fl::e_x = 4 + 800;
  box.handle(FL_MOVE);
  EXPECT_EQ(status_text(), "");
  set_status("x");
  box.handle(FL_LEAVE);
  EXPECT_EQ(status_text(), "");
  set_content_hex();  // the hex view has no readout: the status is emptied
  set_status("x");
  Fl::e_x = 4 + 10;
  box.handle(FL_MOVE);
  EXPECT_EQ(status_text(), "");
}

// ---- Drop -------------------------------------------------------------------------------------

TEST(DroppedPath, Texts) {
  std::string long_name(395, 'n');
  struct Case {
    std::string text, path;
  } cases[] = {
      {"file:///a/b.jpg\n", "/a/b.jpg"},
      {"file:///a/b.jpg\r\n", "/a/b.jpg"},
      {"/plain/path name.png", "/plain/path name.png"},
      {"file:///a%20b/c%C3%A9.png\r\n", "/a b/c\xC3\xA9.png"},
      {"file:///x.png\r\nfile:///y.png\r\n", "/x.png"},
      {"file:///50%25%zz%2", "/50%%zz%2"},                 // only whole escapes are decoded
      {"file:///a%00b", "/a%00b"},                         // never a NUL inside the name
      {"/not%20decoded", "/not%20decoded"},                // only a URI carries escapes
      {"file://" + long_name, long_name},                  // 402 bytes: too long
      {"/" + long_name + "abc", "/" + long_name + "abc"},  // 399 bytes
      {"", ""},
      {"\r\n", ""},
  };
  for (const Case& c : cases) {
    char path[4096] = "unchanged";
    int ok = dropped_path(c.text.data(), static_cast<int>(c.text.size()), path, sizeof path);
    if (c.path.empty() || c.text.size() > 399) {
      EXPECT_EQ(ok, 0) << c.text;
      EXPECT_STREQ(path, "unchanged");
    } else {
      EXPECT_EQ(ok, 1) << c.text;
      EXPECT_EQ(std::string(path), c.path);
    }
  }
  char small[8];
  EXPECT_EQ(dropped_path("/too/long/for/it", 16, small, sizeof small), 0);
}

TEST_F(Mouse, ADroppedNameIsOpened) {
  const char* path = "/tmp/dax drop test.txt";
  FILE* f = fopen(path, "w");
  ASSERT_NE(f, nullptr);
  fputs("dropped\n", f);
  fclose(f);
  std::string text = "file:///tmp/dax%20drop%20test.txt\r\nfile:///tmp/second\r\n";
  Fl::e_text = text.data();
  Fl::e_length = static_cast<int>(text.size());
  Fl::e_clipboard_type = Fl::clipboard_plain_text;
  EXPECT_EQ(box.handle(FL_PASTE), 1);
  EXPECT_STREQ(openfilename, path);
  EXPECT_EQ(bin_size, 8u);
  unlink(path);
  // While an open runs the shown file keeps its name.
  strcpy(openfilename, "/shown.png");
  busy = 1;
  box.handle(FL_PASTE);
  busy = 0;
  EXPECT_STREQ(openfilename, "/shown.png");
  Fl::e_text = nullptr;
  Fl::e_length = 0;
}

// ---- Small readout helpers --------------------------------------------------------------------

TEST(Readouts, DigitGroups) {
  char out[32];
  struct Case {
    unsigned long long v;
    char sep;
    const char* text;
  } cases[] = {{0, ' ', "0"},          {999, ' ', "999"},       {1000, ' ', "1 000"},
               {12345, ' ', "12 345"}, {12345, '\'', "12'345"}, {1234567, '\'', "1'234'567"}};
  for (const Case& c : cases) {
    group_digits(c.v, c.sep, out);
    EXPECT_STREQ(out, c.text);
  }
}

int probe_hit_x = 0, probe_hit_y = 0, probe_calls = 0;
int one_id_at(int x, int y) {
  probe_calls++;
  EXPECT_GE(x, 0);
  EXPECT_GE(y, 0);
  EXPECT_LT(x, 20);
  EXPECT_LT(y, 20);
  return x == probe_hit_x && y == probe_hit_y ? -7 : 0;
}

TEST(Readouts, EntityProbeOrder) {
  probe_hit_x = 11, probe_hit_y = 10;
  probe_calls = 0;
  EXPECT_EQ(probe_entity_id(10, 10, 20, 20, one_id_at), -7);
  EXPECT_EQ(probe_calls, 2);  // (0,0), then (1,0)
  probe_hit_x = 4, probe_hit_y = 10;
  probe_calls = 0;
  EXPECT_EQ(probe_entity_id(10, 10, 20, 20, one_id_at), -7);  // (-6, 0), the last but one
  EXPECT_EQ(probe_calls, 43);
  probe_hit_x = 4, probe_hit_y = 6;
  probe_calls = 0;
  EXPECT_EQ(probe_entity_id(10, 10, 20, 20, one_id_at), 0);  // (-6, -4) is not probed
  EXPECT_EQ(probe_calls, 45);
  probe_hit_x = 19, probe_hit_y = 19;
  probe_calls = 0;
  EXPECT_EQ(probe_entity_id(0, 0, 20, 20, one_id_at), 0);  // probes outside are skipped
  EXPECT_EQ(probe_calls, 18);  // the 18 offsets with both parts at least 0
}

TEST(Readouts, EntityTexts) {
  EntityReadout e{};
  e.src_line = 12, e.layer = "walls", e.colour = 3;
  e.x1 = 1, e.y1 = 2, e.x2 = 3, e.y2 = 4, e.radius = 5, e.angle1 = 0.5, e.angle2 = 1.5;
  e.bulge = 0.25, e.prev_bulge = -0.5;
  struct Case {
    int kind;
    bool first;
    const char* tail;
  } cases[] = {
      {1, false, "(line) 1.000 / 2.000 .. 3.000 / 4.000  bulge 0.25"},
      {1, true, "(line)  1.000 / 2.000 .. 3.000 / 4.000"},
      {0, false, "(arc) ctr 1.000 / 2.000  rad 5.000  ang: 0.50 .. 1.50)"},
      {2, false,
       "(ellipse) ctr 1.000 / 2.000  major end 3.000 / 4.000  ratio 5.000  ang  28deg ..  85deg"},
      {5, false, "(vertex) (1.000 / 2.000 .. 3.000 / 4.000)  bulge -0.50"},
      {11, false, "(circle) ctr 1.000 / 2.000  rad 5.000)"},
      {15, false, "other"},
  };
  char out[300];
  for (const Case& c : cases) {
    e.kind = c.kind, e.first = c.first;
    entity_status(e, out, sizeof out);
    EXPECT_EQ(std::string(out), std::string("L12: [walls] col3 ") + c.tail);
  }
  e.kind = 1, e.first = false, e.bulge = 0.00005, e.layer = "";
  entity_status(e, out, sizeof out);
  EXPECT_STREQ(out, "L12: [*] col3 (line) 1.000 / 2.000 .. 3.000 / 4.000");
}

// ---- Page keys after an image command -----------------------------------------------------------

// A GIF's pages stepped to with the page keys after image commands replaced or changed its
// picture: each page shows what the page opened directly shows, and the picture lies within its
// block. The frames cover their screens, so a page is its frame whatever was shown before it.
// Each case runs in a child of its own; the small pictures' blocks are on the heap, where the
// address sanitizer sees a write past a block.
TEST(PageKeysAfterEdits, EachPageIsThePageOpenedDirectly) {
  const std::string down5 = "Tools/Transform/Downscale/ / 5",
                    up3 = "Tools/Transform/Upscale/ x 3 (bicubic)";
  const bool D = true, U = false;  // Page Down, Page Up
  const struct Case {
    const char* file;
    std::vector<std::string> edits;
    std::vector<bool> keys;
    int page;  // the page the keys end on, from 1
  } cases[] = {
      {"small_anim_60x100.gif", {down5, up3}, {D}, 2},
      {"small_anim_60x100.gif", {down5, up3}, {U}, 3},
      {"small_anim_60x100.gif", {down5, up3}, {D, D, D}, 1},
      {"small_anim_60x100.gif", {down5}, {D, U}, 1},
      {"small_anim_60x100.gif", {"Tools/Transform/Upscale/ x 2 (double)"}, {D}, 2},
      {"small_anim_60x100.gif", {"Tools/Transform/Rotate/Left (90)"}, {D}, 2},
      {"small_anim_60x100.gif", {"Tools/Transform/Border/Add Border"}, {D, U}, 1},
      {"small_anim_60x100.gif", {"Tools/Transform/Crop (viewing area)/Image data"}, {D}, 2},
      {"small_anim_60x100.gif", {"Tools/Color/Invert"}, {D}, 2},
      {"anim_1000x900.gif", {down5, up3}, {D}, 2},
      {"anim_1000x900.gif", {down5, up3}, {D, U}, 1},
  };
  for (const Case& c : cases) {
    std::string keys;
    for (bool k : c.keys) keys += k ? "D" : "U";
    SCOPED_TRACE(std::string(c.file) + " after " + std::to_string(c.edits.size()) +
                 " commands, keys " + keys);
    GuardedOpen direct;
    direct.path = std::string(DAX_CORPUS) + "/gif/" + c.file;
    direct.page = c.page;
    const GuardedOutcome want = open_guarded(direct);
    ASSERT_EQ(want.status, 0) << want.console;
    ASSERT_NE(want.image_hash, 0u);
    GuardedOpen job = direct;
    job.page = 0;
    job.then = [&c] {
      for (const std::string& e : c.edits)
        if (run_menu_path(e.c_str()) != 0) printf("\n#no command %s\n", e.c_str());
      printf("\n#edited %d x %d\n", image_xres, image_yres);
      for (bool down : c.keys) handle_key_down(down ? FL_Page_Down : FL_Page_Up);
      printf("\n#page %d\n", current_subimage + 1);
    };
    const GuardedOutcome got = open_guarded(job);
    ASSERT_EQ(got.status, 0) << got.console;
    EXPECT_EQ(got.console.find("#no command"), std::string::npos) << got.console;
    EXPECT_NE(got.console.find("#page " + std::to_string(c.page) + "\n"), std::string::npos)
        << got.console;
    EXPECT_EQ(got.w, want.w);
    EXPECT_EQ(got.h, want.h);
    // 0 when the picture does not lie within its block.
    EXPECT_EQ(got.image_hash, want.image_hash) << got.console;
  }
}

}  // namespace
}  // namespace dax
