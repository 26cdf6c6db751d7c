// Item codecs of point formats 0 to 5: the core fields (20 bytes), GPS time, RGB colour and extra
// bytes, in their first (1) and second (2) versions. All share one arithmetic-coded stream.
#include "model_io/cloud/laz/gps.h"
#include "model_io/cloud/laz/items.h"

namespace dax::laz {

// Gives the context of a core point by [number of returns][return number]. Both are 3-bit fields,
// so every index lies in the table. Point10v2 uses the 0..15 result to pick its intensity and
// median slots.
const uint8_t kReturnMap[8][8] = {
    {15, 14, 13, 12, 11, 10, 9, 8},  {14, 0, 1, 3, 6, 10, 10, 9},
    {13, 1, 2, 4, 7, 11, 11, 10},    {12, 3, 4, 5, 8, 12, 12, 11},
    {11, 6, 7, 8, 9, 13, 13, 12},    {10, 10, 11, 12, 13, 14, 14, 13},
    {9, 10, 11, 12, 13, 14, 15, 14}, {8, 9, 10, 11, 12, 13, 14, 15},
};

namespace {

// The 20-byte core record: X, Y, Z, intensity, the return byte, classification, scan angle rank,
// user data, point source ID.
struct Core10 {
  // The fields are little-endian at their offsets in the LAS record, so the output receives
  // last_.b unchanged.
  uint8_t b[20];
  int32_t x() const { return get_i32(b); }
  int32_t y() const { return get_i32(b + 4); }
  int32_t z() const { return get_i32(b + 8); }
  void set_x(int32_t v) { put_i32(b, v); }
  void set_y(int32_t v) { put_i32(b + 4, v); }
  void set_z(int32_t v) { put_i32(b + 8, v); }
  uint16_t intensity() const { return get_u16(b + 12); }
  void set_intensity(uint32_t v) { put_u16(b + 12, v); }
  // Byte 14 packs the return number in bits 0-2, the number of returns in bits 3-5 and the scan
  // direction in bit 6.
  uint32_t return_number() const { return b[14] & 7; }
  uint32_t number_of_returns() const { return (b[14] >> 3) & 7; }
  uint32_t scan_direction() const { return (b[14] >> 6) & 1; }
  uint16_t source() const { return get_u16(b + 18); }
  void set_source(uint32_t v) { put_u16(b + 18, v); }
};

// Version 1 core codec. X and Y are coded as differences predicted by the median of their last
// three differences, Z is coded against the last Z, and a 6-bit mask then names the other fields
// that changed.
class Point10v1 : public ItemCodec {
 public:
  void init(const uint8_t* raw, uint32_t&) override {
    for (int i = 0; i < 3; i++) last_x_diff_[i] = last_y_diff_[i] = 0;
    last_incr_ = 0;
    ic_dx_.init(), ic_dy_.init(), ic_z_.init();
    ic_intensity_.init(), ic_scan_angle_.init(), ic_source_.init();
    m_changed_.init();
    m_bit_byte_.init(), m_class_.init(), m_user_.init();
    // The raw first point is the prediction for the second, so init must precede read.
    memcpy(last_.b, raw, 20);
  }

  void read(Decoder& d, uint8_t* out, uint32_t&) override {
    int32_t mx = median3(last_x_diff_);
    int32_t my = median3(last_y_diff_);
    int32_t x_diff = ic_dx_.decompress(d, mx);
    last_.set_x(wrap_add(last_.x(), x_diff));
    // ic_dx_ has one context. Its size class picks Y's context (capped at 19 of 20), and the mean
    // of both classes picks Z's.
    uint32_t k_bits = ic_dx_.k;
    int32_t y_diff = ic_dy_.decompress(d, my, k_bits < 19 ? k_bits : 19);
    last_.set_y(wrap_add(last_.y(), y_diff));
    k_bits = (k_bits + ic_dy_.k) / 2;
    // Z is decoded as a value with the last Z as its prediction, not as a difference added
    // afterwards.
    last_.set_z(ic_z_.decompress(d, last_.z(), k_bits < 19 ? k_bits : 19));

    // The mask bits are 32 intensity, 16 the return byte, 8 classification, 4 scan angle rank, 2
    // user data and 1 point source. They are decoded from high to low bit as the stream holds
    // them, and a field whose bit is clear keeps the previous point's value.
    uint32_t changed = d.decode_symbol(m_changed_);
    if (changed) {
      if (changed & 32)
        last_.set_intensity(ic_intensity_.decompress(d, last_.intensity()) & 0xffff);
      // The return byte, classification and user data each use a model chosen by that field's
      // previous value, made on first use.
      if (changed & 16) last_.b[14] = uint8_t(d.decode_symbol(m_bit_byte_.at(last_.b[14])));
      if (changed & 8) last_.b[15] = uint8_t(d.decode_symbol(m_class_.at(last_.b[15])));
      // k_bits < 3 is 0 or 1, one of ic_scan_angle_'s two contexts; the 8-bit decoder's result
      // wraps into 0..255.
      if (changed & 4) last_.b[16] = uint8_t(ic_scan_angle_.decompress(d, last_.b[16], k_bits < 3));
      if (changed & 2) last_.b[17] = uint8_t(d.decode_symbol(m_user_.at(last_.b[17])));
      if (changed & 1) last_.set_source(ic_source_.decompress(d, last_.source()) & 0xffff);
    }
    // The three-entry ring of differences cycles its index 0, 1, 2, so the next point's medians
    // include this one.
    last_x_diff_[last_incr_] = x_diff;
    last_y_diff_[last_incr_] = y_diff;
    if (++last_incr_ > 2) last_incr_ = 0;
    memcpy(out, last_.b, 20);
  }

 private:
  // For {5, 1, 3}, 5 < 1 fails, then 5 < 3 fails, then 1 < 3 returns 3.
  static int32_t median3(const int32_t* v) {
    if (v[0] < v[1]) {
      if (v[1] < v[2]) return v[1];
      if (v[0] < v[2]) return v[2];
      return v[0];
    }
    if (v[0] < v[2]) return v[0];
    if (v[1] < v[2]) return v[2];
    return v[1];
  }

  Core10 last_{};
  int32_t last_x_diff_[3] = {0, 0, 0};
  int32_t last_y_diff_[3] = {0, 0, 0};
  int last_incr_ = 0;
  IntDecoder ic_dx_{32, 1}, ic_dy_{32, 20}, ic_z_{32, 20};
  IntDecoder ic_intensity_{16, 1}, ic_scan_angle_{8, 2}, ic_source_{16, 1};
  SymbolModel m_changed_{64};
  LazyModels m_bit_byte_{256, 256}, m_class_{256, 256}, m_user_{256, 256};
};

// Version 2 core codec. The change mask comes first, and the return byte it may carry selects the
// contexts for everything after it. X and Y differences are predicted by running medians and Z by
// a last height, each kept per return context.
class Point10v2 : public ItemCodec {
 public:
  void init(const uint8_t* raw, uint32_t&) override {
    for (int i = 0; i < 16; i++) {
      x_med_[i].init(), y_med_[i].init();
      last_intensity_[i] = 0;
      last_height_[i / 2] = 0;
    }
    m_changed_.init();
    ic_intensity_.init();
    m_scan_angle_[0].init(), m_scan_angle_[1].init();
    ic_source_.init();
    m_bit_byte_.init(), m_class_.init(), m_user_.init();
    ic_dx_.init(), ic_dy_.init(), ic_z_.init();
    memcpy(last_.b, raw, 20);
    // The intensity in last_ and every last_intensity_ start at zero, so the first point's
    // intensity is never a prediction.
    last_.set_intensity(0);
  }

  void read(Decoder& d, uint8_t* out, uint32_t&) override {
    // Here the mask bits are 32 return byte, 16 intensity, 8 classification, 4 scan angle rank, 2
    // user data and 1 point source.
    uint32_t changed = d.decode_symbol(m_changed_);
    uint32_t r, n, m, l;
    if (changed) {
      if (changed & 32) last_.b[14] = uint8_t(d.decode_symbol(m_bit_byte_.at(last_.b[14])));
      r = last_.return_number();
      n = last_.number_of_returns();
      // m indexes the 16 intensity and median slots, and l (the gap between number of returns and
      // return number, capped at 7) indexes the 8 last heights. Return 2 of 3 gives m = 4 and l =
      // 1.
      m = kReturnMap[n][r];
      l = return_level(n, r, 7);
      if (changed & 16) {
        // Intensity is predicted by the last intensity of context m, using decoder context min(m,
        // 3). With its bit clear, the point takes that stored value, not last_'s.
        uint32_t v = ic_intensity_.decompress(d, last_intensity_[m], m < 3 ? m : 3) & 0xffff;
        last_.set_intensity(v);
        last_intensity_[m] = uint16_t(v);
      } else {
        last_.set_intensity(last_intensity_[m]);
      }
      if (changed & 8) last_.b[15] = uint8_t(d.decode_symbol(m_class_.at(last_.b[15])));
      if (changed & 4) {
        // The symbol is an increment added mod 256 to the previous angle byte, with one model per
        // scan direction: 250 plus 10 gives 4.
        int32_t v = int32_t(d.decode_symbol(m_scan_angle_[last_.scan_direction()]));
        last_.b[16] = fold8(v + last_.b[16]);
      }
      if (changed & 2) last_.b[17] = uint8_t(d.decode_symbol(m_user_.at(last_.b[17])));
      if (changed & 1) last_.set_source(ic_source_.decompress(d, last_.source()) & 0xffff);
    } else {
      // With no mask, the contexts come from the unchanged return byte.
      r = last_.return_number();
      n = last_.number_of_returns();
      m = kReturnMap[n][r];
      l = return_level(n, r, 7);
    }

    // Single-return points (n == 1) get their own context. The slot's median of recent X
    // differences is the prediction, and the decoded difference feeds that median.
    int32_t diff = ic_dx_.decompress(d, x_med_[m].get(), n == 1);
    last_.set_x(wrap_add(last_.x(), diff));
    x_med_[m].add(diff);

    uint32_t k_bits = ic_dx_.k;
    // Y's context adds the X size class, rounded down to even and capped at 20, giving 0..21 for
    // 22 contexts; k = 7 with n == 1 gives 7.
    diff = ic_dy_.decompress(d, y_med_[m].get(), (n == 1) + (k_bits < 20 ? k_bits & ~1u : 20));
    last_.set_y(wrap_add(last_.y(), diff));
    y_med_[m].add(diff);

    k_bits = (ic_dx_.k + ic_dy_.k) / 2;
    // Z uses the mean class of X and Y, rounded down to even and capped at 18, giving 0..19 for 20
    // contexts. It is predicted by the last Z of the same return level l.
    last_.set_z(ic_z_.decompress(d, last_height_[l], (n == 1) + (k_bits < 18 ? k_bits & ~1u : 18)));
    last_height_[l] = last_.z();
    memcpy(out, last_.b, 20);
  }

 private:
  Core10 last_{};
  uint16_t last_intensity_[16] = {};
  Median5 x_med_[16], y_med_[16];
  int32_t last_height_[8] = {};
  SymbolModel m_changed_{64};
  IntDecoder ic_intensity_{16, 4};
  SymbolModel m_scan_angle_[2] = {SymbolModel(256), SymbolModel(256)};
  IntDecoder ic_source_{16, 1};
  LazyModels m_bit_byte_{256, 256}, m_class_{256, 256}, m_user_{256, 256};
  IntDecoder ic_dx_{32, 2}, ic_dy_{32, 22}, ic_z_{32, 20};
};

// Version 1 GPS time. With no current difference, three symbols mean unchanged (0), a new
// difference (1) or a raw 64-bit time (2). Otherwise a 512-symbol code selects how the difference
// is used.
class GpsTime11v1 : public ItemCodec {
 public:
  void init(const uint8_t* raw, uint32_t&) override {
    diff_ = 0;
    extreme_ = 0;
    m_multi_.init(), m_zero_.init();
    ic_.init();
    time_ = get_u64(raw);
  }

  void read(Decoder& d, uint8_t* out, uint32_t&) override {
    constexpr uint32_t kMax = 512;
    if (diff_ == 0) {
      uint32_t m = d.decode_symbol(m_zero_);
      if (m == 1) {
        diff_ = ic_.decompress(d, 0, 0);
        time_ += uint64_t(int64_t(diff_));
      } else if (m == 2) {
        time_ = d.read_int64();
      }
    } else {
      // In m_multi_, 1 codes a new difference around diff_ and 0 a difference around diff_ / 4
      // (truncated toward zero). Symbols 2..509 code a multiple m of diff_, in context 3, 4 or 5
      // for m below 10, below 50 and above. 510 is a raw time and 511 leaves the time unchanged.
      uint32_t m = d.decode_symbol(m_multi_);
      if (m < kMax - 2) {
        int32_t gd;
        if (m == 1) {
          gd = ic_.decompress(d, diff_, 1);
          diff_ = gd;
          extreme_ = 0;
        } else if (m == 0) {
          gd = ic_.decompress(d, diff_ / 4, 2);
          // extreme_ counts codes 0 and 509 since its last reset. The fourth such count makes the
          // decoded value the new diff_.
          if (++extreme_ > 3) diff_ = gd, extreme_ = 0;
        } else {
          gd = ic_.decompress(d, wrap_mul(int32_t(m), diff_), m < 10 ? 3 : (m < 50 ? 4 : 5));
          if (m == kMax - 3 && ++extreme_ > 3) diff_ = gd, extreme_ = 0;
        }
        time_ += uint64_t(int64_t(gd));
      } else if (m < kMax - 1) {
        time_ = d.read_int64();
      }
    }
    put_u64(out, time_);
  }

 private:
  uint64_t time_ = 0;
  int32_t diff_ = 0;
  int32_t extreme_ = 0;
  SymbolModel m_multi_{512}, m_zero_{3};
  IntDecoder ic_{32, 6};
};

// Version 2 GPS time delegates to GpsCoder. The output is the time of whichever of its four
// sequences is current after the read.
class GpsTime11v2 : public ItemCodec {
 public:
  void init(const uint8_t* raw, uint32_t&) override { gps_.init(get_u64(raw)); }
  void read(Decoder& d, uint8_t* out, uint32_t&) override {
    gps_.read(d);
    put_u64(out, gps_.time[gps_.last]);
  }

 private:
  GpsCoder gps_{false};
};

// Version 1 colour. Bit 2i of the used symbol marks a change to channel i's low byte and bit 2i +
// 1 to its high byte. Each changed byte is decoded against its previous value in its own context,
// and channels are 16-bit little-endian.
class Rgb12v1 : public ItemCodec {
 public:
  void init(const uint8_t* raw, uint32_t&) override {
    m_used_.init();
    ic_.init();
    for (int i = 0; i < 3; i++) last_[i] = get_u16(raw + 2 * i);
  }
  void read(Decoder& d, uint8_t* out, uint32_t&) override {
    uint32_t sym = d.decode_symbol(m_used_);
    uint16_t c[3];
    for (uint32_t i = 0; i < 3; i++) {
      uint32_t lo = last_[i] & 0xff, hi = last_[i] >> 8;
      if (sym & (1u << (2 * i))) lo = ic_.decompress(d, int32_t(lo), 2 * i) & 0xff;
      if (sym & (2u << (2 * i))) hi = ic_.decompress(d, int32_t(hi), 2 * i + 1) & 0xff;
      c[i] = uint16_t(hi << 8 | lo);
    }
    for (int i = 0; i < 3; i++) last_[i] = c[i], put_u16(out + 2 * i, c[i]);
  }

 private:
  uint16_t last_[3] = {};
  SymbolModel m_used_{64};
  IntDecoder ic_{8, 6};
};

}  // namespace

// The colour of version 2 (also that of the layered colour codecs): each byte of green and blue
// predicted from the change of red.
void decode_rgb2(Decoder& d, SymbolModel& used, SymbolModel* diff, const uint16_t* last,
                 uint16_t* c) {
  // Bits 0 and 1 give red's low and high bytes as increments mod 256 on last red. Bit 6 set means
  // green and blue are coded; clear means they copy red.
  uint32_t sym = d.decode_symbol(used);
  if (sym & 1) {
    c[0] = fold8(int32_t(d.decode_symbol(diff[0])) + (last[0] & 255));
  } else {
    c[0] = last[0] & 0xff;
  }
  if (sym & 2) {
    c[0] |= uint16_t(fold8(int32_t(d.decode_symbol(diff[1])) + (last[0] >> 8)) << 8);
  } else {
    c[0] |= last[0] & 0xff00;
  }
  if (sym & 64) {
    // Each green byte is predicted from its last value plus red's change, clamped to 0..255; blue
    // uses the mean of red's and green's changes. For example, red going 100 to 110 and green 50
    // with symbol 3 gives 63. Blue then predicts 250 + 23 / 2, clamped to 255, and symbol 5 wraps
    // to 4.
    int32_t dd = (c[0] & 255) - (last[0] & 255);
    if (sym & 4) {
      c[1] = fold8(int32_t(d.decode_symbol(diff[2])) + clamp8(dd + (last[1] & 255)));
    } else {
      c[1] = last[1] & 0xff;
    }
    if (sym & 16) {
      dd = (dd + ((c[1] & 255) - (last[1] & 255))) / 2;
      c[2] = fold8(int32_t(d.decode_symbol(diff[4])) + clamp8(dd + (last[2] & 255)));
    } else {
      c[2] = last[2] & 0xff;
    }
    // The high bytes are read after both low bytes, green then blue, as the stream holds them, so
    // this order cannot change.
    dd = (c[0] >> 8) - (last[0] >> 8);
    if (sym & 8) {
      c[1] |= uint16_t(fold8(int32_t(d.decode_symbol(diff[3])) + clamp8(dd + (last[1] >> 8))) << 8);
    } else {
      c[1] |= last[1] & 0xff00;
    }
    if (sym & 32) {
      dd = (dd + ((c[1] >> 8) - (last[1] >> 8))) / 2;
      c[2] |= uint16_t(fold8(int32_t(d.decode_symbol(diff[5])) + clamp8(dd + (last[2] >> 8))) << 8);
    } else {
      c[2] |= last[2] & 0xff00;
    }
  } else {
    // A grey colour: green and blue take both bytes of red.
    c[1] = c[2] = c[0];
  }
}

namespace {

// Version 2 colour keeps the last colour between points. Its 128-symbol used model covers the
// seven bits decode_rgb2 reads.
class Rgb12v2 : public ItemCodec {
 public:
  void init(const uint8_t* raw, uint32_t&) override {
    m_used_.init();
    for (auto& m : m_diff_) m.init();
    for (int i = 0; i < 3; i++) last_[i] = get_u16(raw + 2 * i);
  }
  void read(Decoder& d, uint8_t* out, uint32_t&) override {
    uint16_t c[3];
    decode_rgb2(d, m_used_, m_diff_, last_, c);
    for (int i = 0; i < 3; i++) last_[i] = c[i], put_u16(out + 2 * i, c[i]);
  }

 private:
  uint16_t last_[3] = {};
  SymbolModel m_used_{128};
  SymbolModel m_diff_[6] = {SymbolModel(256), SymbolModel(256), SymbolModel(256),
                            SymbolModel(256), SymbolModel(256), SymbolModel(256)};
};

// Version 1 extra bytes. Byte i is decoded by an 8-bit IntDecoder in context i against its
// previous value, so the n contexts match the n bytes.
class Byte10v1 : public ItemCodec {
 public:
  explicit Byte10v1(uint32_t n) : n_(n), last_(n), ic_(8, n) {}
  void init(const uint8_t* raw, uint32_t&) override {
    ic_.init();
    memcpy(last_.data(), raw, n_);
  }
  void read(Decoder& d, uint8_t* out, uint32_t&) override {
    for (uint32_t i = 0; i < n_; i++) last_[i] = uint8_t(ic_.decompress(d, last_[i], i));
    memcpy(out, last_.data(), n_);
  }

 private:
  uint32_t n_;
  std::vector<uint8_t> last_;
  IntDecoder ic_;
};

// Version 2 extra bytes. Each byte has its own 256-symbol model, whose symbol is added mod 256 to
// the previous value.
class Byte10v2 : public ItemCodec {
 public:
  explicit Byte10v2(uint32_t n) : n_(n), last_(n) {
    for (uint32_t i = 0; i < n; i++) m_.emplace_back(256);
  }
  void init(const uint8_t* raw, uint32_t&) override {
    for (auto& m : m_) m.init();
    memcpy(last_.data(), raw, n_);
  }
  void read(Decoder& d, uint8_t* out, uint32_t&) override {
    for (uint32_t i = 0; i < n_; i++) last_[i] = fold8(last_[i] + int32_t(d.decode_symbol(m_[i])));
    memcpy(out, last_.data(), n_);
  }

 private:
  uint32_t n_;
  std::vector<uint8_t> last_;
  std::vector<SymbolModel> m_;
};

}  // namespace

// Makes a codec only for versions 1 and 2, and only when the declared size matches the item's
// fixed layout (20, 8 or 6 bytes) or, for extra bytes, is nonzero. Any other type, version or size
// gives nullptr.
std::unique_ptr<ItemCodec> make_point10_item(const ItemSpec& it) {
  bool v1 = it.version == 1, v2 = it.version == 2;
  switch (it.type) {
    case kPoint10:
      if (it.size != 20) return nullptr;
      if (v1) return std::make_unique<Point10v1>();
      if (v2) return std::make_unique<Point10v2>();
      return nullptr;
    case kGpsTime11:
      if (it.size != 8) return nullptr;
      if (v1) return std::make_unique<GpsTime11v1>();
      if (v2) return std::make_unique<GpsTime11v2>();
      return nullptr;
    case kRgb12:
      if (it.size != 6) return nullptr;
      if (v1) return std::make_unique<Rgb12v1>();
      if (v2) return std::make_unique<Rgb12v2>();
      return nullptr;
    case kByte:
      if (it.size == 0) return nullptr;
      if (v1) return std::make_unique<Byte10v1>(it.size);
      if (v2) return std::make_unique<Byte10v2>(it.size);
      return nullptr;
    default:
      return nullptr;
  }
}

}  // namespace dax::laz
