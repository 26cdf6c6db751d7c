// The item codecs of LAZ: each decodes one part of a point record (the core fields, GPS time,
// colour, extra bytes) into the record's LAS byte layout. The first point of a chunk is stored
// raw and starts every codec; the following points are decoded from the arithmetic-coded stream
// (one stream for all items in point formats 0 to 5, one stream per layer in 6 to 10).
#pragma once

#include <stdint.h>
#include <string.h>

#include <memory>

#include "core/bytes.h"
#include "model_io/cloud/laz/arith.h"

namespace dax::laz {

enum ItemType : uint16_t {
  kByte = 0,
  kPoint10 = 6,
  kGpsTime11 = 7,
  kRgb12 = 8,
  kWavePacket13 = 9,
  kPoint14 = 10,
  kRgb14 = 11,
  kRgbNir14 = 12,
  kWavePacket14 = 13,
  kByte14 = 14,
};

struct ItemSpec {
  uint16_t type = 0;
  uint16_t size = 0;
  uint16_t version = 0;
};

class ItemCodec {
 public:
  virtual ~ItemCodec() = default;
  // Layered codecs: the byte counts of their layers, then the layers' bytes (both from the chunk
  // head). False when the chunk is too short.
  virtual bool read_sizes(ByteReader&) { return true; }
  virtual bool load_layers(ByteReader&) { return true; }
  // Starts a chunk on its first point, raw; the core codec sets the context (scanner channel).
  virtual void init(const uint8_t* raw, uint32_t& context) = 0;
  // The next point's item into out; d is the shared stream (unused by layered codecs). context
  // comes in as 0; the core codec sets it to the scanner channel (version 3: only on a point
  // that changes it), and the layers after it switch to the context they are handed.
  virtual void read(Decoder& d, uint8_t* out, uint32_t& context) = 0;
  // A layer's stream ran past its bytes.
  virtual bool overrun() const { return false; }
};

// The codec for one item, or nullptr for an item or version not read here.
std::unique_ptr<ItemCodec> make_point10_item(const ItemSpec& item);
std::unique_ptr<ItemCodec> make_point14_item(const ItemSpec& item);

inline int32_t get_i32(const uint8_t* p) {
  uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  return static_cast<int32_t>(v);
}
inline uint16_t get_u16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline void put_i32(uint8_t* p, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  p[0] = u & 255, p[1] = (u >> 8) & 255, p[2] = (u >> 16) & 255, p[3] = u >> 24;
}
inline void put_u16(uint8_t* p, uint32_t v) {
  p[0] = v & 255, p[1] = (v >> 8) & 255;
}
inline uint64_t get_u64(const uint8_t* p) {
  return uint32_t(get_i32(p)) | uint64_t(uint32_t(get_i32(p + 4))) << 32;
}
inline void put_u64(uint8_t* p, uint64_t v) {
  put_i32(p, static_cast<int32_t>(v & 0xffffffffu));
  put_i32(p + 4, static_cast<int32_t>(v >> 32));
}
inline int32_t wrap_add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrap_mul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// The colour coding of version 2 and of the layered codecs: c from last and the stream.
void decode_rgb2(Decoder& d, SymbolModel& used, SymbolModel* diff, const uint16_t* last,
                 uint16_t* c);

// Context maps of the core codecs, by number of returns and return number.
extern const uint8_t kReturnMap[8][8];
extern const uint8_t kReturnMap6[16][16];
inline uint32_t return_level(uint32_t n, uint32_t r, uint32_t cap) {
  uint32_t d = n > r ? n - r : r - n;
  return d < cap ? d : cap;
}

}  // namespace dax::laz
