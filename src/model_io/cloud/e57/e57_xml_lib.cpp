// The XML section through the parser module, opened on the first E57 file.
#include <new>
#include <string>

#include "model_io/cloud/e57/e57_xml_module.h"
#include "platform/platform.h"

namespace e57 {

namespace {

struct Loaded {
  const XmlModule* module = nullptr;
  std::string why;
};

// This opens the shared module and calls its entry to get the table. On failure, module stays null
// and why holds the reason.
Loaded load_module() {
  Loaded got;
  using Entry = const XmlModule* (*)();
  Entry entry =
      reinterpret_cast<Entry>(dax::open_module_entry(kXmlModuleFile, kXmlModuleEntry, &got.why));
  if (entry) got.module = entry();
  return got;
}

}  // namespace

std::unique_ptr<NodeData> parse_xml(const char* text, size_t n) {
  // The module is loaded once, thread-safely. A failed load is kept, so every later file fails
  // with the same reason and no new attempt is made.
  static const Loaded loaded = load_module();
  if (!loaded.module) fail(ErrorBadXml, loaded.why);
  ErrorCode code = Success;
  std::string why;
  std::unique_ptr<NodeData> root(loaded.module->parse(text, n, &code, &why));
  // No tree together with Success is the module's out-of-memory signal.
  if (!root && code == Success) throw std::bad_alloc();
  if (!root) fail(code, why);
  return root;
}

}  // namespace e57
