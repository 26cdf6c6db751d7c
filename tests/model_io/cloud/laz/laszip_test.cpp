// The LAS/LAZ reading layer on real files: counts and bounds as their headers declare, LAZ
// decoding equal to the plain twin of the same cloud, and broken copies read without a fault.
#include "model_io/cloud/laz/laszip.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace dax {
namespace {

// Reads the whole corpus file in 64 KiB blocks. A file that cannot be opened gives an empty vector
// rather than an error, so each caller that needs the bytes checks for emptiness itself.
std::vector<uint8_t> load(const std::string& name) {
  std::vector<uint8_t> d;
  FILE* f = fopen((std::string(DAX_CORPUS) + "/" + name).c_str(), "rb");
  if (!f) return d;
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) d.insert(d.end(), buf, buf + n);
  fclose(f);
  return d;
}

// One decoded point, comparable as a whole.
struct Pt {
  int32_t x, y, z;
  uint16_t intensity;
  // Fields from ecls onward hold the extended (format 6 and up) values, and the fields before them
  // hold the legacy ones. That lets a single comparison cover both views of a point.
  uint8_t ret, nret, dir, edge, cls, flags, ecls, eflags, chan, eret, enret;
  int8_t rank;
  uint8_t user;
  uint16_t source;
  int16_t angle;
  double gps;
  // Four words: red, green and blue, then a fourth that only from_record fills, for format 8
  // records. The 8-byte memcmp in operator== compares all four.
  uint16_t rgb[4];
  std::vector<uint8_t> extra;
  // gps is compared by its bytes rather than with ==, so two equal bit patterns match even when
  // they hold a NaN.
  bool operator==(const Pt& o) const {
    return x == o.x && y == o.y && z == o.z && intensity == o.intensity && ret == o.ret &&
           nret == o.nret && dir == o.dir && edge == o.edge && cls == o.cls && flags == o.flags &&
           ecls == o.ecls && eflags == o.eflags && chan == o.chan && eret == o.eret &&
           enret == o.enret && rank == o.rank && user == o.user && source == o.source &&
           angle == o.angle && memcmp(&gps, &o.gps, 8) == 0 && memcmp(rgb, o.rgb, 8) == 0 &&
           extra == o.extra;
  }
};

// Copies a decoded laszip_point into a Pt. synthetic, keypoint and withheld are packed into bits 0
// to 2 of flags, the layout from_record takes from the low three bits of the flags byte.
Pt take(const laszip_point* p) {
  Pt t{};
  t.x = p->X, t.y = p->Y, t.z = p->Z;
  t.intensity = p->intensity;
  t.ret = p->return_number, t.nret = p->number_of_returns;
  t.dir = p->scan_direction_flag, t.edge = p->edge_of_flight_line;
  t.cls = p->classification;
  t.flags = p->synthetic_flag | p->keypoint_flag << 1 | p->withheld_flag << 2;
  t.ecls = p->extended_classification, t.eflags = p->extended_classification_flags;
  t.chan = p->extended_scanner_channel;
  t.eret = p->extended_return_number, t.enret = p->extended_number_of_returns;
  t.rank = p->scan_angle_rank, t.user = p->user_data, t.source = p->point_source_ID;
  t.angle = p->extended_scan_angle;
  t.gps = p->gps_time;
  memcpy(t.rgb, p->rgb, sizeof t.rgb);
  // Takes exactly num_extra_bytes bytes, so points of formats without extra bytes get an empty
  // vector.
  t.extra.assign(p->extra_bytes, p->extra_bytes + p->num_extra_bytes);
  return t;
}

// The result of decode. When laszip_create fails, opened stays false and open_error stays empty.
// When the open fails, open_error holds the reader's message.
struct Decoded {
  bool opened = false;
  std::string open_error;
  laszip_header header{};
  uint64_t count = 0;
  std::vector<Pt> points;
  bool read_error = false;           // reading stopped before the count
  std::vector<std::string> records;  // user id, record id and length of each (extended) record
};

// Follows the whole reader life cycle: create, open on the bytes, fetch the header and the point
// that each laszip_read_point refills, copy the header, list the records, read the points, then
// close and destroy. Each test gets its points from here.
Decoded decode(const std::vector<uint8_t>& bytes) {
  Decoded out;
  laszip_POINTER r = nullptr;
  if (laszip_create(&r)) return out;
  laszip_BOOL compressed = 0;
  // On a refused open the reader's error text is kept, or "?" when it gives none. The reader is
  // destroyed before returning, so a failed open leaks nothing.
  if (laszip_open_reader_stream(r, bytes.data(), bytes.size(), &compressed)) {
    char* e = nullptr;
    laszip_get_error(r, &e);
    out.open_error = e ? e : "?";
    laszip_destroy(r);
    return out;
  }
  out.opened = true;
  laszip_header* h = nullptr;
  laszip_point* p = nullptr;
  laszip_get_header_pointer(r, &h);
  laszip_get_point_pointer(r, &p);
  // The header is copied by value so the test can look at its fields after the reader is destroyed
  // below.
  out.header = *h;
  // User ids are fixed 16-byte fields that need not end in a NUL, which is why strnlen bounds
  // them. Each record becomes "user/id/length", and extended records get the prefix "extended ".
  for (uint32_t i = 0; i < h->number_of_variable_length_records; i++)
    out.records.push_back(std::string(h->vlrs[i].user_id, strnlen(h->vlrs[i].user_id, 16)) + "/" +
                          std::to_string(h->vlrs[i].record_id) + "/" +
                          std::to_string(h->vlrs[i].record_length_after_header));
  for (uint32_t i = 0; i < h->number_of_extended_variable_length_records; i++)
    out.records.push_back("extended " +
                          std::string(h->evlrs[i].user_id, strnlen(h->evlrs[i].user_id, 16)) + "/" +
                          std::to_string(h->evlrs[i].record_id) + "/" +
                          std::to_string(h->evlrs[i].record_length_after_header));
  // Uses the 32-bit legacy count when it is nonzero, otherwise the 64-bit count. For example,
  // legacy 0 with extended 1000 reads 1000 points.
  out.count =
      h->number_of_point_records ? h->number_of_point_records : h->extended_number_of_point_records;
  // Stops at the first failed read. points then holds every point read before the failure, and
  // read_error tells a short read apart from a file whose count is simply small.
  for (uint64_t i = 0; i < out.count; i++) {
    if (laszip_read_point(r)) {
      out.read_error = true;
      break;
    }
    out.points.push_back(take(p));
  }
  // Teardown failures are reported with EXPECT, not ASSERT, so decode still returns what it read.
  EXPECT_EQ(laszip_close_reader(r), 0);
  EXPECT_EQ(laszip_destroy(r), 0);
  return out;
}

// The count a header declares, read from its bytes.
uint64_t declared_count(const std::vector<uint8_t>& d) {
  // Mirrors decode's choice from the raw bytes. The legacy count at offset 107 is used unless it
  // is zero in a file whose minor version (byte 25) is 4 or more; only then is the 64-bit count at
  // 247 used. So a 1.2 file with legacy 0 gives 0.
  uint32_t legacy;
  memcpy(&legacy, d.data() + 107, 4);
  if (legacy || d[25] < 4) return legacy;
  uint64_t ext;
  memcpy(&ext, d.data() + 247, 8);
  return ext;
}

struct Sample {
  const char* file;
  uint64_t points;
  // When set, min and max are scaled and offset here like point coordinates before they are
  // compared with the cloud.
  bool box_unscaled = false;  // the writer stored the box in the integer units of the points
};

// Each entry pairs a corpus file with the number of points it must yield. The no_points file
// covers the empty case, which skips the box check.
const Sample kSamples[] = {
    {"las/pdal_las1.0_pf0_1point.las", 1},
    {"las/pdal_las1.1_pf1_1point.las", 1},
    {"las/pdal_las1.2_pf0_1point.las", 1},
    {"las/pdal_las1.2_pf1_1point.las", 1},
    {"las/pdal_las1.2_pf2_1point.las", 1},
    {"las/pdal_las1.2_pf3_1point.las", 1},
    {"las/pdal_las1.2_no_points.las", 0},
    {"las/pdal_las1.2_pf0_epsg4326.las", 5380},
    {"las/pdal_las1.2_pf1_mvk-thin.las", 6280},
    {"las/pdal_las1.2_pf3_with-color.las", 1065},
    {"las/laspy_las1.2_pf3_simple.las", 1065},
    {"las/laspy_las1.3_pf4_waveform.las", 999, true},
    {"las/laspy_las1.4_pf3_extrabytes.las", 1065},
    {"las/laspy_las1.4_pf6_evlr.las", 1000},
    {"las/pdal_las1.4_pf6.las", 1000},
    {"las/pdal_las1.4_pf7_autzen-bmx.las", 829},
    {"laz/laspy_laz1.2_pf3_simple.laz", 1065},
    {"laz/pdal_laz1.2_pf3_laszip1.2r0.laz", 1065},
    {"laz/pdal_laz1.2_pf3_autzen_trim_110k.laz", 110000},
    {"laz/laspy_laz1.4_pf6_evlr.laz", 1000},
    {"laz/laspy_laz1.4_pf8_terrascan.laz", 37805},
    {"laz/pdal_copc1.4_pf7.laz", 1065},
};

TEST(Laszip, SamplesOpenWithTheirCountAndBounds) {
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.file);
    std::vector<uint8_t> bytes = load(s.file);
    ASSERT_FALSE(bytes.empty());
    Decoded d = decode(bytes);
    ASSERT_TRUE(d.opened) << d.open_error;
    // The reader's count must agree both with the header bytes and with the table, so a wrong
    // table entry and a wrong count choice fail separately.
    EXPECT_EQ(d.count, declared_count(bytes));
    EXPECT_EQ(d.count, s.points);
    EXPECT_FALSE(d.read_error);
    ASSERT_EQ(d.points.size(), s.points);
    const laszip_header& h = d.header;
    // The ±1e300 starting values are replaced by the first point on every axis. With no points
    // they would stay, which is why empty files skip the box check.
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (const Pt& p : d.points) {
      double v[3] = {p.x * h.x_scale_factor + h.x_offset, p.y * h.y_scale_factor + h.y_offset,
                     p.z * h.z_scale_factor + h.z_offset};
      for (int k = 0; k < 3; k++) lo[k] = fmin(lo[k], v[k]), hi[k] = fmax(hi[k], v[k]);
    }
    if (s.points == 0) continue;
    // The header's box holds every point, and its faces touch the cloud (to the scale's step).
    double step[3] = {h.x_scale_factor, h.y_scale_factor, h.z_scale_factor};
    double hmin[3] = {h.min_x, h.min_y, h.min_z}, hmax[3] = {h.max_x, h.max_y, h.max_z};
    // Turns a box stored in integer units into world units. For example, min 1000, scale 0.01 and
    // offset 5 give 15.
    if (s.box_unscaled) {
      double off[3] = {h.x_offset, h.y_offset, h.z_offset};
      for (int k = 0; k < 3; k++)
        hmin[k] = hmin[k] * step[k] + off[k], hmax[k] = hmax[k] * step[k] + off[k];
    }
    for (int k = 0; k < 3; k++) {
      // The tolerance is one scale step plus a relative 1e-9. For a face at 6e6 with step 0.01
      // that allows 0.016.
      EXPECT_NEAR(lo[k], hmin[k], step[k] + 1e-9 * fabs(hmin[k])) << "axis " << k;
      EXPECT_NEAR(hi[k], hmax[k], step[k] + 1e-9 * fabs(hmax[k])) << "axis " << k;
    }
  }
}

TEST(Laszip, CompressedTwinsDecodeToThePlainPoints) {
  const char* pairs[][2] = {
      {"las/laspy_las1.2_pf3_simple.las", "laz/laspy_laz1.2_pf3_simple.laz"},
      {"las/laspy_las1.2_pf3_simple.las", "laz/pdal_laz1.2_pf3_laszip1.2r0.laz"},
      {"las/laspy_las1.4_pf6_evlr.las", "laz/laspy_laz1.4_pf6_evlr.laz"},
      // Layered: the scanner channel changes every 5 points (RGB per channel); up to 15 returns.
      {"las/made_pf7_channel_change.las", "laz/made_pf7_channel_change.laz"},
      {"las/made_pf6_15_returns.las", "laz/made_pf6_15_returns.laz"},
  };
  for (auto& pair : pairs) {
    SCOPED_TRACE(pair[1]);
    Decoded plain = decode(load(pair[0]));
    Decoded packed = decode(load(pair[1]));
    ASSERT_TRUE(plain.opened) << plain.open_error;
    ASSERT_TRUE(packed.opened) << packed.open_error;
    EXPECT_EQ(packed.header.point_data_format, plain.header.point_data_format);
    EXPECT_EQ(packed.header.number_of_variable_length_records,
              plain.header.number_of_variable_length_records);
    EXPECT_EQ(packed.records, plain.records);
    ASSERT_EQ(packed.points.size(), plain.points.size());
    size_t i = 0;
    while (i < plain.points.size() && packed.points[i] == plain.points[i]) i++;
    EXPECT_EQ(i, plain.points.size()) << "first differing point";
  }
  // The extended record after the points, and the compressor's record taken out of the list.
  Decoded d = decode(load("laz/laspy_laz1.4_pf6_evlr.laz"));
  // The decoded list of the evlr file must keep exactly three records, with the extended one last.
  ASSERT_EQ(d.records.size(), 3u);
  EXPECT_EQ(d.records[2], "extended pylastest/42/16");
  EXPECT_EQ(d.header.offset_to_point_data, 2305u);
}

// A point of formats 6 to 8 from its raw record.
Pt from_record(const uint8_t* q, int format, size_t length) {
  Pt t{};
  memcpy(&t.x, q, 4), memcpy(&t.y, q + 4, 4), memcpy(&t.z, q + 8, 4);
  memcpy(&t.intensity, q + 12, 2);
  // Byte 14 holds the return number in its low nibble and the number of returns in its high
  // nibble, each from 0 to 15.
  t.eret = q[14] & 15, t.enret = q[14] >> 4;
  // The legacy return number has only 3 bits. When there are more than 7 returns, returns above 6
  // become 7 if they are the last and 6 otherwise. With 15 returns, return 10 gives 6 and return
  // 15 gives 7; with 5 returns, return 3 stays 3.
  t.ret = t.enret > 7 ? (t.eret > 6 ? (t.eret >= t.enret ? 7 : 6) : t.eret) : t.eret;
  t.nret = t.enret > 7 ? 7 : t.enret;
  // eflags keeps all four flag bits, while the legacy flags keep only the low three that Pt packs
  // from take.
  t.eflags = q[15] & 15, t.flags = q[15] & 7;
  // Bits 4 and 5 are the scanner channel, bit 6 the scan direction and bit 7 the edge of flight
  // line.
  t.chan = (q[15] >> 4) & 3, t.dir = (q[15] >> 6) & 1, t.edge = q[15] >> 7;
  // Classes from 32 up do not fit the legacy field and become 0. For example, class 40 gives cls 0
  // and ecls 40.
  t.ecls = q[16], t.cls = q[16] < 32 ? q[16] : 0;
  t.user = q[17];
  memcpy(&t.angle, q + 18, 2);
  // The extended angle counts steps of 0.006 degrees. The rank is rounded half away from zero and
  // then clamped to int8: 10000 gives 60, and -30000 gives -180, clamped to -128.
  float a = 0.006f * t.angle;
  int r = static_cast<int16_t>(a >= 0 ? a + 0.5f : a - 0.5f);
  t.rank = static_cast<int8_t>(r < -128 ? -128 : (r > 127 ? 127 : r));
  memcpy(&t.source, q + 20, 2);
  memcpy(&t.gps, q + 22, 8);
  // The colour words start after the 30 fixed bytes: six bytes of RGB for formats 7 and 8, then
  // two more into rgb[3] for format 8. Everything left up to the record length counts as extra
  // bytes.
  size_t at = 30;
  if (format >= 7) memcpy(t.rgb, q + at, 6), at += 6;
  if (format == 8) memcpy(t.rgb + 3, q + at, 2), at += 2;
  t.extra.assign(q + at, q + length);
  return t;
}

// Layered files without a plain twin decode as the laz-perf package decodes them (run under
// node; the test set-up installs it).
TEST(Laszip, LayeredFilesDecodeAsLazPerfDoes) {
  // The module directory and the source root come from build-time definitions.
  std::string modules = DAX_LAZPERF_DIR;
  std::string script = std::string(DAX_SOURCE_DIR) + "/tests/model_io/cloud/laz/lazperf_dump.js";
  // The comparison is skipped, not failed, when node or the laz-perf module is missing, so builds
  // without them still pass.
  if (system("node --version >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "node is not installed: the laz-perf comparison is not run";
  FILE* probe = fopen((modules + "/laz-perf/lib/index.js").c_str(), "rb");
  if (!probe)
    GTEST_SKIP() << "laz-perf is not installed in " << modules
                 << " (scripts/setup.sh test installs it): the comparison is not run";
  fclose(probe);
  for (const char* name : {"laz/laspy_laz1.4_pf8_terrascan.laz", "laz/pdal_copc1.4_pf7.laz",
                           "laz/made_pf7_channel_change.laz", "laz/made_pf6_15_returns.laz"}) {
    SCOPED_TRACE(name);
    // Each file's dump goes to the same temporary path, which is removed once read, so one file
    // never sees the previous file's output.
    std::string out = testing::TempDir() + "lazperf_points.bin";
    // Each argument is wrapped in single quotes, so paths with spaces reach the script whole.
    std::string cmd =
        "node '" + script + "' '" + modules + "' '" + DAX_CORPUS + "/" + name + "' '" + out + "'";
    ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
    std::vector<uint8_t> ref;
    {
      FILE* f = fopen(out.c_str(), "rb");
      ASSERT_TRUE(f);
      uint8_t buf[65536];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, f)) > 0) ref.insert(ref.end(), buf, buf + n);
      fclose(f);
      remove(out.c_str());
    }
    Decoded d = decode(load(name));
    ASSERT_TRUE(d.opened) << d.open_error;
    size_t length = d.header.point_data_record_length;
    // The dump must hold exactly one record of the header's length per decoded point. That size
    // check also catches a count mismatch before any comparison.
    ASSERT_EQ(ref.size(), d.points.size() * length);
    size_t i = 0;
    // Each point is rebuilt from its dumped record in the header's format and compared whole; the
    // loop stops at the first difference.
    while (i < d.points.size() &&
           d.points[i] == from_record(ref.data() + i * length, d.header.point_data_format, length))
      i++;
    EXPECT_EQ(i, d.points.size()) << "first differing point";
  }
}

// A cut file gives the points before the cut, exactly, and then an error, or a clean refusal.
void check_prefix(const std::vector<uint8_t>& bytes, size_t cut, const Decoded& full) {
  // Cut 0 gives an empty buffer, which exercises an open on no bytes at all.
  std::vector<uint8_t> part(bytes.begin(), bytes.begin() + cut);
  Decoded d = decode(part);
  if (!d.opened) return;
  ASSERT_LE(d.points.size(), full.points.size()) << "cut at " << cut;
  for (size_t i = 0; i < d.points.size(); i++)
    ASSERT_TRUE(d.points[i] == full.points[i]) << "cut at " << cut << ", point " << i;
}

TEST(Laszip, CutFilesGiveTheirFirstPointsAndAnError) {
  // Every prefix of small files; every 4 KiB (and around the chunk heads) of bigger ones.
  struct Case {
    const char* file;
    size_t stride;
  };
  // Stride 1 tries every prefix length; 4096 keeps the larger files to a bearable number of
  // decodes.
  const Case cases[] = {
      {"las/pdal_las1.2_pf3_1point.las", 1},         {"las/laspy_las1.4_pf6_evlr.las", 7},
      {"laz/laspy_laz1.4_pf6_evlr.laz", 1},          {"laz/laspy_laz1.2_pf3_simple.laz", 13},
      {"laz/pdal_laz1.2_pf3_laszip1.2r0.laz", 4096}, {"laz/pdal_copc1.4_pf7.laz", 4096},
      {"laz/laspy_laz1.4_pf8_terrascan.laz", 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<uint8_t> bytes = load(c.file);
    Decoded full = decode(bytes);
    ASSERT_TRUE(full.opened);
    // Cuts run from 0 up to one byte short of the full size, so every case is a true prefix.
    for (size_t cut = 0; cut < bytes.size(); cut += c.stride) check_prefix(bytes, cut, full);
  }
  // A cut inside the point data of a compressed file is reported, not passed over.
  std::vector<uint8_t> bytes = load("laz/laspy_laz1.2_pf3_simple.laz");
  // Half the file ends inside the compressed points. The reader must flag the stop, not end
  // quietly as if the count were reached.
  bytes.resize(bytes.size() / 2);
  Decoded half = decode(bytes);
  ASSERT_TRUE(half.opened);
  EXPECT_TRUE(half.read_error);
  EXPECT_GT(half.points.size(), 100u);
  EXPECT_LT(half.points.size(), 1065u);
}

// Reads points [first, end) with a reader of its own started at first, as the coordinates and
// colours the cloud loader takes; false when the reader refuses the start or a point.
bool read_part(const std::vector<uint8_t>& bytes, uint64_t first, uint64_t end,
               std::vector<int32_t>* xyz, std::vector<uint16_t>* rgb) {
  laszip_POINTER r = nullptr;
  if (laszip_create(&r)) return false;
  laszip_BOOL compressed = 0;
  // The seek is only tried when the open succeeds. A refusal of either makes the part fail.
  bool ok = !laszip_open_reader_stream(r, bytes.data(), bytes.size(), &compressed) &&
            !laszip_seek_point(r, first);
  if (ok && end > first) {
    std::vector<int32_t> x(3 * (end - first));
    std::vector<uint16_t> c(3 * (end - first));
    laszip_U64 got = 0;
    // A batch read succeeds only if it reports no fault and delivers every requested point.
    ok = !laszip_read_xyz_rgb(r, end - first, x.data(), c.data(), &got) && got == end - first;
    xyz->insert(xyz->end(), x.begin(), x.end());
    rgb->insert(rgb->end(), c.begin(), c.end());
  }
  // Close and destroy run on every path, and their results are not checked.
  laszip_close_reader(r);
  laszip_destroy(r);
  return ok;
}

TEST(Laszip, PartsReadSideBySideGiveThePointsInOrder) {
  // Plain files part anywhere; LAZ files with a chunk table at their chunks; a LAZ file without
  // one (laszip 1.2 pointwise) is read in one part.
  const char* files[] = {
      "las/laspy_las1.2_pf3_simple.las",          "las/pdal_las1.4_pf7_autzen-bmx.las",
      "laz/pdal_laz1.2_pf3_autzen_trim_110k.laz", "laz/laspy_laz1.4_pf6_evlr.laz",
      "laz/laspy_laz1.4_pf8_terrascan.laz",       "laz/pdal_copc1.4_pf7.laz",
      "laz/pdal_laz1.2_pf3_laszip1.2r0.laz"};
  for (const char* file : files) {
    SCOPED_TRACE(file);
    const std::vector<uint8_t> bytes = load(file);
    const Decoded full = decode(bytes);
    ASSERT_TRUE(full.opened);
    ASSERT_FALSE(full.read_error);
    laszip_POINTER r = nullptr;
    ASSERT_EQ(laszip_create(&r), 0);
    laszip_BOOL compressed = 0;
    ASSERT_EQ(laszip_open_reader_stream(r, bytes.data(), bytes.size(), &compressed), 0);
    // first has n+1 boundaries, so the nine slots fit the largest n of 8.
    for (int n : {1, 3, 8}) {
      uint64_t first[9];
      // Only a compressed file may refuse to split. A plain file that refuses fails the test.
      if (laszip_split_points(r, n, first)) {
        EXPECT_TRUE(compressed) << "a plain file parts anywhere";
        continue;
      }
      EXPECT_EQ(first[0], 0u);
      EXPECT_EQ(first[n], full.points.size());
      std::vector<int32_t> xyz;
      std::vector<uint16_t> rgb;
      for (int k = 0; k < n; k++) {
        // Boundaries never go down, but an empty part is allowed.
        ASSERT_LE(first[k], first[k + 1]);
        ASSERT_TRUE(read_part(bytes, first[k], first[k + 1], &xyz, &rgb)) << "part " << k;
      }
      // The parts, concatenated in order, must give every point of the single-reader decode, with
      // coordinates and the three colour words.
      ASSERT_EQ(xyz.size(), 3 * full.points.size());
      for (size_t i = 0; i < full.points.size(); i++) {
        const Pt& p = full.points[i];
        ASSERT_TRUE(xyz[3 * i] == p.x && xyz[3 * i + 1] == p.y && xyz[3 * i + 2] == p.z &&
                    rgb[3 * i] == p.rgb[0] && rgb[3 * i + 1] == p.rgb[1] &&
                    rgb[3 * i + 2] == p.rgb[2])
            << n << " parts, point " << i;
      }
    }
    laszip_close_reader(r);
    laszip_destroy(r);
  }
  // A LAZ reader starts only at a chunk, and only before its first point.
  const std::vector<uint8_t> laz = load("laz/pdal_laz1.2_pf3_autzen_trim_110k.laz");
  std::vector<int32_t> xyz;
  std::vector<uint16_t> rgb;
  // Point 1 is not where a chunk starts, so a reader started there must be refused. Point 50000,
  // where the next start succeeds, is.
  EXPECT_FALSE(read_part(laz, 1, 2, &xyz, &rgb));
  EXPECT_TRUE(read_part(laz, 50000, 50001, &xyz, &rgb));
  laszip_POINTER r = nullptr;
  ASSERT_EQ(laszip_create(&r), 0);
  ASSERT_EQ(laszip_open_reader_stream(r, laz.data(), laz.size(), nullptr), 0);
  // Once a point has been read, even a seek to a chunk start is refused.
  ASSERT_EQ(laszip_read_point(r), 0);
  EXPECT_NE(laszip_seek_point(r, 50000), 0);
  laszip_close_reader(r);
  laszip_destroy(r);
}

// Headers whose two counts disagree, or claim more than the data, or less than the chunks hold:
// one count, the 64-bit one of a 1.4 file bounded by the data, is what the header, the parts and
// the reads keep to, with a warning that says what was not taken.
TEST(Laszip, OneCountGovernsTheHeaderAndEveryPart) {
  // 2^40 points is far beyond what any of these files holds.
  const uint64_t huge = uint64_t(1) << 40;
  struct Case {
    const char* file;
    uint32_t legacy;
    uint64_t extended;  // 0: as the file has it
    uint64_t points;
    bool warned;
  };
  // Each case patches the two header counts and gives the count that must govern, and whether the
  // reader must warn about what it did not take.
  const Case cases[] = {
      {"laz/pdal_laz1.2_pf3_autzen_trim_110k.laz", 60000, 0, 60000, false},  // chunks of 50,000
      {"laz/pdal_copc1.4_pf7.laz", 1065, 700, 700, true},  // chunks of varying size
      {"laz/laspy_laz1.4_pf8_terrascan.laz", 5, 0, 37805, true},
      {"laz/laspy_laz1.4_pf8_terrascan.laz", 0, huge, 37805, true},
      {"las/laspy_las1.4_pf7_22600pts.las", 22600, 9000, 9000, true},
      {"las/laspy_las1.4_pf7_22600pts.las", 100, 0, 22600, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.legacy));
    std::vector<uint8_t> bytes = load(c.file);
    const Decoded full = decode(bytes);
    ASSERT_TRUE(full.opened);
    // The legacy count is always patched, the 64-bit one only when the case gives a nonzero value.
    memcpy(bytes.data() + 107, &c.legacy, 4);
    if (c.extended) memcpy(bytes.data() + 247, &c.extended, 8);
    laszip_POINTER r = nullptr;
    ASSERT_EQ(laszip_create(&r), 0);
    ASSERT_EQ(laszip_open_reader_stream(r, bytes.data(), bytes.size(), nullptr), 0);
    laszip_I64 count = -1;
    ASSERT_EQ(laszip_get_point_count(r, &count), 0);
    EXPECT_EQ(count, static_cast<laszip_I64>(c.points));
    char* warning = nullptr;
    laszip_get_warning(r, &warning);
    EXPECT_EQ(warning != nullptr, c.warned) << (warning ? warning : "");
    laszip_header* h = nullptr;
    laszip_get_header_pointer(r, &h);
    // The header the reader exposes is rewritten to the governing count, except that a zero legacy
    // field stays zero. For example, terrascan with legacy 5 reports 37805.
    EXPECT_EQ(h->number_of_point_records, c.legacy ? c.points : 0u);
    // Only files of minor version 4 or more carry the 64-bit field that must also show the
    // governing count.
    if (h->version_minor >= 4) {
      EXPECT_EQ(h->extended_number_of_point_records, c.points);
    }
    for (int n : {1, 3, 8}) {
      uint64_t first[9];
      if (laszip_split_points(r, n, first)) continue;
      // The last boundary must equal the governing count, not what the chunks or the file hold.
      ASSERT_EQ(first[n], c.points);
      std::vector<int32_t> xyz;
      std::vector<uint16_t> rgb;
      for (int k = 0; k < n; k++) {
        ASSERT_LE(first[k], first[k + 1]);
        ASSERT_TRUE(read_part(bytes, first[k], first[k + 1], &xyz, &rgb)) << "part " << k;
      }
      ASSERT_EQ(xyz.size(), 3 * c.points);
      for (size_t i = 0; i < c.points; i++)
        ASSERT_TRUE(xyz[3 * i] == full.points[i].x && xyz[3 * i + 2] == full.points[i].z &&
                    rgb[3 * i] == full.points[i].rgb[0])
            << n << " parts, point " << i;
    }
    // Reading on after the count fails, whatever the chunks hold.
    std::vector<int32_t> xyz(3 * (c.points + 1));
    std::vector<uint16_t> rgb(3 * (c.points + 1));
    laszip_U64 got = 0;
    EXPECT_NE(laszip_read_xyz_rgb(r, c.points + 1, xyz.data(), rgb.data(), &got), 0);
    EXPECT_EQ(got, c.points);
    laszip_close_reader(r);
    laszip_destroy(r);
  }
}

// A layered chunk whose own count differs from the chunk table's: parts read side by side give
// the points the reading from the start gives, or the file is read in one part.
TEST(Laszip, PartsFollowTheChunksOwnCounts) {
  // The count stored in the first chunk is left as it is, lowered by one, and raised by one.
  for (int change : {0, -1, 1}) {
    SCOPED_TRACE(change);
    std::vector<uint8_t> bytes = load("laz/pdal_copc1.4_pf7.laz");
    uint32_t data;
    uint16_t length;
    // The offset to the point data is at 96 and the record length at 105, both read from the
    // header bytes.
    memcpy(&data, bytes.data() + 96, 4);
    memcpy(&length, bytes.data() + 105, 2);
    uint32_t own;
    // The 8 bytes at the start of the point data come first, then one raw point, and after it the
    // 32-bit count that is altered here.
    const size_t at = data + 8 + length;  // after the first chunk's raw first point
    memcpy(&own, bytes.data() + at, 4);
    own += change;
    memcpy(bytes.data() + at, &own, 4);
    const Decoded whole = decode(bytes);
    ASSERT_TRUE(whole.opened);
    laszip_POINTER r = nullptr;
    ASSERT_EQ(laszip_create(&r), 0);
    ASSERT_EQ(laszip_open_reader_stream(r, bytes.data(), bytes.size(), nullptr), 0);
    uint64_t first[4];
    const bool split = !laszip_split_points(r, 3, first);
    // The unaltered file must split. An altered one may be refused and then read in one part.
    EXPECT_TRUE(split || change != 0);
    if (split) {
      for (int k = 0; k < 3; k++) {
        std::vector<int32_t> xyz;
        std::vector<uint16_t> rgb;
        // The part's own result is ignored. Only the points both it and the whole read have are
        // compared, by x.
        read_part(bytes, first[k], first[k + 1], &xyz, &rgb);
        for (size_t i = 0; i < xyz.size() / 3 && first[k] + i < whole.points.size(); i++)
          ASSERT_EQ(xyz[3 * i], whole.points[first[k] + i].x) << "part " << k << " point " << i;
      }
    }
    laszip_close_reader(r);
    laszip_destroy(r);
  }
}

// The batch read of a cut file stores the points before the cut, as the point reader gives them.
TEST(Laszip, BatchReadOfACutFileStopsAtTheCut) {
  for (const char* file : {"laz/laspy_laz1.2_pf3_simple.laz", "las/laspy_las1.2_pf3_simple.las"}) {
    SCOPED_TRACE(file);
    std::vector<uint8_t> bytes = load(file);
    bytes.resize(bytes.size() * 2 / 3);
    const Decoded d = decode(bytes);
    ASSERT_TRUE(d.opened);
    laszip_POINTER r = nullptr;
    ASSERT_EQ(laszip_create(&r), 0);
    ASSERT_EQ(laszip_open_reader_stream(r, bytes.data(), bytes.size(), nullptr), 0);
    // The buffers are sized for 1065 points, the full count of both files, so the cut files can
    // never overflow them.
    std::vector<int32_t> xyz(3 * 1065);
    std::vector<uint16_t> rgb(3 * 1065);
    laszip_U64 got = 0;
    const int fault = laszip_read_xyz_rgb(r, 1065, xyz.data(), rgb.data(), &got);
    // The batch read must fault exactly when the point-by-point read stopped early or ended below
    // 1065.
    EXPECT_EQ(fault != 0, d.read_error || d.points.size() < 1065);
    ASSERT_EQ(got, d.points.size());
    for (size_t i = 0; i < got; i++)
      ASSERT_TRUE(xyz[3 * i] == d.points[i].x && xyz[3 * i + 2] == d.points[i].z &&
                  rgb[3 * i + 1] == d.points[i].rgb[1])
          << "point " << i;
    laszip_close_reader(r);
    laszip_destroy(r);
  }
}

TEST(Laszip, BrokenHeadersAreRefusedWithTheirReason) {
  const std::vector<uint8_t> las = load("las/laspy_las1.2_pf3_simple.las");
  const std::vector<uint8_t> laz = load("laz/laspy_laz1.2_pf3_simple.laz");
  ASSERT_FALSE(las.empty());
  ASSERT_FALSE(laz.empty());
  struct Case {
    const char* why;
    bool compressed;
    size_t at;
    std::vector<uint8_t> bytes;
  };
  // Each case writes its bytes at an offset into a copy and expects that exact refusal text. LAZ
  // offsets count from the 227-byte 1.2 header and the 54-byte record header. 0x83 is format 3
  // with its top bit set.
  const Case cases[] = {
      {"not a LAS file", false, 0, {'L', 'A', 'Z', 'F'}},
      {"unknown LAS version", false, 24, {2}},
      {"bad LAS header size", false, 94, {100, 0}},
      {"unknown LAS point format", false, 104, {11}},
      {"LAS point record too short for its format", false, 105, {20, 0}},
      {"bad offset to the LAS points", false, 96, {0xff, 0xff, 0xff, 0}},
      {"compressed LAS file without its LAZ record", false, 104, {0x83}},
      {"unknown LAZ compressor", true, 227 + 54, {7, 0}},
      {"unsupported LAZ item", true, 227 + 54 + 34, {9, 0}},
      {"LAZ items do not match the point record", true, 105, {35, 0}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = c.compressed ? laz : las;
    memcpy(b.data() + c.at, c.bytes.data(), c.bytes.size());
    Decoded d = decode(b);
    EXPECT_FALSE(d.opened) << c.why;
    // The error string must match the case's reason word for word, so each check is shown to fail
    // for its own cause.
    EXPECT_EQ(d.open_error, c.why);
  }
  // Records that run past the points are left out; the points still read.
  std::vector<uint8_t> b = load("las/pdal_las1.2_pf3_1point.las");
  // Byte 100 is the low byte of the declared record count. With 200 declared, only the three
  // records that fit before the points are kept.
  b[100] = 200;  // records declared
  Decoded d = decode(b);
  ASSERT_TRUE(d.opened) << d.open_error;
  EXPECT_EQ(d.records.size(), 3u);
  EXPECT_EQ(d.points.size(), 1u);
}

TEST(Laszip, ChangedBytesNeitherCrashNorHang) {
  const char* files[] = {"laz/laspy_laz1.2_pf3_simple.laz", "laz/pdal_laz1.2_pf3_laszip1.2r0.laz",
                         "laz/laspy_laz1.4_pf6_evlr.laz",   "laz/pdal_copc1.4_pf7.laz",
                         "laz/made_pf7_channel_change.laz", "las/laspy_las1.4_pf6_evlr.las"};
  // The fixed seed makes every run change the same bytes, so a failure can be repeated.
  std::mt19937 rng(18);
  for (const char* name : files) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> bytes = load(name);
    for (int round = 0; round < 60; round++) {
      std::vector<uint8_t> b = bytes;
      // From one to eight bytes are changed per round, each set to a random value.
      int changes = 1 + static_cast<int>(rng() % 8);
      for (int k = 0; k < changes; k++) {
        // Half the changes fall in the header and its records, where the sizes are.
        size_t span = (rng() & 1) ? std::min<size_t>(b.size(), 2500) : b.size();
        // Inside decode, the close and destroy checks still require both calls to return 0 on
        // every mangled file.
        b[rng() % span] = static_cast<uint8_t>(rng());
      }
      // The sanitizers and the test's time limit are the judges here.
      decode(b);
    }
  }
}

}  // namespace
}  // namespace dax
