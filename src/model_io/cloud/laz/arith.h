// The adaptive arithmetic decoder of LAZ point data, its symbol and bit models, and the integer
// decompressor that codes a value as a correction to a prediction. Reading past the end of the
// input gives zeros and marks the decoder as overrun; bad input can give wrong values but never
// an index outside a model's tables.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

namespace dax::laz {

// An adaptive model of n symbols (n at most 1 << 16).
struct SymbolModel {
  uint32_t symbols = 0;
  uint32_t last_symbol = 0;
  uint32_t table_size = 0;
  uint32_t table_shift = 0;
  uint32_t total_count = 0;
  uint32_t update_cycle = 0;
  uint32_t until_update = 0;
  std::vector<uint32_t> distribution;
  std::vector<uint32_t> count;
  std::vector<uint32_t> table;  // table_size + 2 entries, empty for small models

  explicit SymbolModel(uint32_t n);
  void init();
  void update();
};

// An adaptive model of one bit.
struct BitModel {
  uint32_t bit_0_count = 1;
  uint32_t bit_count = 2;
  uint32_t bit_0_prob = 1u << 12;
  uint32_t update_cycle = 4;
  uint32_t until_update = 4;

  void init() { *this = BitModel(); }
  void update();
};

struct Decoder {
  const uint8_t* data = nullptr;
  uint64_t size = 0;
  uint64_t pos = 0;
  bool overrun = false;  // a byte past the end was asked for
  uint32_t value = 0;
  uint32_t length = 0;

  // Starts decoding the n bytes at d (reads the first four).
  void init(const uint8_t* d, uint64_t n);

  uint32_t decode_symbol(SymbolModel& m);
  uint32_t decode_bit(BitModel& m);
  uint32_t read_bits(uint32_t bits);  // 1..32 raw bits
  uint32_t read_short() { return read_bits(16); }
  uint32_t read_int() {
    uint32_t lo = read_short();
    return lo | read_short() << 16;
  }
  uint64_t read_int64() {
    uint64_t lo = read_int();
    return lo | uint64_t(read_int()) << 32;
  }

  uint8_t byte() {
    if (pos < size) return data[pos++];
    overrun = true;
    return 0;
  }
  void renorm() {
    do {
      value = value << 8 | byte();
      length <<= 8;
    } while (length < (1u << 24));
  }
};

constexpr uint32_t kMinLength = 1u << 24;
constexpr uint32_t kLengthShift = 15;     // symbol models
constexpr uint32_t kBitLengthShift = 13;  // bit models

// The decoding steps, inline: they run a dozen times a point.

inline uint32_t Decoder::decode_symbol(SymbolModel& m) {
  uint32_t n, sym, x, y = length;
  if (!m.table.empty()) {
    length >>= kLengthShift;
    uint32_t dv = value / length;
    uint32_t t = dv >> m.table_shift;
    if (t > m.table_size) t = m.table_size;  // only bad input lands here
    sym = m.table[t];
    n = m.table[t + 1] + 1;
    while (n > sym + 1) {
      uint32_t k = (sym + n) >> 1;
      if (m.distribution[k] > dv) {
        n = k;
      } else {
        sym = k;
      }
    }
    x = m.distribution[sym] * length;
    if (sym != m.last_symbol) y = m.distribution[sym + 1] * length;
  } else {
    x = sym = 0;
    length >>= kLengthShift;
    n = m.symbols;
    uint32_t k = n >> 1;
    do {
      uint32_t z = length * m.distribution[k];
      if (z > value) {
        n = k;
        y = z;
      } else {
        sym = k;
        x = z;
      }
    } while ((k = (sym + n) >> 1) != sym);
  }
  value -= x;
  length = y - x;
  if (length < kMinLength) {
    if (length == 0) length = 1, overrun = true;  // cannot happen on sound models; never loop
    renorm();
  }
  ++m.count[sym];
  if (--m.until_update == 0) m.update();
  return sym;
}

inline uint32_t Decoder::decode_bit(BitModel& m) {
  uint32_t x = m.bit_0_prob * (length >> kBitLengthShift);
  uint32_t sym = value >= x;
  if (sym == 0) {
    length = x;
    ++m.bit_0_count;
  } else {
    value -= x;
    length -= x;
  }
  if (length < kMinLength) renorm();
  if (--m.until_update == 0) m.update();
  return sym;
}

inline uint32_t Decoder::read_bits(uint32_t bits) {
  if (bits > 19) {
    uint32_t lo = read_bits(16);
    return read_bits(bits - 16) << 16 | lo;
  }
  length >>= bits;
  uint32_t sym = value / length;
  value -= length * sym;
  if (length < kMinLength) renorm();
  return sym;
}

// Decodes integers of `bits` bits in `contexts` contexts as corrections to a prediction.
struct IntDecoder {
  uint32_t bits_high = 8;
  uint32_t corr_bits = 0;
  uint32_t corr_range = 0;
  int32_t corr_min = 0;
  uint32_t k = 0;  // size class of the last correction
  std::vector<SymbolModel> m_bits;
  BitModel m_corr0;
  std::vector<SymbolModel> m_corr;  // index 1..corr_bits (0 unused)

  IntDecoder(uint32_t bits, uint32_t contexts, uint32_t range = 0);
  void init();
  int32_t decompress(Decoder& d, int32_t pred, uint32_t context = 0);

 private:
  int32_t read_corrector(Decoder& d, SymbolModel& m);
};

// Lazily made symbol models, one per slot.
struct LazyModels {
  uint32_t symbols;
  std::vector<std::unique_ptr<SymbolModel>> slot;
  LazyModels(uint32_t n_slots, uint32_t n_symbols) : symbols(n_symbols), slot(n_slots) {}
  SymbolModel& at(uint32_t i) {
    if (!slot[i]) slot[i] = std::make_unique<SymbolModel>(symbols);
    return *slot[i];
  }
  // Models already made start again from their initial state.
  void init() {
    for (auto& m : slot)
      if (m) m->init();
  }
};

// The median of the last five values, kept cheaply as the compressor keeps it.
struct Median5 {
  int32_t v[5] = {0, 0, 0, 0, 0};
  bool high = true;
  void init() { *this = Median5(); }
  int32_t get() const { return v[2]; }
  void add(int32_t x);
};

inline uint8_t fold8(int32_t n) {
  return static_cast<uint8_t>(n < 0 ? n + 256 : (n > 255 ? n - 256 : n));
}
inline int32_t clamp8(int32_t n) {
  return n < 0 ? 0 : (n > 255 ? 255 : n);
}

}  // namespace dax::laz
