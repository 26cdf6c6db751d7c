/*
 * Reads the JPEG markers up to the first scan into a Jpeg12Header: the frame's size, components
 * and sampling factors, the coded colour space by the JFIF, Adobe and component-id conventions,
 * and the ICC profile's chunks joined in order. It refuses differential and arithmetic processes
 * from the start-of-frame marker alone. jpeg12_decode and jpeg12_encode go through a module table
 * opened once on first use; when it cannot be opened, its reason becomes every later message.
 */
#include "raster/jpeg12_codec.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "core/bytes.h"
#include "platform/platform.h"
#include "raster/jpeg12_module.h"

namespace dax {

namespace {

// Start-of-frame markers only: C4 (Huffman tables), C8 (reserved) and CC (arithmetic conditioning)
// share the range but open no frame.
bool is_frame_marker(int m) {
  return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

// The colour space a decoder assumes for the coded components.
Jpeg12Space coded_space(const Jpeg12Header& h, bool jfif, int transform, const int* ids) {
  switch (h.components) {
    case 1:
      return jpeg12_grey;
    case 3:
      if (jfif) return jpeg12_ycc;
      // With an Adobe segment its transform byte decides: 0 means the samples are RGB as coded, 1
      // or 2 means YCbCr.
      if (h.adobe) return transform == 0 ? jpeg12_rgb : jpeg12_ycc;
      if (ids[0] == 'R' && ids[1] == 'G' && ids[2] == 'B') return jpeg12_rgb;
      return jpeg12_ycc;
    case 4:
      // Any Adobe transform other than 0 is taken as YCCK here, 1 included.
      if (h.adobe) return transform == 0 ? jpeg12_cmyk : jpeg12_ycck;
      return jpeg12_cmyk;
    default:
      return jpeg12_other;
  }
}

// The chunks of an ICC profile: APP2 segments "ICC_PROFILE\0", sequence number, count, data.
struct IccChunks {
  int count = 0;  // chunks the first segment announced; -1 once the chunks disagree
  std::vector<std::vector<unsigned char>> parts;
  void add(ByteReader s) {
    const unsigned char* id = s.take(12);
    if (!id || memcmp(id, "ICC_PROFILE", 12) != 0 || count < 0) return;
    const int seq = s.u8(), n = s.u8();
    // The chunk count must match the first segment's: "1 of 2" sets count 2, so a later "3 of 2"
    // or "1 of 3" makes the chunks disagree for good.
    if (s.fail || n == 0 || seq == 0 || seq > n || (count && n != count)) {
      count = -1;
      return;
    }
    if (!count) count = n, parts.resize(n);
    std::vector<unsigned char>& p = parts[seq - 1];
    if (!p.empty()) {
      count = -1;  // the same chunk twice
      return;
    }
    const uint64_t n_data = s.left();
    const unsigned char* b = s.take(n_data);
    if (!b || n_data == 0) {
      count = -1;  // an empty chunk makes no whole
      return;
    }
    p.assign(b, b + n_data);
  }
  void join(std::vector<unsigned char>* out) const {
    out->clear();
    // A missing chunk leaves the profile empty rather than joining a partial one.
    if (count <= 0) return;
    for (const auto& p : parts)
      if (p.empty()) return;
    for (const auto& p : parts) out->insert(out->end(), p.begin(), p.end());
  }
};

}  // namespace

int jpeg12_read_header(const unsigned char* data, uint64_t size, Jpeg12Header* h, char* msg,
                       size_t cap) {
  *h = Jpeg12Header();
  ByteReader c(data, data ? size : 0);
  const int b0 = c.u8(), b1 = c.u8();
  if (c.fail || b0 != 0xFF || b1 != 0xD8) {
    snprintf(msg, cap, "Not a JPEG file: starts with 0x%02x 0x%02x", b0 & 0xFF, b1 & 0xFF);
    return 1;
  }
  bool jfif = false, frame = false;
  int transform = -1;
  int ids[4] = {0, 0, 0, 0};
  IccChunks icc;
  for (;;) {
    // The next marker: bytes before an FF are passed over, as decoders do, and so are fill bytes.
    int b = c.u8();
    while (!c.fail && b != 0xFF) b = c.u8();
    int m = c.u8();
    while (!c.fail && m == 0xFF) m = c.u8();
    if (c.fail) break;
    // 0x00 is a stuffed byte; 01 and RST0 to RST7 carry no length and no segment.
    if (m == 0x00 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) continue;  // no segment
    if (m == 0xD9) break;                                              // end of image
    const uint16_t len = c.u16be();
    // The length counts its own two bytes; a segment running past the data ends the walk as a
    // premature end.
    if (c.fail || len < 2 || !c.has(len - 2u)) break;
    // s sees only this segment's payload, so reading past it sets s.fail without touching the
    // marker walk.
    ByteReader s(c.take(len - 2u), len - 2u);
    if (m == 0xDA) {
      // A scan before any frame header ends in the "no frame header" message.
      if (!frame) break;
      // c is already past the scan header, so this is where the entropy-coded data starts.
      h->scan_at = c.pos;
      icc.join(&h->icc);
      h->space = coded_space(*h, jfif, transform, ids);
      return 0;
    }
    if (is_frame_marker(m)) {
      // Only the first frame header counts; later ones are passed over.
      if (frame) continue;
      h->marker = m;
      h->precision = s.u8();
      h->height = s.u16be();
      h->width = s.u16be();
      h->components = s.u8();
      // Only the first ten component entries are read, matching the size of h and v.
      for (int k = 0; k < h->components && k < 10; k++) {
        const int id = s.u8(), factors = s.u8();
        if (k < 4) ids[k] = id;
        h->h[k] = factors >> 4, h->v[k] = factors & 15;
        s.skip(1);
      }
      if (s.fail) {
        snprintf(msg, cap, "Bogus marker length");
        return 1;
      }
      frame = true;
    } else if (m == 0xE0) {
      const unsigned char* id = s.take(5);
      if (id && memcmp(id, "JFIF", 5) == 0) jfif = true;
    } else if (m == 0xE1) {
      const unsigned char* id = s.take(6);
      if (id && memcmp(id, "G3FAX", 5) == 0) h->fax = true;
    } else if (m == 0xE2) {
      icc.add(s);
    } else if (m == 0xEE) {
      const unsigned char* id = s.take(12);
      // The transform flag is byte 11: "Adobe", then the version, flags0 and flags1, two bytes
      // each.
      if (id && memcmp(id, "Adobe", 5) == 0) h->adobe = true, transform = id[11];
    }
  }
  if (!frame) {
    snprintf(msg, cap, "Empty JPEG image (no frame header)");
    return 1;
  }
  // A frame was seen, but EOI or the end of the data came before any scan.
  snprintf(msg, cap, "Premature end of input file");
  return 1;
}

int jpeg12_differential(const Jpeg12Header& h, char* msg, size_t cap) {
  const int m = h.marker;
  if (!(m >= 0xC5 && m <= 0xC7) && !(m >= 0xCD && m <= 0xCF)) return 0;
  snprintf(msg, cap, "Unsupported JPEG process: SOF type 0x%02x", m);
  return 1;
}

int jpeg12_arithmetic(const Jpeg12Header& h, char* msg, size_t cap) {
  if (h.marker < 0xC9 || h.marker > 0xCB) return 0;
  snprintf(msg, cap, "Sorry, there are legal restrictions on arithmetic coding");
  return 1;
}

namespace {

struct Loaded {
  const Jpeg12Module* module = nullptr;
  std::string why;
};

const Loaded& codec() {
  // The module is opened once, on the first call; a failure is kept with its reason and not
  // retried.
  static const Loaded loaded = [] {
    Loaded got;
    using Entry = const Jpeg12Module* (*)();
    Entry entry =
        reinterpret_cast<Entry>(open_module_entry(kJpeg12ModuleFile, kJpeg12ModuleEntry, &got.why));
    if (entry) got.module = entry();
    return got;
  }();
  return loaded;
}

}  // namespace

int jpeg12_decode(const unsigned char* data, uint64_t size, const Jpeg12Header& h, uint16_t* out,
                  char* msg, size_t cap) {
  const Loaded& c = codec();
  if (!c.module) {
    snprintf(msg, cap, "%s", c.why.c_str());
    return 1;
  }
  return c.module->decode(data, size, h, out, msg, cap);
}

int jpeg12_encode(const uint16_t* rgb, int w, int h, int quality, std::vector<unsigned char>* out,
                  char* msg, size_t cap) {
  const Loaded& c = codec();
  if (!c.module) {
    // Cleared so a failed encode never leaves older bytes in out.
    out->clear();
    snprintf(msg, cap, "%s", c.why.c_str());
    return 1;
  }
  return c.module->encode(rgb, w, h, quality, out, msg, cap);
}

}  // namespace dax
