#include "raster/jpeg_fixture.h"

#include <gtest/gtest.h>
#include <lcms2.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "core/filebuf.h"
#include "core/image.h"
#include "core/openfile.h"
#include "raster/jpeg.h"
#include "support/scratch.h"
#include "support/view.h"

namespace dax {
namespace testjpeg {

Bytes pattern(int w, int h, int n) {
  Bytes p(static_cast<size_t>(w) * h * n);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      double fx = (x + 0.5) / w, fy = (y + 0.5) / h;
      int v[4] = {static_cast<int>(30 + 200 * fx), static_cast<int>(40 + 180 * fy),
                  static_cast<int>(128 + 90 * sin(3 * fx + 2 * fy)),
                  static_cast<int>(200 - 100 * fx * fy)};
      for (int c = 0; c < n; c++) p[(static_cast<size_t>(y) * w + x) * n + c] = v[c];
    }
  return p;
}

Bytes flat(int w, int h, int n, std::initializer_list<int> v) {
  Bytes p(static_cast<size_t>(w) * h * n);
  for (size_t i = 0; i < p.size(); i++) p[i] = static_cast<unsigned char>(v.begin()[i % n]);
  return p;
}

Bytes encode(const Enc& e, const Bytes& pixels) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long out_size = 0;
  jpeg_mem_dest(&c, &out, &out_size);
  c.image_width = e.w;
  c.image_height = e.h;
  c.input_components = e.comps;
  c.in_color_space = e.in;
  jpeg_set_defaults(&c);
  if (e.store != JCS_UNKNOWN) jpeg_set_colorspace(&c, e.store);
  if (c.jpeg_color_space == JCS_YCbCr) {
    c.comp_info[0].h_samp_factor = e.h_samp;
    c.comp_info[0].v_samp_factor = e.v_samp;
  }
  jpeg_set_quality(&c, e.quality, TRUE);
  if (e.progressive) jpeg_simple_progression(&c);
  c.restart_in_rows = e.restart_rows;
  if (e.jfif >= 0) c.write_JFIF_header = e.jfif;
  if (e.adobe >= 0) c.write_Adobe_marker = e.adobe;
  jpeg_start_compress(&c, TRUE);
  for (const auto& m : e.markers)
    jpeg_write_marker(&c, m.first, m.second.data(), static_cast<unsigned>(m.second.size()));
  if (!e.icc.empty()) jpeg_write_icc_profile(&c, e.icc.data(), static_cast<unsigned>(e.icc.size()));
  const size_t stride = static_cast<size_t>(e.w) * e.comps;
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<unsigned char*>(pixels.data()) + c.next_scanline * stride;
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  Bytes file(out, out + out_size);
  free(out);
  jpeg_destroy_compress(&c);
  return file;
}

Bytes decode_ref(const Bytes& jpg, J_COLOR_SPACE out, int* w, int* h, int* n) {
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, jpg.data(), jpg.size());
  jpeg_read_header(&d, TRUE);
  d.out_color_space = out;
  jpeg_start_decompress(&d);
  *w = d.output_width, *h = d.output_height, *n = d.output_components;
  Bytes pix(static_cast<size_t>(*w) * *h * *n);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = pix.data() + static_cast<size_t>(d.output_scanline) * *w * *n;
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return pix;
}

static void put16(Bytes& b, bool le, int v) {
  if (le)
    b.push_back(v & 255), b.push_back((v >> 8) & 255);
  else
    b.push_back((v >> 8) & 255), b.push_back(v & 255);
}
static void put32(Bytes& b, bool le, uint32_t v) {
  if (le) {
    put16(b, le, v & 0xFFFF), put16(b, le, v >> 16);
  } else {
    put16(b, le, v >> 16), put16(b, le, v & 0xFFFF);
  }
}

Tag ascii(int tag, const std::string& s) {
  Tag t{tag, 2, static_cast<uint32_t>(s.size() + 1), Bytes(s.begin(), s.end())};
  t.data.push_back(0);
  return t;
}

Tag short1(bool le, int tag, int v) {
  Tag t{tag, 3, 1, {}};
  put16(t.data, le, v);
  return t;
}

Tag rationals(bool le, int tag, std::vector<std::pair<uint32_t, uint32_t>> v) {
  Tag t{tag, 5, static_cast<uint32_t>(v.size()), {}};
  for (auto& r : v) put32(t.data, le, r.first), put32(t.data, le, r.second);
  return t;
}

// An IFD at pos (in the TIFF structure) with its out-of-line values behind it; returns its bytes.
static Bytes ifd_bytes(bool le, uint32_t pos, const std::vector<Tag>& tags) {
  Bytes b, data;
  uint32_t data_pos = pos + 2 + 12 * static_cast<uint32_t>(tags.size()) + 4;
  put16(b, le, static_cast<int>(tags.size()));
  for (const Tag& t : tags) {
    put16(b, le, t.tag);
    put16(b, le, t.type);
    put32(b, le, t.count);
    if (t.data.size() <= 4) {
      Bytes v = t.data;
      v.resize(4, 0);
      b.insert(b.end(), v.begin(), v.end());
    } else {
      put32(b, le, data_pos + static_cast<uint32_t>(data.size()));
      data.insert(data.end(), t.data.begin(), t.data.end());
      if (data.size() & 1) data.push_back(0);
    }
  }
  put32(b, le, 0);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

static uint32_t ifd_size(const std::vector<Tag>& tags) {
  uint32_t n = 2 + 12 * static_cast<uint32_t>(tags.size()) + 4;
  for (const Tag& t : tags)
    if (t.data.size() > 4) n += static_cast<uint32_t>((t.data.size() + 1) & ~size_t(1));
  return n;
}

Bytes exif_segment(bool le, const std::vector<Tag>& ifd0, const std::vector<Tag>& exif,
                   const std::vector<Tag>& gps) {
  std::vector<Tag> first = ifd0;
  // Pointer entries go last, with their values known once the sizes are.
  if (!exif.empty()) first.push_back(Tag{0x8769, 4, 1, Bytes(4)});
  if (!gps.empty()) first.push_back(Tag{0x8825, 4, 1, Bytes(4)});
  uint32_t exif_pos = 8 + ifd_size(first);
  uint32_t gps_pos = exif_pos + (exif.empty() ? 0 : ifd_size(exif));
  for (Tag& t : first) {
    if (t.tag == 0x8769 && !exif.empty()) t.data.clear(), put32(t.data, le, exif_pos);
    if (t.tag == 0x8825 && !gps.empty()) t.data.clear(), put32(t.data, le, gps_pos);
  }
  Bytes b = {'E', 'x', 'i', 'f', 0, 0};
  if (le)
    b.push_back('I'), b.push_back('I');
  else
    b.push_back('M'), b.push_back('M');
  put16(b, le, 42);
  put32(b, le, 8);
  Bytes part = ifd_bytes(le, 8, first);
  b.insert(b.end(), part.begin(), part.end());
  if (!exif.empty()) {
    part = ifd_bytes(le, exif_pos, exif);
    b.insert(b.end(), part.begin(), part.end());
  }
  if (!gps.empty()) {
    part = ifd_bytes(le, gps_pos, gps);
    b.insert(b.end(), part.begin(), part.end());
  }
  return b;
}

Bytes jfif_segment(int major, int minor, int unit, int xd, int yd) {
  Bytes b = {'J',
             'F',
             'I',
             'F',
             0,
             static_cast<unsigned char>(major),
             static_cast<unsigned char>(minor),
             static_cast<unsigned char>(unit)};
  put16(b, false, xd);
  put16(b, false, yd);
  b.push_back(0), b.push_back(0);
  return b;
}

Bytes linear_rgb_profile() {
  cmsCIExyY white = {0.3127, 0.3290, 1.0};
  cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve* lin = cmsBuildGamma(nullptr, 1.0);
  cmsToneCurve* curves[3] = {lin, lin, lin};
  cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(lin);
  cmsUInt32Number n = 0;
  cmsSaveProfileToMem(p, nullptr, &n);
  Bytes b(n);
  cmsSaveProfileToMem(p, b.data(), &n);
  cmsCloseProfile(p);
  return b;
}

long find_marker(const Bytes& jpg, int m) {
  for (size_t i = 0; i + 1 < jpg.size(); i++)
    if (jpg[i] == 0xFF && jpg[i + 1] == m) return static_cast<long>(i);
  return -1;
}

void hold_bytes(const Bytes& jpg, const char* name) {
  // One folder for the whole test program, removed with its files when the program ends.
  static ScratchDir dir;
  std::string path = dir / name;
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  fwrite(jpg.data(), 1, jpg.size(), f);
  fclose(f);
  snprintf(openfilename, sizeof openfilename, "%s", path.c_str());
  ASSERT_EQ(bin_resize(jpg.size()), 0);
  if (!jpg.empty()) memcpy(bin_content, jpg.data(), jpg.size());
}

int load_bytes(const Bytes& jpg, const char* name) {
  static bool view_made = false;
  if (!view_made) make_view(640, 480), view_made = true;
  hold_bytes(jpg, name);
  display_error = 0;
  return load_jpg(1, 0, nullptr, 0, 0);
}

float px(int x, int y, int c) {
  return img_content[array4(image_xres, y, x) + c];
}

}  // namespace testjpeg
}  // namespace dax
