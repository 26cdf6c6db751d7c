#include "support/reader_check.h"

#include "support/tools.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <random>
#include <sstream>

#include "core/font.h"
#include "core/image.h"

namespace dax {

namespace {

std::unique_ptr<ScratchDir> scratch;

// Removes the scratch folder at the end of every test.
struct ScratchCleaner : ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override { scratch.reset(); }
};

using tools::slurp;

bool write_all(const std::string& path, const char* data, size_t n) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = n == 0 || fwrite(data, 1, n, f) == n;
  return fclose(f) == 0 && ok;
}

std::string base_name(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

float shown(float v) {
  return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

// The stored image, or empty when there is none to read.
std::vector<float> stored_image() {
  int64_t n = static_cast<int64_t>(image_xres) * image_yres;
  if (!img_content || n < 1 || n > img_allocated) return {};
  return std::vector<float>(img_content, img_content + n * 4);
}

}  // namespace

const ScratchDir& test_scratch() {
  static const bool listening = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ScratchCleaner);
    return true;
  }();
  (void)listening;
  if (!scratch) scratch.reset(new ScratchDir);
  return *scratch;
}

std::string place_file(const std::string& name, const std::string& bytes) {
  const ScratchDir& dir = test_scratch();
  for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
    mkdir((dir / name.substr(0, slash)).c_str(), 0700);
  std::string path = dir / name;
  EXPECT_TRUE(write_all(path, bytes.data(), bytes.size())) << path;
  return path;
}

std::string place_file(const std::string& name, const std::vector<uint8_t>& bytes) {
  return place_file(name, std::string(bytes.begin(), bytes.end()));
}

std::string place_file(const std::string& name, const SourceFile& source) {
  std::string from =
      !source.path.empty() && source.path[0] == '/' ? source.path : DAX_TEST_DATA "/" + source.path;
  std::string bytes = slurp(from);
  EXPECT_FALSE(bytes.empty()) << "no sample file " << from;
  return place_file(name, bytes);
}

ProbeResult open_as_viewer(const std::string& path, const OpenHow& how) {
  ProbeResult res;
  ProbeOptions opt;
  opt.view_w = how.view_w, opt.view_h = how.view_h, opt.page = how.page, opt.file = path;
  EXPECT_EQ(probe_setup(opt.view_w, opt.view_h), 0);
  if (how.before_open) how.before_open();
  probe_open(opt, &res, nullptr);
  return res;
}

Match expect_matches(const std::string& path, const Reference& want, Tolerance tol,
                     const OpenHow& how) {
  Match m;
  m.opened = open_as_viewer(path, how);
  const ProbeResult& r = m.opened;
  EXPECT_EQ(r.exit_code, 0) << path << ": result " << r.load_result << ", error screen "
                            << r.display_error << ", messages: " << r.message_text;
  EXPECT_EQ(r.image_w, want.w) << path;
  EXPECT_EQ(r.image_h, want.h) << path;
  size_t n = static_cast<size_t>(want.w) * want.h * 4;
  EXPECT_EQ(want.rgba.size(), n) << path << ": the reference has another size";
  if (r.image_w != want.w || r.image_h != want.h || want.rgba.size() != n || n == 0 ||
      !img_content || static_cast<int64_t>(n / 4) > img_allocated)
    return m;
  double worst = -1, sum = 0;
  size_t at = 0, out = 0;
  for (size_t i = 0; i < n; i++) {
    double e = std::min(std::max(want.rgba[i], 0.0), 1.0);
    double d = fabs(shown(img_content[i]) - e);
    if (!(d <= worst)) worst = d, at = i;
    sum += d;
    if (d > tol.worst) out++;
  }
  m.worst = worst, m.mean = sum / n;
  size_t pixel = at / 4;
  EXPECT_EQ(out, 0u) << path << ": " << out << " samples differ by more than " << tol.worst
                     << "; the worst, by " << worst << ", is pixel " << pixel % want.w << ","
                     << pixel / want.w << " channel " << at % 4 << ": " << img_content[at]
                     << " instead of " << want.rgba[at];
  if (tol.mean >= 0) {
    EXPECT_LE(m.mean, tol.mean) << path << ": the mean difference";
  }
  return m;
}

void expect_survives_damage(const std::string& path, const std::vector<load_code>& allowed,
                            const DamageOptions& opt) {
  const std::string good = slurp(path);
  ASSERT_FALSE(good.empty()) << "nothing to damage in " << path;
  OpenHow how;
  how.view_w = opt.view_w, how.view_h = opt.view_h;
  ProbeResult first = open_as_viewer(path, how);
  if (opt.undamaged_opens) {
    ASSERT_EQ(first.exit_code, 0) << path
                                  << " does not open before it is damaged: " << first.message_text;
  }
  const std::vector<float> image = stored_image();

  // Each damaged form is opened under the file's own name, in a folder of its own.
  const std::string damaged = test_scratch() / "damaged";
  mkdir(damaged.c_str(), 0700);
  const std::string copy = damaged + "/" + base_name(path);
  ProbeOptions po;
  po.view_w = opt.view_w, po.view_h = opt.view_h, po.file = copy;
  int failures = 0;
  auto open_damaged = [&](const std::string& bytes, const std::string& what) {
    ASSERT_TRUE(write_all(copy, bytes.data(), bytes.size())) << copy;
    ProbeResult res;
    probe_open(po, &res, nullptr);
    bool ok = std::find(allowed.begin(), allowed.end(), res.load_result) != allowed.end();
    bool fits = img_allocated >= static_cast<int64_t>(image_xres) * image_yres;
    if ((!ok || !fits) && failures++ < 5)
      ADD_FAILURE() << path << ", " << what << ": result " << res.load_result
                    << (fits ? "" : ", the image is larger than its block");
    if (opt.after_each) opt.after_each(bytes, res);
  };

  std::mt19937 rng(opt.seed);
  if (good.size() <= opt.every_prefix_up_to) {
    for (size_t n = 0; n < good.size() && failures < 5; n++)
      open_damaged(good.substr(0, n), "the first " + std::to_string(n) + " bytes");
  } else {
    for (int k = 0; k < opt.sampled_prefixes && failures < 5; k++) {
      size_t n = rng() % good.size();
      open_damaged(good.substr(0, n), "the first " + std::to_string(n) + " bytes");
    }
  }
  for (int k = 0; k < opt.changed_copies && failures < 5; k++) {
    std::string bytes = good;
    std::ostringstream what;
    what << "bytes changed (seed " << opt.seed << ", copy " << k << "):";
    int changes = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < changes; i++) {
      size_t at = rng() % bytes.size();
      bytes[at] = static_cast<char>(rng() & 255);
      what << " " << at;
    }
    open_damaged(bytes, what.str());
  }

  ProbeResult again = open_as_viewer(path, how);
  EXPECT_EQ(again.exit_code, first.exit_code)
      << path << " opens otherwise after its damaged forms: " << again.message_text;
  EXPECT_EQ(again.load_result, first.load_result);
  EXPECT_EQ(again.image_w, first.image_w);
  EXPECT_EQ(again.image_h, first.image_h);
  EXPECT_TRUE(stored_image() == image) << path << " opens to another image than before";
}

void expect_error_screen(const char* text) {
  ASSERT_EQ(display_error, 1) << text;
  std::vector<float> shown(img_content, img_content + size_t(image_xres) * image_yres * 4);
  ASSERT_EQ(bluescreen(text), 0);
  EXPECT_EQ(memcmp(shown.data(), img_content, shown.size() * sizeof(float)), 0) << text;
  EXPECT_EQ(error_screen_cut_ink(), 0) << text;
}

int error_screen_cut_ink() {
  const int fw = font_wdt[get_font_size()];
  const int cols = (image_xres - 1 - fw) / (fw + 1);
  int ink = 0;
  for (int y = 0; y < image_yres; y++)
    for (int x = cols * (fw + 1) + fw + 1; x < image_xres; x++) {
      const float* p = img_content + array4(image_xres, y, x);
      ink += p[0] != 0.3f || p[1] != 0.35f || p[2] != 0.4f;
    }
  return ink;
}

}  // namespace dax
