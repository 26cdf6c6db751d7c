// The entry of the XML module: the parser of e57_xml.cpp behind a table of plain functions.
#include <new>

#include "model_io/cloud/e57/e57_xml_module.h"

namespace e57 {

namespace {

// The parser's failures, inside the module only.
struct XmlFailure {
  ErrorCode code;
  std::string why;
};

NodeData* parse(const char* text, size_t n, ErrorCode* code, std::string* why) {
  try {
    return parse_xml(text, n).release();
  } catch (const XmlFailure& f) {
    *code = f.code, *why = f.why;
  } catch (const std::bad_alloc&) {
    *code = Success, *why = "out of memory";
  }
  return nullptr;
}

const XmlModule kModule = {parse};

}  // namespace

void fail(ErrorCode code, const std::string& context) {
  throw XmlFailure{code, context};
}

}  // namespace e57

extern "C" __attribute__((visibility("default"))) const e57::XmlModule* dax_e57xml_module() {
  return &e57::kModule;
}
