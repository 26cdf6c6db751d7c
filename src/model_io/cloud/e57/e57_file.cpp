// The E57 file: header, checked pages, the node tree's accessors and blobs.
#include <string.h>

#include <limits>

#include "core/bytes.h"
#include "model_io/cloud/e57/e57_internal.h"

namespace e57 {

namespace {

// Slicing-by-8 tables: t[0][i] is the CRC of the single byte i, and t[s][i] is that CRC carried
// through s more zero bytes, so crc32c can fold eight input bytes with eight lookups.
struct CrcTables {
  uint32_t t[8][256];
  CrcTables() {
    for (uint32_t i = 0; i < 256; i++) {
      uint32_t c = i;
      // One step per bit, least significant bit first: shift right, and XOR in the reflected
      // CRC-32C polynomial whenever the dropped bit was 1.
      for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0x82F63B78u : c >> 1;
      t[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; i++)
      for (int s = 1; s < 8; s++) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xff];
  }
};

// Built on first use as a function-local static; C++ guarantees one initialization even if the
// first calls race.
const CrcTables& crc_tables() {
  static const CrcTables tables;
  return tables;
}

// The 48-byte header at the start of the file.
struct Header {
  // Fields in file order; the constructor reads them little-endian from the first 48 logical
  // bytes.
  char signature[8];
  uint32_t major = 0, minor = 0;
  uint64_t length = 0, xml_offset = 0, xml_length = 0, page_size = 0;
};

}  // namespace

// The value is inverted on entry and exit, so a fresh checksum starts from 0 and passing a
// previous result continues it over more data.
uint32_t crc32c(const void* data, size_t n, uint32_t crc) {
  const CrcTables& T = crc_tables();
  const unsigned char* p = static_cast<const unsigned char*>(data);
  crc = ~crc;
  // Whole 8-byte blocks: the first four bytes are XORed with the running CRC, and each byte's
  // contribution is pushed through the remaining bytes of the block by the matching table.
  while (n >= 8) {
    uint32_t lo =
        crc ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    crc = T.t[7][lo & 0xff] ^ T.t[6][(lo >> 8) & 0xff] ^ T.t[5][(lo >> 16) & 0xff] ^
          T.t[4][lo >> 24] ^ T.t[3][p[4]] ^ T.t[2][p[5]] ^ T.t[1][p[6]] ^ T.t[0][p[7]];
    p += 8, n -= 8;
  }
  while (n--) crc = (crc >> 8) ^ T.t[0][(crc ^ *p++) & 0xff];
  return ~crc;
}

// Codes missing from the switch fall through to "unknown error".
const char* errorText(ErrorCode code) {
  switch (code) {
    case Success:
      return "success";
    case ErrorBadFileSignature:
      return "not an E57 file";
    case ErrorUnknownFileVersion:
      return "unknown E57 version";
    case ErrorBadFileLength:
      return "bad file length";
    case ErrorBadChecksum:
      return "bad checksum";
    case ErrorReadFailed:
      return "read past the end of the file";
    case ErrorBadXml:
      return "bad XML section";
    case ErrorBadNodeDowncast:
      return "node of another type";
    case ErrorPathUndefined:
      return "path undefined";
    case ErrorBadPathName:
      return "bad path name";
    case ErrorChildIndexOutOfBounds:
      return "child index out of bounds";
    case ErrorBadAPIArgument:
      return "bad argument";
    case ErrorConversionRequired:
      return "conversion required";
    case ErrorValueNotRepresentable:
      return "value not representable";
    case ErrorNotImplemented:
      return "not implemented";
    case ErrorBadCVHeader:
      return "bad compressed vector header";
    case ErrorBadCVPacket:
      return "bad compressed vector packet";
    case ErrorBadBlob:
      return "bad blob";
    case ErrorImageFileNotOpen:
      return "file not open";
    case ErrorReaderNotOpen:
      return "reader not open";
  }
  return "unknown error";
}

E57Exception::E57Exception(ErrorCode code, std::string context)
    : code_(code), context_(std::move(context)) {
  // For example, ErrorBadChecksum with context "page 3" gives "bad checksum: page 3"; an empty
  // context adds no colon.
  message_ = errorText(code_);
  if (!context_.empty()) message_ += ": " + context_;
}

std::string E57Exception::report() const {
  return "E57 error " + std::to_string(static_cast<int>(code_)) + ": " + message_ + "\n";
}

// Every check in the reader reports by throwing; CompressedVectorReader::read catches these to
// hand out the records decoded before the fault.
void fail(ErrorCode code, const std::string& context) {
  throw E57Exception(code, context);
}

uint64_t to_logical(uint64_t physical) {
  // Each physical page holds kPageData data bytes and then its 4-byte checksum, so physical 2 *
  // kPageSize + 5 maps to logical 2 * kPageData + 5, and an offset landing inside a checksum is
  // rejected.
  uint64_t page = physical / kPageSize, at = physical % kPageSize;
  if (at >= kPageData) fail(ErrorBadFileLength, "offset on a page checksum");
  return page * kPageData + at;
}

void FileData::need_open() const {
  if (!open) fail(ErrorImageFileNotOpen, "");
}

void FileData::check_page(uint64_t page) {
  // A page's checksum is computed at most once; later reads of a page that passed skip it, and a
  // page that failed throws again on every read.
  if (checked[page]) return;
  const unsigned char* p = data + page * kPageSize;
  // The checksum is stored most significant byte first.
  dax::ByteReader r(p + kPageData, 4);
  uint32_t stored = r.u32be();
  if (crc32c(p, kPageData) != stored) fail(ErrorBadChecksum, "page " + std::to_string(page));
  checked[page] = 1;
}

void FileData::read(uint64_t pos, void* out, uint64_t n) {
  need_open();
  // Written as n > logical - pos rather than pos + n > logical so a huge n cannot wrap around and
  // pass.
  if (pos > logical || n > logical - pos) fail(ErrorReadFailed, "");
  unsigned char* o = static_cast<unsigned char*>(out);
  // A read may span pages: each pass copies up to the end of the current page's data and steps
  // over its checksum, verifying each page it touches.
  while (n > 0) {
    uint64_t page = pos / kPageData, at = pos % kPageData;
    check_page(page);
    uint64_t take = kPageData - at < n ? kPageData - at : n;
    memcpy(o, data + page * kPageSize + at, take);
    o += take, pos += take, n -= take;
  }
}

ImageFile::ImageFile(const unsigned char* data, uint64_t size) {
  if (!data || size < kPageSize) fail(ErrorBadFileLength, "shorter than a page");
  auto f = std::make_shared<FileData>();
  f->data = data;
  f->size = size;
  // The header's own page is checked before the header is believed.
  f->pages = 1;
  f->logical = kPageData;
  f->checked.assign(1, 0);
  unsigned char raw[48];
  f->read(0, raw, 48);
  dax::ByteReader r(raw, 48);
  Header h;
  r.read(h.signature, 8);
  h.major = r.u32le(), h.minor = r.u32le();
  h.length = r.u64le(), h.xml_offset = r.u64le(), h.xml_length = r.u64le();
  h.page_size = r.u64le();
  if (memcmp(h.signature, "ASTM-E57", 8) != 0) fail(ErrorBadFileSignature, "");
  if (h.major != 1) fail(ErrorUnknownFileVersion, std::to_string(h.major));
  if (h.page_size != kPageSize) fail(ErrorBadFileLength, "page size");
  if (h.length > size) fail(ErrorBadFileLength, "file shorter than its header says");
  if (h.length < kPageSize) fail(ErrorBadFileLength, "");
  // A trailing partial page beyond the last whole page is ignored.
  f->pages = h.length / kPageSize;
  f->logical = f->pages * kPageData;
  f->checked.assign(f->pages, 0);
  uint64_t xml = to_logical(h.xml_offset);
  // An empty XML section is refused as well.
  if (xml > f->logical || h.xml_length > f->logical - xml || h.xml_length == 0)
    fail(ErrorBadFileLength, "XML section outside the file");
  std::vector<char> text(h.xml_length);
  f->read(xml, text.data(), h.xml_length);
  f->root = parse_xml(text.data(), text.size());
  // impl_ is set only after every check passed, so a constructor that throws leaves no file
  // behind.
  impl_ = std::move(f);
}

StructureNode ImageFile::root() const {
  if (!impl_) fail(ErrorImageFileNotOpen, "");
  impl_->need_open();
  Node n;
  n.file_ = impl_;
  n.node_ = impl_->root.get();
  return StructureNode(n);
}

void ImageFile::close() {
  // The flag lives in the FileData shared with nodes and readers, so after this, calls that go
  // through need_open throw ErrorImageFileNotOpen.
  if (impl_) impl_->open = false;
}

bool ImageFile::isOpen() const {
  return impl_ && impl_->open;
}

// Nodes

const NodeData* find_path(const NodeData* from, const std::string& path) {
  if (!from) return nullptr;
  size_t i = 0;
  // A leading '/' climbs to the root first, so an absolute path works from any node.
  if (!path.empty() && path[0] == '/') {
    while (from->parent) from = from->parent;
    i = 1;
  }
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    // An empty segment, as in "a//b", is an error; a trailing '/' is not, since the loop ends once
    // i passes the end, and an empty path returns from itself.
    if (j == i) fail(ErrorBadPathName, path);
    from = from->child(path.substr(i, j - i));
    if (!from) return nullptr;
    i = j + 1;
  }
  return from;
}

void Node::check(NodeType t) const {
  if (!node_) fail(ErrorBadNodeDowncast, "empty node");
  if (node_->type != t) fail(ErrorBadNodeDowncast, pathName());
}

NodeType Node::type() const {
  if (!node_) fail(ErrorBadAPIArgument, "empty node");
  return node_->type;
}

std::string Node::elementName() const {
  return node_ ? node_->name : std::string();
}

std::string Node::pathName() const {
  if (!node_) return std::string();
  // The root's path is "/"; below it, names are gathered child to root and emitted in reverse, so
  // x under data3D gives "/data3D/x".
  if (!node_->parent) return "/";
  std::vector<const NodeData*> chain;
  for (const NodeData* n = node_; n->parent; n = n->parent) chain.push_back(n);
  std::string path;
  for (size_t k = chain.size(); k-- > 0;) path += "/" + chain[k]->name;
  return path;
}

bool Node::isRoot() const {
  return node_ && !node_->parent;
}

Node Node::parent() const {
  Node n;
  n.file_ = file_;
  // The root's parent is the root itself, and an empty node stays empty.
  n.node_ = node_ && node_->parent ? node_->parent : node_;
  return n;
}

namespace {

Node make_node(const Node& from, const NodeData* d) {
  Node n;
  n.file_ = from.file_;
  n.node_ = d;
  return n;
}

Node child_at(const Node& from, int64_t index) {
  // Valid indexes run from 0 to childCount() - 1; anything else throws with the node's path and
  // the index.
  if (index < 0 || static_cast<uint64_t>(index) >= from.node_->children.size())
    fail(ErrorChildIndexOutOfBounds, from.pathName() + " " + std::to_string(index));
  return make_node(from, from.node_->children[static_cast<size_t>(index)].get());
}

Node child_path(const Node& from, const std::string& path) {
  const NodeData* d = find_path(from.node_, path);
  if (!d) fail(ErrorPathUndefined, path);
  return make_node(from, d);
}

}  // namespace

StructureNode::StructureNode(const Node& n) : Node(n) {
  // Wrapping a node of another type throws ErrorBadNodeDowncast naming that node's path; every
  // typed wrapper below checks the same way.
  check(TypeStructure);
}
int64_t StructureNode::childCount() const {
  return static_cast<int64_t>(node_->children.size());
}
bool StructureNode::isDefined(const std::string& path) const {
  return find_path(node_, path) != nullptr;
}
Node StructureNode::get(int64_t index) const {
  return child_at(*this, index);
}
Node StructureNode::get(const std::string& path) const {
  return child_path(*this, path);
}

VectorNode::VectorNode(const Node& n) : Node(n) {
  check(TypeVector);
}
int64_t VectorNode::childCount() const {
  return static_cast<int64_t>(node_->children.size());
}
bool VectorNode::allowHeteroChildren() const {
  return node_->hetero;
}
bool VectorNode::isDefined(const std::string& path) const {
  return find_path(node_, path) != nullptr;
}
Node VectorNode::get(int64_t index) const {
  return child_at(*this, index);
}
Node VectorNode::get(const std::string& path) const {
  return child_path(*this, path);
}

CompressedVectorNode::CompressedVectorNode(const Node& n) : Node(n) {
  check(TypeCompressedVector);
}
StructureNode CompressedVectorNode::prototype() const {
  return StructureNode(child_path(*this, "prototype"));
}
VectorNode CompressedVectorNode::codecs() const {
  return VectorNode(child_path(*this, "codecs"));
}

IntegerNode::IntegerNode(const Node& n) : Node(n) {
  check(TypeInteger);
}
int64_t IntegerNode::value() const {
  return node_->ivalue;
}
int64_t IntegerNode::minimum() const {
  return node_->imin;
}
int64_t IntegerNode::maximum() const {
  return node_->imax;
}

ScaledIntegerNode::ScaledIntegerNode(const Node& n) : Node(n) {
  check(TypeScaledInteger);
}
int64_t ScaledIntegerNode::rawValue() const {
  return node_->ivalue;
}
double ScaledIntegerNode::scaledValue() const {
  // For example, raw 1000 with scale 0.001 and offset 5 gives 6.0.
  return static_cast<double>(node_->ivalue) * node_->scale + node_->offset;
}
int64_t ScaledIntegerNode::minimum() const {
  return node_->imin;
}
int64_t ScaledIntegerNode::maximum() const {
  return node_->imax;
}
double ScaledIntegerNode::scale() const {
  return node_->scale;
}
double ScaledIntegerNode::offset() const {
  return node_->offset;
}

FloatNode::FloatNode(const Node& n) : Node(n) {
  check(TypeFloat);
}
double FloatNode::value() const {
  return node_->fvalue;
}
FloatPrecision FloatNode::precision() const {
  // Only two precisions exist, chosen by the single flag.
  return node_->single ? PrecisionSingle : PrecisionDouble;
}
double FloatNode::minimum() const {
  return node_->fmin;
}
double FloatNode::maximum() const {
  return node_->fmax;
}

StringNode::StringNode(const Node& n) : Node(n) {
  check(TypeString);
}
std::string StringNode::value() const {
  return node_->text;
}

// A blob section: a 16-byte header (section id 0, seven reserved bytes, the section's logical
// length), then the blob's bytes.
namespace {
// The section must hold its 16-byte header plus the node's declared length; the subtraction is
// safe because f.logical - s < 16 is rejected first.
uint64_t blob_start(const FileData& f, const NodeData& d) {
  uint64_t s = to_logical(d.section);
  if (s > f.logical || f.logical - s < 16 || d.length > f.logical - s - 16)
    fail(ErrorBadBlob, "outside the file");
  return s + 16;
}
}  // namespace

BlobNode::BlobNode(const Node& n) : Node(n) {
  check(TypeBlob);
}

int64_t BlobNode::byteCount() const {
  file_->need_open();
  // Called only for its check, so a blob that would run past the file throws here rather than on
  // the first read.
  blob_start(*file_, *node_);
  return static_cast<int64_t>(node_->length);
}

void BlobNode::read(uint8_t* buf, int64_t start, size_t count) const {
  file_->need_open();
  uint64_t s = blob_start(*file_, *node_);
  // start may equal the length when count is 0; the comparison form keeps start + count from
  // overflowing.
  if (!buf || start < 0 || static_cast<uint64_t>(start) > node_->length ||
      count > node_->length - static_cast<uint64_t>(start))
    fail(ErrorBadBlob, "read outside the blob");
  unsigned char head[16];
  file_->read(s - 16, head, 16);
  dax::ByteReader r(head, 16);
  uint8_t id = r.u8();
  r.skip(7);
  uint64_t section_length = r.u64le();
  // The section header is read again on every call; its id must be 0 and its length must cover the
  // header and the whole blob.
  if (id != 0 || section_length < 16 + node_->length) fail(ErrorBadBlob, "section header");
  file_->read(s + static_cast<uint64_t>(start), buf, count);
}

}  // namespace e57
