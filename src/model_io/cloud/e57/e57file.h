// Reading ASTM E57 files held in memory: the file header, the checked 1024-byte pages, the XML
// tree of nodes, compressed vectors of point records (bit-packed integers, scaled integers and
// floats) and blobs. Read-only. Errors are thrown as e57::E57Exception; a compressed-vector reader
// delivers the records decoded before a fault and throws on the next read.
//
// The bytes given to ImageFile are not copied: they must stay alive and unchanged until the file
// and every node and reader taken from it are gone.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace e57 {

enum NodeType {
  TypeStructure = 1,
  TypeVector,
  TypeCompressedVector,
  TypeInteger,
  TypeScaledInteger,
  TypeFloat,
  TypeString,
  TypeBlob,
};

enum FloatPrecision { PrecisionSingle = 1, PrecisionDouble };

enum ErrorCode {
  Success = 0,
  ErrorBadFileSignature,       // not "ASTM-E57"
  ErrorUnknownFileVersion,     // a major version other than 1
  ErrorBadFileLength,          // header sizes and offsets outside the file
  ErrorBadChecksum,            // a page whose CRC-32C does not match
  ErrorReadFailed,             // a read past the end of the file's pages
  ErrorBadXml,                 // the XML section does not parse or breaks the node rules
  ErrorBadNodeDowncast,        // a node taken as a type it is not
  ErrorPathUndefined,          // no node at the path
  ErrorBadPathName,            // a malformed path
  ErrorChildIndexOutOfBounds,  // index past the children
  ErrorBadAPIArgument,         // a buffer without room or a null pointer
  ErrorConversionRequired,     // a field read into a buffer of another kind without conversion
  ErrorValueNotRepresentable,  // a value that does not fit the buffer
  ErrorNotImplemented,         // strings in compressed vectors, codecs other than bit-pack
  ErrorBadCVHeader,            // a compressed-vector section header out of order
  ErrorBadCVPacket,            // a data packet out of order, or a stream that ends early
  ErrorBadBlob,                // a blob outside the file, or a read outside the blob
  ErrorImageFileNotOpen,       // use after close()
  ErrorReaderNotOpen,          // a reader used after close()
};

class E57Exception : public std::exception {
 public:
  E57Exception(ErrorCode code, std::string context);
  ErrorCode errorCode() const { return code_; }
  const std::string& context() const { return context_; }
  const char* what() const noexcept override { return message_.c_str(); }
  // The error and its context, one line with its newline.
  std::string report() const;

 private:
  ErrorCode code_;
  std::string context_;
  std::string message_;
};

// Text of an error code ("bad checksum", ...).
const char* errorText(ErrorCode code);

struct FileData;
struct NodeData;
struct ReaderState;
class StructureNode;

class ImageFile {
 public:
  // Opens the E57 file held in data[0..size): checks the header and reads the XML section.
  ImageFile(const unsigned char* data, uint64_t size);
  StructureNode root() const;
  void close();
  bool isOpen() const;

  std::shared_ptr<FileData> impl_;
};

class Node {
 public:
  Node() = default;
  NodeType type() const;
  // The name in the parent ("cartesianX", "0" for the first child of a vector; "" for the root).
  std::string elementName() const;
  // The absolute path ("/data3D/0/points"; "/" for the root).
  std::string pathName() const;
  bool isRoot() const;
  Node parent() const;

  std::shared_ptr<FileData> file_;
  const NodeData* node_ = nullptr;

 protected:
  void check(NodeType t) const;
};

class StructureNode : public Node {
 public:
  explicit StructureNode(const Node& n);
  int64_t childCount() const;
  // Paths are relative ("pose/translation"), or absolute from the root ("/data3D").
  bool isDefined(const std::string& path) const;
  Node get(int64_t index) const;
  Node get(const std::string& path) const;
};

class VectorNode : public Node {
 public:
  explicit VectorNode(const Node& n);
  int64_t childCount() const;
  bool allowHeteroChildren() const;
  bool isDefined(const std::string& path) const;
  Node get(int64_t index) const;
  Node get(const std::string& path) const;
};

class SourceDestBuffer;
class CompressedVectorReader;

class CompressedVectorNode : public Node {
 public:
  explicit CompressedVectorNode(const Node& n);
  // The number of records.
  int64_t childCount() const;
  StructureNode prototype() const;
  VectorNode codecs() const;
  // A reader that fills the buffers, each bound to one field of the prototype.
  CompressedVectorReader reader(const std::vector<SourceDestBuffer>& buffers) const;
};

class IntegerNode : public Node {
 public:
  explicit IntegerNode(const Node& n);
  int64_t value() const;
  int64_t minimum() const;
  int64_t maximum() const;
};

class ScaledIntegerNode : public Node {
 public:
  explicit ScaledIntegerNode(const Node& n);
  int64_t rawValue() const;
  double scaledValue() const;
  int64_t minimum() const;
  int64_t maximum() const;
  double scale() const;
  double offset() const;
};

class FloatNode : public Node {
 public:
  explicit FloatNode(const Node& n);
  double value() const;
  FloatPrecision precision() const;
  double minimum() const;
  double maximum() const;
};

class StringNode : public Node {
 public:
  explicit StringNode(const Node& n);
  std::string value() const;
};

class BlobNode : public Node {
 public:
  explicit BlobNode(const Node& n);
  // The blob's length in bytes; a blob that does not lie inside the file throws.
  int64_t byteCount() const;
  // Copies count bytes from byte start of the blob into buf.
  void read(uint8_t* buf, int64_t start, size_t count) const;
};

// One field of a compressed vector and the caller's buffer for it: capacity values, stride bytes
// apart. doConversion lets integers go into doubles and floats into integers; doScaling gives
// scaled integers their scaled value (raw * scale + offset).
class SourceDestBuffer {
 public:
  SourceDestBuffer(const ImageFile& file, const std::string& pathName, double* b, size_t capacity,
                   bool doConversion = false, bool doScaling = false,
                   size_t stride = sizeof(double));
  SourceDestBuffer(const ImageFile& file, const std::string& pathName, int32_t* b, size_t capacity,
                   bool doConversion = false, bool doScaling = false,
                   size_t stride = sizeof(int32_t));

  enum Kind { KindDouble, KindInt32 };
  std::string path;
  Kind kind = KindDouble;
  unsigned char* base = nullptr;
  size_t capacity = 0;
  size_t stride = 0;
  bool doConversion = false;
  bool doScaling = false;
};

class CompressedVectorReader {
 public:
  // Fills the buffers with the next records: returns how many (0 at the end). After a fault the
  // records decoded before it are returned, and the next call throws.
  unsigned read();
  void close();
  bool isOpen() const;

  std::shared_ptr<ReaderState> impl_;
};

// CRC-32C (Castagnoli) of n bytes, continuing from crc (0 to start).
uint32_t crc32c(const void* data, size_t n, uint32_t crc = 0);

}  // namespace e57
