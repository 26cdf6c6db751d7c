// The XML section's parser is a module of its own (dax_e57xml.so), opened the first time an E57
// file is read: Xerces-C and all it brings are loaded only then.
#pragma once

#include <stddef.h>

#include <string>

#include "model_io/cloud/e57/e57_internal.h"

namespace e57 {

// What the module gives: plain functions, no exceptions cross.
struct XmlModule {
  // Builds the node tree of the XML section (UTF-8 text); nullptr when it does not parse, with
  // *code and *why (never nullptr) telling why, or with *code Success when memory ran out. The
  // caller owns the tree.
  NodeData* (*parse)(const char* text, size_t n, ErrorCode* code, std::string* why);
};

// The module's file name, and the name of its one exported function, which returns its table.
constexpr const char* kXmlModuleFile = "dax_e57xml.so";
constexpr const char* kXmlModuleEntry = "dax_e57xml_module";

}  // namespace e57
