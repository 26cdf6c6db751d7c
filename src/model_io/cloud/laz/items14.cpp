// Item codecs of point formats 6 to 10 (versions 3 and 4): each attribute has a layer of its own
// in the chunk, and every scanner channel keeps its own models and last point.
#include <vector>

#include "model_io/cloud/laz/gps.h"
#include "model_io/cloud/laz/items.h"

namespace dax::laz {

// The X and Y context of a point, looked up as [number of returns][return number]: 0 single,
// 1 first of two, 2 last of two, 3 first of many, 4 intermediate, 5 last of many. The format's
// table reads so when its rows are taken as return numbers; coders look it up the other way
// round, and every writer does the same, so it stands as the format has it (with 3 for the
// second of 11 or more returns and its own values where the return number exceeds the count).
const uint8_t kReturnMap6[16][16] = {
    {0, 1, 2, 3, 4, 5, 3, 4, 4, 5, 5, 5, 5, 5, 5, 5},
    {1, 0, 1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3},
    {2, 1, 2, 4, 4, 4, 4, 4, 4, 4, 4, 3, 3, 3, 3, 3},
    {3, 3, 4, 5, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
    {4, 3, 4, 4, 5, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
    {5, 3, 4, 4, 4, 5, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
    {3, 3, 4, 4, 4, 4, 5, 4, 4, 4, 4, 4, 4, 4, 4, 4},
    {4, 3, 4, 4, 4, 4, 4, 5, 4, 4, 4, 4, 4, 4, 4, 4},
    {4, 3, 4, 4, 4, 4, 4, 4, 5, 4, 4, 4, 4, 4, 4, 4},
    {5, 3, 4, 4, 4, 4, 4, 4, 4, 5, 4, 4, 4, 4, 4, 4},
    {5, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5, 4, 4, 4, 4, 4},
    {5, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 4, 4, 4},
    {5, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 4, 4},
    {5, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 4},
    {5, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5},
    {5, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5},
};

namespace {

// One layer of a chunk: its bytes and the stream over them (unused when it has no bytes: the
// attribute keeps the chunk's first value).
struct Layer {
  uint32_t size = 0;
  bool changed = false;
  Decoder dec;

  void read_size(ByteReader& r) { size = r.u32le(); }
  bool load(ByteReader& r, bool always) {
    const uint8_t* p = r.take(size);
    if (!p) return false;
    changed = size > 0;
    if (changed || always) dec.init(p, size);
    return true;
  }
  bool overrun() const { return changed && dec.overrun; }
};

// The core fields of a point of formats 6 to 10.
struct Core14 {
  int32_t x = 0, y = 0, z = 0;
  uint16_t intensity = 0;
  uint32_t ret = 0, nret = 0;
  uint32_t class_flags = 0, channel = 0, dir = 0, edge = 0;
  uint32_t cls = 0, user = 0;
  int16_t angle = 0;
  uint16_t source = 0;
  uint64_t gps = 0;
  bool gps_change = false;

  void from(const uint8_t* b) {
    x = get_i32(b), y = get_i32(b + 4), z = get_i32(b + 8);
    intensity = get_u16(b + 12);
    ret = b[14] & 15, nret = b[14] >> 4;
    class_flags = b[15] & 15, channel = (b[15] >> 4) & 3, dir = (b[15] >> 6) & 1, edge = b[15] >> 7;
    cls = b[16], user = b[17];
    angle = static_cast<int16_t>(get_u16(b + 18));
    source = get_u16(b + 20);
    gps = get_u64(b + 22);
    gps_change = false;
  }
  void to(uint8_t* b) const {
    put_i32(b, x), put_i32(b + 4, y), put_i32(b + 8, z);
    put_u16(b + 12, intensity);
    b[14] = uint8_t(ret | nret << 4);
    b[15] = uint8_t(class_flags | channel << 4 | dir << 6 | edge << 7);
    b[16] = uint8_t(cls), b[17] = uint8_t(user);
    put_u16(b + 18, static_cast<uint16_t>(angle));
    put_u16(b + 20, source);
    put_u64(b + 22, gps);
  }
};

struct Models14 {
  std::vector<SymbolModel> changed{8, SymbolModel(128)};
  SymbolModel channel{3};
  LazyModels nret{16, 16};
  SymbolModel ret_gps_same{13};
  LazyModels ret{16, 16};
  IntDecoder dx{32, 2}, dy{32, 22}, z{32, 20};
  LazyModels cls{64, 256}, flags{64, 64}, user{64, 256};
  IntDecoder intensity{16, 4}, angle{16, 2}, source{16, 1};
  GpsCoder gps{true};
};

struct Context14 {
  bool unused = true;
  Core14 last;
  uint16_t last_intensity[8] = {};
  Median5 x_med[12], y_med[12];
  int32_t last_z[8] = {};
  std::unique_ptr<Models14> m;
};

class Point14 : public ItemCodec {
 public:
  explicit Point14(bool v4) : v4_(v4) {}
  bool read_sizes(ByteReader& r) override {
    for (Layer& l : layers_) l.read_size(r);
    return !r.fail;
  }
  bool load_layers(ByteReader& r) override {
    for (int i = 0; i < kLayers; i++)
      if (!layers_[i].load(r, i == kXY)) return false;
    return true;
  }
  bool overrun() const override {
    if (layers_[kXY].dec.overrun) return true;
    for (const Layer& l : layers_)
      if (l.overrun()) return true;
    return false;
  }

  void init(const uint8_t* raw, uint32_t& context) override {
    for (auto& c : ctx_) c.unused = true;
    Core14 first;
    first.from(raw);
    current_ = first.channel;
    context = current_;
    start_context(current_, first);
  }

  void read(Decoder&, uint8_t* out, uint32_t& context) override {
    Context14* c = &ctx_[current_];
    Core14* last = &c->last;
    Decoder& dxy = layers_[kXY].dec;

    uint32_t lpr =
        (last->ret == 1 ? 1 : 0) + (last->ret >= last->nret ? 2 : 0) + (last->gps_change ? 4 : 0);
    uint32_t changed = dxy.decode_symbol(c->m->changed[lpr]);
    if (changed & 64) {
      uint32_t diff = dxy.decode_symbol(c->m->channel);
      uint32_t channel = (current_ + diff + 1) % 4;
      if (ctx_[channel].unused) start_context(channel, *last);
      current_ = channel;
      context = channel;
      c = &ctx_[current_];
      last = &c->last;
      last->channel = channel;
    }
    if (v4_) context = current_;
    Models14& m = *c->m;
    bool source_change = changed & 32;
    bool gps_change = changed & 16;
    bool angle_change = changed & 8;

    uint32_t last_n = last->nret, last_r = last->ret;
    uint32_t n = last_n;
    if (changed & 4) n = last->nret = dxy.decode_symbol(m.nret.at(last_n));
    uint32_t r = last_r;
    switch (changed & 3) {
      case 1:
        r = (last_r + 1) % 16;
        break;
      case 2:
        r = (last_r + 15) % 16;
        break;
      case 3:
        if (gps_change) {
          r = dxy.decode_symbol(m.ret.at(last_r));
        } else {
          r = (last_r + dxy.decode_symbol(m.ret_gps_same) + 2) % 16;
        }
        break;
    }
    last->ret = r;

    uint32_t mctx = kReturnMap6[n][r];
    uint32_t lctx = return_level(n, r, 7);
    uint32_t cpr = (r == 1 ? 2 : 0) + (r >= n ? 1 : 0);
    uint32_t med = mctx << 1 | (gps_change ? 1 : 0);

    int32_t diff = m.dx.decompress(dxy, c->x_med[med].get(), n == 1);
    last->x = wrap_add(last->x, diff);
    c->x_med[med].add(diff);
    uint32_t k_bits = m.dx.k;
    diff = m.dy.decompress(dxy, c->y_med[med].get(), (n == 1) + (k_bits < 20 ? k_bits & ~1u : 20));
    last->y = wrap_add(last->y, diff);
    c->y_med[med].add(diff);

    if (layers_[kZ].changed) {
      k_bits = (m.dx.k + m.dy.k) / 2;
      last->z = m.z.decompress(layers_[kZ].dec, c->last_z[lctx],
                               (n == 1) + (k_bits < 18 ? k_bits & ~1u : 18));
      c->last_z[lctx] = last->z;
    }
    if (layers_[kClass].changed) {
      uint32_t ccc = ((last->cls & 0x1f) << 1) + (cpr == 3 ? 1 : 0);
      last->cls = layers_[kClass].dec.decode_symbol(m.cls.at(ccc));
    }
    if (layers_[kFlags].changed) {
      uint32_t last_flags = last->edge << 5 | last->dir << 4 | last->class_flags;
      uint32_t f = layers_[kFlags].dec.decode_symbol(m.flags.at(last_flags));
      last->edge = (f >> 5) & 1;
      last->dir = (f >> 4) & 1;
      last->class_flags = f & 15;
    }
    if (layers_[kIntensity].changed) {
      uint32_t slot = cpr << 1 | (gps_change ? 1 : 0);
      uint16_t v = static_cast<uint16_t>(
          m.intensity.decompress(layers_[kIntensity].dec, c->last_intensity[slot], cpr));
      c->last_intensity[slot] = v;
      last->intensity = v;
    }
    if (layers_[kAngle].changed && angle_change)
      last->angle = static_cast<int16_t>(
          m.angle.decompress(layers_[kAngle].dec, last->angle, gps_change ? 1 : 0));
    if (layers_[kUser].changed)
      last->user = layers_[kUser].dec.decode_symbol(m.user.at(last->user / 4));
    if (layers_[kSource].changed && source_change)
      last->source = static_cast<uint16_t>(m.source.decompress(layers_[kSource].dec, last->source));
    if (layers_[kGps].changed && gps_change) {
      m.gps.read(layers_[kGps].dec);
      last->gps = m.gps.time[m.gps.last];
    }
    last->to(out);
    last->gps_change = gps_change;
  }

 private:
  enum {
    kXY,
    kZ,
    kClass,
    kFlags,
    kIntensity,
    kAngle,
    kUser,
    kSource,
    kGps,
    kLayers,
  };

  void start_context(uint32_t i, const Core14& item) {
    Context14& c = ctx_[i];
    if (!c.m) c.m = std::make_unique<Models14>();
    Models14& m = *c.m;
    for (auto& s : m.changed) s.init();
    m.channel.init();
    m.nret.init(), m.ret.init();
    m.ret_gps_same.init();
    m.dx.init(), m.dy.init(), m.z.init();
    for (int k = 0; k < 12; k++) c.x_med[k].init(), c.y_med[k].init();
    for (int k = 0; k < 8; k++) c.last_z[k] = item.z, c.last_intensity[k] = item.intensity;
    m.cls.init(), m.flags.init(), m.user.init();
    m.intensity.init(), m.angle.init(), m.source.init();
    m.gps.init(item.gps);
    c.last = item;
    c.last.gps_change = false;
    c.unused = false;
  }

  bool v4_;  // version 4 hands the channel on at every point
  Layer layers_[kLayers];
  Context14 ctx_[4];
  uint32_t current_ = 0;
};

// Colour (and near infrared) of formats 7, 8 and 10.
class Rgb14 : public ItemCodec {
 public:
  Rgb14(bool nir, bool v4) : nir_(nir), v4_(v4) {}
  bool read_sizes(ByteReader& r) override {
    rgb_.read_size(r);
    if (nir_) nir_layer_.read_size(r);
    return !r.fail;
  }
  bool load_layers(ByteReader& r) override {
    return rgb_.load(r, false) && (!nir_ || nir_layer_.load(r, false));
  }
  bool overrun() const override { return rgb_.overrun() || nir_layer_.overrun(); }

  void init(const uint8_t* raw, uint32_t& context) override {
    for (auto& c : ctx_) c.unused = true;
    uint16_t first[4] = {get_u16(raw), get_u16(raw + 2), get_u16(raw + 4),
                         uint16_t(nir_ ? get_u16(raw + 6) : 0)};
    current_ = context & 3;
    start_context(current_, first);
  }

  // The layers after the core follow the context they are handed: in version 3 the new channel
  // on the point where it changes and 0 on every other point, in version 4 the channel of every
  // point. A switch takes the new channel's models at once; a channel met for the first time
  // starts from the values of the one left. In version 3 a channel used before takes its own last
  // values only from the next point on: the switching point is still predicted from, and stored
  // as, the last values of the channel left. Version 4 takes them at once.
  void read(Decoder&, uint8_t* out, uint32_t& context) override {
    uint16_t* last = ctx_[current_].last;
    if (current_ != (context & 3)) {
      current_ = context & 3;
      bool fresh = ctx_[current_].unused;
      if (fresh) start_context(current_, last);
      if (fresh || v4_) last = ctx_[current_].last;
    }
    Context& c = ctx_[current_];
    if (rgb_.changed) {
      uint16_t v[3];
      decode_rgb2(rgb_.dec, *c.m_used, c.m_diff.data(), last, v);
      for (int i = 0; i < 3; i++) last[i] = v[i];
    }
    if (nir_ && nir_layer_.changed) {
      Decoder& d = nir_layer_.dec;
      uint32_t sym = d.decode_symbol(*c.m_nir_used);
      uint32_t lo = last[3] & 0xff, hi = last[3] >> 8;
      if (sym & 1) lo = fold8(int32_t(d.decode_symbol(c.m_nir_diff[0])) + int32_t(lo));
      if (sym & 2) hi = fold8(int32_t(d.decode_symbol(c.m_nir_diff[1])) + int32_t(hi));
      last[3] = uint16_t(hi << 8 | lo);
    }
    for (int i = 0; i < (nir_ ? 4 : 3); i++) put_u16(out + 2 * i, last[i]);
  }

 private:
  struct Context {
    bool unused = true;
    uint16_t last[4] = {};
    std::unique_ptr<SymbolModel> m_used, m_nir_used;
    std::vector<SymbolModel> m_diff, m_nir_diff;
  };

  void start_context(uint32_t i, const uint16_t* item) {
    Context& c = ctx_[i];
    if (!c.m_used) {
      c.m_used = std::make_unique<SymbolModel>(128);
      c.m_diff.assign(6, SymbolModel(256));
      c.m_nir_used = std::make_unique<SymbolModel>(4);
      c.m_nir_diff.assign(2, SymbolModel(256));
    }
    c.m_used->init();
    for (auto& m : c.m_diff) m.init();
    c.m_nir_used->init();
    for (auto& m : c.m_nir_diff) m.init();
    for (int k = 0; k < 4; k++) c.last[k] = item[k];
    c.unused = false;
  }

  bool nir_;
  bool v4_;
  Layer rgb_, nir_layer_;
  Context ctx_[4];
  uint32_t current_ = 0;
};

// Extra bytes of formats 6 to 10: one layer per byte.
class Byte14 : public ItemCodec {
 public:
  Byte14(uint32_t n, bool v4) : n_(n), v4_(v4), layers_(n) {}
  bool read_sizes(ByteReader& r) override {
    for (Layer& l : layers_) l.read_size(r);
    return !r.fail;
  }
  bool load_layers(ByteReader& r) override {
    for (Layer& l : layers_)
      if (!l.load(r, false)) return false;
    return true;
  }
  bool overrun() const override {
    for (const Layer& l : layers_)
      if (l.overrun()) return true;
    return false;
  }

  void init(const uint8_t* raw, uint32_t& context) override {
    for (auto& c : ctx_) c.unused = true;
    current_ = context & 3;
    start_context(current_, raw);
  }

  // Switches channel as the colour layer does.
  void read(Decoder&, uint8_t* out, uint32_t& context) override {
    uint8_t* last = ctx_[current_].last.data();
    if (current_ != (context & 3)) {
      current_ = context & 3;
      bool fresh = ctx_[current_].unused;
      if (fresh) start_context(current_, last);
      if (fresh || v4_) last = ctx_[current_].last.data();
    }
    Context& c = ctx_[current_];
    for (uint32_t i = 0; i < n_; i++) {
      if (layers_[i].changed)
        last[i] = fold8(last[i] + int32_t(layers_[i].dec.decode_symbol(c.m[i])));
      out[i] = last[i];
    }
  }

 private:
  struct Context {
    bool unused = true;
    std::vector<uint8_t> last;
    std::vector<SymbolModel> m;
  };

  void start_context(uint32_t i, const uint8_t* item) {
    Context& c = ctx_[i];
    if (c.m.empty()) c.m.assign(n_, SymbolModel(256));
    for (auto& m : c.m) m.init();
    c.last.assign(item, item + n_);
    c.unused = false;
  }

  uint32_t n_;
  bool v4_;
  std::vector<Layer> layers_;
  Context ctx_[4];
  uint32_t current_ = 0;
};

}  // namespace

std::unique_ptr<ItemCodec> make_point14_item(const ItemSpec& it) {
  if (it.version != 3 && it.version != 4) return nullptr;
  bool v4 = it.version == 4;
  switch (it.type) {
    case kPoint14:
      return it.size == 30 ? std::make_unique<Point14>(v4) : nullptr;
    case kRgb14:
      return it.size == 6 ? std::make_unique<Rgb14>(false, v4) : nullptr;
    case kRgbNir14:
      return it.size == 8 ? std::make_unique<Rgb14>(true, v4) : nullptr;
    case kByte14:
      return it.size ? std::make_unique<Byte14>(it.size, v4) : nullptr;
    default:
      return nullptr;
  }
}

}  // namespace dax::laz
