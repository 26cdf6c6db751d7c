// The XML section through the parser module, opened on the first E57 file: next to the program
// (the build tree), in the private library folder beside bin (installed), or in the build tree
// (test programs in its subfolders).
#include <new>
#include <string>

#include "model_io/e57/e57_xml_module.h"
#include "platform/platform.h"

namespace e57 {

namespace {

struct Loaded {
  const XmlModule* module = nullptr;
  std::string why;
};

Loaded load_module() {
  Loaded got;
  std::string exe = dax::exe_path();
  std::string dir = exe.substr(0, exe.rfind('/') == std::string::npos ? 0 : exe.rfind('/'));
  const std::string paths[] = {dir + "/" + kXmlModuleFile,
                               dir + "/" DAX_MODULE_DIR_INSTALL "/" + kXmlModuleFile,
                               std::string(DAX_MODULE_DIR_BUILD "/") + kXmlModuleFile};
  for (const std::string& path : paths) {
    if (!dax::path_exists(path.c_str())) continue;
    void* lib = dax::lib_open(path.c_str(), nullptr);
    using Entry = const XmlModule* (*)();
    Entry entry = reinterpret_cast<Entry>(dax::lib_symbol(lib, kXmlModuleEntry, nullptr));
    if ((got.module = entry ? entry() : nullptr)) return got;
  }
  got.why = std::string("cannot load ") + kXmlModuleFile;
  return got;
}

}  // namespace

std::unique_ptr<NodeData> parse_xml(const char* text, size_t n) {
  static const Loaded loaded = load_module();
  if (!loaded.module) fail(ErrorBadXml, loaded.why);
  ErrorCode code = Success;
  std::string why;
  std::unique_ptr<NodeData> root(loaded.module->parse(text, n, &code, &why));
  if (!root && code == Success) throw std::bad_alloc();
  if (!root) fail(code, why);
  return root;
}

}  // namespace e57
