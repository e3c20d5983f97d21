#pragma once
// Turns fuzz input into PDF values: chunks separated by "\nendobj\n" define
// objects 1, 2, ... and the last chunk is the value under test, so inputs
// can build reference cycles.

#include <cstdint>
#include <cstring>
#include <string>

#include "tests/graphics/ObjectText.h"

class FuzzObjects {
public:
  FuzzObjects(const uint8_t* data, size_t size) {
    std::string text(data ? reinterpret_cast<const char*>(data) : "", size);
    const std::string sep = "\nendobj\n";
    size_t start = 0;
    int num = 1;
    for (size_t pos; (pos = text.find(sep, start)) != std::string::npos && num < 64; start = pos + sep.size())
      xref.define(num++, text.substr(start, pos - start));
    ok = parseObjectText(text.substr(start), &raw, &xref);
    if (ok && raw.isRef()) raw.resolve(&xref, &root);
    else raw.copyTo(&root);
  }
  ~FuzzObjects() {
    root.release();
    raw.release();
  }
  PdfObject* get() { return &root; }
  bool isOk() const { return ok; }

private:
  ObjectTextXref xref;
  PdfObject raw, root;
  bool ok = false;
};
