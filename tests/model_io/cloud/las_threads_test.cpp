// A LAS cloud large enough to be read in parts, each on a thread of its own.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "../../render3d/render_support.h"
#include "core/content.h"
#include "core/settings.h"
#include "model_io/cloud/las.h"
#include "render3d/scene.h"
#include "support/recorder.h"

namespace dax {

namespace {

// A LAS 1.2 file of point format 0: n points on a slanted, wavy sheet (coordinates in mm).
std::vector<uint8_t> sheet_las(int n) {
  const uint32_t header = 227, record = 20;
  std::vector<uint8_t> b(header + static_cast<size_t>(record) * n, 0);
  auto put = [&](size_t at, const void* v, size_t size) { memcpy(b.data() + at, v, size); };
  memcpy(b.data(), "LASF", 4);
  b[24] = 1, b[25] = 2;
  put(94, &header, 2);
  put(96, &header, 4);
  put(105, &record, 2);
  put(107, &n, 4);
  const double scale = 0.001, hi[3] = {500, 500, 60}, lo[3] = {0, 0, 0};
  for (int k = 0; k < 3; k++) {
    put(131 + 8 * k, &scale, 8);
    put(179 + 16 * k, &hi[k], 8), put(187 + 16 * k, &lo[k], 8);
  }
  for (int i = 0; i < n; i++) {
    const int32_t x = i % 500 * 1000, y = i / 500 * 1000, z = (x / 100 + y / 37) % 60000;
    uint8_t* q = b.data() + header + static_cast<size_t>(record) * i;
    memcpy(q, &x, 4), memcpy(q + 4, &y, 4), memcpy(q + 8, &z, 4);
    q[14] = 1 | 1 << 3;  // return 1 of 1
  }
  return b;
}

}  // namespace

TEST(LasThreads, PartsOnThreadsGiveTheCloudOfOneThread) {
  ScopedRecorder rec;
  const int saved = global_max_threads;
  const std::vector<uint8_t> file = sheet_las(250000);  // enough points to be read in parts
  std::vector<float> one;
  for (int threads : {1, 4}) {
    fresh_renderer(40, 30);
    choice_las = 5;
    global_max_threads = threads;
    open_bytes(file.data(), file.size(), "sheet.las");
    ASSERT_EQ(OpenLasFile(nullptr), 0);
    ASSERT_EQ(n_atoms, 250000);
    std::vector<float> cloud(at_r, at_r + 3 * static_cast<size_t>(n_atoms));
    for (int i = 0; i < n_atoms; i++)
      for (uint8_t c : {at[i].r, at[i].g, at[i].b}) cloud.push_back(c);
    if (threads == 1)
      one = cloud;
    else
      EXPECT_TRUE(cloud == one);
  }
  global_max_threads = saved;
  InitMolData();
}

}  // namespace dax
