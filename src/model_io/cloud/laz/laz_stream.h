// The compressed point data of a LAZ file: the compressor record, the chunk table, and the
// decoding of one point record after the other, chunk by chunk.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "model_io/cloud/laz/arith.h"
#include "model_io/cloud/laz/items.h"

namespace dax::laz {

enum Compressor : uint16_t {
  kNone = 0,
  kPointwise = 1,
  kPointwiseChunked = 2,
  kLayeredChunked = 3
};

// The record that says how the points were compressed.
struct LazSetup {
  uint16_t compressor = 0;
  uint16_t coder = 0;
  uint32_t chunk_size = 0;  // 0xffffffff: chunks of varying size, counted in the chunk table
  std::vector<ItemSpec> items;
};

// Reads the record's bytes; nullptr or the fault.
const char* parse_laz_setup(const uint8_t* d, uint64_t n, LazSetup* out);

class LazStream {
 public:
  // Prepares decoding of points of record_length bytes from data_start in the size bytes of the
  // file; nullptr or the fault.
  const char* open(const uint8_t* file, uint64_t size, uint64_t data_start, const LazSetup& setup,
                   uint32_t record_length);
  // The most points the file can hold.
  uint64_t bound() const { return bound_; }
  // The next point record into out (record_length bytes); nullptr or the fault.
  const char* read(uint8_t* out);
  // Chunks listed by the chunk table (0 without one, or when the table's point counts are not
  // the chunks' own): each can be decoded on its own, its first point where the table says.
  uint64_t tabled_chunks() const {
    return starts_.empty() || !parts_agree_ ? 0 : starts_.size() - 1;
  }
  // Number of the first point of tabled chunk k (k <= tabled_chunks()).
  uint64_t chunk_first_point(uint64_t k) const;
  // Makes tabled chunk k the next to decode, before any point was read; false when it is not one.
  bool seek_chunk(uint64_t k);

 private:
  const char* start_chunk(uint8_t* out);
  void walk_layered_chunks();

  const uint8_t* file_ = nullptr;
  uint64_t size_ = 0;
  uint64_t data_end_ = 0;  // where the point data ends (the chunk table, or the file's end)
  uint32_t record_length_ = 0;
  bool layered_ = false;
  bool variable_ = false;
  uint32_t chunk_size_ = 0;
  uint64_t layer_count_ = 0;      // byte counts at the head of a layered chunk
  std::vector<uint64_t> starts_;  // chunk starts from the table, with the end of the last chunk
  std::vector<uint32_t> counts_;  // points per chunk from a table of varying chunks
  uint64_t bound_ = 0;
  bool parts_agree_ = true;  // the table's point counts are those of the chunks

  std::vector<std::unique_ptr<ItemCodec>> codecs_;
  std::vector<uint32_t> offsets_;  // of each item in the record
  Decoder dec_;
  uint64_t next_chunk_pos_ = 0;  // where the next chunk starts when read one after the other
  uint64_t chunk_ = 0;           // index of the next chunk to start
  uint64_t in_chunk_ = 0;        // points read of the current chunk
  uint64_t chunk_points_ = 0;    // points in the current chunk
  bool started_ = false;
  uint32_t context_ = 0;
  const char* fault_ = nullptr;  // once set, every read fails with it
};

}  // namespace dax::laz
