/*
 * Builds E57 images in memory for the tests. Sections are appended to the logical byte stream
 * `logical`, which starts with 48 bytes reserved for the header. add_points and add_blob each
 * align to four bytes, append one section and return its physical offset, which the test then
 * writes into its own XML. finish must come last: it appends the XML, pads to whole 1020-byte
 * pages, fills in the header, spreads each 1020 logical bytes into a 1024-byte page and writes
 * every page's checksum through reseal. physical_of maps a logical offset to a physical one.
 */
#include "model_io/cloud/e57/e57_writer.h"

#include <stdio.h>
#include <string.h>

#include "model_io/cloud/e57/e57file.h"

namespace e57test {

namespace {

// Appends the low `bytes` bytes of v, least significant first, so put(out, 0x0102, 2) appends 0x02
// then 0x01.
void put(std::vector<uint8_t>* out, uint64_t v, int bytes) {
  for (int k = 0; k < bytes; k++) out->push_back(static_cast<uint8_t>(v >> (8 * k)));
}

// Sections and packets start on four-byte boundaries; zero bytes fill the gap.
void pad4(std::vector<uint8_t>* out) {
  while (out->size() % 4) out->push_back(0);
}

// Seventeen significant digits, so a double parsed back from the XML equals the one written.
std::string num(double v) {
  char b[40];
  snprintf(b, sizeof b, "%.17g", v);
  return b;
}

// Least significant bit first.
struct BitWriter {
  std::vector<uint8_t> bytes;
  // Zero means the next bit needs a fresh byte; put(5, 3) on an empty writer leaves one byte 0b101
  // with used = 3.
  int used = 0;  // bits used in the last byte
  void put(uint64_t v, int w) {
    for (int k = 0; k < w; k++) {
      if (used == 0) bytes.push_back(0);
      if ((v >> k) & 1) bytes.back() |= static_cast<uint8_t>(1 << used);
      used = (used + 1) % 8;
    }
  }
};

// Bits needed to hold range: 0 gives 0, so a field whose minimum equals its maximum stores
// nothing; 7 gives 3; 2^64-1 gives 64.
int bits_of(uint64_t range) {
  int b = 0;
  while (range) b++, range >>= 1;
  return b;
}

}  // namespace

std::string Field::xml() const {
  switch (type) {
    case Integer:
      return "<" + name + " type=\"Integer\" minimum=\"" + std::to_string(min) + "\" maximum=\"" +
             std::to_string(max) + "\"/>";
    case ScaledInteger:
      return "<" + name + " type=\"ScaledInteger\" minimum=\"" + std::to_string(min) +
             "\" maximum=\"" + std::to_string(max) + "\" scale=\"" + num(scale) + "\" offset=\"" +
             num(offset) + "\"/>";
    case Single:
      return "<" + name + " type=\"Float\" precision=\"single\"/>";
    case Double:
      return "<" + name + " type=\"Float\"/>";
  }
  // Reached only for a value outside the enum.
  return "";
}

// Each 1024-byte page carries 1020 logical bytes, then a 4-byte checksum; logical 2000 is page 1,
// byte 980, so physical 2004.
uint64_t physical_of(uint64_t logical) {
  return logical / 1020 * 1024 + logical % 1020;
}

Writer::Writer() {
  // Room for the 48-byte header that finish copies in at the end.
  logical.assign(48, 0);
}

uint64_t Writer::add_points(const std::vector<Field>& fields, size_t chunk, bool empty_packets) {
  std::vector<std::vector<uint8_t>> streams;
  for (const Field& f : fields) {
    BitWriter w;
    if (f.type == Field::Single) {
      for (double d : f.value) {
        float v = static_cast<float>(d);
        uint32_t u;
        memcpy(&u, &v, 4);
        w.put(u, 32);
      }
    } else if (f.type == Field::Double) {
      for (double d : f.value) {
        uint64_t u;
        memcpy(&u, &d, 8);
        w.put(u, 64);
      }
    } else {
      // Integers are stored as their distance from the minimum, in just enough bits. The unsigned
      // subtraction wraps, so a field from INT64_MIN to INT64_MAX gets 64 bits and every value
      // stays exact.
      int bits = bits_of(static_cast<uint64_t>(f.max) - static_cast<uint64_t>(f.min));
      for (int64_t v : f.raw) w.put(static_cast<uint64_t>(v) - static_cast<uint64_t>(f.min), bits);
    }
    streams.push_back(w.bytes);
  }
  pad4(&logical);
  uint64_t start = logical.size();
  std::vector<uint8_t> section;
  // Section header: id 1, seven reserved bytes, then the section length and the physical offset of
  // the first data packet, both patched once known, and a zero index offset.
  put(&section, 1, 1);
  put(&section, 0, 7);
  put(&section, 0, 8);  // length, below
  put(&section, 0, 8);  // first data packet, below
  put(&section, 0, 8);  // no index packet
  uint64_t first = start + section.size();
  std::vector<size_t> at(fields.size(), 0);
  bool more = true;
  // Each pass makes one data packet: type 1, a flag byte, the length less one, the stream count
  // and each stream's byte count, then up to chunk bytes of every stream. A stream that has run
  // out adds 0 bytes; with chunk 7, a 13-byte stream goes 7, then 6.
  while (more) {
    std::vector<uint8_t> packet;
    put(&packet, 1, 1);
    put(&packet, 0, 1);
    put(&packet, 0, 2);
    put(&packet, fields.size(), 2);
    std::vector<size_t> take(fields.size());
    for (size_t k = 0; k < fields.size(); k++) {
      take[k] = std::min(chunk, streams[k].size() - at[k]);
      put(&packet, take[k], 2);
    }
    more = false;
    for (size_t k = 0; k < fields.size(); k++) {
      packet.insert(packet.end(), streams[k].begin() + static_cast<long>(at[k]),
                    streams[k].begin() + static_cast<long>(at[k] + take[k]));
      at[k] += take[k];
      if (at[k] < streams[k].size()) more = true;
    }
    pad4(&packet);
    // The length field holds the padded size minus one, patched into bytes 2 and 3.
    uint64_t len = packet.size() - 1;
    packet[2] = static_cast<uint8_t>(len), packet[3] = static_cast<uint8_t>(len >> 8);
    section.insert(section.end(), packet.begin(), packet.end());
    // An 8-byte packet of type 2 with length field 7; it goes only between data packets, never
    // after the last one.
    if (empty_packets && more) {
      put(&section, 2, 1);
      put(&section, 0, 1);
      put(&section, 7, 2);
      put(&section, 0, 4);
    }
  }
  uint64_t length = section.size();
  for (int k = 0; k < 8; k++) section[8 + k] = static_cast<uint8_t>(length >> (8 * k));
  // Header fields hold physical offsets, and the returned start is mapped the same way.
  uint64_t data = physical_of(first);
  for (int k = 0; k < 8; k++) section[16 + k] = static_cast<uint8_t>(data >> (8 * k));
  logical.insert(logical.end(), section.begin(), section.end());
  return physical_of(start);
}

uint64_t Writer::add_blob(const std::vector<uint8_t>& bytes) {
  pad4(&logical);
  uint64_t start = logical.size();
  put(&logical, 0, 1);
  put(&logical, 0, 7);
  // Blob section: id 0, seven reserved bytes, then a length that counts the 16 header bytes as
  // well as the data.
  put(&logical, 16 + bytes.size(), 8);
  logical.insert(logical.end(), bytes.begin(), bytes.end());
  return physical_of(start);
}

void reseal(std::vector<uint8_t>* file) {
  // Only whole pages are sealed: the checksum of the first 1020 bytes goes into the last four,
  // most significant byte first. A trailing partial page is left alone.
  for (size_t p = 0; p + 1024 <= file->size(); p += 1024) {
    uint32_t c = e57::crc32c(file->data() + p, 1020);
    for (int k = 0; k < 4; k++) (*file)[p + 1020 + k] = static_cast<uint8_t>(c >> (24 - 8 * k));
  }
}

std::vector<uint8_t> Writer::finish(const std::string& xml) {
  pad4(&logical);
  // The XML's logical offset, mapped to physical for the header, which also records the XML's
  // length without its padding.
  uint64_t xml_at = logical.size();
  logical.insert(logical.end(), xml.begin(), xml.end());
  while (logical.size() % 1020) logical.push_back(0);
  uint64_t pages = logical.size() / 1020;
  std::vector<uint8_t> head;
  // Header: signature, version 1.0, physical file length, XML offset and length, page size.
  head.insert(head.end(), {'A', 'S', 'T', 'M', '-', 'E', '5', '7'});
  put(&head, 1, 4);
  put(&head, 0, 4);
  put(&head, pages * 1024, 8);
  put(&head, physical_of(xml_at), 8);
  put(&head, xml.size(), 8);
  put(&head, 1024, 8);
  // Overwrites the 48 bytes the constructor reserved.
  memcpy(logical.data(), head.data(), 48);
  std::vector<uint8_t> file(pages * 1024);
  // Leaves each page's last four bytes zero for reseal to fill.
  for (uint64_t p = 0; p < pages; p++) memcpy(&file[p * 1024], &logical[p * 1020], 1020);
  reseal(&file);
  return file;
}

std::vector<uint8_t> one_scan_file(const std::vector<Field>& fields, size_t chunk,
                                   bool empty_packets, int64_t record_count) {
  Writer w;
  uint64_t at = w.add_points(fields, chunk, empty_packets);
  // The declared record count follows the first field's length unless record_count overrides it,
  // which lets a test declare more records than the section holds.
  size_t n = fields.empty() ? 0
             : fields[0].type == Field::Single || fields[0].type == Field::Double
                 ? fields[0].value.size()
                 : fields[0].raw.size();
  if (record_count >= 0) n = static_cast<size_t>(record_count);
  std::string proto;
  for (const Field& f : fields) proto += f.xml();
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<e57Root type=\"Structure\" xmlns=\"http://www.astm.org/COMMIT/E57/2010-e57-v1.0\">"
      "<formatName type=\"String\"><![CDATA[ASTM E57 3D Imaging Data File]]></formatName>"
      "<data3D type=\"Vector\" allowHeterogeneousChildren=\"1\"><vectorChild type=\"Structure\">"
      "<points type=\"CompressedVector\" fileOffset=\"" +
      std::to_string(at) + "\" recordCount=\"" + std::to_string(n) +
      "\"><prototype type=\"Structure\">" + proto +
      "</prototype><codecs type=\"Vector\" allowHeterogeneousChildren=\"1\"/></points>"
      "</vectorChild></data3D>"
      "<images2D type=\"Vector\" allowHeterogeneousChildren=\"1\"/></e57Root>";
  return w.finish(xml);
}

}  // namespace e57test
