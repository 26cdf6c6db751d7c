// A small E57 writer for tests: compressed vectors of bit-packed fields cut into packets of a
// chosen size, blobs, and the pages with their checksums. The XML is written by the test, with
// the section offsets the writer hands back.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace e57test {

struct Field {
  std::string name;
  enum Type { Integer, ScaledInteger, Single, Double } type = Integer;
  int64_t min = 0, max = 0;  // integers
  double scale = 1, offset = 0;
  std::vector<int64_t> raw;   // integers: the stored values
  std::vector<double> value;  // floats
  // The field's element for the prototype.
  std::string xml() const;
};

class Writer {
 public:
  Writer();
  // A compressed vector section; chunk = the most bytes of one field in one packet. An empty
  // packet is put between the data packets when empty_packets is set. Returns the section's
  // physical offset.
  uint64_t add_points(const std::vector<Field>& fields, size_t chunk, bool empty_packets = false);
  uint64_t add_blob(const std::vector<uint8_t>& bytes);
  // The whole file, with xml as its XML section.
  std::vector<uint8_t> finish(const std::string& xml);

  // Data bytes written so far (the file's logical bytes).
  std::vector<uint8_t> logical;
};

uint64_t physical_of(uint64_t logical);
// Recomputes every page's checksum (after a test has changed bytes).
void reseal(std::vector<uint8_t>* file);

// A file of one scan holding fields, with the usual root around it.
std::vector<uint8_t> one_scan_file(const std::vector<Field>& fields, size_t chunk,
                                   bool empty_packets = false, int64_t record_count = -1);

}  // namespace e57test
