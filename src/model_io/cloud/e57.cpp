// E57 point clouds and their pictures: every scan of /data3D into one coloured cloud (a group per
// scan when there are several), or one JPEG picture of /images2D. The file is read from the file
// buffer through the E57 layer (model_io/cloud/e57).
#include "model_io/cloud/e57.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <chrono>
#include <new>
#include <string>
#include <vector>
#include "core/content.h"
#include "core/filebuf.h"
#include "core/image.h"
#include "core/openfile.h"
#include "core/status.h"
#include "core/terminal.h"
#include "core/ui.h"
#include "core/util.h"
#include "model_io/cloud/e57/e57file.h"
#include "model_io/model_io.h"
#include "raster/jpeg.h"
#include "render3d/camera.h"
#include "render3d/colour_schemes.h"
#include "render3d/frame.h"
#include "render3d/groups.h"
#include "render3d/navigate.h"
#include "render3d/palette.h"
#include "render3d/raster_dispatch.h"
#include "render3d/render3d.h"
#include "render3d/scene.h"
#include "render3d/shading.h"

namespace dax {

// This is a 1-based index into /images2D. At 1 or more, OpenE57File shows that picture when it can
// instead of reading the cloud.
int e57_image_to_load;
// Seconds from the start of OpenE57File until just before the first frame is drawn.
double loading_time_only;

namespace {

// The number of records one reader.read() can return; every destination array below is bound with
// this capacity.
constexpr int kBlock = 256;
// The colour factor of the default lighting: (Kd x 0.66 + ambient) / (ambient + Kd).
const float phong_factor = (0.65f * 0.66f + 0.2f) / (0.2f + 0.65f);

// One block of records and the current scan's reading state.
double x[kBlock], y[kBlock], z[kBlock];
int32_t red[kBlock], green[kBlock], blue[kBlock];
int32_t invalid_pts[kBlock];
// Set for each scan by read_scan. When a scan has both coordinate sets, the cartesian one is read.
bool coords_cartesian, coords_polar, invalid_points;
// haveRotation is cleared only once, before the scan loop, and never set back to 0. A later scan
// without a rotation gets the identity matrix from read_pose, so it still goes through the matrix
// path with the same result.
int haveRGB, haveRotation, scanIndex, scanCount;
bool withGroups;  // the group array was made for this file
float translation[3];
// The row-major rotation of the current scan, applied to cartesian points or to polar unit
// vectors.
float m00, m01, m02, m10, m11, m12, m20, m21, m22;
// Reset to ±9e9 by OpenE57File and widened only by points that are stored.
float min_x, max_x, min_y, max_y, min_z, max_z;
// Colour limits of the current scan: lo and span per component.
double col_lo[3], col_span[3];

unsigned char* page_buffer_v;

// A numeric node of any kind as a double (0 for others).
double number(const e57::Node& n) {
  switch (n.type()) {
    case e57::TypeFloat:
      return e57::FloatNode(n).value();
    case e57::TypeInteger:
      return static_cast<double>(e57::IntegerNode(n).value());
    case e57::TypeScaledInteger:
      return e57::ScaledIntegerNode(n).scaledValue();
    default:
      return 0;
  }
}

bool number_at(const e57::StructureNode& s, const std::string& path, double* out) {
  // When the node is missing or not numeric, out is left untouched, so callers preset their
  // defaults.
  if (!s.isDefined(path)) return false;
  e57::Node n = s.get(path);
  e57::NodeType t = n.type();
  if (t != e57::TypeFloat && t != e57::TypeInteger && t != e57::TypeScaledInteger) return false;
  *out = number(n);
  return true;
}

// The scan's pose: translation and the rotation matrix of its unit quaternion.
void read_pose(const e57::StructureNode& scan) {
  translation[0] = translation[1] = translation[2] = 0;
  double w = 1, qx = 0, qy = 0, qz = 0;
  // Without a pose structure, the translation stays zero and the matrix is the identity.
  if (scan.isDefined("pose") && scan.get("pose").type() == e57::TypeStructure) {
    e57::StructureNode pose(scan.get("pose"));
    const char* axis[3] = {"translation/x", "translation/y", "translation/z"};
    for (int k = 0; k < 3; k++) {
      double v = 0;
      if (number_at(pose, axis[k], &v)) translation[k] = static_cast<float>(v);
    }
    if (pose.isDefined("rotation")) {
      // Components that are absent keep their defaults (w = 1, others 0). The matrix assumes a
      // unit quaternion and is built without normalising.
      number_at(pose, "rotation/w", &w);
      number_at(pose, "rotation/x", &qx);
      number_at(pose, "rotation/y", &qy);
      number_at(pose, "rotation/z", &qz);
      haveRotation = 1;
    }
  }
  const float W = static_cast<float>(w), X = static_cast<float>(qx), Y = static_cast<float>(qy),
              Z = static_cast<float>(qz);
  // For example, w = z = 0.7071 gives m01 = -1, m10 = 1, m00 = m11 = 0 and m22 = 1, so (1, 0, 0)
  // maps to (0, 1, 0).
  m00 = 1 - 2 * (Y * Y + Z * Z), m01 = 2 * (X * Y - W * Z), m02 = 2 * (X * Z + W * Y);
  m10 = 2 * (X * Y + W * Z), m11 = 1 - 2 * (X * X + Z * Z), m12 = 2 * (Y * Z - W * X);
  m20 = 2 * (X * Z - W * Y), m21 = 2 * (Y * Z + W * X), m22 = 1 - 2 * (X * X + Y * Y);
}

// Colour limits: the scan's colorLimits, else the fields' own ranges, else 0..255.
void read_colour_limits(const e57::StructureNode& scan, const e57::StructureNode& proto) {
  const char* names[3] = {"Red", "Green", "Blue"};
  for (int k = 0; k < 3; k++) {
    double lo = 0, hi = 255;
    std::string field = std::string("color") + names[k];
    // The field's own minimum and maximum come first; colorLimits, when present, override them.
    if (proto.isDefined(field)) {
      e57::Node f = proto.get(field);
      if (f.type() == e57::TypeInteger) {
        lo = static_cast<double>(e57::IntegerNode(f).minimum());
        hi = static_cast<double>(e57::IntegerNode(f).maximum());
      } else if (f.type() == e57::TypeFloat) {
        lo = e57::FloatNode(f).minimum(), hi = e57::FloatNode(f).maximum();
      }
    }
    double v;
    if (number_at(scan, "colorLimits/" + field + "Minimum", &v)) lo = v;
    if (number_at(scan, "colorLimits/" + field + "Maximum", &v)) hi = v;
    // An empty, reversed or non-finite span falls back to 0..255, so shade never divides by zero.
    if (!(hi > lo) || !isfinite(hi - lo)) lo = 0, hi = 255;
    col_lo[k] = lo, col_span[k] = hi - lo;
  }
}

unsigned char shade(int32_t v, int k) {
  // For example, with a span of 65535 the value 32768 gives about 127.5, which becomes 94 after
  // the phong_factor of about 0.74.
  double c = (v - col_lo[k]) * 255.0 / col_span[k];
  // This clamps negatives and NaN to 0.
  if (!(c > 0)) c = 0;
  if (c > 255) c = 255;
  return static_cast<unsigned char>(static_cast<int>(static_cast<float>(c) * phong_factor) & 255);
}

void extend(float px, float py, float pz) {
  if (px < min_x) min_x = px;
  if (px > max_x) max_x = px;
  if (py < min_y) min_y = py;
  if (py > max_y) max_y = py;
  if (pz < min_z) min_z = pz;
  if (pz > max_z) max_z = pz;
}

// false when a point could not be stored.
bool transfer_data(int count) {
  // A block that no longer fits is skipped whole, and true lets reading go on. When the budget was
  // cut to an eighth, OpenE57File has already marked the load as partial.
  if (static_cast<int64_t>(n_atoms) + count > atoms_allocated) return true;  // dropped whole
  // Scans past the last group the group table holds share that last group.
  const int grp = withGroups ? (scanIndex < kMaxGroups ? scanIndex : kMaxGroups - 1) : 0;
  for (int j = 0; j < count; j++) {
    // Any non-zero invalid state drops the record.
    if (invalid_points && invalid_pts[j] != 0) continue;
    float p[3];
    if (coords_cartesian) {
      if (!haveRotation) {
        // Without rotation, the offset is added in double precision before narrowing, which keeps
        // large coordinates more exact.
        p[0] = static_cast<float>(x[j] + translation[0]);
        p[1] = static_cast<float>(y[j] + translation[1]);
        p[2] = static_cast<float>(z[j] + translation[2]);
      } else {
        const float a = static_cast<float>(x[j]), b = static_cast<float>(y[j]),
                    c = static_cast<float>(z[j]);
        p[0] = m00 * a + m01 * b + m02 * c + translation[0];
        p[1] = m10 * a + m11 * b + m12 * c + translation[1];
        p[2] = m20 * a + m21 * b + m22 * c + translation[2];
      }
    } else {
      // x, y and z hold range, azimuth and elevation here, in the order read_scan binds them. For
      // example, r = 5 with az = el = 0 gives (5, 0, 0) plus the translation.
      const float r = static_cast<float>(x[j]), az = static_cast<float>(y[j]),
                  el = static_cast<float>(z[j]);
      float u[3] = {cosf(el) * cosf(az), cosf(el) * sinf(az), sinf(el)};
      if (haveRotation) {
        const float a = u[0], b = u[1], c = u[2];
        u[0] = m00 * a + m01 * b + m02 * c;
        u[1] = m10 * a + m11 * b + m12 * c;
        u[2] = m20 * a + m21 * b + m22 * c;
      }
      for (int k = 0; k < 3; k++) p[k] = u[k] * r + translation[k];
    }
    // Non-finite points are neither stored nor counted toward the bounds.
    if (!(isfinite(p[0]) && isfinite(p[1]) && isfinite(p[2]))) continue;
    extend(p[0], p[1], p[2]);
    unsigned char cr = 100, cg = 200, cb = 150;
    if (haveRGB) cr = shade(red[j], 0), cg = shade(green[j], 1), cb = shade(blue[j], 2);
    // A failed add makes read_scan return no_memory.
    if (AddBall_rgb_grp(p[0], p[1], p[2], cr, cg, cb, grp)) return false;
    // n_atoms grows here, per stored point, which is what the capacity check above compares
    // against.
    n_atoms++;
  }
  return true;
}

enum class ScanEnd { done, damaged, no_memory };

// Reads one scan's records into the scene.
ScanEnd read_scan(e57::ImageFile& file, const e57::StructureNode& scan) {
  // The pose is read first so that transfer_data uses this scan's translation and matrix.
  read_pose(scan);
  e57::CompressedVectorNode points(scan.get("points"));
  e57::StructureNode proto = points.prototype();
  coords_cartesian = proto.isDefined("cartesianX") && proto.isDefined("cartesianY") &&
                     proto.isDefined("cartesianZ");
  coords_polar = proto.isDefined("sphericalRange") && proto.isDefined("sphericalAzimuth") &&
                 proto.isDefined("sphericalElevation");
  // Colour is cleared for each scan and set again only when all three colour fields exist.
  haveRGB = 0;
  if (!coords_cartesian && !coords_polar) {
    say("ERROR: no coordinates found in e57!\n");
    // Returning done lets OpenE57File go on to the next scan.
    return ScanEnd::done;
  }
  std::vector<e57::SourceDestBuffer> b;
  const char* c3[3] = {"cartesianX", "cartesianY", "cartesianZ"};
  const char* s3[3] = {"sphericalRange", "sphericalAzimuth", "sphericalElevation"};
  double* dst[3] = {x, y, z};
  for (int k = 0; k < 3; k++)
    b.emplace_back(file, coords_cartesian ? c3[k] : s3[k], dst[k], kBlock, true, true);
  if (proto.isDefined("colorRed") && proto.isDefined("colorGreen") &&
      proto.isDefined("colorBlue")) {
    haveRGB = 1;
    read_colour_limits(scan, proto);
    b.emplace_back(file, "colorRed", red, kBlock, true, false);
    b.emplace_back(file, "colorGreen", green, kBlock, true, false);
    b.emplace_back(file, "colorBlue", blue, kBlock, true, false);
  }
  // The invalid state of the coordinates read, whatever else the scan holds.
  const char* state = coords_cartesian ? "cartesianInvalidState" : "sphericalInvalidState";
  // When the invalid state of the coordinates being read is absent, the other system's state field
  // is used.
  if (!proto.isDefined(state))
    state = coords_cartesian ? "sphericalInvalidState" : "cartesianInvalidState";
  invalid_points = proto.isDefined(state);
  if (invalid_points) {
    // The last flag follows the field's type: true only for a scaled integer.
    bool scaled = proto.get(state).type() == e57::TypeScaledInteger;
    b.emplace_back(file, state, invalid_pts, kBlock, true, scaled);
  }
  e57::CompressedVectorReader reader = points.reader(b);
  for (;;) {
    unsigned n;
    try {
      n = reader.read();
    } catch (const e57::E57Exception& e) {
      say("%s", e.report().c_str());
      return ScanEnd::damaged;
    }
    // A read of 0 records marks the end of the scan.
    if (n == 0) break;
    if (!transfer_data(static_cast<int>(n))) return ScanEnd::no_memory;
  }
  reader.close();
  return ScanEnd::done;
}

// The representation of a picture entry, or "" when it has none.
const char* representation(const e57::StructureNode& entry) {
  // The first representation found in this order wins.
  for (const char* r : {"visualReferenceRepresentation", "pinholeRepresentation",
                        "sphericalRepresentation", "cylindricalRepresentation"})
    if (entry.isDefined(r) && entry.get(r).type() == e57::TypeStructure) return r;
  return "";
}

// Shows picture e57_image_to_load; true when it was shown.
bool show_picture(const e57::StructureNode& root) {
  e57::Node images_node = root.get("/images2D");
  if (images_node.type() != e57::TypeVector) return false;
  e57::VectorNode images(images_node);
  say("images: %d\n", static_cast<int>(images.childCount()));
  // Entries are counted from 1 to match e57_image_to_load; only that entry is examined.
  for (int64_t j = 1; j <= images.childCount(); j++) {
    if (j != e57_image_to_load) continue;
    e57::Node en = images.get(j - 1);
    if (en.type() != e57::TypeStructure) continue;
    e57::StructureNode entry(en);
    const char* rep = representation(entry);
    if (!*rep) continue;
    e57::StructureNode r(entry.get(rep));
    if (r.isDefined("jpegImage") && r.get("jpegImage").type() == e57::TypeBlob) {
      e57::BlobNode blob(r.get("jpegImage"));
      const int64_t size = blob.byteCount();
      // A failed allocation skips the entry, so the cloud is read instead.
      unsigned char* buf = new (std::nothrow) unsigned char[static_cast<size_t>(size) + 1];
      if (!buf) continue;
      if (entry.isDefined("name") && entry.get("name").type() == e57::TypeString) {
        char line[256];
        snprintf(line, sizeof line, "image %d: %s\n", static_cast<int>(j),
                 e57::StringNode(entry.get("name")).value().c_str());
        set_status(line);
      }
      try {
        blob.read(buf, 0, static_cast<size_t>(size));
      } catch (...) {
        delete[] buf;
        throw;
      }
      set_content_other_image(1);
      load_jpg(1, 0, buf, static_cast<uint64_t>(size), 0);
      delete[] buf;
      ui->flush();
      return true;
    }
    // PNG pictures are only reported; returning false lets the cloud load.
    if (r.isDefined("pngImage")) say("png\n");
  }
  return false;
}

// This must be called inside a catch handler. Rethrowing tells the error kinds apart; it then
// frees the temporary buffer, shows the blue screen and gives OpenE57File its -1.
int report_exception() {
  try {
    throw;
  } catch (const e57::E57Exception& e) {
    say("%s", e.report().c_str());
  } catch (const std::exception& e) {
    say_to(stderr, "Got an std::exception, what=%s\n", e.what());
  } catch (...) {
    say_to(stderr, "Got an unknown exception\n");
  }
  free_tmp_buffers();
  bluescreen("unknown exception");
  return -1;
}

}  // namespace

int alloc_e57_tmp_buffer() {
  // A second call keeps the existing block. The result is 0 on success and 1 on failure.
  if (page_buffer_v) return 0;
  page_buffer_v = static_cast<unsigned char*>(malloc(1024));
  return page_buffer_v ? 0 : 1;
}

void free_e57_tmp_buffer() {
  free(page_buffer_v);
  page_buffer_v = nullptr;
}

void free_tmp_buffers() {
  free_e57_tmp_buffer();
}

// Returns 0 for files that do not end in e57 or that lack a /data3D vector, and 1 plus the picture
// count when /images2D is a vector (3 pictures give 4). Otherwise it returns 1, and also when
// reading fails or the buffer cannot be had.
int get_e57_count() {
  if (!has_extension(openfilename, "e57")) return 0;
  if (alloc_e57_tmp_buffer()) return 1;
  int count = 1;
  try {
    e57::ImageFile file(bin_content, bin_size);
    e57::StructureNode root = file.root();
    if (!root.isDefined("/data3D") || root.get("/data3D").type() != e57::TypeVector) {
      count = 0;
    } else if (root.isDefined("/images2D") && root.get("/images2D").type() == e57::TypeVector) {
      count = 1 + static_cast<int>(e57::VectorNode(root.get("/images2D")).childCount());
    }
    file.close();
  } catch (...) {
    count = 1;
  }
  free_e57_tmp_buffer();
  return count;
}

// Returns 0 for a full load, 101 for a partial or damaged one, 4000 when a picture was shown
// instead, and -1 on failure. The scene is cleared even before the extension is checked.
int OpenE57File() {
  const auto t0 = std::chrono::steady_clock::now();
  FreeAtoms();
  SetContent(content_points);
  set_content_e57();
  InitMolData();
  min_x = min_y = min_z = 9e9f;
  max_x = max_y = max_z = -9e9f;
  ColorUpdate();
  AutoZoom(AUTO_PERSP);
  if (!has_extension(openfilename, "e57")) {
    bluescreen("no valid extension (e57)");
    return -1;
  }
  if (alloc_e57_tmp_buffer()) {
    bluescreen("mem err(e57)");
    return -1;
  }
  bool partial = false, damaged = false;
  try {
    e57::ImageFile file(bin_content, bin_size);
    e57::StructureNode root = file.root();
    if (!root.isDefined("/data3D")) {
      say("File doesn't contain 3D images\n");
      free_e57_tmp_buffer();
      return -1;
    }
    if (root.get("/data3D").type() != e57::TypeVector) {
      say("bad file\n");
      free_e57_tmp_buffer();
      return -1;
    }
    if (e57_image_to_load >= 1 && root.isDefined("/images2D") && show_picture(root)) {
      file.close();
      free_e57_tmp_buffer();
      return 4000;
    }
    e57::VectorNode data3d(root.get("/data3D"));
    scanCount = static_cast<int>(data3d.childCount());
    // The count: every scan's records, each bounded by what its section can hold.
    int64_t total = 0;
    for (int i = 0; i < scanCount; i++) {
      e57::StructureNode scan(data3d.get(i));
      if (scan.isDefined("points") && scan.get("points").type() == e57::TypeCompressedVector)
        total += e57::CompressedVectorNode(scan.get("points")).childCount();
      // The sum is held just past the limit, so it cannot overflow and still sends the load to the
      // fallback. For example, 600 million records cap at 536870912, and an eighth of that,
      // 67108864, is then tried.
      if (total > 0x7fffffff / 4) total = 0x7fffffff / 4 + 1;
    }
    // The first attempt is the full count; if that fails, an eighth is tried and the load is
    // marked partial.
    if (total > 0x7fffffff / 4 || !AllocMoreAtoms(static_cast<int>(total))) {
      if (!AllocMoreAtoms(static_cast<int>(total / 8))) {
        free_e57_tmp_buffer();
        return -1;
      }
      partial = true;
    }
    // With several scans every point gets its scan's group; the array is made for the whole
    // budget before reading. Without it the points get no groups.
    withGroups = false;
    if (scanCount >= 2) {
      free_group();
      // The group array has one zeroed 16-bit entry per atom slot plus one. If it cannot be had,
      // withGroups stays false and every point goes to group 0.
      group = static_cast<uint16_t*>(calloc(static_cast<size_t>(atoms_allocated) + 1, 2));
      if (group) alloc_groups = atoms_allocated, have_groups = 1, withGroups = true;
    }
    haveRotation = 0;
    // A damaged scan ends the loop; the scans already read are kept.
    for (int i = 0; i < scanCount && !damaged; i++) {
      scanIndex = i;
      e57::Node sn = data3d.get(i);
      char line[300];
      snprintf(line, sizeof line, "got scan %s (%d of %d)", sn.pathName().c_str(), i + 1,
               scanCount);
      set_status(line);
      do_wait();  // draws the status line (the open holds the busy guard)
      // The group index returned for a scan's path is expected to equal the scan's position.
      const int named = set_grp_id(sn.pathName().c_str());
      if (named != i) say("internal error (%d / %d)\n", named, i);
      if (sn.type() != e57::TypeStructure) continue;
      e57::StructureNode scan(sn);
      if (!scan.isDefined("points") || scan.get("points").type() != e57::TypeCompressedVector) {
        say("ERROR: no coordinates found in e57!\n");
        continue;
      }
      try {
        ScanEnd end = read_scan(file, scan);
        if (end == ScanEnd::damaged) damaged = true;
        if (end == ScanEnd::no_memory) partial = true;
      } catch (const e57::E57Exception& e) {
        // A scan whose buffers cannot be bound ends the reading with what was read.
        say("%s", e.report().c_str());
        damaged = true;
      }
    }
    file.close();
  } catch (...) {
    return report_exception();
  }
  free_e57_tmp_buffer();
  // Damage with no points read counts as failure; damage with some points still shows them and
  // returns 101.
  if (damaged && n_atoms == 0) {
    bluescreen("unknown exception");
    return -1;
  }

  for (int i = 0; i < n_atoms; i++) at_col[i] = 6;
  const float e = fmaxf(max_x - min_x, fmaxf(max_y - min_y, max_z - min_z));
  // The scale is 3300 divided by the largest extent, capped at 1000 and set to 1000 below an
  // extent of 0.1. For example, an extent of 33 gives 100, and an extent of 2 would give 1650, so
  // it is capped to 1000.
  stl_scale = e < 0.1f || 3300.0f / e > 1000.0f ? 1000.0f : 3300.0f / e;
  zero_center();
  points_postprocess(&min_x, &max_x, &min_y, &max_y, &min_z, &max_z);
  show_surface = show_triangles = show_dxf = 0;
  RadMagn = particle_radius;
  RadiusElement();
  shade_mode = 0;
  sort_groups();
  const char view = view_of(views_e57, choice_e57);
  // The view letter picks the colour selection: 'G' gives 52, 'Z' gives 54, and anything else
  // gives 1000.
  colSelection = view == 'G' ? 52 : view == 'Z' ? 54 : 1000;
  ColorUpdate();
  loading_time_only = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // The fit asks for a frame and the fog it sets afterwards wants another: one is drawn, for both.
  hold_frames();
  AutoZoom(AUTO_PERSP);
  PaintNew(0, 0, 0, 0);
  release_frames();
  if (partial || damaged) {
    set_status("memory error: only loaded in part!");
    // The pause keeps the warning on the status line long enough to be read before 101 is
    // returned.
    sleep_msec(800);
    return 101;
  }
  return 0;
}

}  // namespace dax
