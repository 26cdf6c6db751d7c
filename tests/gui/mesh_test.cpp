#include <gtest/gtest.h>  // before FLTK: its X11 headers define None

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Menu_Bar.H>
#include <math.h>
#include <png.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "app/file_cmds.h"
#include "app/input.h"
#include "app/layout.h"
#include "app/main_window.h"
#include "app/menus.h"
#include "app/open.h"
#include "app/zoom_cmds.h"
#include "core/content.h"
#include "core/display.h"
#include "core/image.h"
#include "core/status.h"
#include "core/util.h"
#include "gui_support.h"
#include "render3d/camera.h"
#include "render3d/raster_dispatch.h"
#include "render3d/render3d.h"
#include "render3d/scene.h"
#include "support/scratch.h"
#include "support/tools.h"

namespace dax {
namespace {

using Tri = std::array<std::array<float, 3>, 3>;

// A sphere of radius r around c: an octahedron whose faces are split `levels` times, the new
// corners pushed out onto the sphere. Faces run counter-clockwise seen from outside.
std::vector<Tri> icosphere(float r, const std::array<float, 3>& c, int levels) {
  auto unit = [](std::array<float, 3> v) {
    float l = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return std::array<float, 3>{v[0] / l, v[1] / l, v[2] / l};
  };
  auto mid = [&](const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return unit({a[0] + b[0], a[1] + b[1], a[2] + b[2]});
  };
  const std::array<float, 3> v[6] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                     {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
  const int f[8][3] = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4},
                       {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
  std::vector<Tri> t;
  for (auto& k : f) t.push_back({v[k[0]], v[k[1]], v[k[2]]});
  for (int l = 0; l < levels; l++) {
    std::vector<Tri> n;
    for (const Tri& a : t) {
      auto ab = mid(a[0], a[1]), bc = mid(a[1], a[2]), ca = mid(a[2], a[0]);
      n.push_back({a[0], ab, ca});
      n.push_back({ab, a[1], bc});
      n.push_back({ca, bc, a[2]});
      n.push_back({ab, bc, ca});
    }
    t.swap(n);
  }
  for (Tri& a : t)
    for (auto& p : a)
      for (int k = 0; k < 3; k++) p[k] = p[k] * r + c[k];
  return t;
}

void put_f32(std::string* s, float v) {
  char b[4];
  memcpy(b, &v, 4);
  s->append(b, 4);
}

std::string binary_stl(const std::vector<Tri>& tris) {
  std::string s(80, ' ');
  s.replace(0, 11, "binary mesh");
  uint32_t n = static_cast<uint32_t>(tris.size());
  s.append(reinterpret_cast<const char*>(&n), 4);
  for (const Tri& t : tris) {
    for (int k = 0; k < 3; k++) put_f32(&s, 0);
    for (const auto& p : t)
      for (float v : p) put_f32(&s, v);
    s.append(2, '\0');
  }
  return s;
}

std::string ascii_stl(const std::vector<Tri>& tris) {
  std::string s = "solid ball\n";
  char line[160];
  for (const Tri& t : tris) {
    s += "  facet normal 0 0 0\n    outer loop\n";
    for (const auto& p : t) {
      snprintf(line, sizeof line, "      vertex %.6f %.6f %.6f\n", p[0], p[1], p[2]);
      s += line;
    }
    s += "    endloop\n  endfacet\n";
  }
  return s + "endsolid ball\n";
}

std::string write_file(const std::string& name, const std::string& bytes) {
  std::string path = "/tmp/dax-mesh-gui-" + std::to_string(getpid()) + "-" + name;
  FILE* f = fopen(path.c_str(), "wb");
  EXPECT_NE(f, nullptr);
  if (f) {
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  return path;
}

// The view's picture as 8-bit RGB values.
std::array<int, 3> img_px(int x, int y) {
  const float* p = img_content + array4(width, y, x);
  return {static_cast<int>(p[0] * 255), static_cast<int>(p[1] * 255), static_cast<int>(p[2] * 255)};
}

// What the drawn scene covers: pixels that differ from the background at the top-left corner.
struct Coverage {
  int count = 0;
  double cx = 0, cy = 0;  // centroid
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};
Coverage coverage(int xa, int xb) {
  Coverage c;
  auto back = img_px(xa + 1, 1);
  for (int y = 0; y < height; y++)
    for (int x = xa; x < xb; x++) {
      auto p = img_px(x, y);
      if (abs(p[0] - back[0]) + abs(p[1] - back[1]) + abs(p[2] - back[2]) <= 6) continue;
      c.count++;
      c.cx += x, c.cy += y;
      if (x < c.x0) c.x0 = x;
      if (x > c.x1) c.x1 = x;
      if (y < c.y0) c.y0 = y;
      if (y > c.y1) c.y1 = y;
    }
  if (c.count) c.cx /= c.count, c.cy /= c.count;
  return c;
}

std::vector<float> picture() {
  return std::vector<float>(img_content, img_content + 4 * static_cast<int64_t>(width) * height);
}

bool same_quaternion(const float* a, const float* b) {
  float d = 0, e = 0;  // q and -q are the same turn
  for (int i = 0; i < 4; i++) d += fabsf(a[i] - b[i]), e += fabsf(a[i] + b[i]);
  return d < 1e-4f || e < 1e-4f;
}

// The quaternion a preset view sets, without disturbing the camera.
std::array<float, 4> preset(void (*view)()) {
  float keep[4], m[4][4];
  memcpy(keep, Quaternion, sizeof keep);
  memcpy(m, RotMat, sizeof m);
  view();
  std::array<float, 4> q = {Quaternion[0], Quaternion[1], Quaternion[2], Quaternion[3]};
  memcpy(Quaternion, keep, sizeof keep);
  memcpy(RotMat, m, sizeof m);
  return q;
}

// Picks the item labelled label in the menu bar's table as a click would.
void pick_menu(const char* label) {
  int i = find_menu_item(label);
  ASSERT_GE(i, 0) << label;
  menubar->picked(&menutable[i]);
}

struct MeshGui : ::testing::Test {
  std::vector<std::string> files;
  void SetUp() override { start_viewer_once(); }
  void TearDown() override {
    Fl::e_state = 0;
    mouse_choice->value(0);
    mouse_cb(mouse_choice, nullptr);
    for (const auto& f : files) unlink(f.c_str());
  }
  void open(const std::string& path) {
    snprintf(openfilename, kPathMax, "%s", path.c_str());
    do_open(1, -1, 1);
    settle();
  }
  std::string make(const std::string& name, const std::string& bytes) {
    files.push_back(write_file(name, bytes));
    return files.back();
  }
  // A mouse event at view point (vx, vy).
  int mouse(int event, int vx, int vy, int button = FL_LEFT_MOUSE, int state = 0) {
    Fl::e_x = p_image_box->x() + vx;
    Fl::e_y = p_image_box->y() + vy;
    Fl::e_keysym = FL_Button + button;
    Fl::e_state = state;
    return p_image_box->handle(event);
  }
  void drag(int button, int state, int dx, int dy) {
    mouse(FL_PUSH, width / 2, height / 2, button, state);
    for (int i = 1; i <= 4; i++)
      mouse(FL_DRAG, width / 2 + dx * i / 4, height / 2 + dy * i / 4, button, state);
    mouse(FL_RELEASE, width / 2 + dx, height / 2 + dy, button, state);
    Fl::e_state = 0;
  }
  // A key press without modifiers as the window gets it (menu shortcuts included).
  void key_shortcut(char c) {
    static char text[2];
    text[0] = c;
    Fl::e_keysym = c;
    Fl::e_text = text;
    Fl::e_length = 1;
    Fl::e_state = 0;
    Fl::handle(FL_KEYDOWN, window);
    Fl::e_text = nullptr;
    Fl::e_length = 0;
  }
  // The screen shows the view: the image area's pixels equal uimage.
  void expect_screen_shows_the_view() {
    settle();
    auto px = read_window(p_image_box->x(), p_image_box->y(), width, height);
    ASSERT_EQ(px.size(), static_cast<size_t>(width) * height * 3);
    EXPECT_EQ(memcmp(px.data(), uimage, px.size()), 0);
  }
};

TEST_F(MeshGui, BinaryAndAsciiFilesOpenLitWithTheFirstCamera) {
  auto tris = icosphere(10, {5, -3, 2}, 3);
  std::string bin = make("ball.stl", binary_stl(tris));
  std::string asc = make("ball-ascii.stl", ascii_stl(tris));
  auto view3 = preset(trackball_view3);
  for (const std::string& path : {bin, asc}) {
    open(path);
    ASSERT_TRUE(is_content_stl()) << path;
    EXPECT_TRUE(gui_messages().empty());
    EXPECT_EQ(n_atoms, 3 * static_cast<int>(tris.size()));
    EXPECT_STREQ(window->label(), path.c_str());
    // The 3-D menus: every item of the table, in order.
    for (size_t i = 0; i < sizeof menutable_3d / sizeof menutable_3d[0]; i++) {
      const char* a = menutable[i].label();
      const char* b = menutable_3d[i].label();
      EXPECT_TRUE((!a && !b) || (a && b && strcmp(a, b) == 0)) << i;
    }
    // The first-time camera: the start view, medium perspective, no stereo, one light.
    EXPECT_TRUE(same_quaternion(Quaternion, view3.data()));
    EXPECT_EQ(have_persp, 1);
    EXPECT_EQ(persp_plain, 0);
    EXPECT_FLOAT_EQ(AUTO_PERSP, 1.9f);
    EXPECT_EQ(stereo_mode, 0);
    EXPECT_EQ(more_lights, 0);
    // Lit: the ball fills the middle of the view, its faces in many shades, none of them the
    // background's.
    Coverage c = coverage(0, width);
    EXPECT_NEAR(c.cx, width / 2.0, width / 20.0);
    EXPECT_NEAR(c.cy, height / 2.0, height / 20.0);
    EXPECT_GT(c.y1 - c.y0, height / 2);
    EXPECT_LT(c.y1 - c.y0, height);
    int lo = 1 << 30, hi = -1;
    for (int y = c.y0; y <= c.y1; y += 3)
      for (int x = c.x0; x <= c.x1; x += 3) {
        auto p = img_px(x, y);
        int l = p[0] + p[1] + p[2];
        if (get_obj_clip_int(2 * x, 2 * (height - 1 - y), 0) == 0) continue;
        lo = l < lo ? l : lo, hi = l > hi ? l : hi;
      }
    EXPECT_GT(hi - lo, 60) << "faces differ in brightness";
    expect_screen_shows_the_view();
  }
}

TEST_F(MeshGui, TheMouseTurnsPansAndZoomsTheScene) {
  open(make("ball.stl", binary_stl(icosphere(10, {0, 0, 0}, 3))));
  ASSERT_TRUE(is_content_stl());
  // Left drag: the scene turns.
  float q0[4];
  memcpy(q0, Quaternion, sizeof q0);
  auto before = picture();
  float rx = rot_x, rz = rot_z;
  drag(FL_LEFT_MOUSE, 0, 60, 20);
  EXPECT_FALSE(same_quaternion(Quaternion, q0));
  EXPECT_FLOAT_EQ(rot_z, rz - 0.15f * 60);
  EXPECT_FLOAT_EQ(rot_x, rx + 0.15f * 20);
  EXPECT_NE(picture(), before);
  expect_screen_shows_the_view();
  // Right drag and Ctrl with the left button: the scene moves with the mouse.
  int x0 = dispX, y0 = dispY;
  drag(FL_RIGHT_MOUSE, 0, 40, -40);
  EXPECT_EQ(dispX, x0 + 80);  // (delta / 2) * 4 half pixels for each event of 10 pixels
  EXPECT_EQ(dispY, y0 + 80);
  Coverage c = coverage(0, width);
  drag(FL_LEFT_MOUSE, FL_CTRL, -40, 40);
  EXPECT_EQ(dispX, x0);
  EXPECT_EQ(dispY, y0);
  EXPECT_NEAR(coverage(0, width).cx, c.cx - 40, 2.0);
  // Shift with the right button rolls; Shift with the left moves the clip plane.
  rz = rot_z;
  drag(FL_RIGHT_MOUSE, FL_SHIFT, 40, 0);
  EXPECT_NEAR(rot_z, rz + 2.0f, 1e-3);
  float clip = ClipDist;
  drag(FL_LEFT_MOUSE, FL_SHIFT, 0, -20);
  EXPECT_NEAR(ClipDist, clip + 20 * 0.09f, 1e-3);
  char want[64];
  snprintf(want, sizeof want, "clipping plane at %.1f", ClipDist + camera_pos);
  EXPECT_EQ(status_text(), want);
  ClipDist = clip;
  // The wheel and the middle button zoom by 1.05 a step.
  float m = magn_user;
  int n = coverage(0, width).count;
  Fl::e_dy = -1;
  mouse(FL_MOUSEWHEEL, width / 2, height / 2);
  EXPECT_FLOAT_EQ(magn_user, m * 1.05f);
  EXPECT_GT(coverage(0, width).count, n);
  Fl::e_dy = 1;
  mouse(FL_MOUSEWHEEL, width / 2, height / 2);
  EXPECT_NEAR(magn_user, m, 1e-5);
  drag(FL_MIDDLE_MOUSE, 0, 0, -20);  // up: four steps in
  EXPECT_NEAR(magn_user, m * powf(1.05f, 4), 1e-4);
  expect_screen_shows_the_view();
}

TEST_F(MeshGui, KeysPresetViewsAndFitting) {
  show_3d_coords = 0;  // the axis cross in the corner would count as part of the ball
  open(make("ball.stl", binary_stl(icosphere(10, {0, 0, 0}, 3))));
  ASSERT_TRUE(is_content_stl());
  // The arrow keys turn the scene by 5 degrees a press; the opposite key turns it back.
  float q0[4];
  memcpy(q0, Quaternion, sizeof q0);
  auto before = picture();
  const int keys[][2] = {{FL_Left, FL_Right}, {FL_Up, FL_Down}, {'h', 'l'}, {'j', 'k'}};
  for (const auto& k : keys) {
    EXPECT_EQ(handle_key_down(k[0]), 1);
    EXPECT_FALSE(same_quaternion(Quaternion, q0)) << k[0];
    EXPECT_NE(picture(), before) << k[0];
    EXPECT_EQ(handle_key_down(k[1]), 1);
    EXPECT_TRUE(same_quaternion(Quaternion, q0)) << k[0];
  }
  // The same keys as the window gets them.
  Fl::e_keysym = FL_Left;
  EXPECT_EQ(Fl::handle(FL_KEYDOWN, window), 1);
  EXPECT_FALSE(same_quaternion(Quaternion, q0));
  Fl::e_keysym = FL_Right;
  Fl::handle(FL_KEYDOWN, window);
  EXPECT_TRUE(same_quaternion(Quaternion, q0));
  // The menus' shortcuts: "In" (+) and "Out" (-) zoom; Auto (a): the start view, fitted and
  // centred.
  float m = magn_user;
  key_shortcut('+');
  EXPECT_FLOAT_EQ(magn_user, m * 1.05f);
  key_shortcut('-');
  EXPECT_NEAR(magn_user, m, 1e-5);
  dispX = 300, dispY = -200;
  magn_user *= 3;
  key_shortcut('a');
  auto view3 = preset(trackball_view3), view2 = preset(trackball_view2);
  EXPECT_TRUE(same_quaternion(Quaternion, view3.data()));
  EXPECT_FLOAT_EQ(rot_z, -37.5f);
  Coverage c = coverage(0, width);
  EXPECT_NEAR(c.cx, width / 2.0, 3);
  EXPECT_NEAR(c.cy, height / 2.0, 3);
  EXPECT_NEAR(c.y1 - c.y0, height / 1.2, 0.02 * height);  // the fit fills 5/6 of the height
  dispX = 300;
  cb_zoom_1_1(nullptr, nullptr);  // the side bar's 1:1 button
  EXPECT_TRUE(same_quaternion(Quaternion, view2.data()));
  EXPECT_FLOAT_EQ(rot_x, 90.0f);
  c = coverage(0, width);
  EXPECT_NEAR(c.cx, width / 2.0, 3);
  EXPECT_NEAR(c.cy, height / 2.0, 3);
  expect_screen_shows_the_view();
  show_3d_coords = 1;
}

TEST_F(MeshGui, PerspectiveAndStereoFromTheMenus) {
  open(make("ball.stl", binary_stl(icosphere(10, {0, 0, 0}, 3))));
  ASSERT_TRUE(is_content_stl());
  struct Case {
    const char* label;
    int have, plain, coords;
    float factor;  // AUTO_PERSP, 0 when it stays
  } cases[] = {{"high", 1, 0, 0, 1.52f}, {"low", 1, 0, 0, 5.7f}, {"off", 0, 0, 0, 0},
               {"xy", 0, 1, 0, 0},       {"Plot", 0, 1, 1, 0},   {"med", 1, 0, 0, 1.9f}};
  std::vector<std::vector<float>> shown;
  for (const Case& k : cases) {
    pick_menu(k.label);
    EXPECT_EQ(have_persp, k.have) << k.label;
    EXPECT_EQ(persp_plain, k.plain) << k.label;
    EXPECT_EQ(have_coords, k.coords) << k.label;
    if (k.factor > 0) {
      EXPECT_FLOAT_EQ(AUTO_PERSP, k.factor) << k.label;
    }
    if (k.plain) {
      EXPECT_FLOAT_EQ(rot_x, 90.0f);
    }
    // "Plot" is the flat view of "xy" with the plot's ticks, which are drawn by a later part.
    if (strcmp(k.label, "Plot") != 0) {
      for (const auto& s : shown) EXPECT_NE(picture(), s) << k.label;
    }
    shown.push_back(picture());
    EXPECT_GT(coverage(0, width).count, 1000) << k.label;
  }
  expect_screen_shows_the_view();
  // Each user data of the perspective command.
  for (int d : {3, 2, 1, 0, 9, 8, 2}) {
    cb_persp(nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(d)));
    EXPECT_EQ(persp_menu, d);
  }
  // Stereo: two half-width views side by side, the scene in each half. The eyes keep the
  // magnification of the whole view: smaller, the ball fits in a half.
  for (int i = 0; i < 5; i++) cb_zoom_out(nullptr, nullptr);
  struct Stereo {
    const char* label;
    int data, mode;
  } modes[] = {{"cross", 1, 7}, {"parallel", 2, 3}, {"no", 0, 0}};
  for (const Stereo& s : modes) {
    pick_menu(s.label);
    EXPECT_EQ(stereo_mode, s.mode);
    cb_stereo(nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(s.data)));
    EXPECT_EQ(stereo_mode, s.mode);
    if (s.mode) {
      Coverage l = coverage(0, width / 2), r = coverage(width / 2, width);
      EXPECT_NEAR(l.cx, width / 4.0, width / 40.0) << s.label;
      EXPECT_NEAR(r.cx, 3 * width / 4.0, width / 40.0) << s.label;
      EXPECT_LT(l.x1, width / 2 - 1);
      EXPECT_GT(r.x0, width / 2);
      EXPECT_NEAR(l.count, r.count, l.count / 10) << s.label;
    } else {
      EXPECT_NEAR(coverage(0, width).cx, width / 2.0, 3);
    }
    expect_screen_shows_the_view();
  }
}

TEST_F(MeshGui, HoverNamesTheTriangleAndPicksGiveItsId) {
  auto tris = icosphere(10, {0, 0, 0}, 5);  // 8192 triangles: numbers of five digits
  open(make("ball.stl", binary_stl(tris)));
  ASSERT_TRUE(is_content_stl());
  choice_set(static_cast<int>(strlen(views_current)) - 1);  // the auto view
  mouse_choice->value(1);
  mouse_cb(mouse_choice, nullptr);
  int checked = 0;
  for (int vx = width / 2 - 60; vx <= width / 2 + 60; vx += 15) {
    int vy = height / 2 + (vx - width / 2) / 3;
    int id = get_obj_clip_int(2 * vx, 2 * (height - 1 - vy), 0);
    ASSERT_GT(id, 0);
    ASSERT_EQ((id - 1) % 3, 0) << "a triangle's id is 3t + 1";
    int t = (id - 1) / 3;
    ASSERT_LT(t, static_cast<int>(tris.size()));
    EXPECT_EQ(get_obj_screen(2 * vx, 2 * (height - 1 - vy)), id);
    EXPECT_EQ(mouse(FL_MOVE, vx, vy), 1);
    char number[32];
    group_digits(static_cast<unsigned long long>(t) + 1, '\'', number);
    std::string text = status_text();
    std::string head = std::string("triangle ") + number + ":  x ";
    EXPECT_EQ(text.compare(0, head.size(), head), 0) << text;
    EXPECT_EQ(triangle_mark, t);
    checked += t + 1 >= 1000;
  }
  EXPECT_GT(checked, 0) << "no triangle number had its digits grouped";
  mouse(FL_MOVE, 2, 2);  // the background
  EXPECT_EQ(status_text(), "");
  EXPECT_EQ(triangle_mark, -1);
}

// The PNG dax-probe wrote: w x h RGBA, 16 bits a sample.
bool read_png16(const std::string& path, int* w, int* h, std::vector<uint16_t>* px) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  if (info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, f);
    png_read_info(png, info);
    if (png_get_bit_depth(png, info) == 16 &&
        png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB_ALPHA) {
      *w = static_cast<int>(png_get_image_width(png, info));
      *h = static_cast<int>(png_get_image_height(png, info));
      std::vector<png_byte> row(static_cast<size_t>(*w) * 8);
      px->resize(static_cast<size_t>(*w) * *h * 4);
      for (int y = 0; y < *h; y++) {
        png_read_row(png, row.data(), nullptr);
        for (int i = 0; i < *w * 4; i++)
          (*px)[static_cast<size_t>(y) * *w * 4 + i] =
              static_cast<uint16_t>(row[2 * i] << 8 | row[2 * i + 1]);
      }
      ok = true;
    }
  }
  png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  fclose(f);
  return ok;
}

// Samples of the stored image more than 1/65535 from what dax-probe, in a process of its own,
// stores for a first open of path at the view's size (written to png); -1 when that fails.
int64_t samples_off_first_open(const std::string& path, const std::string& png) {
  char cmd[8192];
  snprintf(cmd, sizeof cmd, "'%s' --view %dx%d --image '%s' '%s' > /dev/null", DAX_PROBE_EXE, width,
           height, png.c_str(), path.c_str());
  int w = 0, h = 0;
  std::vector<uint16_t> px;
  if (system(cmd) != 0 || !read_png16(png, &w, &h, &px) || w != width || h != height) return -1;
  int64_t off = 0;
  for (int64_t i = 0; i < static_cast<int64_t>(w) * h * 4; i++) {
    float v = img_content[i];
    int want = v > 0 ? (v < 1 ? static_cast<int>(lroundf(v * 65535)) : 65535) : 0;
    if (abs(want - px[static_cast<size_t>(i)]) > 1) off++;
  }
  return off;
}

TEST_F(MeshGui, ProbeRendersThePictureTheWindowShows) {
  std::string probe = DAX_PROBE_EXE;
  if (access(probe.c_str(), X_OK) != 0) GTEST_SKIP() << "no " << probe;
  // A view of 1280 x 800, then the file's first open in this process.
  window->resize(window->x(), window->y(), window->w() + 1280 - width, window->h() + 800 - height);
  settle();
  ASSERT_EQ(width, 1280);
  ASSERT_EQ(height, 800);
  expect_screen_shows_the_view();
  std::string path = make("ball.stl", binary_stl(icosphere(10, {5, -3, 2}, 4)));
  open(path);
  ASSERT_TRUE(is_content_stl());
  std::string png = path + ".png";
  files.push_back(png);
  EXPECT_EQ(samples_off_first_open(path, png), 0) << "samples differing by more than 1/65535";
}

// A box of 10 x 6 x 3 units off the origin, two triangles a side.
std::vector<Tri> box() {
  const float lo[3] = {2, -1, 4}, hi[3] = {12, 5, 7};
  auto corner = [&](int k) {
    std::array<float, 3> p;
    for (int a = 0; a < 3; a++) p[a] = (k >> a & 1) ? hi[a] : lo[a];
    return p;
  };
  const int faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                            {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
  std::vector<Tri> t;
  for (const auto& f : faces) t.push_back({corner(f[0]), corner(f[1]), corner(f[2])});
  return t;
}

// A mesh stepped into from a drawing with the tool bar's Next button shows the frame of its first
// open (dax-probe's, in a process of its own), not the drawing's flat top view with the plot
// perspective; the Perspective menu ticks "med" again. Like the first-camera test above, it
// counts on a viewer that has not been turned before (ctest runs each test in a process of its
// own).
TEST_F(MeshGui, AMeshSteppedIntoFromADrawingShowsItsFirstOpenFrame) {
  std::string probe = DAX_PROBE_EXE;
  if (access(probe.c_str(), X_OK) != 0) GTEST_SKIP() << "no " << probe;
  const std::string dxf =
      "0\nSECTION\n2\nENTITIES\n"
      "0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n40\n21\n25\n31\n0\n"
      "0\nCIRCLE\n8\n0\n10\n20\n20\n10\n30\n0\n40\n8\n"
      "0\nENDSEC\n0\nEOF\n";
  struct Case {
    const char* name;
    std::string bytes;
    int kind;
  } cases[] = {
      {"box.stl", binary_stl(box()), kind_stl},
      {"box.obj", tools::slurp(std::string(DAX_CORPUS) + "/obj/assimp_box.obj"), kind_obj}};
  for (const Case& c : cases) {
    ScratchDir dir;
    open(dir.file("a-plan.dxf", dxf));
    ASSERT_TRUE(is_content_dxf()) << c.name;
    EXPECT_EQ(persp_menu, persp_plot);
    const std::string model = dir.file(c.name, c.bytes);
    b_next->do_callback();
    settle();
    ASSERT_EQ(content, c.kind) << c.name;
    EXPECT_STREQ(window->label(), model.c_str());
    EXPECT_NE(menutable[find_menu_item("med")].value(), 0) << c.name;
    EXPECT_EQ(menutable[find_menu_item("Plot")].value(), 0) << c.name;
    EXPECT_EQ(samples_off_first_open(model, dir / "first.png"), 0)
        << c.name << ": samples differing from the first open by more than 1/65535";
    expect_screen_shows_the_view();
  }
}

}  // namespace
}  // namespace dax
