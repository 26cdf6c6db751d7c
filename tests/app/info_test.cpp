// The information window's lines per kind, the help text, the licensing text and the about box.
#include "app/info.h"

#include <FL/Enumerations.H>
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <functional>
#include <string>

#include "app/info_data.h"
#include "core/content.h"
#include "core/filebuf.h"
#include "core/openfile.h"
#include "core/settings.h"
#include "model_io/model_io.h"
#include "raster/jpeg.h"
#include "render3d/frame.h"
#include "render3d/scene.h"
#include "support/tools.h"

namespace dax {
namespace {

struct InfoTest : ::testing::Test {
  void SetUp() override {
    global_screen_dpi = 96;
    global_ctrlz_state = 0;
    bin_clear();
    set_content_empty(0);
    jpg_clear_metadata();
    n_atoms = 0;
  }
  void TearDown() override {
    bin_clear();
    set_content_empty(0);
    jpg_clear_metadata();
    global_ctrlz_state = 0;
    n_atoms = 0;
  }
  static void hold(const std::string& bytes) {
    ASSERT_EQ(bin_resize(bytes.size()), 0);
    if (!bytes.empty()) memcpy(bin_content, bytes.data(), bytes.size());
  }
};

TEST_F(InfoTest, LinesPerKind) {
  struct Case {
    const char* what;
    std::function<void()> enter;
    const char* lines;  // after the size and dpi lines
  };
  const Case cases[] = {
      {"nothing open", [] {}, ""},
      {"molecule",
       [] {
         set_content_pdb();
         n_atoms = 1234;
       },
       "\natoms: 1'234"},
      {"point cloud",
       [] {
         set_content_las();
         n_atoms = 2000000;
       },
       "\npoints: 2'000'000"},
      {"mesh: three points a triangle",
       [] {
         set_content_stl();
         n_atoms = 3 * 4321 + 2;
       },
       "\ntriangles: 4'321"},
      {"lens surface",
       [] {
         set_sdf();
         sdf_ncol = 9, sdf_nrow = 5, sdf_factor = 4, zmat_delta = 0.25;
       },
       "\nknots: 3 x 2 (h=1.00)"},
      // A factor of 0 would divide by zero; the grid counts as unrefined.
      {"lens surface without a factor",
       [] {
         set_sdf();
         sdf_ncol = 9, sdf_nrow = 5, sdf_factor = 0, zmat_delta = 0.5;
       },
       "\nknots: 9 x 5 (h=0.50)"},
      {"JPEG without an orientation tag",
       [] {
         set_content_jpeg(0);
         strcpy(jpg_manufacturer, "Maker");
         strcpy(jpg_latitude, "-33.8568");
         strcpy(jpg_longitude, "151.2153");
       },
       "\ntitle: \nmake: Maker\nmodel: \ndate file: \ndate original: \nsoftw: "
       "\ngps longitude: 151.2153\ngps latitude: -33.8568\norientation:"},
      {"JPEG with one",
       [] {
         set_content_jpeg(0);
         jpg_have_orientation = 1, jpg_orientation = 6;
       },
       "\ntitle: \nmake: \nmodel: \ndate file: \ndate original: \nsoftw: \ngps longitude: "
       "\ngps latitude: \norientation: 6"},
  };
  const int sdf_factor0 = sdf_factor;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    c.enter();
    EXPECT_EQ(info_text_lines(), std::string("binary size: 0\nscreen dpi: 96") + c.lines);
    EXPECT_EQ(info_has_jpeg_buttons(), content == kind_jpeg);
  }
  sdf_factor = sdf_factor0;
}

TEST_F(InfoTest, SizeNcLinesLoadingTimeAndDpi) {
  hold(std::string(1234567, 'x'));
  global_screen_dpi = 143.9f;
  EXPECT_EQ(info_text_lines(), "binary size: 1'234'567\nscreen dpi: 143");

  hold("G0 X1\nG1 Y2\nM30\n");
  set_content_nc();
  global_screen_dpi = 96;
  EXPECT_EQ(info_text_lines(), "binary size: 16\nnumber of lines: 3\nscreen dpi: 96");

  // The loading times show only while the frame rate is shown.
  global_ctrlz_state = 3;
  loading_time = 1.25, loading_time_only = 0.5;
  EXPECT_EQ(info_text_lines(),
            "binary size: 16\nnumber of lines: 3\nloading time: 1.250(0.500) sec\nscreen dpi: 96");
}

TEST_F(InfoTest, HexViewShowsNoKindLinesAndNoJpegButtons) {
  hold(std::string(100, 0));
  set_content_jpeg(0);
  jpg_have_orientation = 1;
  int hex = find_hex_menu();
  ASSERT_GE(hex, 0);
  choice_set(hex);
  EXPECT_EQ(info_text_lines(), "binary size: 100\nscreen dpi: 96");
  EXPECT_EQ(info_has_jpeg_buttons(), 0);
}

TEST(HelpText, FixedListOf1594Characters) {
  std::string t = help_text;
  EXPECT_EQ(t.size(), 1594u);
  EXPECT_EQ(t.rfind("Software for viewing graphics files, \n\nsupported raster image formats:\n\n"
                    "  bmp - windows bitmap family\n",
                    0),
            0u);
  EXPECT_NE(t.find("\n  xpm - X PixMap\n\nsupported 2d vector formats:\n\n  dxf - "),
            std::string::npos);
  EXPECT_NE(t.find("\n  nc  - numerical control (g-code)\n"), std::string::npos);
  const std::string last = "\n  xyz - molecular data file";
  EXPECT_EQ(t.substr(t.size() - last.size()), last);
}

TEST(BuildDate, ParsedFromTheCompilersDate) {
  struct Case {
    const char* date;
    int ok, yy, mm, dd;
  };
  const Case cases[] = {{"Dec 15 2026", 1, 26, 12, 15}, {"Jan  1 2030", 1, 30, 1, 1},
                        {"Sep 30 2009", 1, 9, 9, 30},   {"Foo 15 2026", 0, 0, 0, 0},
                        {"Dec 15 26", 0, 0, 0, 0},      {"", 0, 0, 0, 0}};
  for (const Case& c : cases) {
    int yy = 0, mm = 0, dd = 0;
    EXPECT_EQ(parse_build_date(c.date, &yy, &mm, &dd), c.ok) << c.date;
    EXPECT_EQ(yy * 10000 + mm * 100 + dd, c.yy * 10000 + c.mm * 100 + c.dd) << c.date;
  }
  int yy, mm, dd;
  EXPECT_EQ(parse_build_date(__DATE__, &yy, &mm, &dd), 1);
}

TEST(Licensing, BuildDateCreditsAndEveryLicenceText) {
  global_ctrlz_state = 0;
  std::string t = licensing_text();
  int yy, mm, dd;
  ASSERT_EQ(parse_build_date(__DATE__, &yy, &mm, &dd), 1);
  char head[64];
  snprintf(head, sizeof head, "=== This software build: %02d%02d%02d ===\n\n", yy, mm, dd);
  EXPECT_EQ(t.rfind(head, 0), 0u) << t.substr(0, 40);
  char fltk[64];
  snprintf(fltk, sizeof fltk, "FLTK project (https://www.fltk.org), version %d.%d.%d.\n",
           FL_MAJOR_VERSION, FL_MINOR_VERSION, FL_PATCH_VERSION);
  EXPECT_NE(t.find(fltk), std::string::npos);
  EXPECT_EQ(t.find(" * compiler: "), std::string::npos);
  EXPECT_NE(t.find("world map: NASA Visible Earth (Blue Marble), public domain."),
            std::string::npos);
  // Every text built into the program is shown, whole.
  ASSERT_GE(licence_file_count, 20);
  for (int i = 0; i < licence_file_count; i++) {
    const EmbeddedFile& f = licence_files[i];
    SCOPED_TRACE(f.name);
    EXPECT_GT(f.size, 100u);
    EXPECT_EQ(strlen(reinterpret_cast<const char*>(f.data)), f.size);
    size_t at = t.find(std::string("=== ") + f.name + " ===\n\n");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(t.find(reinterpret_cast<const char*>(f.data), at), std::string::npos);
  }

  global_ctrlz_state = 3;
  std::string with = licensing_text();
  global_ctrlz_state = 0;
  EXPECT_NE(with.find(std::string(" * compiler: ") + __VERSION__ + "\n"), std::string::npos);
}

TEST(About, VersionLineAndTextKeptScrambled) {
  std::string t = about_text();
  int yy, mm, dd;
  ASSERT_EQ(parse_build_date(__DATE__, &yy, &mm, &dd), 1);
  char head[64];
  snprintf(head, sizeof head, "dax-view   ver %02d/%d\n  a fast viewer", yy, mm);
  EXPECT_EQ(t.rfind(head, 0), 0u) << t;
  EXPECT_NE(t.find("Help > Licensing"), std::string::npos);
  // The plain text is nowhere in the program.
  std::string program = tools::slurp("/proc/self/exe");
  ASSERT_FALSE(program.empty());
  EXPECT_EQ(program.find(std::string("point clouds, ") + "molecules and drawings"),
            std::string::npos);
}

}  // namespace
}  // namespace dax
