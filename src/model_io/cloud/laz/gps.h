// GPS time of LAZ points: the time is kept as the 64-bit pattern of the double, and each point's
// time is coded as a multiple of the last difference, a new difference, a full new time, or a
// switch to one of four remembered time sequences.
#pragma once

#include <stdint.h>

#include "model_io/cloud/laz/arith.h"

namespace dax::laz {

struct GpsCoder {
  bool layered;  // the point-14 variant (no "unchanged" code, five zero-difference codes)
  SymbolModel m_multi;
  SymbolModel m_zero;
  IntDecoder ic{32, 9};
  uint32_t last = 0, next = 0;
  uint64_t time[4] = {0, 0, 0, 0};
  int32_t diff[4] = {0, 0, 0, 0};
  int32_t extreme[4] = {0, 0, 0, 0};

  explicit GpsCoder(bool layered_variant)
      : layered(layered_variant),
        m_multi(layered_variant ? 515 : 516),
        m_zero(layered_variant ? 5 : 6) {}

  void init(uint64_t first) {
    m_multi.init();
    m_zero.init();
    ic.init();
    last = next = 0;
    for (int i = 0; i < 4; i++) time[i] = 0, diff[i] = 0, extreme[i] = 0;
    time[0] = first;
  }

  // Decodes the next time into time[last].
  void read(Decoder& d) {
    // A valid stream switches sequence at most once a point; bad input is not followed further.
    for (int i = 0; i < 4; i++)
      if (step(d)) return;
  }

 private:
  static constexpr int32_t kMulti = 500;
  static constexpr int32_t kMinus = -10;

  void full(Decoder& d) {
    next = (next + 1) & 3;
    int32_t hi = ic.decompress(d, static_cast<int32_t>(time[last] >> 32), 8);
    time[next] = uint64_t(static_cast<uint32_t>(hi)) << 32 | d.read_int();
    last = next;
    diff[last] = 0;
    extreme[last] = 0;
  }

  void count_extreme(int32_t gd) {
    if (++extreme[last] > 3) diff[last] = gd, extreme[last] = 0;
  }

  bool step(Decoder& d) {
    const uint32_t code_full = layered ? 511 : 512;
    if (diff[last] == 0) {
      uint32_t m = d.decode_symbol(m_zero);
      uint32_t small = layered ? 0 : 1;
      if (m == small) {
        diff[last] = ic.decompress(d, 0, 0);
        time[last] += static_cast<uint64_t>(static_cast<int64_t>(diff[last]));
        extreme[last] = 0;
      } else if (m == small + 1) {
        full(d);
      } else if (m > small + 1) {
        last = (last + m - (small + 1)) & 3;
        return false;
      }
      return true;
    }
    uint32_t m = d.decode_symbol(m_multi);
    if (m == 1) {
      time[last] += static_cast<uint64_t>(static_cast<int64_t>(ic.decompress(d, diff[last], 1)));
      extreme[last] = 0;
    } else if (m < 511) {
      int32_t gd;
      if (m == 0) {
        gd = ic.decompress(d, 0, 7);
        count_extreme(gd);
      } else if (m < uint32_t(kMulti)) {
        gd = ic.decompress(d, wrap_mul(int32_t(m), diff[last]), m < 10 ? 2 : 3);
      } else if (m == uint32_t(kMulti)) {
        gd = ic.decompress(d, wrap_mul(kMulti, diff[last]), 4);
        count_extreme(gd);
      } else {
        int32_t mm = kMulti - int32_t(m);
        if (mm > kMinus) {
          gd = ic.decompress(d, wrap_mul(mm, diff[last]), 5);
        } else {
          gd = ic.decompress(d, wrap_mul(kMinus, diff[last]), 6);
          count_extreme(gd);
        }
      }
      time[last] += static_cast<uint64_t>(static_cast<int64_t>(gd));
    } else if (m == code_full) {
      full(d);
    } else if (m > code_full) {
      last = (last + m - code_full) & 3;
      return false;
    }
    return true;
  }

  static int32_t wrap_mul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
  }
};

}  // namespace dax::laz
