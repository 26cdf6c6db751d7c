// The geometry exporters: exported meshes and clouds reopen with the source's coordinates, the
// SVG and DXF files are read by other programs, the edge window, the colour passes, and failed
// writes.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "../render3d/render_support.h"
#include "core/filebuf.h"
#include "core/openfile.h"
#include "core/status.h"
#include "model_io/cloud/e57/e57_writer.h"
#include "model_io/geometry_export.h"
#include "model_io/model_io.h"
#include "render3d/scene.h"
#include "support/reader_check.h"
#include "support/recorder.h"
#include "support/tools.h"

namespace dax {

namespace {

using Point = std::array<double, 3>;

// Every point of the scene in the open file's units.
std::vector<Point> file_points() {
  std::vector<Point> p;
  for (int i = 0; i < n_atoms; i++)
    p.push_back({file_coordinate(i, 0), file_coordinate(i, 1), file_coordinate(i, 2)});
  return p;
}

void expect_near_points(const std::vector<Point>& got, const std::vector<Point>& want, double tol) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); i++)
    for (int k = 0; k < 3; k++)
      ASSERT_NEAR(got[i][k], want[i][k], tol) << "point " << i << " axis " << k;
}

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
  return n;
}

std::vector<Facet> shifted(std::vector<Facet> f, float dx, float dy, float dz) {
  for (auto& c : f)
    for (int v = 0; v < 3; v++) c[3 * v] += dx, c[3 * v + 1] += dy, c[3 * v + 2] += dz;
  return f;
}

struct GeometryExportTest : ::testing::Test {
  ScopedRecorder rec;
  void SetUp() override { rec->answer = 0; }
  // Opens a scratch file holding bytes as the viewer does.
  static std::string open_placed(const std::string& name, const std::string& bytes) {
    const std::string path = place_file(name, bytes);
    EXPECT_EQ(open_as_viewer(path).exit_code, 0) << name;
    return path;
  }
};

}  // namespace

// A mesh from an STL, an OFF and a PLY file (read at 1000 times its units) is exported as PLY
// and reopened: the same triangles at the coordinates the source file holds.
// A tetrahedron as an ASCII PLY mesh; its reader holds the points at 1000 times these numbers.
const char kPlyMesh[] =
    "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
    "property float z\nelement face 4\nproperty list uchar int vertex_indices\nend_header\n"
    "1.25 -3.5 12\n4.75 -3.5 12\n1.25 0.5 12\n1.25 -3.5 14.5\n"
    "3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n";

TEST_F(GeometryExportTest, MeshesReopenFromPlyWithTheSourceCoordinates) {
  const std::vector<Facet> facets = shifted(cube(2.5f), 100, -40, 7.25f);
  struct Case {
    std::string name;
    std::function<std::string()> place;
  };
  const Case cases[] = {
      {"stl", [&] { return place_file("m.stl", ascii_stl(facets)); }},
      {"off", [] { return place_file("m.off", SourceFile{"off/geomview_cube.off"}); }},
      {"ply", [&] { return place_file("m.ply", kPlyMesh); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.place();
    ASSERT_EQ(open_as_viewer(path).exit_code, 0);
    ASSERT_GE(n_atoms, 3);
    const std::vector<Point> source = file_points();
    cb_export_ply(nullptr, nullptr);
    const std::string text = tools::slurp(path + ".ply");
    ASSERT_EQ(text.rfind("ply\nformat ascii 1.0\ncomment Converted to ply.\n", 0), 0u);
    EXPECT_NE(text.find("element vertex " + std::to_string(n_atoms) + "\n"), std::string::npos);
    EXPECT_NE(text.find("end_header\n"), std::string::npos);
    ASSERT_EQ(open_as_viewer(path + ".ply").exit_code, 0);
    expect_near_points(file_points(), source, 1e-4);
  }
  // The STL's own numbers, not only the reader's view of them.
  ASSERT_EQ(open_as_viewer(place_file("s.stl", ascii_stl(facets))).exit_code, 0);
  cb_export_ply(nullptr, nullptr);
  ASSERT_EQ(open_as_viewer(test_scratch().path + "/s.stl.ply").exit_code, 0);
  ASSERT_EQ(n_atoms, 36);
  for (int i = 0; i < n_atoms; i++)
    for (int k = 0; k < 3; k++)
      ASSERT_NEAR(file_coordinate(i, k), facets[i / 3][3 * (i % 3) + k], 1e-4);
  // The PLY mesh's exported corners are the numbers of its file, not 1000 times them.
  ASSERT_EQ(open_as_viewer(place_file("t.ply", kPlyMesh)).exit_code, 0);
  cb_export_ply(nullptr, nullptr);
  const std::string text = tools::slurp(test_scratch().path + "/t.ply.ply");
  EXPECT_NE(text.find("end_header\n1.250000 -3.500000 12.000000 "), std::string::npos);
  EXPECT_NE(text.find("\n1.250000 -3.500000 14.500000 "), std::string::npos);
}

// An STL cube's PTS list holds its 8 distinct corners once each (16 when the two triangles of a
// face differ in colour) and reopens with the same coordinates; so does an OFF cube.
TEST_F(GeometryExportTest, PtsOfAMeshHoldsItsDistinctCorners) {
  const std::vector<Facet> facets = shifted(cube(1.5f), -3, 12, 40);
  const std::string path = open_placed("c.stl", ascii_stl(facets));
  cb_export_pts(nullptr, nullptr);
  std::string text = tools::slurp(path + ".pts");
  ASSERT_EQ(text.substr(0, 2), "8\n");
  EXPECT_EQ(count_of(text, "\n"), 9u);
  ASSERT_EQ(open_as_viewer(path + ".pts").exit_code, 0);
  std::vector<Point> got = file_points(), want;
  for (int sx : {-1, 1})
    for (int sy : {-1, 1})
      for (int sz : {-1, 1}) want.push_back({-3 + 1.5 * sx, 12 + 1.5 * sy, 40 + 1.5 * sz});
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  expect_near_points(got, want, 1e-4);

  // Two colours on the triangles of each face: the shared corners come twice.
  ASSERT_EQ(open_as_viewer(path).exit_code, 0);
  for (int i = 3; i < n_atoms; i += 6)
    for (int k = 0; k < 3; k++) at[i + k].r = static_cast<uint8_t>(at[i + k].r ^ 0x55);
  cb_export_pts(nullptr, nullptr);
  EXPECT_EQ(tools::slurp(path + ".pts").substr(0, 3), "16\n");

  const std::string off = place_file("m.off", SourceFile{"off/geomview_cube.off"});
  ASSERT_EQ(open_as_viewer(off).exit_code, 0);
  cb_export_pts(nullptr, nullptr);
  EXPECT_EQ(tools::slurp(off + ".pts").substr(0, 2), "8\n");
}

// A LAS cloud exported as PTS reopens with every point at its file coordinates, its colours
// written as shown.
TEST_F(GeometryExportTest, LasCloudReopensFromPts) {
  const std::string path = place_file("c.las", SourceFile{"las/pdal_las1.2_pf3_with-color.las"});
  ASSERT_EQ(open_as_viewer(path).exit_code, 0);
  ASSERT_GT(n_atoms, 100);
  const std::vector<Point> source = file_points();
  std::vector<int> colours;
  for (int i = 0; i < n_atoms; i++) colours.insert(colours.end(), {at[i].r, at[i].g, at[i].b});
  cb_export_pts(nullptr, nullptr);
  const std::string text = tools::slurp(path + ".pts");
  ASSERT_EQ(text.substr(0, text.find('\n')), std::to_string(source.size()));
  // The georeferenced coordinates (hundreds of thousands) keep their centimetres.
  double x, y, z;
  int one, r, g, b;
  ASSERT_EQ(sscanf(text.c_str() + text.find('\n') + 1, "%lf %lf %lf %d %d %d %d", &x, &y, &z, &one,
                   &r, &g, &b),
            7);
  EXPECT_GT(fabs(source[0][0]), 1000);
  EXPECT_NEAR(x, source[0][0], 1e-4);
  EXPECT_NEAR(y, source[0][1], 1e-4);
  EXPECT_NEAR(z, source[0][2], 1e-4);
  EXPECT_EQ(one, 1);
  EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{colours[0], colours[1], colours[2]}));
  // The reader holds the reopened points in single precision: a few of its steps at 637,000.
  ASSERT_EQ(open_as_viewer(path + ".pts").exit_code, 0);
  expect_near_points(file_points(), source, 0.15);
}

// A shared edge of triangles 500 apart is drawn once, 501 apart twice; rsvg reads the file.
TEST_F(GeometryExportTest, SvgSharedEdgeWindowAndAnotherReader) {
  DAX_NEED_TOOLS("rsvg-convert");
  for (int gap : {500, 501}) {
    SCOPED_TRACE(gap);
    std::vector<Facet> f;
    f.push_back({0, 0, 0, 10, 0, 0, 0, 10, 0});
    for (int t = 1; t < gap; t++) {
      const float x = 20 + 0.01f * t;
      f.push_back({x, 0, 0, x + 1, 0, 1, x, 1, 2});
    }
    f.push_back({10, 0, 0, 0, 0, 0, 10, 10, 0});  // edge (0,0)-(10,0) again, reversed
    const std::string path = open_placed("e" + std::to_string(gap) + ".stl", ascii_stl(f));
    cb_export_svg(nullptr, nullptr);
    EXPECT_EQ(status_text(), "svg export done.");
    const std::string text = tools::slurp(path + ".svg");
    EXPECT_EQ(count_of(text, "<line "), 3 * f.size() - (gap == 500 ? 1 : 0));
    EXPECT_EQ(text.compare(0, 55, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"),
              0);
    EXPECT_NE(text.find("stroke=\"black\" stroke-width=\"0.02\" />\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 12), "</g>\n</svg>\n");
    EXPECT_EQ(tools::sh("rsvg-convert -o " + path + ".png " + path + ".svg"), "");
  }
}

// The DXF passes: all triangles turning one way give colour 9, mirrored in x colour 0; ezdxf
// reads every line at the file's coordinates.
TEST_F(GeometryExportTest, DxfColourPassesAndAnotherReader) {
  const std::vector<Facet> f = {{0, 0, 0, 0, 5, 0, 5, 0, 0},
                                {500, 300, 0, 500, 305, 0, 505, 300, 0}};
  std::vector<Facet> mirrored = f;
  for (auto& c : mirrored)
    for (int v = 0; v < 3; v++) c[3 * v] = -c[3 * v];
  for (int mirror = 0; mirror < 2; mirror++) {
    const std::string path =
        open_placed("d" + std::to_string(mirror) + ".stl", ascii_stl(mirror ? mirrored : f));
    cb_export_dxf(nullptr, nullptr);
    EXPECT_EQ(status_text(), "dxf export done.");
    const std::string text = tools::slurp(path + ".dxf");
    EXPECT_EQ(count_of(text, "  0\nLINE\n"), 6u);
    EXPECT_EQ(count_of(text, " 62\n9\n"), mirror ? 0u : 6u);
    EXPECT_EQ(count_of(text, " 62\n0\n"), mirror ? 6u : 0u);
    EXPECT_EQ(text.substr(text.size() - 19), "  0\nENDSEC\n  0\nEOF\n");
    // The first line starts at the first corner, in the STL's own numbers.
    EXPECT_NE(text.find(" 10\n0.000000000000\n 20\n0.000000000000\n 11\n0.000000000000\n"
                        " 21\n5.000000000000\n"),
              std::string::npos);
    if (access("/usr/bin/python3", X_OK) != 0 ||
        !tools::sh("/usr/bin/python3 -c 'import ezdxf'").empty())
      continue;  // ezdxf (python3-ezdxf) is not installed
    const std::string out = path + ".txt";
    EXPECT_EQ(tools::sh("/usr/bin/python3 -c \"import ezdxf,sys; d=ezdxf.readfile(sys.argv[1]); "
                        "ls=d.modelspace().query('LINE'); print(len(ls)); "
                        "print(max(abs(l.dxf.start.x) for l in ls), "
                        "max(l.dxf.end.y for l in ls))\" " +
                        path + ".dxf > " + out),
              "");
    EXPECT_EQ(tools::slurp(out), "6\n505.0 305.0\n");
  }
}

namespace {

// The coordinates of a LAS file's points, read from its header and point records.
std::vector<Point> las_points(const std::string& bytes) {
  auto at = [&](size_t off, void* v, size_t n) { memcpy(v, bytes.data() + off, n); };
  uint32_t data = 0, count = 0;
  uint16_t length = 0;
  double scale[3], offset[3];
  at(96, &data, 4), at(105, &length, 2), at(107, &count, 4);
  at(131, scale, 24), at(155, offset, 24);
  std::vector<Point> p;
  for (uint32_t i = 0; i < count; i++) {
    int32_t xyz[3];
    at(data + static_cast<size_t>(i) * length, xyz, 12);
    p.push_back({xyz[0] * scale[0] + offset[0], xyz[1] * scale[1] + offset[1],
                 xyz[2] * scale[2] + offset[2]});
  }
  return p;
}

// The numbers after each of the group codes in a DXF text, in order.
std::vector<double> dxf_values(const std::string& text, const char* code) {
  std::vector<double> v;
  const std::string key = std::string("\n") + code + "\n";
  for (size_t p = text.find(key); p != std::string::npos; p = text.find(key, p + 1))
    v.push_back(atof(text.c_str() + p + key.size()));
  return v;
}

// How far the nearest of the points is from (x, y[, z]); axes beyond dims are not compared.
double nearest(const std::vector<Point>& points, const double* q, int dims) {
  double best = 1e300;
  for (const Point& p : points) {
    double d = 0;
    for (int k = 0; k < dims; k++) d = fmax(d, fabs(p[k] - q[k]));
    best = fmin(best, d);
  }
  return best;
}

// A G3D file of vertices and triangles: header, view record at 64, vertex table at 300.
std::string g3d_file(const std::vector<Point>& v, const std::vector<std::array<uint32_t, 3>>& t) {
  std::string b(300, '\0');
  memcpy(&b[0], "%GOM-3DH\x01", 9);
  const uint32_t vtab = 300, ttab = static_cast<uint32_t>(300 + 28 * v.size());
  const uint32_t T = static_cast<uint32_t>(t.size());
  memcpy(&b[28], "\x40\0\0", 3);
  memcpy(&b[64 + 148], &vtab, 3);
  memcpy(&b[64 + 156], &T, 4);
  memcpy(&b[64 + 160], &ttab, 3);
  b.resize(ttab + 12 * t.size());
  for (size_t i = 0; i < v.size(); i++) memcpy(&b[vtab + 28 * i], v[i].data(), 24);
  for (size_t i = 0; i < t.size(); i++) memcpy(&b[ttab + 12 * i], t[i].data(), 12);
  return b;
}

}  // namespace

// Every mesh and cloud reader, then every exporter: the PLY, PTS and DXF files hold the
// coordinates of the file that was opened, the SVG drawing its sizes (centred on the page). The
// PTS list holds a mesh's vertices with their triangle's colour, every other scene's points
// with their own, in order.
TEST_F(GeometryExportTest, EveryReaderExportsInTheFilesUnitsAndPlace) {
  // A tetrahedron far from the origin: quarters of a unit, exact in every precision.
  const Point o = {5000.25, -2500.5, 120.75};
  std::vector<Point> tet = {
      {1.25, -3.5, 12}, {4.75, -3.5, 12}, {1.25, 0.5, 12}, {1.25, -3.5, 14.5}};
  for (Point& p : tet)
    for (int k = 0; k < 3; k++) p[k] += o[k];
  const std::vector<std::array<uint32_t, 3>> faces = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
  std::vector<Facet> facets;
  std::string obj, off = "OFF\n4 4 0\n", vlines, flines, stp, pts, ptx = "2\n2\n";
  std::string xyz = "4\na molecule\n";
  for (int i = 0; i < 8; i++) ptx += "0 0 0\n";
  for (size_t i = 0; i < tet.size(); i++) {
    char line[200];
    snprintf(line, sizeof line, "%.2f %.2f %.2f", tet[i][0], tet[i][1], tet[i][2]);
    obj += std::string("v ") + line + "\n";
    vlines += std::string(line) + "\n";
    ptx += std::string(line) + " 0.5 10 20 30\n";
    pts += std::string(line) + " 7 " + std::to_string(40 * i) + " 90 " +
           std::to_string(200 - 50 * i) + "\n";
    xyz += std::string(i % 2 ? "O " : "C ") + line + "\n";
    snprintf(line, sizeof line, "#%d=CARTESIAN_POINT('',(%.2f,%.2f,%.2f));\n", int(i) + 5,
             tet[i][0], tet[i][1], tet[i][2]);
    stp += line;
  }
  for (const auto& f : faces) {
    Facet c;
    for (int v = 0; v < 3; v++)
      for (int k = 0; k < 3; k++) c[3 * v + k] = static_cast<float>(tet[f[v]][k]);
    facets.push_back(c);
    obj += "f " + std::to_string(f[0] + 1) + " " + std::to_string(f[1] + 1) + " " +
           std::to_string(f[2] + 1) + "\n";
    flines += "3 " + std::to_string(f[0]) + " " + std::to_string(f[1]) + " " +
              std::to_string(f[2]) + "\n";
  }
  const std::string ply_head =
      "ply\nformat ascii 1.0\nelement vertex 4\nproperty double x\nproperty double y\n"
      "property double z\n";
  const std::string pcd =
      "VERSION 0.7\nFIELDS x y z rgb\nSIZE 4 4 4 4\nTYPE F F F F\nCOUNT 1 1 1 1\nWIDTH 4\n"
      "HEIGHT 1\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS 4\nDATA ascii\n" +
      vlines;
  std::vector<e57test::Field> e57_fields;
  for (int k = 0; k < 3; k++) {
    e57test::Field f{k == 0   ? "cartesianX"
                     : k == 1 ? "cartesianY"
                              : "cartesianZ",
                     e57test::Field::Double};
    for (const Point& p : tet) f.value.push_back(p[k]);
    e57_fields.push_back(f);
  }
  const std::vector<uint8_t> e57 = e57test::one_scan_file(e57_fields, 100);
  const std::vector<uint8_t> stl_binary = binary_stl(facets);
  const std::string las =
      tools::slurp(std::string(DAX_CORPUS) + "/las/laspy_las1.2_pf3_simple.las");
  const std::vector<Point> las_truth = las_points(las);
  struct Case {
    const char* name;
    std::string bytes;
    const std::vector<Point>* truth;
    bool mesh;  // the scene is triangles: the PTS list holds their distinct corners
  } cases[] = {
      {"m.stl", ascii_stl(facets), &tet, true},
      {"b.stl", std::string(stl_binary.begin(), stl_binary.end()), &tet, true},
      {"m.obj", obj, &tet, true},
      {"m.off", off + vlines + flines, &tet, true},
      {"m.ply",
       ply_head + "element face 4\nproperty list uchar int vertex_indices\nend_header\n" + vlines +
           flines,
       &tet, true},
      {"m.g3d", g3d_file(tet, faces), &tet, true},
      {"c.pts", "4\n" + pts, &tet, false},
      {"c.ptx", ptx, &tet, false},
      {"c.pcd", pcd, &tet, false},
      {"c.stp", "ISO-10303-21;\nDATA;\n" + stp, &tet, false},
      {"c.ply", ply_head + "end_header\n" + vlines, &tet, false},
      {"c.e57", std::string(e57.begin(), e57.end()), &tet, false},
      {"c.las", las, &las_truth, false},
      {"c.laz", tools::slurp(std::string(DAX_CORPUS) + "/laz/laspy_laz1.2_pf3_simple.laz"),
       &las_truth, false},
      {"m.xyz", xyz, &tet, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = open_placed(c.name, c.bytes);
    ASSERT_GE(n_atoms, 3);
    const int triangles = n_atoms / 3;
    const std::vector<Point>& truth = *c.truth;
    // Float precision of the store at the size of the model, not at its distance.
    const double tol = 2e-3;

    cb_export_ply(nullptr, nullptr);
    const std::string ply = tools::slurp(path + ".ply");
    const char* q = strstr(ply.c_str(), "end_header\n");
    ASSERT_NE(q, nullptr);
    q += 11;
    for (int i = 0; i < 3 * triangles; i++) {
      double v[3];
      ASSERT_EQ(sscanf(q, "%lf %lf %lf", &v[0], &v[1], &v[2]), 3);
      ASSERT_LT(nearest(truth, v, 3), tol) << "ply vertex " << i << ": " << v[0] << " " << v[1];
      q = strchr(q, '\n') + 1;
    }

    cb_export_dxf(nullptr, nullptr);
    const std::string dxf = tools::slurp(path + ".dxf");
    const std::vector<double> x1 = dxf_values(dxf, " 10"), y1 = dxf_values(dxf, " 20");
    ASSERT_EQ(x1.size(), 3u * triangles);
    for (size_t i = 0; i < x1.size(); i++) {
      const double v[2] = {x1[i], y1[i]};
      ASSERT_LT(nearest(truth, v, 2), tol) << "dxf line " << i;
    }

    cb_export_svg(nullptr, nullptr);
    const std::string svg = tools::slurp(path + ".svg");
    const double s = file_scale != 0 ? file_scale : 1;
    size_t lines = 0;
    for (size_t p = svg.find("<line x1=\""); p != std::string::npos;
         p = svg.find("<line x1=\"", p + 1), lines++) {
      double x, y;
      ASSERT_EQ(sscanf(svg.c_str() + p, "<line x1=\"%lf\" y1=\"%lf\"", &x, &y), 2);
      const double v[2] = {x - 149 + file_center[0] / s, y - 105 + file_center[1] / s};
      ASSERT_LT(nearest(truth, v, 2), tol) << "svg line " << lines;
    }
    EXPECT_GT(lines, 0u);

    set_status("");
    cb_export_pts(nullptr, nullptr);
    EXPECT_EQ(status_text(), "");
    const std::string list = tools::slurp(path + ".pts");
    // The tetrahedron's four vertices, or the cloud's every point.
    ASSERT_EQ(atoi(list.c_str()), static_cast<int>(truth.size()));
    q = strchr(list.c_str(), '\n') + 1;
    std::vector<int> colours;
    for (size_t i = 0; i < truth.size(); i++) {
      double v[3];
      int one, rgb[3];
      ASSERT_EQ(sscanf(q, "%lf %lf %lf %d %d %d %d", &v[0], &v[1], &v[2], &one, &rgb[0], &rgb[1],
                       &rgb[2]),
                7)
          << "pts point " << i;
      q = strchr(q, '\n') + 1;
      ASSERT_LT(nearest(truth, v, 3), tol) << "pts point " << i;
      colours.insert(colours.end(), rgb, rgb + 3);
      // The point as the scene shows it: a corner with its triangle's colour, or point i.
      bool shown = false;
      for (int j = c.mesh ? 0 : static_cast<int>(i); j < n_atoms && !shown; j++) {
        const atom_view& colour = at[c.mesh ? j / 3 * 3 : j];
        shown = fabs(file_coordinate(j, 0) - v[0]) < tol &&
                fabs(file_coordinate(j, 1) - v[1]) < tol &&
                fabs(file_coordinate(j, 2) - v[2]) < tol && colour.r == rgb[0] &&
                colour.g == rgb[1] && colour.b == rgb[2];
        if (!c.mesh) break;
      }
      ASSERT_TRUE(shown) << "pts point " << i << ": " << rgb[0] << " " << rgb[1] << " " << rgb[2];
    }
    EXPECT_EQ(*q, '\0');
    // The colours the PTS file gave its points are there, one per point.
    if (strcmp(c.name, "c.pts") == 0) {
      EXPECT_NE(colours[0], colours[3]);
      EXPECT_NE(colours[2], colours[5]);
    }
  }
}

// No triangle, or a cloud without points: "empty content" and no file. A scene with 5 points
// exports one triangle.
TEST_F(GeometryExportTest, EmptyContentAndLeftoverPoints) {
  const std::string path = open_placed("t.stl", ascii_stl({{0, 0, 0, 1, 0, 0, 0, 1, 0}}));
  n_atoms = 2;
  for (auto* cb : {cb_export_svg, cb_export_dxf, cb_export_pts, cb_export_ply}) {
    set_status("");
    cb(nullptr, nullptr);
    EXPECT_EQ(status_text(), "empty content");
  }
  for (const char* ext : {".svg", ".dxf", ".pts", ".ply"})
    EXPECT_NE(access((path + ext).c_str(), F_OK), 0) << ext;
  // A cloud without points has none to list either.
  const std::string none = place_file("n.las", SourceFile{"las/pdal_las1.2_no_points.las"});
  ASSERT_EQ(open_as_viewer(none).exit_code, 0);
  ASSERT_EQ(n_atoms, 0);
  set_status("");
  cb_export_pts(nullptr, nullptr);
  EXPECT_EQ(status_text(), "empty content");
  EXPECT_NE(access((none + ".pts").c_str(), F_OK), 0);
  // Two stray points after the triangle are left out.
  ASSERT_EQ(open_as_viewer(path).exit_code, 0);
  ASSERT_EQ(n_atoms, 3);
  for (int i = 3; i < 5; i++) AddBall(1, 50, 50, 50), n_atoms++;
  cb_export_ply(nullptr, nullptr);
  const std::string ply = tools::slurp(path + ".ply");
  EXPECT_NE(ply.find("element vertex 3\n"), std::string::npos);
  EXPECT_NE(ply.find("element face 1\n"), std::string::npos);
  EXPECT_EQ(ply.substr(ply.size() - 8), "3 0 1 2\n");
  cb_export_svg(nullptr, nullptr);
  EXPECT_EQ(count_of(tools::slurp(path + ".svg"), "<line "), 3u);
}

// The file exists: declining keeps it; a file that cannot be made or written gives
// "error saving file." from every exporter.
TEST_F(GeometryExportTest, OverwriteQuestionAndFailedWrites) {
  const std::string path = open_placed("w.stl", ascii_stl(cube(1)));
  const std::string svg = place_file("w.stl.svg", "keep");
  rec->answer = 1;
  set_status("");
  cb_export_svg(nullptr, nullptr);
  EXPECT_EQ(tools::slurp(svg), "keep");
  EXPECT_EQ(status_text(), "");
  ASSERT_EQ(rec->questions.size(), 1u);
  EXPECT_EQ(rec->questions[0], "file exists, overwrite?");
  rec->answer = 0;

  const std::string saved = openfilename;
  struct Way {
    const char* name;
    std::function<void()> make;
  };
  const std::string full = test_scratch().path + "/full.stl";
  const Way ways[] = {
      {"missing folder",
       [&] { snprintf(openfilename, kPathMax, "%s", (path + ".none/w.stl").c_str()); }},
      {"disk full",
       [&] {
         for (const char* ext : {".svg", ".dxf", ".pts", ".ply"}) {
           unlink((full + ext).c_str());
           ASSERT_EQ(symlink("/dev/full", (full + ext).c_str()), 0);
         }
         snprintf(openfilename, kPathMax, "%s", full.c_str());
       }},
  };
  for (const Way& w : ways) {
    SCOPED_TRACE(w.name);
    w.make();
    for (auto* cb : {cb_export_svg, cb_export_dxf, cb_export_pts, cb_export_ply}) {
      set_status("");
      cb(nullptr, nullptr);
      EXPECT_EQ(status_text(), "error saving file.");
    }
  }
  snprintf(openfilename, kPathMax, "%s", saved.c_str());
}

}  // namespace dax
