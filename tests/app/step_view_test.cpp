// What the 3-D view carries from one file to the next. A drawing's flat view (DXF, SVG, g-code,
// PostScript) is its own: a mesh, cloud or molecule stepped into from one with Next shows the
// frame it shows when it is the first file opened. An STL keeps the perspective the user chose
// through a change of view in the chooser, and the next STL starts afresh. Every case runs in a
// child process of its own: the first open and the step start from the same state (under ctest,
// a fresh one).
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "app/folder.h"
#include "app/view_change.h"
#include "core/content.h"
#include "core/display.h"
#include "core/image.h"
#include "core/openfile.h"
#include "render3d/camera.h"
#include "render3d/render3d.h"
#include "support/guarded_open.h"
#include "support/scratch.h"
#include "support/tools.h"

namespace dax {
namespace {

constexpr int kViewW = 200, kViewH = 150;

// A box of 10 x 6 x 3 units off the origin as a binary STL: twelve facets.
std::string box_stl() {
  const float lo[3] = {2, -1, 4}, hi[3] = {12, 5, 7};
  auto corner = [&](int k, float* p) {
    for (int a = 0; a < 3; a++) p[a] = (k >> a & 1) ? hi[a] : lo[a];
  };
  // Two triangles for each side, by corner numbers (bit a set: the high end on axis a).
  const int faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                            {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
  std::string s(80, ' ');
  s.replace(0, 9, "box mesh ");
  const uint32_t n = 12;
  s.append(reinterpret_cast<const char*>(&n), 4);
  for (const auto& f : faces) {
    float v[12] = {0, 0, 0};
    for (int k = 0; k < 3; k++) corner(f[k], v + 3 + 3 * k);
    s.append(reinterpret_cast<const char*>(v), sizeof v);
    s.append(2, '\0');
  }
  return s;
}

struct Fixture {
  const char* name;
  std::string bytes;  // or the test data file it copies
  const char* data;
  int kind;  // the content kind a drawing shows
};

std::string data_file(const char* rel) {
  return tools::slurp(std::string(DAX_CORPUS) + "/" + rel);
}

std::string bytes_of(const Fixture& f) {
  return f.data ? data_file(f.data) : f.bytes;
}

// The drawings stepped out of.
std::vector<Fixture> drawings() {
  const char* dxf =
      "0\nSECTION\n2\nENTITIES\n"
      "0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n40\n21\n25\n31\n0\n"
      "0\nCIRCLE\n8\n0\n10\n20\n20\n10\n30\n0\n40\n8\n"
      "0\nENDSEC\n0\nEOF\n";
  return {{"a-drawing.dxf", dxf, nullptr, kind_dxf},
          {"a-drawing.svg", "", "svg/f3d.svg", kind_svg},
          {"a-program.nc", "G0 X0 Y0\nG1 X40 Y0\nG1 X40 Y25\nG2 X20 Y25 I-10 J0\nM30\n", nullptr,
           kind_nc},
          {"a-page.ps", "%!PS\n0 0 1 setrgbcolor 100 100 200 150 rectfill showpage\n", nullptr,
           kind_ps}};
}

// The 3-D files stepped into.
std::vector<Fixture> models() {
  return {{"b-box.stl", box_stl(), nullptr, 0},
          {"b-box.obj", "", "obj/assimp_box.obj", 0},
          {"b-cube.ply", "", "ply/assimp_cube.ply", 0},
          {"b-cloud.pts", "", "pts/pdal_test.pts", 0},
          {"b-molecule.pdb", "", "molecule/pymol_tiny.pdb", 0}};
}

// Opens path in a child of its own: before runs before the open, then after it.
GuardedOutcome open_job(const std::string& path, std::function<void()> then = nullptr,
                        std::function<void()> before = nullptr) {
  GuardedOpen job;
  job.path = path;
  job.before_open = std::move(before);
  job.view_w = kViewW, job.view_h = kViewH;
  job.then = std::move(then);
  return open_guarded(job);
}

// Steps to the folder's other file: Next, or Previous when the folder's order puts it before the
// open one. What was shown before the step goes to the console ("#from kind error-screen").
void step_out() {
  printf("\n#from %d %d\n", content, display_error);
  const std::string was = openfilename;
  cb_next(nullptr, nullptr);
  if (was == openfilename) cb_prev(nullptr, nullptr);
}

TEST(StepView, AModelSteppedIntoFromADrawingShowsItsFirstOpenFrame) {
  for (const Fixture& model : models()) {
    ScratchDir alone;
    const GuardedOutcome first = open_job(alone.file(model.name, bytes_of(model)));
    ASSERT_EQ(first.status, 0) << model.name;
    ASSERT_EQ(first.error_screen, 0) << model.name;
    ASSERT_NE(first.view_hash, 0u) << model.name;
    for (const Fixture& drawing : drawings()) {
      ScratchDir folder;
      const std::string from = folder.file(drawing.name, bytes_of(drawing));
      folder.file(model.name, bytes_of(model));
      const GuardedOutcome step = open_job(from, step_out);
      ASSERT_EQ(step.status, 0) << drawing.name << " -> " << model.name;
      const std::string shown = "\n#from " + std::to_string(drawing.kind) + " 0\n";
      EXPECT_NE(step.console.find(shown), std::string::npos) << drawing.name << step.console;
      EXPECT_EQ(step.error_screen, 0) << drawing.name << " -> " << model.name;
      EXPECT_EQ(step.kind, first.kind) << drawing.name << " -> " << model.name;
      EXPECT_EQ(step.view_hash, first.view_hash) << drawing.name << " -> " << model.name;
    }
  }
}

unsigned long long view_hash() {
  unsigned long long h = 14695981039346656037ull;
  for (size_t i = 0; i < static_cast<size_t>(width) * height * 3; i++)
    h = (h ^ uimage[i]) * 1099511628211ull;
  return h;
}

// Picks the chooser's entry of that label as the user does.
void pick(const char* label) {
  for (int e = 0; choices[e].label(); e++) {
    if (strcmp(label, choices[e].label()) != 0) continue;
    choice_set(e);
    cb_choice(nullptr, nullptr);
    return;
  }
  printf("\n#no view %s\n", label);
}

// A drawing opened in the hex view is not drawn, but entering its kind turns the 3-D view to the
// plot all the same: that too stays with the drawing, also when the model is then read again for
// a view chosen in the chooser.
TEST(StepView, AModelSteppedIntoFromADrawingShownAsBytesShowsItsFirstOpenFrame) {
  const std::vector<Fixture> from = drawings(), to = models();
  for (const Fixture* model : {&to[0], &to[1]}) {
    ScratchDir alone;
    const GuardedOutcome first =
        open_job(alone.file(model->name, bytes_of(*model)), [] { pick("auto"); });
    ASSERT_EQ(first.status, 0) << model->name;
    for (const Fixture* drawing : {&from[0], &from[1]}) {
      ScratchDir folder;
      const std::string path = folder.file(drawing->name, bytes_of(*drawing));
      folder.file(model->name, bytes_of(*model));
      const GuardedOutcome step = open_job(
          path,
          [] {
            step_out();
            pick("auto");
          },
          [] { choice_set(1); });  // the empty kind's hex entry
      ASSERT_EQ(step.status, 0) << drawing->name << " -> " << model->name;
      EXPECT_EQ(step.kind, first.kind) << drawing->name << " -> " << model->name;
      EXPECT_EQ(step.view_hash, first.view_hash) << drawing->name << " -> " << model->name;
    }
  }
}

// STL files open in the auto view, whichever view an earlier test left remembered.
void stl_auto_view() {
  choice_stl = static_cast<int>(strchr(views_stl, 'A') - views_stl);
}

TEST(StepView, AnStlKeepsItsPerspectiveThroughAViewChangeAndTheNextStlStartsAfresh) {
  ScratchDir alone;
  const GuardedOutcome first =
      open_job(alone.file("b-second.stl", box_stl()), nullptr, stl_auto_view);
  ASSERT_EQ(first.status, 0);

  ScratchDir folder;
  const std::string a = folder.file("a-first.stl", box_stl());  // Next goes to b-second.stl
  folder.file("b-second.stl", box_stl());
  const GuardedOutcome o = open_job(
      a,
      [] {
        set_persp(persp_high_mode);
        const unsigned long long high = view_hash();
        const float magn = magn_user, cam = camera_pos;
        const int dx = dispX, dy = dispY;
        pick("edge");
        const unsigned long long edge = view_hash();
        pick("auto");
        printf("\n#chooser %d %d %d %d %d %d %d\n", persp_menu, persp_high, have_persp,
               view_hash() == high, edge != high,
               magn == magn_user && cam == camera_pos && dx == dispX && dy == dispY,
               is_content_stl());
        cb_next(nullptr, nullptr);
        printf("\n#open %s\n", strrchr(openfilename, '/'));
      },
      stl_auto_view);
  ASSERT_EQ(o.status, 0);
  EXPECT_NE(o.console.find("\n#chooser 3 1 1 1 1 1 1\n"), std::string::npos)
      << "perspective, high, projection, same frame, edge drawn, camera kept, STL:" << o.console;
  // The next STL shows the medium perspective of a first open.
  EXPECT_NE(o.console.find("\n#open /b-second.stl\n"), std::string::npos) << o.console;
  EXPECT_EQ(o.view_hash, first.view_hash);
}

}  // namespace
}  // namespace dax
