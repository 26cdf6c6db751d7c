// The E57 layer's own records: the file with its checked pages and the tree of nodes.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "model_io/cloud/e57/e57file.h"

namespace e57 {

// Bytes of a physical page, and the part of it that holds data (the rest is its CRC).
constexpr uint64_t kPageSize = 1024;
constexpr uint64_t kPageData = 1020;
// Longest element name, and deepest nesting, the XML section may use.
constexpr size_t kMaxNameLength = 1024;
constexpr int kMaxDepth = 64;

struct NodeData {
  NodeType type = TypeStructure;
  std::string name;  // in the parent; the child's index for children of vectors
  NodeData* parent = nullptr;
  std::vector<std::unique_ptr<NodeData>> children;
  bool hetero = false;  // vectors: allowHeterogeneousChildren
  // Integer and ScaledInteger: the value (raw for scaled integers) and its range.
  int64_t ivalue = 0;
  int64_t imin = INT64_MIN;
  int64_t imax = INT64_MAX;
  double scale = 1.0;
  double offset = 0.0;
  // Float
  double fvalue = 0.0;
  double fmin = 0.0;
  double fmax = 0.0;
  bool single = false;
  // String
  std::string text;
  // Blob and CompressedVector: physical offset of the binary section; a blob's length in bytes,
  // a compressed vector's record count.
  uint64_t section = 0;
  uint64_t length = 0;

  const NodeData* child(const std::string& n) const {
    for (const auto& c : children)
      if (c->name == n) return c.get();
    return nullptr;
  }
};

struct FileData {
  const unsigned char* data = nullptr;
  uint64_t size = 0;             // physical bytes given (whole pages are used)
  uint64_t pages = 0;            // whole pages inside the file's declared length
  uint64_t logical = 0;          // data bytes of those pages
  std::vector<uint8_t> checked;  // per page: 0 not yet, 1 good
  std::unique_ptr<NodeData> root;
  bool open = true;

  // Copies n data bytes from logical offset pos, checking every page they touch.
  void read(uint64_t pos, void* out, uint64_t n);
  void check_page(uint64_t page);
  void need_open() const;
};

// Data offset of a physical offset; throws when it falls on a page's CRC.
uint64_t to_logical(uint64_t physical);

// Builds the node tree from the XML section (UTF-8 text).
std::unique_ptr<NodeData> parse_xml(const char* text, size_t n);

// Finds the node at path from node (absolute paths start at the root); nullptr when none.
const NodeData* find_path(const NodeData* from, const std::string& path);

[[noreturn]] void fail(ErrorCode code, const std::string& context);

}  // namespace e57
