// The E57 reading layer: checksums, real files, the bit-pack codec across packets, blobs, and
// hostile input.
#include <math.h>
#include <stdio.h>

#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model_io/cloud/e57/e57_writer.h"
#include "model_io/cloud/e57/e57file.h"

using e57test::Field;

namespace {

// Reads the whole corpus file in 64 KiB pieces; a file that cannot be opened yields an empty
// vector, which callers that need the file assert against.
std::vector<uint8_t> load(const std::string& name) {
  std::string path = std::string(DAX_CORPUS) + "/e57/" + name;
  std::vector<uint8_t> bytes;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return bytes;
  unsigned char b[65536];
  size_t n;
  while ((n = fread(b, 1, sizeof b, f)) > 0) bytes.insert(bytes.end(), b, b + n);
  fclose(f);
  return bytes;
}

// Returns the code of an E57Exception thrown by run, or Success if none is thrown; other exception
// types pass through to the test.
e57::ErrorCode error_of(const std::function<void()>& run) {
  try {
    run();
  } catch (const e57::E57Exception& e) {
    return e.errorCode();
  }
  return e57::Success;
}

// lo and hi start at ±1e300, so the first valid point replaces both; if no valid point is read
// they stay crossed (lo > hi). records is the declared count, read counts every delivered record,
// invalid ones included.
struct Scan {
  std::vector<std::string> fields;
  int64_t records = 0;
  uint64_t read = 0;  // records delivered
  double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
};

// Reads every scan's x, y, z (valid records only when the state field is there).
std::vector<Scan> read_scans(const e57::ImageFile& file) {
  std::vector<Scan> scans;
  e57::StructureNode root = file.root();
  // A file without /data3D yields no scans, which is what an empty records list in the cases
  // expects.
  if (!root.isDefined("/data3D")) return scans;
  e57::VectorNode data3d(root.get("/data3D"));
  for (int64_t i = 0; i < data3d.childCount(); i++) {
    e57::StructureNode scan(data3d.get(i));
    e57::CompressedVectorNode points(scan.get("points"));
    e57::StructureNode proto = points.prototype();
    Scan s;
    // Field names in prototype order, compared whole against the cases.
    for (int64_t k = 0; k < proto.childCount(); k++) s.fields.push_back(proto.get(k).elementName());
    s.records = points.childCount();
    std::vector<double> c[3];
    // Blocks of 100 records. state starts at zero and is only attached when the prototype has
    // cartesianInvalidState, so without it every record counts as valid.
    std::vector<int32_t> state(100, 0);
    std::vector<e57::SourceDestBuffer> buffers;
    const char* names[3] = {"cartesianX", "cartesianY", "cartesianZ"};
    for (int k = 0; k < 3; k++) {
      c[k].assign(100, 0);
      // The two flags turn conversion and scaling on, as the ConversionRules cases name them, so
      // integer and scaled coordinates arrive as doubles.
      if (proto.isDefined(names[k]))
        buffers.emplace_back(file, names[k], c[k].data(), 100, true, true);
    }
    if (proto.isDefined("cartesianInvalidState"))
      buffers.emplace_back(file, "cartesianInvalidState", state.data(), 100, true);
    // With fewer than three buffers nothing is read and read stays 0.
    if (buffers.size() >= 3) {
      e57::CompressedVectorReader r = points.reader(buffers);
      // read() returns the records filled into the buffers this call, at most 100, and 0 once the
      // vector is exhausted; j indexes within the block.
      while (unsigned n = r.read()) {
        for (unsigned j = 0; j < n; j++) {
          // A nonzero invalid state keeps the record out of the bounds but not out of read.
          if (state[j]) continue;
          for (int k = 0; k < 3; k++)
            s.lo[k] = fmin(s.lo[k], c[k][j]), s.hi[k] = fmax(s.hi[k], c[k][j]);
        }
        s.read += n;
      }
      // Each reader is closed before the next scan's reader is made.
      r.close();
    }
    scans.push_back(s);
  }
  return scans;
}

// Each case pins crc32c's output for one input, the empty input included, where the result must be
// 0.
TEST(E57Crc, KnownVectors) {
  struct Case {
    std::vector<uint8_t> bytes;
    uint32_t crc;
  };
  std::vector<uint8_t> inc(32), dec(32);
  for (int k = 0; k < 32; k++)
    inc[k] = static_cast<uint8_t>(k), dec[k] = static_cast<uint8_t>(31 - k);
  const Case cases[] = {
      {std::vector<uint8_t>({'1', '2', '3', '4', '5', '6', '7', '8', '9'}), 0xE3069283u},
      {std::vector<uint8_t>(32, 0x00), 0x8A9136AAu},
      {std::vector<uint8_t>(32, 0xFF), 0x62A8AB43u},
      {inc, 0x46DD794Eu},
      {dec, 0x113FDB5Cu},
      {std::vector<uint8_t>(), 0u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(e57::crc32c(c.bytes.data(), c.bytes.size()), c.crc);
    // In pieces of every length, the same.
    if (c.bytes.size() > 3) {
      // The third argument carries a running value: the CRC of the first three bytes, resumed over
      // the rest, must equal the CRC of the whole.
      uint32_t part = e57::crc32c(c.bytes.data(), 3);
      EXPECT_EQ(e57::crc32c(c.bytes.data() + 3, c.bytes.size() - 3, part), c.crc);
    }
  }
}

// Real files: the counts, fields and bounds their XML declares.
TEST(E57Files, OpenWithDeclaredCountsAndBounds) {
  // The lo > hi sentinel marks files whose bounds are not checked, such as those with no points;
  // records holds one count per scan and is empty for a file without scans.
  struct Case {
    const char* file;
    std::vector<int64_t> records;
    std::vector<std::string> fields;  // of the first scan
    double lo[3], hi[3];              // of the first scan, as declared; lo > hi: not checked
    double tolerance;
  };
  const Case cases[] = {
      {"pdal_one_scan_A4.e57",
       {4},
       {"cartesianX", "cartesianY", "cartesianZ", "intensity", "colorRed", "colorGreen",
        "colorBlue"},
       {-44.9522018432617188, -1.34930002689361572, -0.607699990272521973},
       {-44.3000984191894531, -0.885999977588653564, 0.369399994611740112},
       1e-9},
      {"pdal_two_scans_A_B.e57",
       {2, 4},
       {"cartesianX", "cartesianY", "cartesianZ", "intensity", "colorRed", "colorGreen",
        "colorBlue"},
       {-42.642299652099609, 1.8725999593734741, 0.51010000705718994},
       {-42.639499664306641, 2.0578000545501709, 0.66670000553131104},
       1e-9},
      {"pdal_two_scans_different_fields.e57",
       {1, 1},
       {},
       {84.1740264892578125, 537.27032470703125, 4.62872600555419922},
       {84.1740264892578125, 537.27032470703125, 4.62872600555419922},
       1e-9},
      {"libe57_bunnyInt32.e57",
       {30571},
       {"cartesianX", "cartesianY", "cartesianZ", "cartesianInvalidState"},
       {-0.094689, 0.040011, -0.061873},
       {0.061009, 0.187321, 0.058799},
       1e-9},
      {"libE57Format_ColouredCubeFloat.e57", {7680}, {}, {-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}, 1e-6},
      {"las2e57_ColourRepresentation.e57", {153}, {}, {-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}, 1e-9},
      {"pye57_testWithNormals.e57",
       {2},
       {"cartesianX", "cartesianY", "cartesianZ", "nor:normalX", "nor:normalY", "nor:normalZ"},
       {1, 0, 0},
       {2, 0, 0},
       1e-9},
      {"libE57Format_ZeroPoints.e57", {0}, {}, {1, 1, 1}, {0, 0, 0}, 0},
      {"libE57Format_empty.e57", {}, {}, {1, 1, 1}, {0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<uint8_t> bytes = load(c.file);
    ASSERT_FALSE(bytes.empty());
    e57::ImageFile file(bytes.data(), bytes.size());
    std::vector<Scan> scans = read_scans(file);
    // The scan count must match the number of counts listed.
    ASSERT_EQ(scans.size(), c.records.size());
    for (size_t i = 0; i < scans.size(); i++) {
      EXPECT_EQ(scans[i].records, c.records[i]);
      // Every declared record must be delivered, invalid ones included.
      EXPECT_EQ(scans[i].read, static_cast<uint64_t>(c.records[i]));
    }
    if (!c.fields.empty()) {
      EXPECT_EQ(scans[0].fields, c.fields);
    }
    // Only lo[0] <= hi[0] is tested as the sentinel; the cases that skip bounds cross all three.
    for (int k = 0; k < 3 && c.lo[0] <= c.hi[0]; k++) {
      EXPECT_NEAR(scans[0].lo[k], c.lo[k], c.tolerance) << k;
      EXPECT_NEAR(scans[0].hi[k], c.hi[k], c.tolerance) << k;
    }
    file.close();
  }
}

TEST(E57Files, NodesPathsAndValues) {
  std::vector<uint8_t> bytes = load("pdal_one_scan_A4.e57");
  e57::ImageFile file(bytes.data(), bytes.size());
  e57::StructureNode root = file.root();
  EXPECT_EQ(root.pathName(), "/");
  // get(0) on the vector gives the first scan, whose path is /data3D/0.
  e57::Node scan = e57::VectorNode(root.get("/data3D")).get(0);
  EXPECT_EQ(scan.pathName(), "/data3D/0");
  e57::StructureNode s(scan);
  EXPECT_EQ(e57::StringNode(s.get("name")).value(), "A4 - Cloud");
  EXPECT_EQ(e57::IntegerNode(s.get("colorLimits/colorRedMaximum")).value(), 255);
  EXPECT_DOUBLE_EQ(e57::FloatNode(s.get("cartesianBounds/xMinimum")).value(), -44.9522018432617188);
  EXPECT_EQ(s.get("points").type(), e57::TypeCompressedVector);
  EXPECT_EQ(e57::FloatNode(e57::CompressedVectorNode(s.get("points")).prototype().get("cartesianX"))
                .precision(),
            e57::PrecisionSingle);
  // Wrapping a String node as an IntegerNode throws a downcast error rather than converting.
  EXPECT_EQ(error_of([&] { e57::IntegerNode bad(s.get("name")); }), e57::ErrorBadNodeDowncast);
  EXPECT_EQ(error_of([&] { s.get("nothing"); }), e57::ErrorPathUndefined);
  // The scan has fewer than 100 children, so index 99 is out of bounds.
  EXPECT_EQ(error_of([&] { s.get(99); }), e57::ErrorChildIndexOutOfBounds);
  EXPECT_FALSE(root.isDefined("/images2D/0"));
  // Pictures: three pinhole JPEG blobs.
  std::vector<uint8_t> pics = load("libE57Format_PinholeImages_noScan.e57");
  e57::ImageFile pf(pics.data(), pics.size());
  e57::VectorNode images(pf.root().get("/images2D"));
  ASSERT_EQ(images.childCount(), 3);
  for (int64_t k = 0; k < 3; k++) {
    e57::BlobNode blob(e57::StructureNode(images.get(k)).get("pinholeRepresentation/jpegImage"));
    // Each image's blob holds 375 bytes, checked before the buffer of that size is filled.
    ASSERT_EQ(blob.byteCount(), 375);
    std::vector<uint8_t> jpg(375);
    blob.read(jpg.data(), 0, jpg.size());
    // 0xFF 0xD8 is the JPEG start-of-image marker.
    EXPECT_EQ(jpg[0], 0xFF);
    EXPECT_EQ(jpg[1], 0xD8);
    // Offset 1 plus 375 bytes runs one byte past the blob's end and must be refused.
    EXPECT_EQ(error_of([&] { blob.read(jpg.data(), 1, 375); }), e57::ErrorBadBlob);
  }
  file.close();
  // Once the file is closed, even root() must throw.
  EXPECT_EQ(error_of([&] { file.root(); }), e57::ErrorImageFileNotOpen);
}

TEST(E57Files, RefusedCleanly) {
  std::vector<uint8_t> bad = load("libE57Format_bad-crc.e57");
  // A real file with a wrong checksum is refused at opening.
  EXPECT_EQ(error_of([&] { e57::ImageFile f(bad.data(), bad.size()); }), e57::ErrorBadChecksum);
  std::vector<uint8_t> text(2048, 'x');
  // 2048 bytes of 'x' are two pages whose checksums fail first.
  EXPECT_EQ(error_of([&] { e57::ImageFile f(text.data(), text.size()); }), e57::ErrorBadChecksum);
  e57test::reseal(&text);
  // After resealing the checksums pass, so the missing signature is what gets reported.
  EXPECT_EQ(error_of([&] { e57::ImageFile f(text.data(), text.size()); }),
            e57::ErrorBadFileSignature);
  // 100 bytes, less than one page, are refused for their length before any checksum is checked.
  EXPECT_EQ(error_of([&] { e57::ImageFile f(text.data(), 100); }), e57::ErrorBadFileLength);

  // XML that would expand without end, or reach outside the file, is refused.
  const char* hostile[] = {
      "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\">"
      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
      "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
      "]><r type=\"Structure\"><s type=\"String\">&e;&e;&e;&e;&e;&e;&e;&e;</s></r>",
      "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
      "<r type=\"Structure\"><s type=\"String\">&x;</s></r>",
      "<r type=\"Structure\"><a type=\"Integer\">12x</a></r>",
      "<r type=\"Structure\"><a type=\"Integer\"><b type=\"Integer\"/></a></r>",
      "<r type=\"Vector\"/>",
      "<r type=\"Structure\"><a type=\"Blob\" length=\"5\"/></r>",
  };
  // Writer wraps each string in sealed pages and a valid header, so only the XML can be at fault.
  // The cases are: entities nested ten-fold per level (800,000 characters once expanded); an
  // external SYSTEM entity; an integer with trailing text; an integer holding a child; a Vector as
  // root; and a blob without an offset.
  for (const char* xml : hostile) {
    e57test::Writer w;
    std::vector<uint8_t> f = w.finish(xml);
    EXPECT_EQ(error_of([&] { e57::ImageFile file(f.data(), f.size()); }), e57::ErrorBadXml) << xml;
  }
  std::string deep;
  // 100 nested Structure elements; the test expects this depth to be refused as bad XML.
  for (int k = 0; k < 100; k++) deep += "<a type=\"Structure\">";
  for (int k = 0; k < 100; k++) deep += "</a>";
  e57test::Writer w;
  std::vector<uint8_t> f = w.finish(deep);
  EXPECT_EQ(error_of([&] { e57::ImageFile file(f.data(), f.size()); }), e57::ErrorBadXml);
}

// Values that use every bit of odd widths, cut into packets of 7 bytes a field so that values
// straddle packet boundaries, with empty packets between.
std::vector<Field> odd_fields(int n, uint32_t seed) {
  // Field order is fixed and used by index in the tests: 0-7 are w1 to w63, then 8 w64, 9 scaled,
  // 10 single, 11 double, 12 fixed.
  std::mt19937_64 rng(seed);
  std::vector<Field> fields;
  const int widths[] = {1, 3, 7, 13, 17, 31, 33, 63};
  for (int w : widths) {
    Field f;
    f.name = "w" + std::to_string(w);
    f.type = Field::Integer;
    f.min = -5;
    // max - min is 2^w - 1, so each value needs exactly w bits; for w = 3, min -5 and max 2.
    f.max = f.min + static_cast<int64_t>((uint64_t(1) << w) - 1);
    for (int k = 0; k < n; k++) {
      uint64_t span = static_cast<uint64_t>(f.max - f.min);
      // Every fifth record holds the maximum, other multiples of seven hold the minimum, and the
      // rest are random in range, so all bits get set; record 0 is always the maximum.
      uint64_t r = k % 5 == 0 ? span : k % 7 == 0 ? 0 : rng() % (span + 1);
      f.raw.push_back(f.min + static_cast<int64_t>(r));
    }
    fields.push_back(f);
  }
  // The full int64 range; raw values are random 64-bit patterns.
  Field full{"w64", Field::Integer, INT64_MIN, INT64_MAX};
  // A 24-bit scaled integer, read back as raw * 0.001 + 10.
  Field scaled{"scaled", Field::ScaledInteger, -8388608, 8388607, 0.001, 10.0};
  Field single{"single", Field::Single};
  Field dbl{"double", Field::Double};
  // Minimum equals maximum, so the writer stores zero bits for this field.
  Field fixed{"fixed", Field::Integer, 42, 42};
  for (int k = 0; k < n; k++) {
    full.raw.push_back(static_cast<int64_t>(rng()));
    scaled.raw.push_back(static_cast<int64_t>(rng() % 16777216) - 8388608);
    // Computed in float, so the stored double round-trips exactly through the writer's float.
    single.value.push_back(static_cast<float>(static_cast<int64_t>(rng() % 2000001) - 1000000) /
                           7.0f);
    dbl.value.push_back(static_cast<double>(rng()) * 1e-9);
    fixed.raw.push_back(42);
  }
  fields.push_back(full), fields.push_back(scaled), fields.push_back(single);
  fields.push_back(dbl), fields.push_back(fixed);
  return fields;
}

TEST(E57Codec, OddWidthsAcrossPackets) {
  const int n = 1000;
  std::vector<Field> fields = odd_fields(n, 7);
  // Seven bytes per field per packet, with empty packets between data packets.
  std::vector<uint8_t> bytes = e57test::one_scan_file(fields, 7, true);
  e57::ImageFile file(bytes.data(), bytes.size());
  e57::CompressedVectorNode points(file.root().get("/data3D/0/points"));
  ASSERT_EQ(points.childCount(), n);
  // Blocks of 37 records, a width that shares no factor with the packets.
  const size_t cap = 37;
  std::vector<std::vector<double>> d(fields.size(), std::vector<double>(cap));
  std::vector<int32_t> w17(cap), w1(2 * cap);
  std::vector<e57::SourceDestBuffer> buffers;
  for (size_t k = 0; k < fields.size(); k++)
    buffers.emplace_back(file, fields[k].name, d[k].data(), cap, true, false);
  // w17 values span -5 to 131066 and fit an int32 without conversion.
  buffers.emplace_back(file, "w17", w17.data(), cap);
  // A stride of two int32 writes only the even slots, so w1[2 * j] holds record j.
  buffers.emplace_back(file, "w1", w1.data(), cap, false, false, 2 * sizeof(int32_t));
  e57::CompressedVectorReader r = points.reader(buffers);
  size_t at = 0;
  while (unsigned got = r.read()) {
    for (unsigned j = 0; j < got; j++, at++) {
      for (size_t k = 0; k < fields.size(); k++) {
        const Field& f = fields[k];
        double want = f.type == Field::Single || f.type == Field::Double
                          ? f.value[at]
                          : static_cast<double>(f.raw[at]);
        // Exact equality: a float widened to double and an int64 cast to double compare equal to
        // the written values.
        ASSERT_EQ(d[k][j], want) << f.name << " record " << at;
      }
      ASSERT_EQ(w17[j], fields[4].raw[at]);
      ASSERT_EQ(w1[2 * j], fields[0].raw[at]);
    }
  }
  // Every record must arrive, with no duplicates.
  EXPECT_EQ(at, static_cast<size_t>(n));
  r.close();

  // Scaled values, and a scaled integer read raw into an int32.
  std::vector<double> scaled(cap);
  std::vector<int32_t> raw(cap);
  std::vector<e57::SourceDestBuffer> two;
  two.emplace_back(file, "scaled", scaled.data(), cap, false, true);
  // The same field twice in one reader: scaled into doubles and raw into int32, which holds the
  // 24-bit range.
  two.emplace_back(file, "scaled", raw.data(), cap);
  e57::CompressedVectorReader r2 = points.reader(two);
  // The first read fills a whole block of 37.
  ASSERT_EQ(r2.read(), cap);
  for (size_t j = 0; j < cap; j++) {
    EXPECT_DOUBLE_EQ(scaled[j], static_cast<double>(fields[9].raw[j]) * 0.001 + 10.0);
    EXPECT_EQ(raw[j], fields[9].raw[j]);
  }
}

TEST(E57Codec, ConversionRules) {
  std::vector<Field> fields = odd_fields(10, 3);
  // 64-byte chunks, so ten records fit in one packet per field.
  std::vector<uint8_t> bytes = e57test::one_scan_file(fields, 64);
  e57::ImageFile file(bytes.data(), bytes.size());
  e57::CompressedVectorNode points(file.root().get("/data3D/0/points"));
  std::vector<double> d(10);
  std::vector<int32_t> i(10);
  struct Case {
    const char* field;
    bool to_int, conversion, scaling;
    e57::ErrorCode at_reader, at_read;
  };
  // Integer into double and float into int need conversion and are refused when the reader is
  // made. Representability is checked at read(): w33's record 0 holds 2^33 - 6, beyond int32. An
  // unknown name fails at the reader; scaled into double with scaling alone is accepted.
  const Case cases[] = {
      {"w13", false, false, false, e57::ErrorConversionRequired, e57::Success},
      {"single", true, false, false, e57::ErrorConversionRequired, e57::Success},
      {"double", true, true, false, e57::Success, e57::ErrorValueNotRepresentable},
      {"w33", true, false, false, e57::Success, e57::ErrorValueNotRepresentable},
      {"nothing", false, true, false, e57::ErrorPathUndefined, e57::Success},
      {"scaled", false, false, true, e57::Success, e57::Success},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    std::vector<e57::SourceDestBuffer> b;
    if (c.to_int)
      b.emplace_back(file, c.field, i.data(), 10, c.conversion, c.scaling);
    else
      b.emplace_back(file, c.field, d.data(), 10, c.conversion, c.scaling);
    // Default-constructed so the lambda can assign it and a throw leaves the case's code.
    e57::CompressedVectorReader r;
    ASSERT_EQ(error_of([&] { r = points.reader(b); }), c.at_reader);
    if (c.at_reader == e57::Success) {
      EXPECT_EQ(error_of([&] { r.read(); }), c.at_read);
    }
  }
  // A codec entry naming the bit-pack codec reads as without it; any other codec is refused.
  for (const char* codec : {"bitPackCodec", "someOtherCodec"}) {
    e57test::Writer w;
    // One field, w7, in 64-byte chunks; the returned physical offset goes into fileOffset.
    uint64_t section = w.add_points({fields[2]}, 64);
    std::string text =
        "<e57Root type=\"Structure\"><points type=\"CompressedVector\" fileOffset=\"" +
        std::to_string(section) + "\" recordCount=\"10\"><prototype type=\"Structure\">" +
        fields[2].xml() + "</prototype><codecs type=\"Vector\"><c type=\"Structure\">" +
        "<inputs type=\"Vector\"><i type=\"Integer\"/></inputs><" + codec +
        " type=\"Structure\"/></c></codecs></points></e57Root>";
    std::vector<uint8_t> f = w.finish(text);
    e57::ImageFile cf(f.data(), f.size());
    e57::CompressedVectorNode cv(cf.root().get("points"));
    std::vector<e57::SourceDestBuffer> b;
    b.emplace_back(cf, fields[2].name, d.data(), 10, true);
    e57::ErrorCode code = error_of([&] {
      e57::CompressedVectorReader r = cv.reader(b);
      EXPECT_EQ(r.read(), 10u);
      EXPECT_EQ(d[9], static_cast<double>(fields[2].raw[9]));
    });
    EXPECT_EQ(code, std::string(codec) == "bitPackCodec" ? e57::Success : e57::ErrorNotImplemented);
  }
  // A null buffer pointer is refused when the buffer is built.
  EXPECT_EQ(error_of([&] { e57::SourceDestBuffer(file, "w1", static_cast<double*>(nullptr), 10); }),
            e57::ErrorBadAPIArgument);
}

// A section that holds fewer records than the XML declares: the records that are there come,
// then an error.
TEST(E57Codec, ShortSectionDeliversWhatItHolds) {
  std::vector<Field> fields = odd_fields(300, 5);
  // 300 records written, 100,000 declared, in 11-byte chunks.
  std::vector<uint8_t> bytes = e57test::one_scan_file(fields, 11, false, 100000);
  e57::ImageFile file(bytes.data(), bytes.size());
  e57::CompressedVectorNode points(file.root().get("/data3D/0/points"));
  // The count the layer reports must be below the declared one.
  EXPECT_LT(points.childCount(), 100000);
  std::vector<double> x(256);
  std::vector<e57::SourceDestBuffer> b;
  b.emplace_back(file, "double", x.data(), x.size());
  e57::CompressedVectorReader r = points.reader(b);
  uint64_t total = 0;
  e57::ErrorCode end = error_of([&] {
    while (unsigned n = r.read()) total += n;
  });
  // All 300 records that exist must arrive before the error ends reading.
  EXPECT_EQ(total, 300u);
  EXPECT_NE(end, e57::Success);
}

TEST(E57Blob, ReadBackAndBounds) {
  e57test::Writer w;
  std::vector<uint8_t> blob(3000);
  // Pattern k * 7 + 1 modulo 256, so a wrong offset shows as a mismatch.
  for (size_t k = 0; k < blob.size(); k++) blob[k] = static_cast<uint8_t>(k * 7 + 1);
  uint64_t at = w.add_blob(blob);
  auto xml = [&](uint64_t length) {
    return "<?xml version=\"1.0\"?><e57Root type=\"Structure\"><pic type=\"Blob\" fileOffset=\"" +
           std::to_string(at) + "\" length=\"" + std::to_string(length) + "\"/></e57Root>";
  };
  std::vector<uint8_t> good = w.finish(xml(blob.size()));
  e57::ImageFile file(good.data(), good.size());
  e57::BlobNode b(file.root().get("pic"));
  ASSERT_EQ(b.byteCount(), 3000);
  std::vector<uint8_t> back(2990);
  // Offset 10 with 2990 bytes reads exactly to the blob's end.
  b.read(back.data(), 10, back.size());
  EXPECT_TRUE(std::equal(back.begin(), back.end(), blob.begin() + 10));

  e57test::Writer w2;
  at = w2.add_blob(blob);
  // A declared length of 2^62 reaches far past the file's end and must be refused by byteCount.
  std::vector<uint8_t> huge = w2.finish(xml(uint64_t(1) << 62));
  e57::ImageFile file2(huge.data(), huge.size());
  EXPECT_EQ(error_of([&] { e57::BlobNode(file2.root().get("pic")).byteCount(); }),
            e57::ErrorBadBlob);
}

// Reads everything a file holds; false when the layer reported an error.
bool walk(const std::vector<uint8_t>& bytes) {
  // Any E57Exception during opening, scan reading or blob reading makes the result false; other
  // exceptions reach the test.
  try {
    e57::ImageFile file(bytes.data(), bytes.size());
    read_scans(file);
    e57::StructureNode root = file.root();
    if (root.isDefined("/images2D")) {
      e57::VectorNode images(root.get("/images2D"));
      for (int64_t k = 0; k < images.childCount(); k++) {
        e57::StructureNode im(images.get(k));
        // Only structure children holding a jpegImage blob are read; each is read in full.
        for (int64_t c = 0; c < im.childCount(); c++) {
          e57::Node rep = im.get(c);
          if (rep.type() != e57::TypeStructure) continue;
          e57::StructureNode s(rep);
          if (!s.isDefined("jpegImage")) continue;
          e57::BlobNode b(s.get("jpegImage"));
          std::vector<uint8_t> buf(static_cast<size_t>(b.byteCount()));
          b.read(buf.data(), 0, buf.size());
        }
      }
    }
    return true;
  } catch (const e57::E57Exception&) {
    return false;
  }
}

TEST(E57Hostile, EveryPrefixEndsWithAnError) {
  for (const char* name : {"pdal_two_scans_A_B.e57", "libE57Format_PinholeImages_noScan.e57"}) {
    std::vector<uint8_t> bytes = load(name);
    // The whole file must read cleanly, so every failure below comes from the cut.
    ASSERT_TRUE(walk(bytes));
    // Every proper prefix, from 0 bytes up to one short of the whole, must end in an error.
    for (size_t n = 0; n < bytes.size(); n++) {
      std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + static_cast<long>(n));
      ASSERT_FALSE(walk(prefix)) << name << " cut at " << n;
    }
  }
}

TEST(E57Hostile, SeededByteChanges) {
  std::vector<std::vector<uint8_t>> seeds = {load("pdal_two_scans_A_B.e57"),
                                             load("libE57Format_PinholeImages_noScan.e57"),
                                             load("las2e57_ColourRepresentation.e57"),
                                             e57test::one_scan_file(odd_fields(200, 9), 13, true)};
  std::mt19937 rng(1234);
  int refused = 0;
  for (int round = 0; round < 3000; round++) {
    // The seeds are used in turn, each copied fresh for the round.
    std::vector<uint8_t> bytes = seeds[round % seeds.size()];
    int changes = 1 + static_cast<int>(rng() % 4);
    for (int c = 0; c < changes; c++) {
      size_t at = rng() % bytes.size();
      // One time in three a single bit is flipped; otherwise the byte becomes random.
      bytes[at] = static_cast<uint8_t>(rng() % 3 == 0 ? bytes[at] ^ (1u << (rng() % 8)) : rng());
    }
    // Most rounds get fresh checksums, so the changes reach the XML and the packets.
    bool sealed = round % 8 != 0;
    // Every eighth round keeps the old checksums and is expected to be refused.
    if (sealed) e57test::reseal(&bytes);
    auto t0 = std::chrono::steady_clock::now();
    bool ok = walk(bytes);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // No input may take five seconds or more to walk.
    ASSERT_LT(seconds, 5.0) << "round " << round;
    if (!sealed) {
      EXPECT_FALSE(ok) << "round " << round;
    }
    refused += !ok;
  }
  // At least one changed file must be refused.
  EXPECT_GT(refused, 0);
}

}  // namespace
