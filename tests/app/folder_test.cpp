#include "app/folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/content.h"
#include "core/openfile.h"
#include "core/status.h"
#include "core/zoom.h"
#include "platform/platform.h"
#include "support/recorder.h"

namespace dax {
namespace {

// ---- Natural order ----------------------------------------------------------------------------

int sign(int v) {
  return v < 0 ? -1 : v > 0 ? 1 : 0;
}

TEST(NaturalOrder, PairsOfNames) {
  struct Case {
    const char *a, *b;
    int order;
  } cases[] = {
      {"img9.jpg", "img10.jpg", -1},    // digit runs as numbers
      {"img10.jpg", "img100.jpg", -1},  // a longer run after a shared one
      {"a01.jpg", "a1.jpg", 0},         // leading zeros count for nothing
      {"x0", "x00", 0},                 // a zero after zeros
      {"x1", "x10", -1},
      {"x10", "x1a", 1},          // shared 1, then 0 against a letter: 10 against 1
      {"b.png", "a.jpg", 1},      // the extension first
      {"readme", "A.JPG", -1},    // no extension: the key begins with '.'
      {"A.JPG", "a.jpg", -1},     // bytes, upper case first
      {".hidden", "readme", -1},  // a leading dot does not start an extension
      {"same.txt", "same.txt", 0},
      {"ab", "abc", -1},             // an ended key counts as 0
      {"\xC3\xA9.jpg", "e.jpg", 1},  // unsigned bytes
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sign(strcmp_finder(c.a, c.b)), c.order) << c.a << " / " << c.b;
    EXPECT_EQ(sign(strcmp_finder(c.b, c.a)), -c.order) << c.b << " / " << c.a;
  }
}

TEST(NaturalOrder, LongDigitRunsStayDefined) {
  // More than nine digits wrap as 32-bit numbers; the comparison stays antisymmetric and free of
  // overflow (the sanitizer build checks the arithmetic).
  const char* names[] = {"20240101123456789.jpg", "20240101123456790.jpg", "99999999999.jpg",
                         "4294967296.jpg",        "2147483648.jpg",        "1.jpg"};
  for (const char* a : names)
    for (const char* b : names) EXPECT_EQ(sign(strcmp_finder(a, b)), -sign(strcmp_finder(b, a)));
}

TEST(FolderName, UpToTheLastSlash) {
  char buf[64];
  get_dir_name("/a/b/c.jpg", buf, sizeof buf);
  EXPECT_STREQ(buf, "/a/b/");
  get_dir_name("c.jpg", buf, sizeof buf);
  EXPECT_STREQ(buf, "");
  get_dir_name("a\\b.jpg", buf, sizeof buf);  // a backslash is part of a Linux name
  EXPECT_STREQ(buf, "");
  get_dir_name("/long/folder/x", buf, 5);  // too long for the buffer: none, never cut
  EXPECT_STREQ(buf, "");
}

// ---- Stepping through a folder ----------------------------------------------------------------

std::vector<std::string> opened;  // the paths the steps opened
std::vector<int> kind_at_open;    // the content kind each open found
int closes;

// Removes everything inside the open folder fd, at any depth (names are taken relative to their
// folder, so no path grows too long), and closes fd.
void empty_folder(int fd) {
  DIR* d = fdopendir(fd);
  if (!d) {
    close(fd);
    return;
  }
  std::vector<std::string> names;
  while (dirent* e = readdir(d))
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
  for (const std::string& n : names) {
    int sub = openat(fd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (sub >= 0) {
      empty_folder(sub);
      unlinkat(fd, n.c_str(), AT_REMOVEDIR);
    } else {
      unlinkat(fd, n.c_str(), 0);
    }
  }
  closedir(d);
}
void remove_tree(const std::string& dir) {
  empty_folder(open(dir.c_str(), O_RDONLY | O_DIRECTORY));
  rmdir(dir.c_str());
}

double record_open(int, int, int) {
  opened.push_back(openfilename);
  kind_at_open.push_back(content);
  return 0.01;
}
void record_close() {
  closes++;
}

struct Folder : ::testing::Test {
  std::string dir;
  ScopedRecorder rec;
  FolderCalls saved = folder_calls;
  char cwd[4096];

  void SetUp() override {
    char tmpl[] = "/tmp/dax_folder_XXXXXX";
    dir = std::string(mkdtemp(tmpl)) + "/";
    folder_calls = {record_open, record_close};
    opened.clear();
    kind_at_open.clear();
    closes = 0;
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    set_content_other_image(1);
    set_status("");
  }
  void TearDown() override {
    folder_calls = saved;
    ASSERT_EQ(chdir(cwd), 0);
    remove_tree(dir);
    openfilename[0] = 0;
  }
  void file(const std::string& name) {
    int fd = open((dir + name).c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0) << name;
    close(fd);
  }
  void at(const std::string& name) {
    snprintf(openfilename, kPathMax, "%s%s", dir.c_str(), name.c_str());
  }
  // The name the last step opened, or "" when it opened nothing.
  std::string step(void (*cb)(Fl_Widget*, void*)) {
    size_t n = opened.size();
    cb(nullptr, nullptr);
    return opened.size() > n ? opened.back().substr(dir.size()) : "";
  }
};

TEST_F(Folder, StepsInNaturalOrder) {
  for (const char* n :
       {"img9.jpg", "img10.jpg", "img100.jpg", "b.png", "A.JPG", "readme", ".hidden"})
    file(n);
  ASSERT_EQ(mkdir((dir + "sub.jpg").c_str(), 0755), 0);  // folders never appear
  ASSERT_EQ(symlink((dir + "sub.jpg").c_str(), (dir + "zlink.jpg").c_str()), 0);
  at("img10.jpg");
  EXPECT_EQ(step(cb_next), "img100.jpg");
  EXPECT_EQ(step(cb_next), "b.png");
  EXPECT_EQ(step(cb_prev), "img100.jpg");
  EXPECT_EQ(step(cb_first), ".hidden");
  EXPECT_EQ(step(cb_next), "readme");
  EXPECT_EQ(step(cb_next), "A.JPG");
  EXPECT_EQ(step(cb_next), "img9.jpg");
  EXPECT_EQ(step(cb_last), "b.png");
  EXPECT_EQ(closes, 6);  // only Previous and Next close the file before the open
  EXPECT_EQ(kind_at_open.back(), kind_hex);
  // The folder became the working directory.
  char now[4096], real[4096];
  ASSERT_TRUE(getcwd(now, sizeof now));
  ASSERT_TRUE(realpath(dir.c_str(), real));
  EXPECT_STREQ(now, real);
}

TEST_F(Folder, TheEndsStayAndSaySo) {
  file("a.jpg");
  file("b.jpg");
  set_content_svg();
  at("b.jpg");
  shiftx = 40, shifty = 7;
  EXPECT_EQ(step(cb_next), "");
  EXPECT_EQ(status_text(), "last file in directory");
  EXPECT_EQ(shiftx, 0);  // the pan is dropped even so
  EXPECT_EQ(shifty, 0);
  EXPECT_EQ(step(cb_last), "");
  EXPECT_EQ(status_text(), "last file in directory");
  at("a.jpg");
  EXPECT_EQ(step(cb_prev), "");
  EXPECT_EQ(status_text(), "first file in directory");
  EXPECT_EQ(step(cb_first), "");
  EXPECT_EQ(status_text(), "first file in directory");
  // Nothing was opened, so the open document was neither closed nor given another kind.
  EXPECT_EQ(closes, 0);
  EXPECT_TRUE(is_content_svg());
  EXPECT_EQ(rec->cursor_waits, rec->cursor_defaults);
}

TEST_F(Folder, TheSlideshowWrapsAndPassesOverAppleDoubles) {
  for (const char* n : {"._a.jpg", "a.jpg", "._b.jpg", "b.jpg"}) file(n);
  at("b.jpg");
  EXPECT_EQ(step(cb_next_round), "a.jpg");  // ._a and ._b passed over
  EXPECT_EQ(closes, 0);                     // the slideshow step closes nothing
  EXPECT_EQ(step(cb_first), "._a.jpg");     // the other steps do not pass them over
  EXPECT_EQ(step(cb_next), "._b.jpg");
}

TEST_F(Folder, OnlyAppleDoublesKeepTheSlideshowWhereItIs) {
  file("._a.jpg");
  file("._b.jpg");
  at("._b.jpg");
  EXPECT_EQ(step(cb_next_round), "");
  EXPECT_EQ(status_text(), "last file in directory");
}

// The open file has left its folder (the Trash took it): the steps go from the place its name
// had in the natural order.
TEST_F(Folder, AMissingNameStepsFromItsPlace) {
  for (const char* n : {"a.jpg", "img9.jpg", "img100.jpg", "z.jpg"}) file(n);
  struct Case {
    const char* gone;
    void (*cb)(Fl_Widget*, void*);
    const char* opens;  // "" when the step stays
    const char* status;
  } cases[] = {
      {"img10.jpg", cb_next, "img100.jpg", ""},
      {"img10.jpg", cb_prev, "img9.jpg", ""},
      {"0.jpg", cb_next, "a.jpg", ""},
      {"0.jpg", cb_prev, "", "first file in directory"},
      {"zz.jpg", cb_next, "", "last file in directory"},
      {"zz.jpg", cb_prev, "z.jpg", ""},
      {"zz.jpg", cb_next_round, "a.jpg", ""},
      {"img10.jpg", cb_next_round, "img100.jpg", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.gone) + " -> " + c.opens);
    at(c.gone);
    set_status("");
    EXPECT_EQ(step(c.cb), c.opens);
    EXPECT_EQ(status_text(), c.status);
    if (!*c.opens) {
      EXPECT_EQ(openfilename, dir + c.gone);  // the name stays with the picture
    }
  }
}

TEST_F(Folder, TheLongestNamesAreHeldWhole) {
  std::string longest(251, 'n');
  longest += ".jpg";  // 255 bytes, the most a Linux name may have
  file("a.jpg");
  file(longest);
  at("a.jpg");
  EXPECT_EQ(step(cb_next), longest);
  EXPECT_EQ(std::string(openfilename), dir + longest);
}

TEST_F(Folder, ANameThatWouldNotFitThePathIsLeftOut) {
  // A folder about 4000 bytes deep: a short name fits openfilename after it, a 200-byte one not.
  std::string deep = dir;
  while (deep.size() < 3900) {
    deep += std::string(200, 'd') + "/";
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  }
  int fd = open(deep.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  std::string big(200, 'z');
  for (const std::string& n : {std::string("a.jpg"), big + ".jpg"}) {
    int f = openat(fd, n.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(f, 0);
    close(f);
  }
  close(fd);
  ASSERT_GE(deep.size() + big.size() + 4, static_cast<size_t>(kPathMax));
  snprintf(openfilename, kPathMax, "%sa.jpg", deep.c_str());
  cb_next(nullptr, nullptr);
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(status_text(), "last file in directory");
  EXPECT_EQ(std::string(openfilename), deep + "a.jpg");
}

TEST_F(Folder, AnEmptyFolderOpensNothing) {
  ASSERT_EQ(mkdir((dir + "only_a_folder").c_str(), 0755), 0);
  at("vanished.jpg");
  for (auto cb : {cb_first, cb_next, cb_next_round}) EXPECT_EQ(step(cb), "");
  EXPECT_EQ(status_text(), "");
  EXPECT_EQ(closes, 0);
  EXPECT_EQ(rec->cursor_waits, rec->cursor_defaults);
}

// A name given on the command line relative to the working directory, bare or with folders:
// the steps go through its folder, by the whole path, and the working directory becomes the
// folder.
TEST_F(Folder, ARelativeNameStepsInItsFolder) {
  ASSERT_EQ(mkdir((dir + "sub").c_str(), 0755), 0);
  for (const char* n : {"a.jpg", "b.jpg", "sub/c.jpg", "sub/d.jpg"}) file(n);
  const struct {
    const char* from;  // the working directory, in dir
    const char* name;
    void (*cb)(Fl_Widget*, void*);
    const char* opened;  // in dir
  } cases[] = {
      {"", "a.jpg", cb_next, "b.jpg"},         {"", "b.jpg", cb_prev, "a.jpg"},
      {"", "sub/c.jpg", cb_next, "sub/d.jpg"}, {"sub", "../a.jpg", cb_last, "sub/../b.jpg"},
      {"sub", "d.jpg", cb_first, "sub/c.jpg"}, {"", "./sub/d.jpg", cb_prev, "./sub/c.jpg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(chdir((dir + c.from).c_str()), 0);
    strcpy(openfilename, c.name);
    EXPECT_EQ(step(c.cb), c.opened);
    EXPECT_STREQ(openfilename, (dir + c.opened).c_str());
    const std::string opened_in = dir + std::string(c.opened).substr(0, strlen(c.opened) - 5);
    char now[4096], expected[4096];
    ASSERT_TRUE(getcwd(now, sizeof now));
    ASSERT_TRUE(realpath(opened_in.c_str(), expected));
    EXPECT_STREQ(now, expected);
  }
  // At the end of its folder the name stays, whole, and the status line says so.
  ASSERT_EQ(chdir(dir.c_str()), 0);
  strcpy(openfilename, "b.jpg");
  EXPECT_EQ(step(cb_next), "");
  EXPECT_EQ(status_text(), "last file in directory");
  EXPECT_STREQ(openfilename, (dir + "b.jpg").c_str());
}

TEST_F(Folder, StepsDoNotNest) {
  file("a.jpg");
  file("b.jpg");
  at("a.jpg");
  do_navigate = 1;  // a step is running
  EXPECT_EQ(step(cb_next), "");
  do_navigate = 0;
  busy = 1;  // an open or command is running
  EXPECT_EQ(step(cb_next), "");
  EXPECT_EQ(step(cb_next_round), "");
  busy = 0;
  EXPECT_EQ(closes, 0);
  EXPECT_EQ(step(cb_next), "b.jpg");
  EXPECT_EQ(do_navigate, 0);
}

TEST(Slideshow, OnAndOff) {
  ScopedRecorder rec;
  dia_show = 0;
  long long t0 = now_msec();
  cb_dia(nullptr, nullptr);
  EXPECT_EQ(dia_show, 1);
  EXPECT_GE(dia_time, t0);
  EXPECT_LE(dia_time, now_msec());
  EXPECT_EQ(status_text(), "slideshow on");
  cb_dia(nullptr, nullptr);
  EXPECT_EQ(dia_show, 0);
  EXPECT_EQ(status_text(), "slideshow off");
}

}  // namespace
}  // namespace dax
