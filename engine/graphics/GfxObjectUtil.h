#pragma once
// Small helpers for reading graphics objects out of PDF values.

#include <vector>

#include "engine/core/object/PdfObject.h"

// A PdfObject slot released when it goes out of scope.
class ScopedObject {
public:
  ScopedObject() = default;
  ~ScopedObject() { obj.release(); }
  ScopedObject(const ScopedObject&) = delete;
  ScopedObject& operator=(const ScopedObject&) = delete;
  PdfObject* operator->() { return &obj; }
  PdfObject* get() { return &obj; }
  void reset() { obj.release(); }

private:
  PdfObject obj;
};

// Every element of an array fetched and numeric: fills out and returns
// true. count, when not negative, must equal the array's length.
inline bool gfxReadNumbers(PdfObject* arr, int count, std::vector<double>& out) {
  if (!arr->isArray()) return false;
  const int n = arr->arrayCount();
  if (count >= 0 && n != count) return false;
  out.clear();
  for (int i = 0; i < n; ++i) {
    ScopedObject item;
    arr->arrayGet(i, item.get());
    if (!item->isNumber()) return false;
    out.push_back(item->numberValue());
  }
  return true;
}

// A dictionary entry that is an array of exactly count numbers.
inline bool gfxLookupNumbers(PdfDict* dict, const char* key, int count, std::vector<double>& out) {
  ScopedObject obj;
  dict->lookup(key, obj.get());
  return gfxReadNumbers(obj.get(), count, out);
}
