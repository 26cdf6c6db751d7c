#include "model_io/cloud/laz/laz_stream.h"

#include <string.h>

#include "core/bytes.h"

namespace dax::laz {

namespace {

constexpr uint32_t kVariable = 0xffffffffu;

// Coded points can be very small: a run of points that repeat the last one costs a hundredth of
// a bit each at best. More than this many points per byte no stream can hold.
constexpr uint64_t kMostPointsPerByte = 1100;

uint32_t layers_of(const ItemSpec& it) {
  switch (it.type) {
    case kPoint14:
      return 9;
    case kRgb14:
      return 1;
    case kRgbNir14:
      return 2;
    case kByte14:
      return it.size;
    default:
      return 0;
  }
}

}  // namespace

const char* parse_laz_setup(const uint8_t* d, uint64_t n, LazSetup* out) {
  ByteReader r(d, n);
  out->compressor = r.u16le();
  out->coder = r.u16le();
  r.skip(4);  // version of the compressor
  r.skip(4);  // options
  out->chunk_size = r.u32le();
  r.skip(16);  // special extended records
  uint32_t items = r.u16le();
  if (r.fail) return "LAZ record too short";
  if (!r.has(uint64_t(items) * 6)) return "LAZ record too short for its items";
  out->items.clear();
  for (uint32_t i = 0; i < items; i++) {
    ItemSpec it;
    it.type = r.u16le();
    it.size = r.u16le();
    it.version = r.u16le();
    out->items.push_back(it);
  }
  return nullptr;
}

const char* LazStream::open(const uint8_t* file, uint64_t size, uint64_t data_start,
                            const LazSetup& setup, uint32_t record_length) {
  file_ = file;
  size_ = size;
  record_length_ = record_length;
  if (setup.coder != 0) return "unknown LAZ coder";
  if (setup.compressor < kPointwise || setup.compressor > kLayeredChunked)
    return "unknown LAZ compressor";
  layered_ = setup.compressor == kLayeredChunked;
  if (setup.items.empty()) return "LAZ record without items";
  uint64_t sum = 0;
  layer_count_ = 0;
  codecs_.clear();
  offsets_.clear();
  for (const ItemSpec& it : setup.items) {
    auto c = layered_ ? make_point14_item(it) : make_point10_item(it);
    if (!c) return "unsupported LAZ item";
    offsets_.push_back(static_cast<uint32_t>(sum));
    sum += it.size;
    layer_count_ += layers_of(it);
    codecs_.push_back(std::move(c));
  }
  if (sum != record_length) return "LAZ items do not match the point record";
  if (setup.items[0].type != (layered_ ? kPoint14 : kPoint10)) return "unsupported LAZ item order";
  if (data_start > size) return "point data beyond the end of the file";

  variable_ = setup.chunk_size == kVariable;
  chunk_size_ = setup.chunk_size;
  data_end_ = size;
  if (setup.compressor == kPointwise) {
    // One stream for all points, without a chunk table.
    chunk_size_ = kVariable;
    variable_ = false;
    next_chunk_pos_ = data_start;
    bound_ = (size - data_start) * kMostPointsPerByte;
    return nullptr;
  }
  if (chunk_size_ == 0) return "LAZ chunk size 0";
  if (size - data_start < 8) return "truncated LAZ point data";
  uint64_t chunks_start = data_start + 8;
  next_chunk_pos_ = chunks_start;

  // The chunk table: where it is, then the coded sizes of the chunks (and their point counts
  // when they vary). A writer that could not go back stores its place at the file's end.
  bool table = false;
  ByteReader r(file, size, data_start);
  int64_t at = static_cast<int64_t>(r.u64le());
  if (at == -1 && size >= 8) at = static_cast<int64_t>(ByteReader(file, size, size - 8).u64le());
  if (at >= 0 && uint64_t(at) >= chunks_start && uint64_t(at) <= size - 8) {
    r.seek(uint64_t(at));
    uint32_t version = r.u32le();
    uint64_t n = r.u32le();
    // Every chunk holds at least its first point raw.
    if (version == 0 && n <= (uint64_t(at) - chunks_start) / record_length + 1) {
      Decoder d;
      d.init(file + r.pos, size - r.pos);
      IntDecoder ic(32, 2);
      ic.init();
      std::vector<uint64_t> starts(n + 1);
      std::vector<uint32_t> counts(variable_ ? n : 0);
      starts[0] = chunks_start;
      int32_t last_count = 0, last_bytes = 0;
      bool ok = n > 0;
      for (uint64_t i = 0; i < n && ok; i++) {
        if (variable_) counts[i] = uint32_t(last_count = ic.decompress(d, last_count, 0));
        last_bytes = ic.decompress(d, last_bytes, 1);
        starts[i + 1] = starts[i] + uint32_t(last_bytes);
        ok = !d.overrun && uint32_t(last_bytes) >= record_length && starts[i + 1] <= uint64_t(at);
      }
      if (ok) {
        table = true;
        starts_ = std::move(starts);
        counts_ = std::move(counts);
        data_end_ = uint64_t(at);
      }
    }
  }
  if (!table && variable_ && !layered_) return "bad LAZ chunk table";

  parts_agree_ = true;
  if (layered_) {
    walk_layered_chunks();
  } else if (table) {
    bound_ = 0;
    for (uint32_t c : counts_) bound_ += c;
    if (!variable_) bound_ = uint64_t(starts_.size() - 1) * chunk_size_;
  } else {
    bound_ = (data_end_ - chunks_start) * kMostPointsPerByte;
  }
  return nullptr;
}

// Layered chunks say how many points they hold and how long their layers are: the points in the
// whole chunks of the file, found without decoding.
void LazStream::walk_layered_chunks() {
  bound_ = 0;
  uint64_t pos = next_chunk_pos_;
  uint64_t tabled_first = 0;  // the first point of chunk k by the table
  for (uint64_t k = 0;; k++) {
    if (k + 1 < starts_.size()) pos = starts_[k];
    uint64_t end = k + 1 < starts_.size() ? starts_[k + 1] : data_end_;
    ByteReader r(file_, end, pos);
    r.skip(record_length_);
    uint32_t count = r.u32le();
    uint64_t bytes = 0;
    for (uint64_t i = 0; i < layer_count_; i++) bytes += r.u32le();
    if (r.fail || count == 0 || bytes > r.left()) break;
    // The table's first point of each chunk must be where reading from the start finds it, or
    // a part started at a chunk would put its points in another place.
    if (k + 1 < starts_.size()) {
      if (bound_ != tabled_first) parts_agree_ = false;
      tabled_first += variable_ ? counts_[k] : chunk_size_;
    }
    bound_ += count;
    pos = r.pos + bytes;
  }
}

const char* LazStream::start_chunk(uint8_t* out) {
  if (started_ && !layered_) next_chunk_pos_ = uint64_t(dec_.data - file_) + dec_.pos;
  bool tabled = chunk_ + 1 < starts_.size();
  uint64_t pos = tabled ? starts_[chunk_] : next_chunk_pos_;
  uint64_t end = tabled ? starts_[chunk_ + 1] : data_end_;
  if (pos > end || end - pos < record_length_) return "truncated LAZ point data";
  memcpy(out, file_ + pos, record_length_);
  pos += record_length_;
  context_ = 0;
  for (size_t i = 0; i < codecs_.size(); i++) codecs_[i]->init(out + offsets_[i], context_);
  if (layered_) {
    ByteReader r(file_, end, pos);
    uint32_t count = r.u32le();
    for (auto& c : codecs_) c->read_sizes(r);
    bool ok = !r.fail;
    for (auto& c : codecs_) ok = ok && c->load_layers(r);
    if (!ok || r.fail) return "truncated LAZ chunk";
    if (count == 0) return "empty LAZ chunk";
    chunk_points_ = count;
    next_chunk_pos_ = r.pos;
  } else {
    dec_.init(file_ + pos, end - pos);
    if (variable_) {
      if (chunk_ >= counts_.size() || counts_[chunk_] == 0) return "bad LAZ chunk table";
      chunk_points_ = counts_[chunk_];
    } else {
      chunk_points_ = chunk_size_;
    }
  }
  chunk_++;
  in_chunk_ = 1;
  started_ = true;
  return nullptr;
}

uint64_t LazStream::chunk_first_point(uint64_t k) const {
  if (!variable_) return k * chunk_size_;
  uint64_t first = 0;
  for (uint64_t i = 0; i < k && i < counts_.size(); i++) first += counts_[i];
  return first;
}

bool LazStream::seek_chunk(uint64_t k) {
  if (started_ || fault_ || k >= tabled_chunks()) return false;
  chunk_ = k;
  return true;
}

const char* LazStream::read(uint8_t* out) {
  if (fault_) return fault_;
  if (!started_ || in_chunk_ >= chunk_points_) return fault_ = start_chunk(out);
  // The core codec sets the scanner channel the other layers follow (see ItemCodec::read).
  context_ = 0;
  for (size_t i = 0; i < codecs_.size(); i++) codecs_[i]->read(dec_, out + offsets_[i], context_);
  in_chunk_++;
  bool over = dec_.overrun;
  for (auto& c : codecs_) over = over || c->overrun();
  if (over) fault_ = "truncated or corrupt LAZ chunk";
  return fault_;
}

}  // namespace dax::laz
