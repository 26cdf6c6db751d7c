// The XML section of an E57 file, read through Xerces-C's SAX2 parser into the node tree.
#include <charconv>
#include <mutex>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/internal/XMLScanner.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "model_io/cloud/e57/e57_internal.h"

namespace e57 {

namespace {

namespace xc = XERCES_CPP_NAMESPACE;

// Xerces must be initialised before any reader is created; call_once runs the initialisation once
// per process, even when two files start parsing at the same time on different threads.
void init_xerces() {
  static std::once_flag once;
  std::call_once(once, [] { xc::XMLPlatformUtils::Initialize(); });
}

// UTF-16 from Xerces to UTF-8, at most limit bytes (longer text sets *cut).
void append_utf8(std::string* out, const XMLCh* s, size_t n, size_t limit, bool* cut) {
  // Surrogate pairs are joined into one code point. For example, 0xD83D followed by 0xDE00 gives
  // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which is written as the four bytes F0 9F 98 80. A
  // surrogate without its partner becomes U+FFFD.
  for (size_t i = 0; i < n; i++) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      i++;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    char b[4];
    int k;
    if (c < 0x80) {
      b[0] = static_cast<char>(c), k = 1;
    } else if (c < 0x800) {
      b[0] = static_cast<char>(0xC0 | c >> 6), b[1] = static_cast<char>(0x80 | (c & 0x3F)), k = 2;
    } else if (c < 0x10000) {
      b[0] = static_cast<char>(0xE0 | c >> 12), b[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      b[2] = static_cast<char>(0x80 | (c & 0x3F)), k = 3;
    } else {
      b[0] = static_cast<char>(0xF0 | c >> 18), b[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      b[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
      b[3] = static_cast<char>(0x80 | (c & 0x3F));
      k = 4;
    }
    // The check comes before the append, so the output never ends in half a UTF-8 sequence. Once
    // one character would pass limit, it and everything after it are dropped. *cut is only ever
    // set to true, so callers start it at false.
    if (out->size() + static_cast<size_t>(k) > limit) {
      *cut = true;
      return;
    }
    out->append(b, static_cast<size_t>(k));
  }
}

std::string utf8(const XMLCh* s, size_t limit, bool* cut) {
  std::string out;
  // A null string, such as a missing attribute, gives "". That empty result is what makes the
  // required attributes fail in parse_uint.
  if (s) append_utf8(&out, s, xc::XMLString::stringLen(s), limit, cut);
  return out;
}

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
  // Text that is all whitespace gives "".
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

bool parse_int(const std::string& text, int64_t* v) {
  std::string t = trim(text);
  // An empty element reads as 0. A leading '+' is skipped because from_chars refuses it. The whole
  // trimmed text must be used, so "12x" or a value outside int64 fails.
  if (t.empty()) return *v = 0, true;
  const char* b = t.c_str();
  if (*b == '+') b++;
  auto r = std::from_chars(b, t.c_str() + t.size(), *v);
  return r.ec == std::errc() && r.ptr == t.c_str() + t.size();
}

bool parse_uint(const std::string& text, uint64_t* v) {
  std::string t = trim(text);
  const char* b = t.c_str();
  if (*b == '+') b++;
  auto r = std::from_chars(b, t.c_str() + t.size(), *v);
  // Unlike parse_int and parse_double, empty text fails here, so a missing fileOffset, length or
  // recordCount is an error. When only a prefix parses, from_chars has already stored it in *v.
  return !t.empty() && r.ec == std::errc() && r.ptr == t.c_str() + t.size();
}

bool parse_double(const std::string& text, double* v) {
  std::string t = trim(text);
  // Empty text reads as 0.0, just as in parse_int.
  if (t.empty()) return *v = 0, true;
  const char* b = t.c_str();
  if (*b == '+') b++;
  auto r = std::from_chars(b, t.c_str() + t.size(), *v);
  return r.ec == std::errc() && r.ptr == t.c_str() + t.size();
}

// A SAX handler that builds the node tree as elements open and close. open_ is the stack of
// elements still open; the nodes it points to are owned by root or by a parent's children. text_
// collects the character data of the innermost element. Any rule broken goes through stop, which
// records why and throws out of the parser.
class Builder : public xc::DefaultHandler {
 public:
  std::unique_ptr<NodeData> root;
  std::string why;  // why the build stopped

  void startElement(const XMLCh* const, const XMLCh* const, const XMLCh* const qname,
                    const xc::Attributes& attrs) override {
    // open_ holds the ancestors of the new element, so the root is at depth 0. The 65th level of
    // nesting is refused.
    if (static_cast<int>(open_.size()) >= kMaxDepth) stop("nesting too deep");
    bool cut = false;
    std::string name = utf8(qname, kMaxNameLength, &cut);
    if (cut) stop("element name too long");
    // A missing type attribute gives "", which matches no type and stops.
    std::string type = attribute(attrs, "type");
    auto d = std::make_unique<NodeData>();
    if (type == "Structure")
      d->type = TypeStructure;
    else if (type == "Vector")
      d->type = TypeVector;
    else if (type == "CompressedVector")
      d->type = TypeCompressedVector;
    else if (type == "Integer")
      d->type = TypeInteger;
    else if (type == "ScaledInteger")
      d->type = TypeScaledInteger;
    else if (type == "Float")
      d->type = TypeFloat;
    else if (type == "String")
      d->type = TypeString;
    else if (type == "Blob")
      d->type = TypeBlob;
    else
      stop("element " + name + " of unknown type");
    read_attributes(d.get(), attrs, name);

    NodeData* parent = open_.empty() ? nullptr : open_.back();
    if (!parent) {
      // The first top-level element becomes the root, with an empty name. It must be a structure.
      if (root) stop("two roots");
      if (d->type != TypeStructure) stop("root is no structure");
      d->name.clear();
    } else {
      switch (parent->type) {
        case TypeStructure:
          d->name = name;
          break;
        case TypeVector:
          // Children of a vector are named by their index, so the third child is named "2".
          d->name = std::to_string(parent->children.size());
          break;
        case TypeCompressedVector:
          // A compressed vector takes one Structure named prototype and one Vector named codecs.
          // The empty branches accept these two, and a second copy of either is refused.
          if (name == "prototype" && d->type == TypeStructure && !parent->child(name)) {
          } else if (name == "codecs" && d->type == TypeVector && !parent->child(name)) {
          } else {
            stop("unexpected " + name + " in a compressed vector");
          }
          d->name = name;
          break;
        default:
          stop("element inside " + parent->name + ", which is no container");
      }
      d->parent = parent;
    }
    // The pointer is taken before the move. It stays valid afterwards, because growing children
    // moves the unique_ptrs and not the node itself.
    NodeData* raw = d.get();
    if (parent)
      parent->children.push_back(std::move(d));
    else
      root = std::move(d);
    open_.push_back(raw);
    // Scalar elements cannot have children, so clearing here leaves text_ with exactly the content
    // of the element just opened.
    text_.clear();
  }

  // One element's text may arrive in several calls, so it is appended. Whitespace between the
  // children of containers and blobs is ignored. The limit is never reached in practice, so cut is
  // not looked at.
  void characters(const XMLCh* const chars, const XMLSize_t length) override {
    if (open_.empty()) return;
    NodeType t = open_.back()->type;
    if (t == TypeStructure || t == TypeVector || t == TypeCompressedVector || t == TypeBlob) return;
    bool cut = false;
    append_utf8(&text_, chars, length, SIZE_MAX / 2, &cut);
  }

  void endElement(const XMLCh* const, const XMLCh* const, const XMLCh* const) override {
    if (open_.empty()) return;
    NodeData* d = open_.back();
    switch (d->type) {
      case TypeInteger:
      case TypeScaledInteger:
        if (!parse_int(text_, &d->ivalue)) stop("bad integer in " + d->name);
        break;
      case TypeFloat:
        if (!parse_double(text_, &d->fvalue)) stop("bad number in " + d->name);
        break;
      case TypeString:
        d->text = text_;
        break;
      case TypeCompressedVector:
        // codecs is optional, but the prototype must be there by the time the element closes.
        if (!d->child("prototype")) stop("compressed vector without prototype");
        break;
      default:
        break;
    }
    text_.clear();
    open_.pop_back();
  }

  // Parser errors and recoverable errors alike end the build, with the message cut to 200 bytes
  // and the line number added.
  void fatalError(const xc::SAXParseException& e) override {
    bool cut = false;
    stop("XML: " + utf8(e.getMessage(), 200, &cut) + " at line " +
         std::to_string(e.getLineNumber()));
  }
  void error(const xc::SAXParseException& e) override { fatalError(e); }

 private:
  std::vector<NodeData*> open_;
  std::string text_;

  [[noreturn]] void stop(const std::string& reason) {
    // why is set before the throw because parse_xml reads it when it catches the SAXException.
    why = reason;
    throw xc::SAXException("stop");
  }

  // The names asked for are short literals that fit the 63-unit buffer. A value longer than 256
  // UTF-8 bytes stops the build.
  std::string attribute(const xc::Attributes& attrs, const char* name) {
    XMLCh wide[64];
    xc::XMLString::transcode(name, wide, 63);
    bool cut = false;
    std::string v = utf8(attrs.getValue(wide), 256, &cut);
    if (cut) stop(std::string("attribute ") + name + " too long");
    return v;
  }
  // This tells an absent attribute, which keeps the default, from an empty one, which parse_int
  // and parse_double read as 0.
  bool has(const xc::Attributes& attrs, const char* name) {
    XMLCh wide[64];
    xc::XMLString::transcode(name, wide, 63);
    return attrs.getValue(wide) != nullptr;
  }

  void read_attributes(NodeData* d, const xc::Attributes& attrs, const std::string& name) {
    switch (d->type) {
      case TypeInteger:
      case TypeScaledInteger:
        if (has(attrs, "minimum") && !parse_int(attribute(attrs, "minimum"), &d->imin))
          stop("bad minimum of " + name);
        if (has(attrs, "maximum") && !parse_int(attribute(attrs, "maximum"), &d->imax))
          stop("bad maximum of " + name);
        // This runs after both limits are read. For example, minimum 10 with maximum 5 stops. The
        // value itself is not checked against the range.
        if (d->imin > d->imax) stop("minimum above maximum in " + name);
        if (d->type == TypeScaledInteger) {
          if (has(attrs, "scale") && !parse_double(attribute(attrs, "scale"), &d->scale))
            stop("bad scale of " + name);
          if (has(attrs, "offset") && !parse_double(attribute(attrs, "offset"), &d->offset))
            stop("bad offset of " + name);
        }
        break;
      case TypeFloat: {
        std::string p = attribute(attrs, "precision");
        // A missing precision means double. The defaults are set before the minimum and maximum
        // attributes, so those attributes override them. Unlike integers, the minimum is not
        // compared with the maximum here.
        d->single = p == "single";
        if (!p.empty() && p != "single" && p != "double") stop("bad precision of " + name);
        d->fmin = d->single ? -3.4028234663852886e38 : -1.7976931348623157e308;
        d->fmax = -d->fmin;
        if (has(attrs, "minimum") && !parse_double(attribute(attrs, "minimum"), &d->fmin))
          stop("bad minimum of " + name);
        if (has(attrs, "maximum") && !parse_double(attribute(attrs, "maximum"), &d->fmax))
          stop("bad maximum of " + name);
        break;
      }
      case TypeBlob:
        // Both attributes are required. Their values are not checked against the file here.
        if (!parse_uint(attribute(attrs, "fileOffset"), &d->section) ||
            !parse_uint(attribute(attrs, "length"), &d->length))
          stop("bad blob " + name);
        break;
      case TypeCompressedVector:
        if (!parse_uint(attribute(attrs, "recordCount"), &d->length)) stop("bad record count");
        if (!parse_uint(attribute(attrs, "fileOffset"), &d->section)) {
          // An empty compressed vector may stand without a section.
          if (d->length != 0) stop("compressed vector without section");
          // This reset is needed because parse_uint may already have stored a parsed prefix before
          // rejecting the trailing text.
          d->section = 0;
        }
        break;
      case TypeVector:
        // Only the exact text "1" allows heterogeneous children.
        d->hetero = attribute(attrs, "allowHeterogeneousChildren") == "1";
        break;
      default:
        break;
    }
  }
};

}  // namespace

std::unique_ptr<NodeData> parse_xml(const char* text, size_t n) {
  init_xerces();
  Builder builder;
  std::unique_ptr<xc::SAX2XMLReader> parser(xc::XMLReaderFactory::createXMLReader());
  // Nothing outside the section is read, and entity expansion is bounded.
  parser->setFeature(xc::XMLUni::fgSAX2CoreNameSpaces, false);
  // Namespaces are off, so qname is the raw element name, prefix included. The SecurityManager is
  // a local: it must outlive parse(), which returns before this scope ends.
  parser->setFeature(xc::XMLUni::fgSAX2CoreValidation, false);
  parser->setFeature(xc::XMLUni::fgXercesLoadExternalDTD, false);
  parser->setFeature(xc::XMLUni::fgXercesDisableDefaultEntityResolution, true);
  xc::SecurityManager security;
  security.setEntityExpansionLimit(100);
  parser->setProperty(xc::XMLUni::fgXercesSecurityManager, &security);
  parser->setContentHandler(&builder);
  parser->setErrorHandler(&builder);
  // The buffer is not adopted, so text must stay alive through the synchronous parse().
  xc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(text), n, "e57 xml", false);
  try {
    parser->parse(source);
  } catch (const xc::SAXException&) {
    fail(ErrorBadXml, builder.why);
  } catch (const xc::XMLException& e) {
    bool cut = false;
    fail(ErrorBadXml, utf8(e.getMessage(), 200, &cut));
  } catch (const xc::OutOfMemoryException&) {
    // Running out of memory becomes std::bad_alloc, which the module turns into a Success code
    // with no tree.
    throw std::bad_alloc();
  }
  // A recorded stop reason fails the parse even when parse() returned normally.
  if (!builder.why.empty()) fail(ErrorBadXml, builder.why);
  if (!builder.root) fail(ErrorBadXml, "no root element");
  // Ownership of the tree passes to the caller.
  return std::move(builder.root);
}

}  // namespace e57
