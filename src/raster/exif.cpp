#include "raster/exif.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "core/bytes.h"
#include "core/filebuf.h"
#include "core/terminal.h"

namespace dax {

namespace {

// ---------------------------------------------------------------------------------------------
// Marker walk

// Markers the walk passes over without looking inside.
bool walk_skips(int m) {
  switch (m) {
    case 0xC0:
    case 0xC2:
    case 0xC4:
    case 0xC9:
    case 0xCC:
    case 0xDB:
    case 0xDD:
    case 0xE2:
    case 0xE5:
    case 0xEC:
    case 0xED:
    case 0xEE:
    case 0xFE:
      return true;
    default:
      return false;
  }
}

// A TIFF-ordered reader over one EXIF segment: offsets count from the TIFF header.
struct TiffReader {
  ByteReader c;
  bool le = true;
  uint16_t u16() { return le ? c.u16le() : c.u16be(); }
  uint32_t u32() { return le ? c.u32le() : c.u32be(); }
};

// The JFIF density of an APP0 segment [seg, end) of d.
void read_jfif(const unsigned char* d, uint64_t seg, uint64_t end, JpegWalk* w) {
  ByteReader c(d, end, seg);
  const unsigned char* id = c.take(5);
  if (!id || memcmp(id, "JFIF", 5) != 0) return;
  int major = c.u8(), minor = c.u8(), unit = c.u8();
  int x = c.u16be(), y = c.u16be();
  if (c.fail || major == 0 || minor == 0 || unit > 2) return;
  // A density of zero (seen in files that leave it unset) says nothing about the aspect.
  if (x == 0 || y == 0) return;
  if (x == 2 * y)
    w->double_rows = 1;
  else if (y == 2 * x)
    w->double_columns = 1;
}

// Copies a text entry of IFD0 into dst (capacity cap). vpos: the entry's value field.
void read_text(TiffReader& t, uint64_t vpos, uint32_t count, char* dst, int cap) {
  if (count == 0) {
    dst[0] = 0;
    return;
  }
  if (count <= 4) {
    t.c.seek(vpos);
    if (t.c.read(dst, count)) dst[count] = 0;
    return;
  }
  t.c.seek(vpos);
  uint32_t off = t.u32();
  uint32_t len = (count < static_cast<uint32_t>(cap) ? count : cap) - 1;
  if (t.c.fail || !t.c.seek(off) || !t.c.has(len)) return;  // outside the segment: not read
  t.c.read(dst, len);
  dst[len] = 0;
}

// Reads IFD0 of the EXIF segment whose TIFF header is at tiff and which ends at end. Returns
// false when the header is not one the walk accepts (the walk then ends).
bool read_ifd0(const unsigned char* d, uint64_t tiff, uint64_t end, JpegWalk* w, bool report) {
  if (end <= tiff) return false;
  TiffReader t;
  t.c = ByteReader(d + tiff, end - tiff);
  int b0 = t.c.u8(), b1 = t.c.u8();
  if (b0 == 'I' && b1 == 'I')
    t.le = true;
  else if (b0 == 'M' && b1 == 'M')
    t.le = false;
  else
    return false;
  int v8 = t.c.u8(), v9 = t.c.u8();
  if (t.c.fail) return false;
  if (t.le ? !(v8 == 0x2A || v9 == 0) : !(v8 == 0 || v9 == 0x2A)) return false;
  uint32_t ifd = t.u32() & 0xFFFFFF;
  if (t.c.fail || !t.c.seek(ifd)) return true;
  int count = t.u16();
  if (t.c.fail) return true;
  if (report) say("number ifd: %d\n", count);
  if (count > 12) count = 12;
  for (int i = 0; i < count; i++) {
    uint64_t entry = ifd + 2 + 12ull * i;
    if (!t.c.seek(entry) || !t.c.has(12)) break;
    int tag = t.u16();
    t.u16();  // type
    uint32_t n = t.u32() & 0xFFFFFF;
    uint64_t vpos = entry + 8;
    if (tag == 0) continue;
    if (tag > 0x132) {
      if (tag == 0x8769) break;
      continue;
    }
    if (tag == 0x112) {
      const int low = t.le ? 0 : 1;  // the value's low byte, here at vpos
      w->orientation_pos = static_cast<int64_t>(tiff + vpos + low);
      w->have_orientation = 1;
      w->orientation = t.c.peek(low);
      if (w->orientation < 1 || w->orientation > 8) {
        w->orientation = 1;
        break;
      }
      continue;
    }
    switch (tag) {
      case 0x10E:
        read_text(t, vpos, n, w->title, 48);
        break;
      case 0x10F:
        read_text(t, vpos, n, w->manufacturer, 32);
        break;
      case 0x110:
        read_text(t, vpos, n, w->model, 32);
        break;
      case 0x131:
        read_text(t, vpos, n, w->soft, 48);
        break;
      case 0x132:
        read_text(t, vpos, n, w->date_file, 32);
        break;
      default:
        break;
    }
  }
  return true;
}

}  // namespace

void jpeg_marker_walk(const unsigned char* d, uint64_t n, JpegWalk* w, bool report) {
  memset(w, 0, sizeof *w);
  w->orientation = 1;
  w->orientation_pos = -1;
  ByteReader start(d, d ? n : 0);
  if (start.u16be() != 0xFFD8) return;
  uint64_t q = 2;
  while (n > 16 && q < n - 16) {
    ByteReader c(d, n, q);
    int ff = c.u8(), m = c.u8();
    if (ff != 0xFF || m == 0) return;
    uint64_t seg, end;
    if (c.peek() == 0xFF) {  // a marker without a length
      seg = end = q + 2;
      q += 2;
    } else {
      uint64_t len = c.u16be();
      seg = q + 4;
      end = q + 2 + len;
      if (end < seg) end = seg;
      if (end > n) end = n;
      q += len + 2;
    }
    if (m == 0xDA || walk_skips(m)) continue;
    if (m == 0xE0) {
      read_jfif(d, seg, end, w);
      continue;
    }
    if (m == 0xE1) {
      ByteReader s(d, end, seg);
      const unsigned char* id = s.take(6);
      if (!id || memcmp(id, "Exif", 5) != 0) return;
      if (!read_ifd0(d, seg + 6, end, w, report)) return;
      continue;
    }
    if (report) say("app ver = %d\n", m);
    return;
  }
}

// ---------------------------------------------------------------------------------------------
// GPS position and date

namespace {

// The value of a RATIONAL (type 5) or SRATIONAL (type 10) array entry as degrees: d + m/60 +
// s/3600. NaN when the entry cannot be read or a denominator is 0.
double read_degrees(TiffReader& t, int type, uint32_t count, uint32_t off) {
  if ((type != 5 && type != 10) || count == 0) return NAN;
  if (count > 3) count = 3;
  if (!t.c.seek(off) || !t.c.has(8ull * count)) return NAN;
  static const double scale[3] = {1.0, 60.0, 3600.0};
  double v = 0;
  for (uint32_t k = 0; k < count; k++) {
    uint32_t num = t.u32(), den = t.u32();
    if (den == 0) return NAN;
    double q = type == 5
                   ? static_cast<double>(num) / den
                   : static_cast<double>(static_cast<int32_t>(num)) / static_cast<int32_t>(den);
    v += q / scale[k];
  }
  return v;
}

// Entry count of the IFD at off, or -1 when it lies outside.
int ifd_count(TiffReader& t, uint32_t off) {
  if (off == 0 || !t.c.seek(off)) return -1;
  int n = t.u16();
  return t.c.fail ? -1 : n;
}

}  // namespace

int exif_parse_gps(const unsigned char* tiff, uint64_t n, ExifGps* g) {
  memset(g, 0, sizeof *g);
  g->latitude = g->longitude = NAN;
  TiffReader t;
  t.c = ByteReader(tiff, n);
  int b0 = t.c.u8(), b1 = t.c.u8();
  if (b0 == 'I' && b1 == 'I')
    t.le = true;
  else if (b0 == 'M' && b1 == 'M')
    t.le = false;
  else
    return 1;
  if (t.u16() != 42 || t.c.fail) return 1;
  uint32_t ifd0 = t.u32();
  uint32_t exif_ifd = 0, gps_ifd = 0;
  int count = ifd_count(t, ifd0);
  for (int i = 0; i < count; i++) {
    if (!t.c.seek(ifd0 + 2ull + 12ull * i) || !t.c.has(12)) break;
    int tag = t.u16();
    t.u16();
    t.u32();
    uint32_t v = t.u32();
    if (tag == 0x8769) exif_ifd = v;
    if (tag == 0x8825) gps_ifd = v;
  }
  count = ifd_count(t, exif_ifd);
  for (int i = 0; i < count; i++) {
    uint64_t entry = exif_ifd + 2ull + 12ull * i;
    if (!t.c.seek(entry) || !t.c.has(12)) break;
    int tag = t.u16();
    if (tag != 0x9003) continue;
    t.u16();
    uint32_t len = t.u32();
    uint64_t pos = len <= 4 ? entry + 8 : t.u32();
    if (len > 31) len = 31;
    if (t.c.seek(pos) && t.c.has(len)) {
      t.c.read(g->date_orig, len);
      g->date_orig[len] = 0;
    }
    break;
  }
  char lat_ref = 0, lon_ref = 0;
  double lat = NAN, lon = NAN;
  count = ifd_count(t, gps_ifd);
  for (int i = 0; i < count; i++) {
    uint64_t entry = gps_ifd + 2ull + 12ull * i;
    if (!t.c.seek(entry) || !t.c.has(12)) break;
    int tag = t.u16(), type = t.u16();
    uint32_t cnt = t.u32();
    const char ref = static_cast<char>(t.c.peek());  // the value field's first byte
    uint32_t off = t.u32();
    switch (tag) {
      case 1:
        lat_ref = ref;
        break;
      case 3:
        lon_ref = ref;
        break;
      case 2:
        lat = read_degrees(t, type, cnt, off);
        break;
      case 4:
        lon = read_degrees(t, type, cnt, off);
        break;
      default:
        break;
    }
  }
  if (lat_ref == 'S') lat = -lat;
  if (lon_ref == 'W') lon = -lon;
  if (isfinite(lat) && isfinite(lon) && fabs(lat) <= 90.0 && fabs(lon) <= 180.0) {
    g->has_latlon = 1;
    g->latitude = lat;
    g->longitude = lon;
  }
  return 0;
}

int exif_read_gps_file(const char* path, ExifGps* g) {
  memset(g, 0, sizeof *g);
  g->latitude = g->longitude = NAN;
  FILE* f = dax_fopen(path, "rb");
  if (!f) return 1;
  int result = 1;
  if (fgetc(f) == 0xFF && fgetc(f) == 0xD8) {
    // Segment by segment up to the start of the scan; every step moves on in the file, so the
    // walk ends at the file's end at the latest.
    for (;;) {
      int c = fgetc(f);
      if (c != 0xFF) break;
      while (c == 0xFF) c = fgetc(f);
      if (c == EOF || c == 0xD9 || c == 0xDA) break;
      if (c == 0x01 || (c >= 0xD0 && c <= 0xD7)) continue;
      int hi = fgetc(f), lo = fgetc(f);
      if (hi == EOF || lo == EOF) break;
      int len = hi << 8 | lo;
      if (len < 2) break;
      if (c == 0xE1 && len >= 8) {
        std::vector<unsigned char> seg(len - 2);
        if (fread(seg.data(), 1, seg.size(), f) != seg.size()) break;
        if (memcmp(seg.data(), "Exif\0\0", 6) == 0) {
          result = exif_parse_gps(seg.data() + 6, seg.size() - 6, g);
          break;
        }
      } else if (fseek(f, len - 2, SEEK_CUR) != 0) {
        break;
      }
    }
  }
  fclose(f);
  return result;
}

}  // namespace dax
