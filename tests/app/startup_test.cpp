#include "app/startup.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include "app/folder.h"
#include "app/layout.h"
#include "core/display.h"
#include "core/font.h"
#include "core/openfile.h"
#include "core/status.h"
#include "platform/platform.h"
#include "raster/gif.h"
#include "support/recorder.h"
#include "support/view.h"

namespace dax {
namespace {

TEST(StartupSizes, FollowTheDpi) {
  struct Row {
    int dpi, font, hm, ht, hs, wb, hh, growth;
  } rows[] = {
      {96, 11, 20, 26, 21, 89, 8, 0},    {120, 13, 25, 32, 26, 111, 10, 0},
      {121, 13, 25, 32, 26, 112, 10, 1}, {140, 16, 29, 37, 30, 129, 11, 1},
      {141, 16, 29, 38, 30, 130, 11, 2}, {144, 16, 30, 39, 31, 133, 12, 2},
  };
  for (const Row& r : rows) {
    set_font_size(4);
    startup_sizes(r.dpi);
    EXPECT_EQ(global_fontsize, r.font) << r.dpi;
    EXPECT_EQ(HM, r.hm) << r.dpi;
    EXPECT_EQ(HT, r.ht) << r.dpi;
    EXPECT_EQ(HS, r.hs) << r.dpi;
    EXPECT_EQ(WB, r.wb) << r.dpi;
    EXPECT_EQ(HH, r.hh) << r.dpi;
    EXPECT_EQ(WW, r.hh) << r.dpi;
    EXPECT_EQ(get_font_size(), 4 + r.growth) << r.dpi;
  }
  // Dialog metrics at 144 dpi.
  EXPECT_EQ(btn_hgt(), 33);
  EXPECT_EQ(border_spc(), 18);
  EXPECT_EQ(btn_spc(), 9);
  EXPECT_EQ(text_sz(), 16);
  EXPECT_EQ(SCAL(24), 36);
  set_font_size(4);
  startup_sizes(96);
}

TEST(StartupSizes, DpiIsTheMeanClamped) {
  EXPECT_EQ(dpi_from_hv(96, 96), 96);
  EXPECT_EQ(dpi_from_hv(96, 101), 98);
  EXPECT_EQ(dpi_from_hv(20, 20), 48);
  EXPECT_EQ(dpi_from_hv(300, 250), 192);
}

TEST(StartupSizes, ViewFitsTheScreen) {
  startup_view_size(96, 1600, 1000);
  EXPECT_EQ(width, 800);
  EXPECT_EQ(height, 500);
  startup_view_size(96, 1024, 768);
  EXPECT_EQ(width, 800);
  EXPECT_EQ(height, 500);
  startup_view_size(96, 800, 600);
  EXPECT_EQ(width, 750);
  EXPECT_EQ(height, 500);
  startup_view_size(96, 849, 549);  // 800 >= 849 - 49 cuts too
  EXPECT_EQ(width, 799);
  EXPECT_EQ(height, 499);
  startup_view_size(121, 4000, 3000);  // computed in float and truncated
  EXPECT_EQ(width, 1008);
  EXPECT_EQ(height, 630);
  EXPECT_EQ(global_max_threads, 8);
}

TEST(StartupSizes, StartupFileValues) {
  struct Row {
    int w, h, sidebar, want_w, want_h;
  } rows[] = {
      {80, 80, 1, 800, 500},       {8000, 7000, 1, 800, 500}, {81, 81, 1, 81, 81},
      {7999, 6999, 1, 7999, 6999}, {-1, -1, 0, 711, 500},     {-1, -1, 2, 800, 500},
      {-1, -1, -1, 711, 500},
  };
  for (const Row& r : rows) {
    startup_view_size(96, 1600, 1000);
    startup_file_values(r.w, r.h, r.sidebar);
    EXPECT_EQ(width, r.want_w) << r.w << " " << r.sidebar;
    EXPECT_EQ(height, r.want_h) << r.h;
  }
  EXPECT_EQ(startup_file_path("/opt/bin/dax-view"), "/opt/bin/dax-view.lua");
  EXPECT_EQ(startup_file_path("/opt/bin/dax-view.exe"), "/opt/bin/dax-view.lua");
}

TEST(ThreadOption, FourthCharacterAsDigit) {
  struct Row {
    const char* arg;
    int threads;
  } rows[] = {{"-mt0", 1}, {"-mt9", 8}, {"-mt3", 3},    {"-mt", 1},
              {"-mtx", 8}, {"-mt8", 8}, {"-mt\x80", 1}, {"-mt-", 1}};
  for (const Row& r : rows) EXPECT_EQ(parse_mt(r.arg), r.threads) << r.arg;
}

struct CommandLine : ::testing::Test {
  ScopedRecorder rec;
  char out[4096];
  FILE* f = nullptr;
  void SetUp() override {
    make_view(320, 200);
    openfilename[0] = 0;
    memset(out, 0, sizeof out);
    f = fmemopen(out, sizeof out - 1, "w");
  }
  void run(std::vector<const char*> args) {
    args.insert(args.begin(), "dax-view");
    handle_command_line(static_cast<int>(args.size()), const_cast<char**>(args.data()), f);
    fflush(f);
  }
  void TearDown() override { fclose(f); }
};

TEST_F(CommandLine, OptionsThenTheFirstNameOnly) {
  global_fontsize = 11;
  run({"-h", "-lfoo", "-mt2", "first.txt  ", "-mt5", "second.txt"});
  EXPECT_STREQ(out,
               "**\n** software for viewing various graphics file formats\n"
               "**   command line usage: dax-view filename\n**\n");
  EXPECT_EQ(global_fontsize, 12);
  EXPECT_EQ(global_max_threads, 2);  // the option after the file name is ignored
  // Only the first name was opened (trailing blanks removed); it does not exist.
  ASSERT_EQ(rec->messages.size(), 1u);
  EXPECT_EQ(rec->messages[0], "error opening file: >first.txt<\n");
}

TEST_F(CommandLine, AShortOptionIsAFileName) {
  run({"-m"});
  ASSERT_EQ(rec->messages.size(), 1u);
  EXPECT_EQ(rec->messages[0], "error opening file: >-m<\n");
}

TEST_F(CommandLine, AnEmptyOrOverlongNameIsSafe) {
  run({""});
  EXPECT_STREQ(openfilename, "");
  std::string longname(kPathMax + 10, 'a');
  strcpy(openfilename, "kept");
  run({longname.c_str()});
  EXPECT_STREQ(openfilename, "kept");
  ASSERT_EQ(rec->messages.size(), 1u);
}

TEST(Workers, CountFromTheEnvironment) {
  struct Row {
    const char* env;
    int max_threads, want;
  } rows[] = {{"16", 8, 8}, {"3", 8, 3}, {"6", 4, 4}, {"1", 8, 1}};
  for (const Row& r : rows) {
    setenv("NUMBER_OF_PROCESSORS", r.env, 1);
    global_max_threads = r.max_threads;
    set_num_proc();
    EXPECT_EQ(num_proc(), r.want) << r.env;
  }
  int online = online_processors() > 8 ? 8 : online_processors();
  for (const char* bad : {"0", "-2", "many", ""}) {
    setenv("NUMBER_OF_PROCESSORS", bad, 1);
    global_max_threads = 8;
    set_num_proc();
    EXPECT_EQ(num_proc(), online) << bad;
  }
  unsetenv("NUMBER_OF_PROCESSORS");
  set_num_proc();
  EXPECT_EQ(num_proc(), online);
}

// ---- Main loop ----------------------------------------------------------------------------

struct Loop : ::testing::Test {
  static long long clock_ms;
  static int frames;
  static int decode_ms;
  static std::vector<int> shown;
  static int next_files;
  ScopedRecorder rec;
  LoopHooks saved = loop_hooks;
  void SetUp() override {
    make_view(64, 48);
    clock_ms = 100000;
    frames = 3;
    decode_ms = 5;
    shown.clear();
    next_files = 0;
    play_gif = 0;
    dia_show = 0;
    loop_hooks = {[] { return clock_ms; }, [] { return frames; },
                  [](int k, int, int) {
                    shown.push_back(k);
                    clock_ms += decode_ms;
                    return 0;
                  },
                  [] { next_files++; }};
  }
  void TearDown() override {
    loop_hooks = saved;
    play_gif = 0;
    dia_show = 0;
  }
  // Runs passes, letting the clock run through every wait.
  void passes(int n) {
    for (int i = 0; i < n; i++) {
      size_t w = rec->waits.size();
      main_loop_pass();
      if (rec->waits.size() > w && rec->waits.back() > 0)
        clock_ms += static_cast<long long>(rec->waits.back() * 1000 + 0.5);
    }
  }
};
long long Loop::clock_ms;
int Loop::frames;
int Loop::decode_ms;
std::vector<int> Loop::shown;
int Loop::next_files;

TEST_F(Loop, AnAnimationPlaysOnceAndRestsOnItsFirstFrame) {
  n_img = 3;
  current_subimage = 0;
  play_gif = 1;
  delay_gif = 100;
  passes(12);
  EXPECT_EQ(shown, (std::vector<int>{2, 3, 1}));
  EXPECT_EQ(play_gif, 0);
  EXPECT_EQ(current_subimage, 0);
  // Each frame stood for its delay less the decoding time.
  ASSERT_GE(rec->waits.size(), 2u);
  EXPECT_NEAR(rec->waits[0], 0.095, 1e-9);
  EXPECT_EQ(rec->waits.back(), -1);  // then the loop waits for events
  EXPECT_EQ(rec->titles.back(), std::string(openfilename) + " (1 of 3)");
}

TEST_F(Loop, NoWaitWhenDecodingTakesLongerThanTheDelay) {
  n_img = 3;
  current_subimage = 0;
  play_gif = 1;
  delay_gif = 10;
  decode_ms = 50;
  passes(2);
  EXPECT_EQ(shown, (std::vector<int>{2, 3}));
  for (double w : rec->waits) EXPECT_LE(w, 0.0);
}

TEST_F(Loop, AnArmedFlagWithoutAnAnimationIsDropped) {
  frames = 1;  // a single-frame GIF, or another file opened meanwhile
  play_gif = 1;
  delay_gif = 0;
  main_loop_pass();
  EXPECT_EQ(play_gif, 0);
  EXPECT_TRUE(shown.empty());
  ASSERT_EQ(rec->waits.size(), 1u);
  EXPECT_EQ(rec->waits[0], -1);  // the idle wait: the loop never spins
}

TEST_F(Loop, AHeldImageStopsTheAnimationAndTheSlideshow) {
  n_img = 3;
  current_subimage = 0;
  play_gif = 1;
  delay_gif = 100;
  dia_show = 1;
  dia_time = clock_ms;
  {
    BusyGuard dialog;  // an adjustment dialog is open
    passes(100);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(next_files, 0);
    EXPECT_EQ(current_subimage, 0);
  }
  passes(1);
  EXPECT_EQ(shown, (std::vector<int>{2}));
}

TEST_F(Loop, TheSlideshowStepsAfterMoreThan4300Ms) {
  dia_show = 1;
  dia_time = clock_ms;
  passes(44);  // the 44th pass sees exactly 4300 ms: not yet
  EXPECT_EQ(next_files, 0);
  passes(1);
  EXPECT_EQ(next_files, 1);
  for (double w : rec->waits) EXPECT_DOUBLE_EQ(w, 0.1);
  passes(43);  // the period starts again when the step's open returned
  EXPECT_EQ(next_files, 1);
  passes(1);
  EXPECT_EQ(next_files, 2);
}

}  // namespace
}  // namespace dax
