// The document template's string: fields separated by newlines, in this
// order: window title, document name, file-new name, filter name, filter
// extension, type identifier, type name. Empty fields keep their place.
#pragma once

#include <string>

namespace fw {

enum class DocField { windowTitle, docName, fileNewName, filterName, filterExt, regFileTypeId, regFileTypeName };

inline std::string docStringField(const std::string& whole, DocField field) {
  size_t start = 0;
  for (int i = 0; i < (int)field; ++i) {
    size_t nl = whole.find('\n', start);
    if (nl == std::string::npos) return std::string();
    start = nl + 1;
  }
  size_t nl = whole.find('\n', start);
  return whole.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
}

}  // namespace fw
