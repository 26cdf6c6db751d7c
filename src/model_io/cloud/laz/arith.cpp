/*
 * Implements the model updates, decoder start, integer decompression and running median of the LAZ
 * arithmetic coder. A SymbolModel or BitModel counts what Decoder decodes, and when its countdown
 * until_update reaches zero, update() turns those counts into the cumulative distribution or bit
 * probability used by later decodes. IntDecoder builds on both. A per-context SymbolModel picks
 * the size class k of a correction, and a further model plus raw bits give its exact value.
 * decompress adds that correction to a prediction and wraps the sum into the coded range.
 */
#include "model_io/cloud/laz/arith.h"

namespace dax::laz {

namespace {
constexpr uint32_t kMaxLength = 0xffffffffu;
// Once the summed symbol counts pass this, update() halves every count, rounding up, so older
// symbols weigh less.
constexpr uint32_t kMaxCount = 1u << 15;
constexpr uint32_t kBitMaxCount = 1u << 13;
}  // namespace

SymbolModel::SymbolModel(uint32_t n) : symbols(n), last_symbol(n - 1) {
  if (n > 16) {
    // Models over 16 symbols get a lookup table, with table_bits the smallest value from 3 that
    // gives n <= 1 << (table_bits + 2). For example, n = 256 gives 6: a 64-bucket table indexed by
    // the top 6 of the 15 distribution bits (shift 9).
    uint32_t table_bits = 3;
    while (n > (1u << (table_bits + 2))) ++table_bits;
    table_size = 1u << table_bits;
    table_shift = kLengthShift - table_bits;
    // Two entries past table_size are needed because decode_symbol reads table[t + 1] with t up to
    // table_size.
    table.assign(table_size + 2, 0);
  }
  distribution.assign(n, 0);
  count.assign(n, 1);
  init();
}

void SymbolModel::init() {
  total_count = 0;
  // update() first adds update_cycle to a total_count of 0, giving symbols, which is the sum of
  // the all-one counts. init then sets the first countdown to (symbols + 6) / 2, for example 131
  // for 256 symbols.
  update_cycle = symbols;
  for (auto& c : count) c = 1;
  update();
  until_update = update_cycle = (symbols + 6) >> 1;
}

void SymbolModel::update() {
  // Each decode adds one to some count, and update runs after update_cycle decodes, so adding
  // update_cycle keeps total_count equal to the sum of counts.
  if ((total_count += update_cycle) > kMaxCount) {
    total_count = 0;
    for (auto& c : count) total_count += (c = (c + 1) >> 1);
  }
  // distribution[k] is the count below k scaled to 1 << kLengthShift. With four symbols of count
  // 1, scale is 1 << 29 and the entries are 0, 8192, 16384 and 24576.
  uint32_t scale = 0x80000000u / total_count;
  uint32_t sum = 0;
  if (table.empty()) {
    for (uint32_t k = 0; k < symbols; k++) {
      distribution[k] = (scale * sum) >> (31 - kLengthShift);
      sum += count[k];
    }
  } else {
    uint32_t s = 0;
    for (uint32_t k = 0; k < symbols; k++) {
      distribution[k] = (scale * sum) >> (31 - kLengthShift);
      sum += count[k];
      // table[s] becomes the last symbol whose scaled start lies in an earlier bucket, which is
      // the lower bound for decode_symbol's search in bucket s.
      uint32_t w = distribution[k] >> table_shift;
      while (s < w && s < table_size) table[++s] = k - 1;
    }
    // The trailing loop fills through index table_size + 1 with the last symbol, the upper end of
    // the search.
    table[0] = 0;
    while (s <= table_size) table[++s] = symbols - 1;
  }
  // The cycle grows by 5/4 per update (131, 163, 203, and so on for 256 symbols) up to 8 *
  // (symbols + 6), which is 2096 there.
  update_cycle = (5 * update_cycle) >> 2;
  uint32_t max_cycle = (symbols + 6) << 3;
  if (update_cycle > max_cycle) update_cycle = max_cycle;
  until_update = update_cycle;
}

void BitModel::update() {
  if ((bit_count += update_cycle) > kBitMaxCount) {
    bit_count = (bit_count + 1) >> 1;
    bit_0_count = (bit_0_count + 1) >> 1;
    // bit_count is kept above bit_0_count, so a 1 never gets zero probability.
    if (bit_0_count == bit_count) ++bit_count;
  }
  uint32_t scale = 0x80000000u / bit_count;
  // The probability of 0 is scaled to 1 << 13: three zeros in four bits give (3 << 29) >> 18 =
  // 6144.
  bit_0_prob = (bit_0_count * scale) >> (31 - kBitLengthShift);
  update_cycle = (5 * update_cycle) >> 2;
  if (update_cycle > 64) update_cycle = 64;
  until_update = update_cycle;
}

void Decoder::init(const uint8_t* d, uint64_t n) {
  data = d;
  size = n;
  pos = 0;
  overrun = false;
  length = kMaxLength;
  // The first four bytes form value, most significant first; input shorter than four bytes
  // supplies zeros and sets overrun.
  value = uint32_t(byte()) << 24;
  value |= uint32_t(byte()) << 16;
  value |= uint32_t(byte()) << 8;
  value |= byte();
}

IntDecoder::IntDecoder(uint32_t bits, uint32_t contexts, uint32_t range) {
  // A range gives corr_bits as its bit length, one fewer for a power of two: 256 gives 8 and 300
  // gives 9. bits of 0 or 32 and above means full 32-bit values with no wrap (corr_range 0).
  if (range) {
    corr_bits = 0;
    corr_range = range;
    while (range) range >>= 1, corr_bits++;
    if (corr_range == (1u << (corr_bits - 1))) corr_bits--;
    corr_min = -static_cast<int32_t>(corr_range / 2);
  } else if (bits && bits < 32) {
    corr_bits = bits;
    corr_range = 1u << bits;
    corr_min = -static_cast<int32_t>(corr_range / 2);
  } else {
    corr_bits = 32;
    corr_range = 0;
    corr_min = INT32_MIN;
  }
  m_bits.reserve(contexts);
  // Each context's model has one symbol per size class 0..corr_bits.
  for (uint32_t i = 0; i < contexts; i++) m_bits.emplace_back(corr_bits + 1);
  m_corr.reserve(corr_bits + 1);
  m_corr.emplace_back(2);  // slot 0 is the bit model
  // Class i up to bits_high gets 1 << i symbols. Larger classes model only their top bits_high
  // bits here, and read_corrector reads the other k - bits_high bits raw.
  for (uint32_t i = 1; i <= corr_bits; i++)
    m_corr.emplace_back(i <= bits_high ? 1u << i : 1u << bits_high);
}

void IntDecoder::init() {
  for (auto& m : m_bits) m.init();
  m_corr0.init();
  for (size_t i = 1; i < m_corr.size(); i++) m_corr[i].init();
  k = 0;
}

// Class 0 is a single bit, giving 0 or 1. Class k holds c in [0, 2^k), mapped to -(2^k -
// 1)..-2^(k-1) or 2^(k-1) + 1..2^k; for k = 2, c = 0..3 gives -3, -2, 3, 4. k >= 32 arises only
// for 32-bit decoders.
int32_t IntDecoder::read_corrector(Decoder& d, SymbolModel& m) {
  k = d.decode_symbol(m);
  if (k == 0) return static_cast<int32_t>(d.decode_bit(m_corr0));
  if (k >= 32) return corr_min;
  int64_t c;
  if (k <= bits_high) {
    c = d.decode_symbol(m_corr[k]);
  } else {
    uint32_t k1 = k - bits_high;
    c = d.decode_symbol(m_corr[k]);
    c = (c << k1) | d.read_bits(k1);
  }
  // Back from the coded interval to the correction.
  if (c >= (int64_t(1) << (k - 1))) {
    c += 1;
  } else {
    c -= (int64_t(1) << k) - 1;
  }
  return static_cast<int32_t>(static_cast<uint32_t>(c));
}

// The sum wraps modulo corr_range. With 8 bits, prediction 250 plus correction 10 gives 4, and 3
// minus 5 gives 254. An out-of-range context falls back to 0.
int32_t IntDecoder::decompress(Decoder& d, int32_t pred, uint32_t context) {
  if (context >= m_bits.size()) context = 0;
  uint32_t sum =
      static_cast<uint32_t>(pred) + static_cast<uint32_t>(read_corrector(d, m_bits[context]));
  int64_t real = static_cast<int32_t>(sum);
  if (real < 0) {
    real += corr_range;
  } else if (static_cast<uint64_t>(real) >= corr_range && corr_range) {
    real -= corr_range;
  }
  return static_cast<int32_t>(static_cast<uint32_t>(real));
}

// Keeps v sorted ascending with v[2] as the median. While high is set a new value pushes out the
// largest entry, otherwise the smallest. high turns false when x is at or above v[2], and turns
// true again when x is at or below it.
void Median5::add(int32_t x) {
  if (high) {
    if (x < v[2]) {
      v[4] = v[3];
      v[3] = v[2];
      if (x < v[0]) {
        v[2] = v[1];
        v[1] = v[0];
        v[0] = x;
      } else if (x < v[1]) {
        v[2] = v[1];
        v[1] = x;
      } else {
        v[2] = x;
      }
    } else {
      if (x < v[3]) {
        v[4] = v[3];
        v[3] = x;
      } else {
        v[4] = x;
      }
      high = false;
    }
  } else {
    if (v[2] < x) {
      v[0] = v[1];
      v[1] = v[2];
      if (v[4] < x) {
        v[2] = v[3];
        v[3] = v[4];
        v[4] = x;
      } else if (v[3] < x) {
        v[2] = v[3];
        v[3] = x;
      } else {
        v[2] = x;
      }
    } else {
      if (v[1] < x) {
        v[0] = v[1];
        v[1] = x;
      } else {
        v[0] = x;
      }
      high = true;
    }
  }
}

}  // namespace dax::laz
