// Compressed vectors: the binary section, its data packets, and the bit-pack codec that gives
// every field of the prototype its own stream of values.
//
// Section header (32 bytes): id 1, seven reserved bytes, the section's logical length, the
// physical offset of the first data packet and of the index packet. Packets: type (0 index,
// 1 data, 2 empty), flags, length - 1 (16 bits). A data packet then holds the number of
// bytestreams and each one's length (16 bits each), then the bytestreams' bytes in field order.
// Each field's values run on across packets as one stream, least significant bit first:
// integers as value - minimum in just enough bits for the range, floats as their IEEE bits.
#include <math.h>
#include <string.h>

#include "core/bytes.h"
#include "model_io/cloud/e57/e57_internal.h"

namespace e57 {

namespace {

// Terminal fields of a prototype, depth first: the order of the bytestreams.
void collect_fields(const NodeData* n, std::vector<const NodeData*>* out) {
  for (const auto& c : n->children) {
    if (c->type == TypeStructure || c->type == TypeVector)
      collect_fields(c.get(), out);
    else
      out->push_back(c.get());
  }
}

int bits_for_range(const NodeData* f) {
  uint64_t range = static_cast<uint64_t>(f->imax) - static_cast<uint64_t>(f->imin);
  int bits = 0;
  while (range) bits++, range >>= 1;
  return bits;
}

// One field's stream through the packets of the section.
class Stream {
 public:
  Stream(FileData* file, uint64_t first_packet, uint64_t section_end, int index, int fields)
      : file_(file), next_(first_packet), end_(section_end), index_(index), fields_(fields) {}

  // The next w bits (w <= 64) of the stream.
  uint64_t bits(int w) {
    uint64_t v = 0;
    int got = 0;
    while (got < w) {
      if (have_ == 0) refill();
      int take = w - got < have_ ? w - got : have_;
      uint64_t part = take == 64 ? acc_ : acc_ & ((uint64_t(1) << take) - 1);
      v |= part << got;
      acc_ = take == 64 ? 0 : acc_ >> take;
      have_ -= take;
      got += take;
    }
    return v;
  }

 private:
  FileData* file_;
  uint64_t next_;  // logical offset of the next packet
  uint64_t end_;   // logical end of the section
  int index_, fields_;
  std::vector<unsigned char> chunk_;
  size_t pos_ = 0;
  uint64_t acc_ = 0;
  int have_ = 0;

  void refill() {
    while (pos_ >= chunk_.size()) next_chunk();
    size_t left = chunk_.size() - pos_;
    if (left >= 8) {
      dax::ByteReader r(chunk_.data() + pos_, 8);
      acc_ = r.u64le();
      have_ = 64;
      pos_ += 8;
    } else {
      acc_ = chunk_[pos_++];
      have_ = 8;
    }
  }

  // This field's bytes in the next data packet that has any.
  void next_chunk() {
    for (;;) {
      if (next_ >= end_ || end_ - next_ < 4) fail(ErrorBadCVPacket, "stream ends early");
      unsigned char head[6];
      file_->read(next_, head, 4);
      dax::ByteReader h(head, 4);
      uint8_t type = h.u8();
      h.u8();
      uint64_t length = uint64_t(h.u16le()) + 1;
      if (length > end_ - next_) fail(ErrorBadCVPacket, "packet past the section");
      uint64_t at = next_;
      next_ += length;
      if (type == 0 || type == 2) continue;  // index and empty packets hold no values
      if (type != 1) fail(ErrorBadCVPacket, "unknown packet type");
      if (length < 6) fail(ErrorBadCVPacket, "short packet");
      file_->read(at, head, 6);
      dax::ByteReader c(head + 4, 2);
      int count = c.u16le();
      if (count != fields_) fail(ErrorBadCVPacket, "bytestream count");
      uint64_t lengths_bytes = 2 * uint64_t(count);
      if (6 + lengths_bytes > length) fail(ErrorBadCVPacket, "short packet");
      std::vector<unsigned char> lens(lengths_bytes);
      file_->read(at + 6, lens.data(), lengths_bytes);
      dax::ByteReader l(lens.data(), lengths_bytes);
      uint64_t before = 0, mine = 0, total = 0;
      for (int k = 0; k < count; k++) {
        uint64_t n = l.u16le();
        if (k < index_) before += n;
        if (k == index_) mine = n;
        total += n;
      }
      if (6 + lengths_bytes + total > length) fail(ErrorBadCVPacket, "bytestreams past the packet");
      if (mine == 0) continue;
      chunk_.resize(mine);
      file_->read(at + 6 + lengths_bytes + before, chunk_.data(), mine);
      pos_ = 0;
      return;
    }
  }
};

// The logical span of a compressed vector's packets, from its section header.
void section_span(FileData& f, const NodeData& cv, uint64_t* first, uint64_t* end) {
  uint64_t start = to_logical(cv.section);
  if (start > f.logical || f.logical - start < 32) fail(ErrorBadCVHeader, "outside the file");
  unsigned char head[32];
  f.read(start, head, 32);
  dax::ByteReader h(head, 32);
  uint8_t id = h.u8();
  h.skip(7);
  uint64_t length = h.u64le();
  uint64_t data = h.u64le();
  if (id != 1) fail(ErrorBadCVHeader, "section id");
  if (length < 32 || length > f.logical - start) fail(ErrorBadCVHeader, "section length");
  *end = start + length;
  *first = to_logical(data);
  if (*first < start + 32 || *first >= *end) fail(ErrorBadCVHeader, "data offset");
}

int field_bits(const NodeData* f) {
  if (f->type == TypeFloat) return f->single ? 32 : 64;
  if (f->type == TypeString) return 8;
  return bits_for_range(f);
}

}  // namespace

int64_t CompressedVectorNode::childCount() const {
  // No more records than the section's bits can hold: each record takes the bits of every
  // field (a prototype whose fields take no bits is bounded by eight records a byte).
  uint64_t n = node_->length;
  if (n == 0) return 0;
  file_->need_open();
  uint64_t first = 0, end = 0;
  section_span(*file_, *node_, &first, &end);
  std::vector<const NodeData*> fields;
  if (const NodeData* proto = node_->child("prototype")) collect_fields(proto, &fields);
  uint64_t bits = 0;
  for (const NodeData* f : fields) bits += static_cast<uint64_t>(field_bits(f));
  if (bits == 0) bits = 1;
  uint64_t cap = (end - first) * 8 / bits;
  return static_cast<int64_t>(n < cap ? n : cap);
}

// One bound buffer: its field, the field's stream and how values are delivered.
struct Binding {
  SourceDestBuffer buffer;
  const NodeData* field;
  int bits = 0;  // integers: bits per value
  std::unique_ptr<Stream> stream;
};

struct ReaderState {
  std::shared_ptr<FileData> file;
  std::vector<Binding> bindings;
  uint64_t left = 0;         // records not yet delivered
  bool short_count = false;  // the file declares more records than its section can hold
  bool open = true;
  bool failed = false;
  ErrorCode error = Success;
  std::string context;
};

SourceDestBuffer::SourceDestBuffer(const ImageFile& file, const std::string& pathName, double* b,
                                   size_t cap, bool conv, bool scaling, size_t str)
    : path(pathName),
      kind(KindDouble),
      base(reinterpret_cast<unsigned char*>(b)),
      capacity(cap),
      stride(str),
      doConversion(conv),
      doScaling(scaling) {
  if (!b || cap == 0 || str < sizeof(double)) fail(ErrorBadAPIArgument, pathName);
}

SourceDestBuffer::SourceDestBuffer(const ImageFile& file, const std::string& pathName, int32_t* b,
                                   size_t cap, bool conv, bool scaling, size_t str)
    : path(pathName),
      kind(KindInt32),
      base(reinterpret_cast<unsigned char*>(b)),
      capacity(cap),
      stride(str),
      doConversion(conv),
      doScaling(scaling) {
  if (!b || cap == 0 || str < sizeof(int32_t)) fail(ErrorBadAPIArgument, pathName);
}

CompressedVectorReader CompressedVectorNode::reader(
    const std::vector<SourceDestBuffer>& buffers) const {
  file_->need_open();
  if (buffers.empty()) fail(ErrorBadAPIArgument, "no buffers");
  const NodeData* proto = node_->child("prototype");
  if (!proto) fail(ErrorPathUndefined, "prototype");
  // Codec entries may only name the bit-pack codec, which every field uses anyway.
  if (const NodeData* codecs = node_->child("codecs")) {
    for (const auto& c : codecs->children)
      if (c->type != TypeStructure || !c->child("bitPackCodec"))
        fail(ErrorNotImplemented, "codecs other than bit-pack");
  }
  std::vector<const NodeData*> fields;
  collect_fields(proto, &fields);
  auto st = std::make_shared<ReaderState>();
  st->file = file_;
  st->left = static_cast<uint64_t>(childCount());
  st->short_count = st->left < node_->length;
  FileData* f = file_.get();

  uint64_t first = 0, end = 0;
  if (node_->length > 0) section_span(*f, *node_, &first, &end);

  for (const SourceDestBuffer& b : buffers) {
    const NodeData* field = find_path(proto, b.path);
    if (!field) fail(ErrorPathUndefined, b.path);
    int index = -1;
    for (size_t k = 0; k < fields.size(); k++)
      if (fields[k] == field) index = static_cast<int>(k);
    if (index < 0) fail(ErrorBadAPIArgument, b.path + " is no field");
    if (field->type == TypeString) fail(ErrorNotImplemented, "string fields");
    bool to_int = b.kind == SourceDestBuffer::KindInt32;
    if (field->type == TypeInteger && !to_int && !b.doConversion)
      fail(ErrorConversionRequired, b.path);
    if (field->type == TypeFloat && to_int && !b.doConversion)
      fail(ErrorConversionRequired, b.path);
    if (field->type == TypeScaledInteger && !b.doConversion && (to_int == b.doScaling))
      fail(ErrorConversionRequired, b.path);
    Binding bind{b, field, 0, nullptr};
    if (field->type == TypeInteger || field->type == TypeScaledInteger)
      bind.bits = bits_for_range(field);
    else
      bind.bits = field->single ? 32 : 64;
    bind.stream = std::make_unique<Stream>(f, first, end, index, static_cast<int>(fields.size()));
    st->bindings.push_back(std::move(bind));
  }
  CompressedVectorReader r;
  r.impl_ = std::move(st);
  return r;
}

namespace {

void store(Binding& b, size_t k, int64_t iv, double dv, bool is_float) {
  const SourceDestBuffer& sb = b.buffer;
  unsigned char* at = sb.base + k * sb.stride;
  const NodeData* f = b.field;
  if (sb.kind == SourceDestBuffer::KindDouble) {
    double v;
    if (is_float)
      v = dv;
    else if (f->type == TypeScaledInteger && sb.doScaling)
      v = static_cast<double>(iv) * f->scale + f->offset;
    else
      v = static_cast<double>(iv);
    memcpy(at, &v, sizeof v);
    return;
  }
  int64_t w;
  if (is_float || (f->type == TypeScaledInteger && sb.doScaling)) {
    double v = is_float ? dv : static_cast<double>(iv) * f->scale + f->offset;
    if (!(v > -2147483649.0 && v < 2147483648.0)) fail(ErrorValueNotRepresentable, sb.path);
    w = static_cast<int64_t>(v);
  } else {
    w = iv;
  }
  if (w < INT32_MIN || w > INT32_MAX) fail(ErrorValueNotRepresentable, sb.path);
  int32_t v = static_cast<int32_t>(w);
  memcpy(at, &v, sizeof v);
}

void decode(Binding& b, size_t k) {
  const NodeData* f = b.field;
  if (f->type == TypeFloat) {
    if (f->single) {
      uint32_t u = static_cast<uint32_t>(b.stream->bits(32));
      float v;
      memcpy(&v, &u, 4);
      store(b, k, 0, v, true);
    } else {
      uint64_t u = b.stream->bits(64);
      double v;
      memcpy(&v, &u, 8);
      store(b, k, 0, v, true);
    }
    return;
  }
  uint64_t raw = b.bits ? b.stream->bits(b.bits) : 0;
  int64_t v = static_cast<int64_t>(static_cast<uint64_t>(f->imin) + raw);
  store(b, k, v, 0, false);
}

}  // namespace

unsigned CompressedVectorReader::read() {
  if (!impl_ || !impl_->open) fail(ErrorReaderNotOpen, "");
  ReaderState& st = *impl_;
  st.file->need_open();
  if (st.failed) fail(st.error, st.context);
  if (st.left == 0 && st.short_count) fail(ErrorBadCVHeader, "more records than the section holds");
  uint64_t n = st.left;
  for (const Binding& b : st.bindings)
    if (b.buffer.capacity < n) n = b.buffer.capacity;
  size_t good = static_cast<size_t>(n);
  for (Binding& b : st.bindings) {
    for (size_t k = 0; k < good; k++) {
      try {
        decode(b, k);
      } catch (const E57Exception& e) {
        // Records before the fault are delivered; the fault comes with the next read.
        good = k;
        st.failed = true;
        st.error = e.errorCode();
        st.context = e.context();
      }
    }
  }
  if (st.failed && good == 0) fail(st.error, st.context);
  st.left -= good;
  return static_cast<unsigned>(good);
}

void CompressedVectorReader::close() {
  if (impl_) {
    impl_->open = false;
    impl_->bindings.clear();
  }
}

bool CompressedVectorReader::isOpen() const {
  return impl_ && impl_->open;
}

}  // namespace e57
