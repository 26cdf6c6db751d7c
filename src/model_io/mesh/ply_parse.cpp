/*
 * Parses PLY bytes held in memory in two passes. ply_read_header splits each header line into
 * words, fills the PlyFile's elements and properties, and records where the body starts and how
 * many instances of each element the remaining bytes could hold. Callers then attach callbacks
 * with ply_set_read_cb. ply_read walks the body in element, instance and property order, pulling
 * each value through a BodyReader that reads ASCII tokens or fixed-size binary values. It starts
 * at the body offset and uses the storage the header set, so it needs a successful ply_read_header
 * on the same PlyFile first.
 */
#include "model_io/mesh/ply_parse.h"

#include <stdio.h>
#include <string.h>

#include "model_io/cloud/text_scan.h"

namespace dax {

namespace {

struct TypeName {
  const char* name;
  ply_type type;
};
// Both the plain names and the sized aliases map to the same type; any word not in the table
// becomes ply_invalid, which the header reader refuses.
const TypeName kTypes[] = {
    {"char", ply_int8},       {"int8", ply_int8},       {"uchar", ply_uint8},
    {"uint8", ply_uint8},     {"short", ply_int16},     {"int16", ply_int16},
    {"ushort", ply_uint16},   {"uint16", ply_uint16},   {"int", ply_int32},
    {"int32", ply_int32},     {"uint", ply_uint32},     {"uint32", ply_uint32},
    {"float", ply_float32},   {"float32", ply_float32}, {"double", ply_float64},
    {"float64", ply_float64},
};

ply_type type_of(const std::string& word) {
  for (const TypeName& t : kTypes)
    if (word == t.name) return t.type;
  return ply_invalid;
}

// 0 for ply_invalid, which binary_value treats as a failed read.
int type_size(ply_type t) {
  switch (t) {
    case ply_int8:
    case ply_uint8:
      return 1;
    case ply_int16:
    case ply_uint16:
      return 2;
    case ply_int32:
    case ply_uint32:
    case ply_float32:
      return 4;
    case ply_float64:
      return 8;
    default:
      return 0;
  }
}

void report(PlyFile* ply, const char* message) {
  ply->last_error = message;
  if (ply->error) ply->error(message);
}

// Only space, tab and carriage return separate words, so a span must already be one line; runs of
// blanks yield no empty words, and "  float x\r" gives {"float", "x"}.
std::vector<std::string> words_of(const char* b, const char* e) {
  std::vector<std::string> w;
  const char* p = b;
  while (p < e) {
    while (p < e && (*p == ' ' || *p == '\t' || *p == '\r')) p++;
    const char* s = p;
    while (p < e && *p != ' ' && *p != '\t' && *p != '\r') p++;
    if (p > s) w.emplace_back(s, static_cast<size_t>(p - s));
  }
  return w;
}

// The fewest body bytes one instance of the element takes.
uint64_t min_instance_bytes(const PlyElement& el, ply_storage storage) {
  // An ASCII value is at least one character, so each property counts one byte there. In binary a
  // scalar counts its type size, and a list counts only its length prefix because the list may be
  // empty. Three floats and a uchar/int list give 4+4+4+1 = 13.
  uint64_t n = 0;
  for (const PlyProperty& p : el.properties)
    n += storage == ply_ascii ? 1
                              : static_cast<uint64_t>(type_size(
                                    p.length_type != ply_invalid ? p.length_type : p.type));
  return n;
}

// Reads one value of the body.
struct BodyReader {
  const unsigned char* data;
  uint64_t size;
  uint64_t pos;
  ply_storage storage;
  bool bad_number = false;

  // Line feeds count as blanks here, so instances need not sit one per line.
  bool ascii_value(double* out) {
    while (pos < size &&
           (data[pos] == ' ' || data[pos] == '\t' || data[pos] == '\r' || data[pos] == '\n'))
      pos++;
    if (pos >= size) return false;
    const char* s = reinterpret_cast<const char*>(data + pos);
    uint64_t e = pos;
    while (e < size && data[e] != ' ' && data[e] != '\t' && data[e] != '\r' && data[e] != '\n') e++;
    const char* t = reinterpret_cast<const char*>(data + e);
    const char* after = s;
    *out = scan_number(s, t, &after);
    pos = e;
    // The whole token must be a number; bad_number lets ply_read report a bad number instead of an
    // end of file.
    if (after != t) return bad_number = true, false;
    return true;
  }

  bool binary_value(ply_type type, double* out) {
    const int n = type_size(type);
    // Fails when fewer than n bytes remain, which ply_read reports as an unexpected end of file.
    if (n == 0 || size - pos < static_cast<uint64_t>(n) || pos > size) return false;
    *out = ply_scalar(data + pos, type, storage);
    pos += static_cast<uint64_t>(n);
    return true;
  }

  bool value(ply_type type, double* out) {
    return storage == ply_ascii ? ascii_value(out) : binary_value(type, out);
  }
};

}  // namespace

int ply_type_size(ply_type type) {
  return type_size(type);
}

double ply_scalar(const unsigned char* p, ply_type type, ply_storage storage) {
  const int n = type_size(type);
  // The bytes are put in little-endian order, reversed for big-endian, then joined by shifts:
  // big-endian int16 bytes 01 02 become b = {02, 01}, value 258.
  unsigned char b[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  if (storage == ply_binary_be) {
    for (int i = 0; i < n; i++) b[i] = p[n - 1 - i];
  } else {
    for (int i = 0; i < n; i++) b[i] = p[i];
  }
  switch (type) {
    case ply_int8:
      return static_cast<int8_t>(b[0]);
    case ply_uint8:
      return b[0];
    case ply_int16:
      return static_cast<int16_t>(b[0] | b[1] << 8);
    case ply_uint16:
      return static_cast<uint16_t>(b[0] | b[1] << 8);
    case ply_int32:
    case ply_uint32: {
      const uint32_t u =
          uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
      // The same word read as int32 is signed: FF FF FF FF gives -1, and 4294967295 as uint32.
      return type == ply_int32 ? static_cast<double>(static_cast<int32_t>(u)) : u;
    }
    case ply_float32: {
      float f;
      memcpy(&f, b, 4);  // the bytes are in the machine's (little-endian) order now
      return f;
    }
    case ply_float64: {
      double d;
      memcpy(&d, b, 8);
      return d;
    }
    default:
      return 0;
  }
}

void ply_report(PlyFile* ply, const char* message) {
  report(ply, message);
}

bool ply_read_header(PlyFile* ply, const unsigned char* data, uint64_t size, ply_error_cb error) {
  *ply = PlyFile();
  ply->data = data;
  // Null data is read as empty, so the first-line test refuses it.
  ply->size = data ? size : 0;
  ply->error = error;
  TextLines lines(data, ply->size);
  const char *b, *e;
  // The first line must be the single word "ply", with blanks around it allowed.
  if (!lines.next(&b, &e) || words_of(b, e) != std::vector<std::string>{"ply"}) {
    report(ply, "ply: not a ply file");
    return false;
  }
  bool format = false;
  for (;;) {
    if (!lines.next(&b, &e)) {
      report(ply, "ply: the header has no end_header");
      return false;
    }
    std::vector<std::string> w = words_of(b, e);
    if (w.empty()) continue;
    const std::string& key = w[0];
    if (key == "comment" || key == "obj_info") continue;
    if (key == "end_header") break;
    if (key == "format") {
      if (w.size() < 2) return report(ply, "ply: bad format line"), false;
      if (w[1] == "ascii") {
        ply->storage = ply_ascii;
      } else if (w[1] == "binary_little_endian") {
        ply->storage = ply_binary_le;
      } else if (w[1] == "binary_big_endian") {
        ply->storage = ply_binary_be;
      } else {
        return report(ply, "ply: unknown format"), false;
      }
      format = true;
    } else if (key == "element") {
      if (w.size() < 3) return report(ply, "ply: bad element line"), false;
      const char* s = w[2].c_str();
      const char* t = s + w[2].size();
      const char* after = s;
      // The count must parse wholly as an integral value from 0 to below about 9.2e18, so the cast
      // to int64_t is defined; "3.5" and "-1" are refused.
      double c = scan_number(s, t, &after);
      if (after != t || !(c >= 0 && c < 9.2e18) ||
          c != static_cast<double>(static_cast<int64_t>(c)))
        return report(ply, "ply: bad element count"), false;
      PlyElement el;
      el.name = w[1];
      el.count = static_cast<int64_t>(c);
      ply->elements.push_back(el);
    } else if (key == "property") {
      if (ply->elements.empty()) return report(ply, "ply: property before any element"), false;
      PlyProperty p;
      // The length type must be an integer type because it counts the items that follow.
      if (w.size() >= 5 && w[1] == "list") {
        p.length_type = type_of(w[2]);
        p.type = type_of(w[3]);
        p.name = w[4];
        if (p.length_type == ply_invalid || p.length_type == ply_float32 ||
            p.length_type == ply_float64 || p.type == ply_invalid)
          return report(ply, "ply: bad list property"), false;
      } else if (w.size() >= 3 && w[1] != "list") {
        p.type = type_of(w[1]);
        p.name = w[2];
        if (p.type == ply_invalid) return report(ply, "ply: unknown property type"), false;
      } else {
        return report(ply, "ply: bad property line"), false;
      }
      ply->elements.back().properties.push_back(p);
    }
    // Other lines (some writers put a remark without "comment") are passed over.
  }
  if (!format) return report(ply, "ply: no format line"), false;
  ply->body = static_cast<uint64_t>(lines.p - reinterpret_cast<const char*>(data));
  // How many instances of each element the body can hold: what callers may allocate for.
  uint64_t left = ply->size - ply->body;
  // Elements lie in the body in header order, so each fits comes from the bytes the earlier
  // elements leave. With 1000 bytes left and 100 instances of three binary floats (12 bytes each),
  // room is 83, fits 83, and 4 bytes remain. An element without properties (per 0) keeps its
  // declared count.
  for (PlyElement& el : ply->elements) {
    const uint64_t per = min_instance_bytes(el, ply->storage);
    const uint64_t count = static_cast<uint64_t>(el.count);
    const uint64_t room = per == 0 ? count : left / per;
    el.fits = static_cast<int64_t>(count < room ? count : room);
    left -= static_cast<uint64_t>(el.fits) * per;
  }
  return true;
}

int64_t ply_set_read_cb(PlyFile* ply, const char* element, const char* property, ply_read_cb cb,
                        void* user) {
  // Only the first element with the name is searched; a property missing there returns 0 even if a
  // later element has the same name.
  for (PlyElement& el : ply->elements) {
    if (el.name != element) continue;
    for (PlyProperty& p : el.properties) {
      if (p.name != property) continue;
      p.cb = cb;
      p.user = user;
      return el.count;
    }
    return 0;
  }
  return 0;
}

bool ply_read(PlyFile* ply) {
  // Starts at the body offset and storage set by ply_read_header.
  BodyReader r{ply->data, ply->size, ply->body, ply->storage};
  char msg[200];
  for (const PlyElement& el : ply->elements) {
    if (el.properties.empty()) continue;  // nothing to read, whatever the count
    for (int64_t i = 0; i < el.count; i++) {
      for (const PlyProperty& p : el.properties) {
        // A scalar is handed with length 1 and value_index 0.
        PlyArgument arg{&el, i, &p, 1, 0, 0, p.user};
        double v = 0;
        if (p.length_type == ply_invalid) {
          if (!r.value(p.type, &v)) goto failed;
          arg.value = v;
          if (p.cb && !p.cb(arg)) goto stopped;
          continue;
        }
        if (!r.value(p.length_type, &v)) goto failed;
        {
          // Every item takes at least a byte: a length beyond the bytes left cannot be read.
          const uint64_t left = r.size - r.pos;
          // Each item takes at least a byte, so a length above the bytes left is refused before
          // the loop runs: with 10 bytes left, a length of 200 stops the read.
          if (!(v >= 0 && v <= static_cast<double>(left)) ||
              v != static_cast<double>(static_cast<int64_t>(v))) {
            snprintf(msg, sizeof msg, "ply: bad list length in element %.40s", el.name.c_str());
            report(ply, msg);
            return false;
          }
          const int64_t len = static_cast<int64_t>(v);
          arg.length = len;
          arg.value_index = -1;
          arg.value = v;
          // The callback first sees the length with value_index -1, then each item from 0 to len -
          // 1.
          if (p.cb && !p.cb(arg)) goto stopped;
          for (int64_t k = 0; k < len; k++) {
            if (!r.value(p.type, &v)) goto failed;
            arg.value_index = k;
            arg.value = v;
            if (p.cb && !p.cb(arg)) goto stopped;
          }
        }
      }
    }
  }
  return true;
// A failed value is reported as a bad number when the token did not parse, else as the end of the
// data.
failed:
  if (r.bad_number)
    report(ply, "ply: bad number in the body");
  else
    report(ply, "ply: unexpected end of file");
  return false;
// A callback returned 0.
stopped:
  report(ply, "ply: reading stopped");
  return false;
}

}  // namespace dax
