// A PLY parser over bytes in memory: the header's elements and properties (lists too), then the
// body (ASCII, binary little- or big-endian) with every value of a registered property handed to
// its callback in file order.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace dax {

enum ply_type {
  ply_int8,
  ply_uint8,
  ply_int16,
  ply_uint16,
  ply_int32,
  ply_uint32,
  ply_float32,
  ply_float64,
  ply_invalid
};
enum ply_storage { ply_ascii, ply_binary_le, ply_binary_be };

struct PlyArgument;
// A property callback: 0 stops the reading (an error).
using ply_read_cb = int (*)(const PlyArgument& arg);

struct PlyProperty {
  std::string name;
  ply_type type = ply_invalid;         // the value type
  ply_type length_type = ply_invalid;  // the list length type; ply_invalid for a scalar
  ply_read_cb cb = nullptr;
  void* user = nullptr;
};

struct PlyElement {
  std::string name;
  int64_t count = 0;  // as declared
  int64_t fits = 0;   // the instances the body has room for, at most count
  std::vector<PlyProperty> properties;
};

// What a callback is handed.
struct PlyArgument {
  const PlyElement* element;
  int64_t instance;  // the element instance, from 0
  const PlyProperty* property;
  int64_t length;       // list length (1 for a scalar)
  int64_t value_index;  // -1 for the list length itself, else 0 .. length - 1
  double value;
  void* user;
};

using ply_error_cb = void (*)(const char* message);

struct PlyFile {
  const unsigned char* data = nullptr;
  uint64_t size = 0;
  uint64_t body = 0;  // offset of the first body byte
  ply_storage storage = ply_ascii;
  std::vector<PlyElement> elements;
  ply_error_cb error = nullptr;
  std::string last_error;  // the last message reported
};

// Reads the header of the bytes; false (the error callback told why) when it is not a PLY header.
// Each element's fits says how many of its instances the rest of the file can hold.
bool ply_read_header(PlyFile* ply, const unsigned char* data, uint64_t size, ply_error_cb error);

// Registers cb for a property of an element; returns the element's instance count, 0 when the
// element or the property is absent.
int64_t ply_set_read_cb(PlyFile* ply, const char* element, const char* property, ply_read_cb cb,
                        void* user);

// Bytes of one value of the type (0 for ply_invalid).
int ply_type_size(ply_type type);
// One binary value of the body at p (ply_type_size(type) bytes), in the storage's byte order.
double ply_scalar(const unsigned char* p, ply_type type, ply_storage storage);
// Records the message as the last error and hands it to the error callback.
void ply_report(PlyFile* ply, const char* message);

// Reads the body; false (the error callback told why) on a short or malformed body, or when a
// callback stopped it.
bool ply_read(PlyFile* ply);

}  // namespace dax
